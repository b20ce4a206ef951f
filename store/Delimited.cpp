#include "store/Delimited.h"

#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/FileReader.h"
#include "store/ParallelRun.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvel {
namespace {

constexpr char Quote = '"';
constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char EndOfFileMark = '\x1A'; // Ctrl+Z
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

// Calls onLine(begin, end) for every line of [p, end), which starts at the
// start of a line: a line ends at CR, and one LF right after a CR is
// skipped; a lone LF is part of the line. The last line may lack its CR.
template <class OnLine> void ForEachLine(const char* p, const char* end, OnLine&& onLine)
{
    while (p < end) {
        const char* cr = Find(p, end, CarriageReturn);
        onLine(p, cr);
        if (cr == end)
            break;
        p = cr + 1;
        if (p < end && *p == LineFeed)
            ++p;
    }
}

// The start of the first line that begins at or after `from` in [begin,
// end): just after the next CR, and past an LF that follows it.
const char* NextLineStart(const char* begin, const char* from, const char* end)
{
    if (from <= begin)
        return begin;
    // A line starting exactly at `from` follows a CR (or a CR and its LF).
    if (from[-1] == CarriageReturn)
        return from < end && *from == LineFeed ? from + 1 : from;
    if (from[-1] == LineFeed && from - 1 > begin && from[-2] == CarriageReturn)
        return from;
    const char* cr = Find(from, end, CarriageReturn);
    if (cr == end)
        return end;
    const char* p = cr + 1;
    if (p < end && *p == LineFeed)
        ++p;
    return p;
}

// The whole file is read in windows of this size, or as one when smaller;
// a longer line makes the window grow until it holds the line.
constexpr std::size_t WindowBytes = std::size_t{64} << 20;
// Below this many bytes one thread reads and splits a window.
constexpr std::size_t ParallelBytes = std::size_t{1} << 20;

// Reads up to `size` bytes at `offset` into `out` on several threads, each
// its own piece, and looks for Ctrl+Z in them. Returns the bytes that count:
// up to the first piece that came short (the end of the file) or the first
// Ctrl+Z, which ends the file (`ended`). A read error is kept in `error`
// and the bytes before the failing piece are returned.
std::size_t ReadWindow(WorkerPool& pool, const FileReader& file, char* out, std::size_t size,
                       long long offset, bool& ended, std::exception_ptr& error)
{
    const int workers = size >= ParallelBytes ? WorkerCount(static_cast<long long>(size), 1) : 1;
    struct Piece
    {
        std::size_t got = 0;
        std::size_t mark = SIZE_MAX; // Ctrl+Z, from the piece's start
        std::exception_ptr error;
    };
    std::vector<Piece> pieces(static_cast<std::size_t>(workers));
    const auto start = [&](int w) {
        return size * static_cast<std::size_t>(w) / static_cast<std::size_t>(workers);
    };
    RunAll(pool, workers, [&](int w) {
        Piece& piece = pieces[static_cast<std::size_t>(w)];
        const std::size_t from = start(w), length = start(w + 1) - from;
        try {
            piece.got = file.ReadAt(out + from, length, offset + static_cast<long long>(from));
        } catch (...) {
            piece.error = std::current_exception();
        }
        const void* mark = std::memchr(out + from, EndOfFileMark, piece.got);
        if (mark)
            piece.mark = static_cast<std::size_t>(static_cast<const char*>(mark) - (out + from));
    });
    ended = false;
    for (int w = 0; w < workers; ++w) {
        const Piece& piece = pieces[static_cast<std::size_t>(w)];
        const std::size_t from = start(w), length = start(w + 1) - from;
        if (piece.mark != SIZE_MAX) {
            ended = true;
            return from + piece.mark;
        }
        if (piece.error) {
            error = piece.error;
            return from + piece.got;
        }
        if (piece.got < length)
            return from + piece.got;
    }
    return size;
}

// Appends a contact for every non-empty line of [begin, end), which starts
// at a line start and holds whole lines (the last may lack its CR). The
// text is cut into slices at line starts; the slices' lines are counted and
// then split into the list's fresh contacts on several threads.
void AppendLines(ContactList& list, const char* begin, const char* end, char separator)
{
    const std::size_t bytes = static_cast<std::size_t>(end - begin);
    const int workers = bytes >= ParallelBytes ? WorkerCount(static_cast<long long>(bytes), 1) : 1;
    const std::size_t slices = static_cast<std::size_t>(workers) * 4;
    std::vector<const char*> cuts;
    cuts.push_back(begin);
    for (std::size_t k = 1; k < slices; ++k) {
        const char* at = NextLineStart(begin, begin + bytes * k / slices, end);
        if (at > cuts.back())
            cuts.push_back(at);
    }
    if (cuts.back() < end)
        cuts.push_back(end);
    const std::size_t n = cuts.size() - 1;
    std::vector<int> counts(n);
    std::atomic<std::size_t> next{0};
    RunAll(list.Workers(), workers, [&](int) {
        for (std::size_t s; (s = next.fetch_add(1)) < n;) {
            int lines = 0;
            ForEachLine(cuts[s], cuts[s + 1],
                        [&](const char* a, const char* b) { lines += b > a; });
            counts[s] = lines;
        }
    });
    list.AppendBatches(counts, [&](std::size_t s, Contact* out) {
        int k = 0;
        ForEachLine(cuts[s], cuts[s + 1], [&](const char* a, const char* b) {
            if (b == a)
                return;
            Contact& c = out[k++];
            std::string* const values[7] = {&c.Name, &c.Company, &c.Address, &c.Phone,
                                            &c.Fax,  &c.EMail,   &c.Notes};
            Split(std::string_view(a, static_cast<std::size_t>(b - a)), separator, values);
        });
        return k;
    });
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
    ImportDelimitedFile(list, path, separator, status, WindowBytes);
}

void ImportDelimitedFile(ContactList& list, const std::string& path, char separator,
                         StatusLine& status, std::size_t windowBytes)
{
    OperationText operation(status, "Importing record(s) from file...");
    FileReader file(path);
    const int before = list.Count();
    try {
        ContactListUpdate bulk(list);
        std::size_t capacity = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::max(0LL, file.Size())) + 1,
            std::min<std::size_t>(windowBytes, 64 * 1024), std::max<std::size_t>(windowBytes, 1));
        std::unique_ptr<char[]> window(new char[capacity]);
        std::size_t have = 0;  // bytes in the window
        long long offset = 0;  // of the next byte to read
        bool atEnd = false;    // the file, or a Ctrl+Z, ended
        bool reserved = false; // room for the whole file's contacts
        std::exception_ptr error;
        while (!atEnd && !error) {
            bool ended = false;
            const std::size_t want = capacity - have;
            const std::size_t got =
                ReadWindow(list.Workers(), file, window.get() + have, want, offset, ended, error);
            offset += static_cast<long long>(got);
            have += got;
            atEnd = ended || (got < want && !error);

            // The whole lines of the window; the rest waits for more bytes.
            // A CR is only taken with the byte after it, which may be its LF.
            std::size_t complete = have;
            if (!atEnd) {
                const std::size_t lookAt = error ? have : (have > 0 ? have - 1 : 0);
                const void* cr = lookAt ? ::memrchr(window.get(), CarriageReturn, lookAt) : nullptr;
                if (!cr) {
                    if (error)
                        break;
                    // A line longer than the window: make room for more of it.
                    std::unique_ptr<char[]> larger(new char[capacity * 2]);
                    std::memcpy(larger.get(), window.get(), have);
                    window = std::move(larger);
                    capacity *= 2;
                    continue;
                }
                complete =
                    static_cast<std::size_t>(static_cast<const char*>(cr) - window.get()) + 1;
                if (complete < have && window[complete] == LineFeed)
                    ++complete;
            }
            if (!reserved && !atEnd && complete > 0) {
                // Reserve once for the whole file from the lines of the first
                // window; only a hint, the list grows on its own if needed.
                reserved = true;
                long long lines = 0;
                ForEachLine(window.get(),
                            window.get() + std::min<std::size_t>(complete, ParallelBytes),
                            [&](const char* a, const char* b) { lines += b > a; });
                const double share =
                    static_cast<double>(std::min<std::size_t>(complete, ParallelBytes)) /
                    static_cast<double>(std::max(1LL, file.Size()));
                const long long estimate =
                    static_cast<long long>(static_cast<double>(lines) / share * 1.05);
                const long long room =
                    std::numeric_limits<int>::max() - static_cast<long long>(list.Count());
                try {
                    list.Reserve(static_cast<int>(list.Count() + std::min(estimate, room)));
                } catch (const std::bad_alloc&) {
                }
            }
            AppendLines(list, window.get(), window.get() + complete, separator);
            std::memmove(window.get(), window.get() + complete, have - complete);
            have -= complete;
        }
        if (error)
            std::rethrow_exception(error);
        file.Close();
    } catch (...) {
        // Contacts read before the error stay in the list; they are changes
        // like any other, so the phone book must be written for them.
        if (list.Count() > before)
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
