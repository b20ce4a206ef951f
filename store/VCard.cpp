#include "store/VCard.h"

#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/FileReader.h"
#include "store/ParallelRun.h"
#include "store/VCardMapping.h"
#include "store/VCardReader.h"
#include "store/VCardWriter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace karvel {
namespace {

// The file is read in windows of this size; a window grows until it holds
// a place where a card starts afresh (see CardStartsAfresh). Below a
// sixteenth of it, one thread reads a window.
constexpr std::size_t WindowBytes = std::size_t{16} << 20;
// The export makes the cards of this many contacts at a time, on several
// threads from this many on.
constexpr int ExportBatch = 32768;
constexpr int ParallelContacts = 4096;

constexpr std::string_view BeginLine = "BEGIN:VCARD";
constexpr std::string_view EndLine = "END:VCARD";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool EqualsFolded(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}

// The line that ends just before `lineStart`, which follows a line end (CR
// LF, CR or LF); false when that line may begin before `begin`.
bool LineBefore(const char* begin, const char* lineStart, std::string_view& line)
{
    const char* end = lineStart;
    if (end > begin && end[-1] == '\n') {
        --end;
        if (end > begin && end[-1] == '\r')
            --end;
    } else if (end > begin && end[-1] == '\r') {
        --end;
    } else {
        return false;
    }
    const char* start = end;
    while (start > begin && !IsLineEnd(start[-1]))
        --start;
    if (start == begin)
        return false;
    line = std::string_view(start, static_cast<std::size_t>(end - start));
    return true;
}

// Whether a reader that starts afresh at `at`, a "BEGIN:VCARD" in [begin,
// end), reads on exactly as one reader of the whole file would: the line is
// BEGIN:VCARD, the line before it END:VCARD, and the line before that does
// not end in '=', so no quoted-printable value runs on into them. However
// the file was read up to there, the card before is then complete and no
// AGENT property can make the new card a nested one.
bool CardStartsAfresh(const char* begin, const char* at, const char* end)
{
    if (at == begin || !IsLineEnd(at[-1]))
        return false;
    const char* after = at + BeginLine.size();
    while (after < end && (*after == ' ' || *after == '\t'))
        ++after;
    if (after == end || !IsLineEnd(*after))
        return false;
    std::string_view endLine, before;
    if (!LineBefore(begin, at, endLine) || !LineBefore(begin, endLine.data(), before))
        return false;
    while (!endLine.empty() && (endLine.back() == ' ' || endLine.back() == '\t'))
        endLine.remove_suffix(1);
    return EqualsFolded(endLine, EndLine) && (before.empty() || before.back() != '=');
}

// The first place at or after `from` where a card starts afresh, or end.
const char* NextFreshStart(const char* begin, const char* from, const char* end)
{
    while (from < end) {
        const void* hit = ::memmem(from, static_cast<std::size_t>(end - from), BeginLine.data(),
                                   BeginLine.size());
        if (!hit)
            return end;
        const char* at = static_cast<const char*>(hit);
        if (CardStartsAfresh(begin, at, end))
            return at;
        from = at + 1;
    }
    return end;
}

// The last place after `begin` where a card starts afresh, or begin; looked
// for near the end first.
const char* LastFreshStart(const char* begin, const char* end)
{
    for (std::size_t back = 64 * 1024;; back *= 4) {
        const char* from = static_cast<std::size_t>(end - begin) > back ? end - back : begin + 1;
        const char* last = begin;
        for (const char* at = NextFreshStart(begin, from, end); at < end;
             at = NextFreshStart(begin, at + 1, end))
            last = at;
        if (last != begin || from == begin + 1)
            return last;
    }
}

// The contacts of one piece of the file, read by a reader of its own.
struct PieceResult
{
    std::vector<Contact> Contacts;
    int WithReplacedCharacters = 0;
    bool SawCard = false;
};

void ReadPiece(std::string_view text, const std::array<std::string, 15>& categoryNames,
               PieceResult& result)
{
    VCardReader reader(
        [&](VCard& card) {
            bool replaced = false;
            result.Contacts.push_back(ContactFromVCard(card, categoryNames, replaced));
            result.WithReplacedCharacters += replaced;
        },
        IsMappedVCardProperty);
    reader.Feed(text.data(), text.size());
    reader.Finish();
    result.SawCard = reader.SawCard();
}

// Reads [begin, end), cut at places where cards start afresh into pieces
// that are read on several threads, and appends their contacts in order.
void ReadWindow(ContactList& list, const char* begin, const char* end, std::size_t parallelBytes,
                const std::array<std::string, 15>& categoryNames, VCardImport& result,
                bool& sawCard)
{
    const std::size_t bytes = static_cast<std::size_t>(end - begin);
    const int workers = bytes >= parallelBytes ? WorkerCount(static_cast<long long>(bytes), 1) : 1;
    const std::size_t pieces = static_cast<std::size_t>(workers) * 4;
    std::vector<const char*> cuts{begin};
    for (std::size_t k = 1; workers > 1 && k < pieces; ++k) {
        const char* at =
            NextFreshStart(begin, std::max(begin + bytes * k / pieces, cuts.back() + 1), end);
        if (at == end)
            break; // none later either
        cuts.push_back(at);
    }
    cuts.push_back(end);
    std::vector<PieceResult> results(cuts.size() - 1);
    std::atomic<std::size_t> next{0};
    RunAll(list.Workers(), workers, [&](int) {
        for (std::size_t k; (k = next.fetch_add(1)) < results.size();)
            ReadPiece(std::string_view(cuts[k], static_cast<std::size_t>(cuts[k + 1] - cuts[k])),
                      categoryNames, results[k]);
    });
    std::vector<int> sizes;
    std::vector<PieceResult*> filled; // the pieces that hold contacts, in order
    for (PieceResult& piece : results) {
        sawCard = sawCard || piece.SawCard;
        result.WithReplacedCharacters += piece.WithReplacedCharacters;
        if (piece.Contacts.empty())
            continue;
        sizes.push_back(static_cast<int>(piece.Contacts.size()));
        filled.push_back(&piece);
    }
    result.Added += static_cast<int>(list.AppendBatches(sizes, [&](std::size_t b, Contact* out) {
        std::vector<Contact>& contacts = filled[b]->Contacts;
        for (std::size_t k = 0; k < contacts.size(); ++k)
            out[k] = std::move(contacts[k]);
        const int made = static_cast<int>(contacts.size());
        std::vector<Contact>().swap(contacts);
        return made;
    }));
}

} // namespace

VCardImport ImportVCardFile(ContactList& list, const std::string& path,
                            const std::array<std::string, 15>& categoryNames, StatusLine& status)
{
    return ImportVCardFile(list, path, categoryNames, status, WindowBytes);
}

VCardImport ImportVCardFile(ContactList& list, const std::string& path,
                            const std::array<std::string, 15>& categoryNames, StatusLine& status,
                            std::size_t windowBytes)
{
    windowBytes = std::max<std::size_t>(windowBytes, 16);
    OperationText operation(status, "Importing record(s) from file...");
    FileReader file(path);
    VCardImport result;
    bool sawCard = false;
    const int before = list.Count();
    try {
        ContactListUpdate bulk(list);
        std::size_t capacity =
            std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0LL, file.Size())) + 1,
                                    std::min<std::size_t>(windowBytes, 64 * 1024), windowBytes);
        std::unique_ptr<char[]> window(new char[capacity]);
        std::size_t have = 0;
        for (bool atEnd = false; !atEnd;) {
            const std::size_t got = file.Read(window.get() + have, capacity - have);
            have += got;
            atEnd = got == 0 || have < capacity;
            const char* begin = window.get();
            const char* end = begin + have;
            // The window is read up to the last place where a card starts
            // afresh; the rest waits for the bytes after it.
            const char* upTo = atEnd ? end : LastFreshStart(begin, end);
            if (upTo == begin && !atEnd) {
                // One card larger than the window: make room for more of it.
                std::unique_ptr<char[]> larger(new char[capacity * 2]);
                std::memcpy(larger.get(), window.get(), have);
                window = std::move(larger);
                capacity *= 2;
                continue;
            }
            ReadWindow(list, begin, upTo, windowBytes / 16, categoryNames, result, sawCard);
            have = static_cast<std::size_t>(end - upTo);
            std::memmove(window.get(), upTo, have);
        }
        file.Close();
        if (!sawCard)
            throw NoVCardError();
    } catch (...) {
        // Contacts read before a file error stay in the list; they are
        // changes like any other, so the phone book must be written for them.
        if (list.Count() > before)
            list.Modified = true;
        throw;
    }
    list.Modified = true;
    operation.End();
    return result;
}

void ExportVCardFile(const ContactList& list, const std::string& path,
                     const std::array<std::string, 15>& categoryNames, StatusLine& status)
{
    OperationText operation(status, "Exporting record(s) to file");
    AtomicFileWriter file(path);
    ObjectCounter counter;
    const int n = list.Count();
    // The cards of a batch of contacts are made on several threads, a slice
    // each, and then written in order.
    for (int first = 0; first < n; first += ExportBatch) {
        const int count = std::min(ExportBatch, n - first);
        const int workers = WorkerCount(count, ParallelContacts);
        std::vector<std::string> texts(static_cast<std::size_t>(workers));
        RunAll(list.Workers(), workers, [&](int w) {
            std::string& text = texts[static_cast<std::size_t>(w)];
            std::vector<VCardProperty> card;
            const int from = first + SliceStart(count, w, workers);
            const int to = first + SliceStart(count, w + 1, workers);
            for (int i = from; i < to; ++i) {
                AssignVCardProperties(list.At(i), categoryNames, card);
                AppendVCard(text, card);
            }
        });
        for (const std::string& text : texts)
            file.Write(text.data(), text.size());
        for (int i = 0; i < count; ++i)
            status.UpdateStatusLine(0, counter.Next());
    }
    file.Commit();
    status.UpdateStatusLine(0, counter.Text());
    operation.End();
}

bool IsVCardFile(const std::string& path)
{
    static constexpr std::string_view Begin = "BEGIN:VCARD";
    try {
        FileReader file(path);
        char buffer[64 * 1024];
        std::string head; // from the first character that is not blank on
        bool atStart = true;
        while (head.size() <= Begin.size()) {
            const std::size_t got = file.Read(buffer, sizeof buffer);
            if (got == 0)
                break;
            std::string_view piece(buffer, got);
            if (atStart && piece.substr(0, 3) == "\xEF\xBB\xBF")
                piece.remove_prefix(3); // the byte order mark of UTF-8
            atStart = false;
            if (head.empty())
                while (!piece.empty() && IsBlank(piece.front()))
                    piece.remove_prefix(1);
            head.append(piece.substr(0, Begin.size() + 1 - head.size()));
        }
        if (head.size() < Begin.size())
            return false;
        for (std::size_t i = 0; i < Begin.size(); ++i) {
            char c = head[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c != Begin[i])
                return false;
        }
        return head.size() == Begin.size() || IsBlank(head[Begin.size()]);
    } catch (const FileError&) {
        return false;
    }
}

} // namespace karvel
