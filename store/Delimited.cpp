#include "store/Delimited.h"

#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/FileReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvel {
namespace {

constexpr char Quote = '"';
constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char EndOfFileMark = '\x1A'; // Ctrl+Z
constexpr std::size_t BlockBytes = 1 << 20;
// The first line of every export; commas in the tab format too.
constexpr std::string_view HeaderLine = "Name,Company,Address,Phone,Fax,EMail,Notes\r\n";

const char* Find(const char* from, const char* end, char c)
{
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

// Adds [from, to) to a value. The first piece constructs the string, which
// then holds exactly its length; most values are a single piece.
void AddPiece(std::string& value, const char* from, const char* to)
{
    if (from == to)
        return;
    if (value.empty())
        value = std::string(from, to);
    else
        value.append(from, to);
}

// Finds the quotes and separators of a line in order, sixteen bytes at a
// time: they are the only characters that change how a line is split.
class StructureScanner
{
public:
    StructureScanner(const char* begin, const char* end, char separator)
        : chunk_(begin), end_(end), separator_(separator)
    {
        mask_ = Mask(chunk_);
    }

    // The next quote or separator, or the end of the line.
    const char* Next()
    {
        while (mask_ == 0) {
            chunk_ += 16;
            if (chunk_ >= end_)
                return end_;
            mask_ = Mask(chunk_);
        }
        const char* hit = chunk_ + __builtin_ctz(mask_);
        mask_ &= mask_ - 1;
        return hit;
    }

private:
    unsigned Mask(const char* at) const
    {
        const std::size_t left = static_cast<std::size_t>(end_ - at);
        if (left == 0)
            return 0;
#if defined(__SSE2__)
        if (left >= 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(Quote)),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8(separator_)));
            return static_cast<unsigned>(_mm_movemask_epi8(hits));
        }
#endif
        unsigned mask = 0;
        const std::size_t n = left < 16 ? left : 16;
        for (std::size_t i = 0; i < n; ++i)
            if (at[i] == Quote || at[i] == separator_)
                mask |= 1u << i;
        return mask;
    }

    const char* chunk_;
    const char* const end_;
    const char separator_;
    unsigned mask_ = 0;
};

// Splits one line into the seven values Name, Company, Address, Phone, Fax,
// EMail, Notes, written into *out[0..6], which start empty. A value ends at
// a separator outside quotes or at the end of the line; every quote toggles
// the in-quotes state and is dropped. The seventh value is the rest of the
// line, separators included, without its quotes.
void Split(std::string_view line, char separator, std::string* const (&out)[7])
{
    const char* const end = line.data() + line.size();
    StructureScanner scanner(line.data(), end, separator);
    // Each line starts outside quotes: an odd number of quotes in one line
    // never carries over into the next.
    bool inQuotes = false;
    const char* piece = line.data(); // start of the text not yet added
    int k = 0;
    for (const char* at = scanner.Next(); at != end; at = scanner.Next()) {
        if (*at == Quote) {
            AddPiece(*out[k], piece, at);
            inQuotes = !inQuotes;
            piece = at + 1;
        } else if (!inQuotes && k < 6) {
            AddPiece(*out[k], piece, at);
            ++k;
            piece = at + 1;
        }
    }
    AddPiece(*out[k], piece, end);
}

// Walks the lines of the file: a line ends at CR, one LF right after a CR is
// skipped, a lone LF is part of the line, and Ctrl+Z ends the file. With
// keepText the text of every line is handed to onLine; without it only
// whether the line is empty is tracked, for counting. Lines of any length are
// read whole.
template <bool keepText, class OnLine>
void ForEachLine(FileReader& file, char* buffer, OnLine&& onLine)
{
    std::string carry;         // the start of a line that runs past a block
    bool carried = false;      // counting: the line so far is not empty
    bool skipLineFeed = false; // the last block ended with CR
    bool ended = false;        // Ctrl+Z
    while (!ended) {
        std::size_t got = file.Read(buffer, BlockBytes);
        if (got == 0)
            break;
        const char* p = buffer;
        const char* end = p + got;
        const char* mark = Find(p, end, EndOfFileMark);
        if (mark < end) {
            end = mark;
            ended = true;
        }
        if (skipLineFeed && p < end && *p == LineFeed)
            ++p;
        skipLineFeed = false;
        for (;;) {
            const char* cr = Find(p, end, CarriageReturn);
            if (cr == end) {
                if constexpr (keepText)
                    carry.append(p, end);
                else
                    carried = carried || p < end;
                break;
            }
            if constexpr (keepText) {
                if (carry.empty()) {
                    onLine(std::string_view(p, static_cast<std::size_t>(cr - p)));
                } else {
                    carry.append(p, cr);
                    onLine(std::string_view(carry));
                    carry.clear();
                }
            } else {
                onLine(carried || cr > p);
                carried = false;
            }
            p = cr + 1;
            if (p < end) {
                if (*p == LineFeed)
                    ++p;
            } else if (!ended) {
                skipLineFeed = true; // the LF may open the next block
            }
        }
    }
    if constexpr (keepText)
        onLine(std::string_view(carry));
    else
        onLine(carried);
}

} // namespace

std::array<std::string, 7> SplitDelimitedLine(std::string_view line, char separator)
{
    std::array<std::string, 7> values;
    std::string* const out[7] = {&values[0], &values[1], &values[2], &values[3],
                                 &values[4], &values[5], &values[6]};
    Split(line, separator, out);
    return values;
}

void ImportDelimitedFile(ContactList& list, const std::string& path, char separator,
                         StatusLine& status)
{
    OperationText operation(status, "Importing record(s) from file...");
    FileReader file(path);
    std::unique_ptr<char[]> buffer(new char[BlockBytes]);

    // A first quick pass counts the contacts, so that the list is reserved
    // once instead of growing and moving a million contacts several times.
    // It is only a hint: an error here is met again, and raised, below.
    long long lines = 0;
    try {
        ForEachLine<false>(file, buffer.get(), [&](bool hasText) { lines += hasText; });
        file.Rewind();
    } catch (const FileError&) {
        file.Rewind();
    }
    long long room = std::numeric_limits<int>::max() - static_cast<long long>(list.Count());
    try {
        list.Reserve(static_cast<int>(list.Count() + std::min(lines, room)));
    } catch (const std::bad_alloc&) {
        // only a hint: the list grows as the lines come
    }

    bool appended = false;
    try {
        ContactListUpdate bulk(list);
        ForEachLine<true>(file, buffer.get(), [&](std::string_view line) {
            if (line.empty())
                return;
            list.AddWith([&](Contact& c) {
                std::string* const out[7] = {&c.Name, &c.Company, &c.Address, &c.Phone,
                                             &c.Fax,  &c.EMail,   &c.Notes};
                Split(line, separator, out);
            });
            appended = true;
        });
        file.Close();
    } catch (...) {
        // Contacts read before the error stay in the list; they are changes
        // like any other, so the phone book must be written for them.
        if (appended)
            list.Modified = true;
        throw;
    }
    list.Modified = true;
    operation.End();
}

void ExportDelimitedFile(const ContactList& list, const std::string& path, char separator,
                         StatusLine& status)
{
    OperationText operation(status, "Exporting record(s) to file");
    AtomicFileWriter file(path);
    // Lines are put together in one large block that goes to the file in a
    // single write whenever it is full.
    constexpr std::size_t blockBytes = 1536 * 1024;
    std::string block;
    block.reserve(blockBytes + 1024);
    block.append(HeaderLine);
    ObjectCounter counter;
    const int n = list.Count();
    for (int i = 0; i < n; ++i) {
        const Contact& c = list.At(i);
        const std::string* fields[7] = {&c.Name, &c.Company, &c.Address, &c.Phone,
                                        &c.Fax,  &c.EMail,   &c.Notes};
        std::size_t length = 7 * 2 + 6 + 2;
        for (const std::string* f : fields)
            length += f->size();
        std::size_t at = block.size();
        block.resize(at + length);
        char* out = block.data() + at;
        for (int k = 0; k < 7; ++k) {
            if (k > 0)
                *out++ = separator;
            *out++ = Quote;
            std::memcpy(out, fields[k]->data(), fields[k]->size());
            out += fields[k]->size();
            *out++ = Quote;
        }
        *out++ = CarriageReturn;
        *out++ = LineFeed;
        if (block.size() >= blockBytes) {
            file.Write(block.data(), block.size());
            block.clear();
        }
        status.UpdateStatusLine(0, counter.Next());
    }
    file.Write(block.data(), block.size());
    file.Commit();
    status.UpdateStatusLine(0, counter.Text());
    operation.End();
}

} // namespace karvel
