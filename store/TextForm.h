#pragma once
// How a delimited text file was written. Windows programs end lines with
// CR LF and write Windows-1252; Linux programs end them with LF alone and
// write UTF-8. The reader takes a file as the Windows form unless its bytes
// show otherwise, so that every file written the Windows way reads as it
// always did.
#include <cstddef>
#include <string_view>

namespace karvel {

struct TextForm
{
    // No CR anywhere in the file: its lines end at LF.
    bool LineFeedEnds = false;
    // The texts are UTF-8, to be converted to the code page: the file starts
    // with the UTF-8 byte order mark, or is valid UTF-8 and holds at least
    // one character beyond ASCII.
    bool Utf8 = false;
    // The file starts with the byte order mark, which is no part of the text.
    bool ByteOrderMark = false;
};

inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Finds the form of a file from its bytes, given piece by piece in order,
// up to the end of the file or its first Ctrl+Z.
class TextFormScanner
{
public:
    void Feed(const char* bytes, std::size_t size);
    // True once no later byte can change the result.
    bool Decided() const;
    // The form of the bytes fed so far, taken as the whole file.
    TextForm Result() const;

private:
    std::size_t fed_ = 0;
    bool byteOrderMark_ = false;
    bool carriageReturn_ = false;
    bool validUtf8_ = true;
    bool multiByte_ = false;
    // Inside a UTF-8 sequence: the continuation bytes still due, and the
    // range allowed for the next one.
    int pending_ = 0;
    unsigned char low_ = 0x80, high_ = 0xBF;
    // The first bytes, to recognise the byte order mark across pieces.
    unsigned char head_[3] = {};
};

} // namespace karvel
