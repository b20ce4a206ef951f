#include "store/Delimited.h"

#include "store/AnsiText.h"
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
constexpr std::string_view LineEnd = "\r\n";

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

// Appends a value between quotes, each quote inside it doubled, so that a
// reader that knows the doubling gets the value back whole.
void AppendQuoted(std::string& out, const std::string& value)
{
    out += Quote;
    const char* p = value.data();
    const char* const end = p + value.size();
    for (const char* q; (q = Find(p, end, Quote)) != end; p = q + 1) {
        out.append(p, q + 1);
        out += Quote;
    }
    out.append(p, end);
    out += Quote;
}

// Appends the export line of one contact, quotes inside values doubled.
void AppendLineDoublingQuotes(std::string& out, const Contact& c, char separator)
{
    const std::string* fields[7] = {&c.Name, &c.Company, &c.Address, &c.Phone,
                                    &c.Fax,  &c.EMail,   &c.Notes};
    for (int k = 0; k < 7; ++k) {
        if (k > 0)
            out += separator;
        AppendQuoted(out, *fields[k]);
    }
    out.append(LineEnd);
}

// The number of quotes in [p, p + n).
std::size_t CountQuotes(const char* p, std::size_t n)
{
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each match subtracts 1 from its byte lane; the lanes are summed before
    // any of them can wrap.
    const __m128i quote = _mm_set1_epi8(Quote);
    while (i + 16 <= n) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 16 <= n; ++round, i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, quote));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; i < n; ++i)
        count += p[i] == Quote;
    return count;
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
// a separator outside quotes or at the end of the line; a quote toggles the
// in-quotes state and is dropped, except that inside quotes two quotes in a
// row are one quote of the value. The seventh value is the rest of the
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
            if (inQuotes && at + 1 < end && at[1] == Quote) {
                // The first of the pair stays in the value; the scanner's
                // next find is the second, which is passed over.
                AddPiece(*out[k], piece, at + 1);
                piece = at + 2;
                scanner.Next();
                continue;
            }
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

// Where the lines of a file end: at CR, with one LF right after it
// skipped and a lone LF part of the line (the Windows form); or, in a file
// without any CR, at LF.
struct LineEnds
{
    explicit LineEnds(const TextForm& form) : End(form.LineFeedEnds ? LineFeed : CarriageReturn) {}
    char End;
    bool SkipsLineFeed() const { return End == CarriageReturn; }
};

// The start of the line after the line end at `at`.
const char* PastLineEnd(const char* at, const char* end, LineEnds ends)
{
    const char* p = at + 1;
    if (ends.SkipsLineFeed() && p < end && *p == LineFeed)
        ++p;
    return p;
}

// Calls onLine(begin, end) for every line of [p, end), which starts at the
// start of a line. The last line may lack its line end.
template <class OnLine>
void ForEachLine(const char* p, const char* end, LineEnds ends, OnLine&& onLine)
{
    while (p < end) {
        const char* at = Find(p, end, ends.End);
        onLine(p, at);
        if (at == end)
            break;
        p = PastLineEnd(at, end, ends);
    }
}

// The start of the first line that begins at or after `from` in [begin,
// end), just after a line end.
const char* NextLineStart(const char* begin, const char* from, const char* end, LineEnds ends)
{
    if (from <= begin)
        return begin;
    // A line starting exactly at `from` follows a line end (or a CR and its LF).
    if (from[-1] == ends.End)
        return ends.SkipsLineFeed() && from < end && *from == LineFeed ? from + 1 : from;
    if (ends.SkipsLineFeed() && from[-1] == LineFeed && from - 1 > begin &&
        from[-2] == CarriageReturn)
        return from;
    const char* at = Find(from, end, ends.End);
    return at == end ? end : PastLineEnd(at, end, ends);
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

// The field widths of the phone book file, in the order of the values.
constexpr std::size_t ValueCapacity[7] = {NameCapacity,  CompanyCapacity, AddressCapacity,
                                          PhoneCapacity, FaxCapacity,     EMailCapacity,
                                          NotesCapacity};

// What the lines of one slice held besides their values.
struct SliceFindings
{
    long long replacedCharacters = 0;
    int contactsWithReplacements = 0;
    int longContacts = 0;
};

// Appends a contact for every non-empty line of [begin, end), which starts
// at a line start and holds whole lines (the last may lack its line end).
// The text is cut into slices at line starts; the slices' lines are counted
// and then split into the list's fresh contacts on several threads. A UTF-8
// line is converted to the code page before it is split.
void AppendLines(ContactList& list, const char* begin, const char* end, char separator,
                 const TextForm& form, DelimitedImport& result)
{
    const LineEnds ends(form);
    const std::size_t bytes = static_cast<std::size_t>(end - begin);
    const int workers = bytes >= ParallelBytes ? WorkerCount(static_cast<long long>(bytes), 1) : 1;
    const std::size_t slices = static_cast<std::size_t>(workers) * 4;
    std::vector<const char*> cuts;
    cuts.push_back(begin);
    for (std::size_t k = 1; k < slices; ++k) {
        const char* at = NextLineStart(begin, begin + bytes * k / slices, end, ends);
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
            ForEachLine(cuts[s], cuts[s + 1], ends,
                        [&](const char* a, const char* b) { lines += b > a; });
            counts[s] = lines;
        }
    });
    std::vector<SliceFindings> findings(n);
    result.Contacts +=
        static_cast<int>(list.AppendBatches(counts, [&](std::size_t s, Contact* out) {
            SliceFindings& found = findings[s];
            std::string converted;
            int k = 0;
            ForEachLine(cuts[s], cuts[s + 1], ends, [&](const char* a, const char* b) {
                if (b == a)
                    return;
                std::string_view line(a, static_cast<std::size_t>(b - a));
                if (form.Utf8) {
                    const std::size_t replaced = Utf8ToAnsi(line, converted);
                    found.replacedCharacters += static_cast<long long>(replaced);
                    found.contactsWithReplacements += replaced > 0;
                    line = converted;
                }
                Contact& c = out[k++];
                std::string* const values[7] = {&c.Name, &c.Company, &c.Address, &c.Phone,
                                                &c.Fax,  &c.EMail,   &c.Notes};
                Split(line, separator, values);
                for (int v = 0; v < 7; ++v) {
                    if (values[v]->size() > ValueCapacity[v]) {
                        ++found.longContacts;
                        break;
                    }
                }
            });
            return k;
        }));
    for (const SliceFindings& found : findings) {
        result.ReplacedCharacters += found.replacedCharacters;
        result.ContactsWithReplacements += found.contactsWithReplacements;
        result.LongContacts += found.longContacts;
    }
}

// Reads the file from `offset` on, past the bytes the first window holds,
// until its form is decided, the file ends or a Ctrl+Z ends it.
void ScanRestOfFile(const FileReader& file, long long offset, TextFormScanner& scanner)
{
    constexpr std::size_t pieceBytes = std::size_t{1} << 20;
    std::unique_ptr<char[]> piece(new char[pieceBytes]);
    while (!scanner.Decided()) {
        const std::size_t got = file.ReadAt(piece.get(), pieceBytes, offset);
        const void* mark = std::memchr(piece.get(), EndOfFileMark, got);
        const std::size_t counted =
            mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - piece.get()) : got;
        scanner.Feed(piece.get(), counted);
        if (mark || got < pieceBytes)
            return;
        offset += static_cast<long long>(got);
    }
}

// The start of the contacts' lines in the first window [begin, end): past a
// byte order mark and past a first line that is the header of an export.
const char* FirstContactLine(const char* begin, const char* end, const TextForm& form,
                             DelimitedImport& result)
{
    if (form.ByteOrderMark)
        begin += Utf8ByteOrderMark.size();
    const LineEnds ends(form);
    const char* lineEnd = Find(begin, end, ends.End);
    if (std::string_view(begin, static_cast<std::size_t>(lineEnd - begin)) != DelimitedHeader)
        return begin;
    result.HeaderSkipped = true;
    return lineEnd == end ? end : PastLineEnd(lineEnd, end, ends);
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

DelimitedImport ImportDelimitedFile(ContactList& list, const std::string& path, char separator,
                                    StatusLine& status)
{
    return ImportDelimitedFile(list, path, separator, status, WindowBytes);
}

DelimitedImport ImportDelimitedFile(ContactList& list, const std::string& path, char separator,
                                    StatusLine& status, std::size_t windowBytes)
{
    OperationText operation(status, "Importing record(s) from file...");
    FileReader file(path);
    const int before = list.Count();
    DelimitedImport result;
    try {
        ContactListUpdate bulk(list);
        std::size_t capacity = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::max(0LL, file.Size())) + 1,
            std::min<std::size_t>(windowBytes, 64 * 1024), std::max<std::size_t>(windowBytes, 1));
        std::unique_ptr<char[]> window(new char[capacity]);
        std::size_t have = 0;    // bytes in the window
        long long offset = 0;    // of the next byte to read
        bool atEnd = false;      // the file, or a Ctrl+Z, ended
        bool reserved = false;   // room for the whole file's contacts
        bool formKnown = false;  // the whole file has been looked at
        bool atFileStart = true; // nothing of the window appended yet
        std::exception_ptr error;
        while (!atEnd && !error) {
            bool ended = false;
            const std::size_t want = capacity - have;
            const std::size_t got =
                ReadWindow(list.Workers(), file, window.get() + have, want, offset, ended, error);
            offset += static_cast<long long>(got);
            have += got;
            atEnd = ended || (got < want && !error);
            if (!formKnown) {
                // The line ends and the character set are the whole file's:
                // a file longer than the window is looked through first.
                formKnown = true;
                TextFormScanner scanner;
                scanner.Feed(window.get(), have);
                if (!atEnd && !error)
                    ScanRestOfFile(file, offset, scanner);
                result.Form = scanner.Result();
            }
            const LineEnds ends(result.Form);

            // The whole lines of the window; the rest waits for more bytes.
            // A CR is only taken with the byte after it, which may be its LF.
            std::size_t complete = have;
            if (!atEnd) {
                const std::size_t lookAt =
                    error || !ends.SkipsLineFeed() ? have : (have > 0 ? have - 1 : 0);
                const void* last = lookAt ? ::memrchr(window.get(), ends.End, lookAt) : nullptr;
                if (!last) {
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
                    static_cast<std::size_t>(static_cast<const char*>(last) - window.get()) + 1;
                if (ends.SkipsLineFeed() && complete < have && window[complete] == LineFeed)
                    ++complete;
            }
            if (!reserved && !atEnd && complete > 0) {
                // Reserve once for the whole file from the lines of the first
                // window; only a hint, the list grows on its own if needed.
                reserved = true;
                long long lines = 0;
                ForEachLine(window.get(),
                            window.get() + std::min<std::size_t>(complete, ParallelBytes), ends,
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
            const char* from = window.get();
            if (atFileStart && complete > 0) {
                atFileStart = false;
                from = FirstContactLine(from, window.get() + complete, result.Form, result);
            }
            AppendLines(list, from, window.get() + complete, separator, result.Form, result);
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
    return result;
}

void ExportDelimitedFile(const ContactList& list, const std::string& path, char separator,
                         StatusLine& status)
{
    OperationText operation(status, "Exporting record(s) to file");
    AtomicFileWriter file(path);
    // Lines are put together in one large block that goes to the file in a
    // single write whenever it is full. Each value is copied as it is
    // between its two quotes; a block holding more quotes than those
    // fourteen a line has a quote inside a value, and is put together again
    // with that quote doubled.
    constexpr std::size_t blockBytes = 1536 * 1024;
    std::string block;
    block.reserve(blockBytes + 1024);
    block.append(DelimitedHeader);
    block.append(LineEnd);
    std::size_t linesStart = block.size(); // where the block's first contact begins
    int first = 0;                         // the block's first contact
    const auto writeBlock = [&](int end) {
        if (CountQuotes(block.data() + linesStart, block.size() - linesStart) !=
            14 * static_cast<std::size_t>(end - first)) {
            block.resize(linesStart);
            for (int j = first; j < end; ++j)
                AppendLineDoublingQuotes(block, list.At(j), separator);
        }
        file.Write(block.data(), block.size());
        block.clear();
        linesStart = 0;
        first = end;
    };
    ObjectCounter counter;
    const int n = list.Count();
    for (int i = 0; i < n; ++i) {
        const Contact& c = list.At(i);
        const std::string* fields[7] = {&c.Name, &c.Company, &c.Address, &c.Phone,
                                        &c.Fax,  &c.EMail,   &c.Notes};
        std::size_t length = 7 * 2 + 6 + LineEnd.size();
        for (const std::string* f : fields)
            length += f->size();
        const std::size_t at = block.size();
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
        std::memcpy(out, LineEnd.data(), LineEnd.size());
        if (block.size() >= blockBytes)
            writeBlock(i + 1);
        status.UpdateStatusLine(0, counter.Next());
    }
    writeBlock(n);
    file.Commit();
    status.UpdateStatusLine(0, counter.Text());
    operation.End();
}

} // namespace karvel
