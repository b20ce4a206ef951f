/*
 * Converts text between the single-byte code page and UTF-8, and upper-cases code page bytes. One
 * 32-entry table serves both directions: AnsiToUnicode indexes it by byte, and UnicodeToAnsi
 * searches it for the character. The whole-text functions run these two over a string, and nothing
 * is kept between calls.
 */
#include "store/AnsiText.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace karvel {
namespace {

// Bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One to three bytes are enough, since the largest value AnsiToUnicode yields is 0x2122. The euro
// sign 0x20AC, for example, becomes E2 82 AC. A character past 0xFFFF would come out wrong here.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

char32_t AnsiToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return HighControls[byte - 0x80];
    return byte;
}

int UnicodeToAnsi(char32_t ch)
{
    // U+0080 to U+009F must not pass straight through, as the table decides those bytes: U+0080 is
    // in no entry and gives -1, while U+0081 is found at index 1 and gives 0x81.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<int>(ch);
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] == ch)
            return 0x80 + i;
    return -1;
}

std::string AnsiToUtf8(const std::string& ansi)
{
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 4);
    for (unsigned char b : ansi)
        AppendUtf8(out, AnsiToUnicode(b));
    return out;
}

std::string Utf8ToAnsi(const std::string& utf8)
{
    std::string out;
    Utf8ToAnsi(utf8, out);
    return out;
}

std::size_t Utf8ToAnsi(std::string_view utf8, std::string& out)
{
    // Every character takes at least one byte of UTF-8 and gives one byte.
    out.resize(utf8.size());
    char* to = out.data();
    std::size_t replaced = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        // Runs of ASCII are copied eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // The mask tests the top bit of all eight bytes, whatever the byte order. A mixed word
            // is left to the byte-wise code below, and the next turn of the outer loop tries eight
            // again.
            if (word & 0x8080808080808080ull)
                break;
            std::memcpy(to, p, sizeof word);
            p += 8;
            to += 8;
        }
        if (p == end)
            break;
        if (*p < 0x80) {
            *to++ = static_cast<char>(*p++);
            continue;
        }
        // The lead byte gives the length and the range of the second byte,
        // which shuts out overlong forms, surrogates and values past U+10FFFF.
        const unsigned char lead = *p++;
        int extra = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t c = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            c = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            c = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            *to++ = '?'; // a stray continuation byte or a byte never used
            ++replaced;
            continue;
        }
        bool valid = true;
        // A narrowed range holds for the second byte only; the loop step resets it for the rest.
        for (int k = 0; k < extra; ++k, low = 0x80, high = 0xBF) {
            // The offending byte is not consumed but read as the next lead, so C3 41 gives "?A".
            // E0 80 80 gives three '?', as 80 lies below the A0 that E0 demands.
            if (p >= end || *p < low || *p > high) {
                valid = false;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        const int byte = valid ? UnicodeToAnsi(c) : -1;
        if (byte < 0) {
            *to++ = '?';
            ++replaced;
        } else {
            *to++ = static_cast<char>(byte);
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return replaced;
}

unsigned char AnsiUpper(unsigned char b)
{
    if (b >= 'a' && b <= 'z')
        return static_cast<unsigned char>(b - 32);
    // 0xF7 is the division sign, not a letter. 0xFF stays out as well, because 32 less would give
    // 0xDF, which is ß; the switch has its capital.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
        return static_cast<unsigned char>(b - 32);
    switch (b) {
    case 0x9A:
        return 0x8A; // š
    case 0x9C:
        return 0x8C; // œ
    case 0x9E:
        return 0x8E; // ž
    case 0xFF:
        return 0x9F; // ÿ
    }
    return b;
}

std::string AnsiUpper(const std::string& ansi)
{
    std::string out = ansi;
    for (char& c : out)
        c = static_cast<char>(AnsiUpper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace karvel
