#include "mainwindow/Sorting.h"

#include "store/LargeBlock.h"
#include "store/ParallelRun.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace karvel {
namespace {

// One contact in the sort: eight key bytes as a big-endian number (at first
// the key's first eight; zero-padded past its end: keys hold no zero byte, so
// padding orders a shorter key first), the rest of the key after its first
// eight bytes, and the contact's old index, which makes the order stable.
struct Entry
{
    std::uint64_t word;
    const char* rest;
    std::uint32_t restLength;
    std::uint32_t index;
};

// Eight bytes of `text` from `at` on as a big-endian number, zero-padded.
std::uint64_t WordAt(const char* text, std::size_t length, std::size_t at)
{
    std::uint64_t word = 0;
    if (at + 8 <= length) {
        std::memcpy(&word, text + at, 8);
        return __builtin_bswap64(word);
    }
    for (std::size_t k = at; k < length; ++k)
        word |= std::uint64_t(static_cast<unsigned char>(text[k])) << (56 - 8 * (k - at));
    return word;
}

// The whole order of two entries whose words are still their first eight
// key bytes. A function object rather than a function, so that the sorts
// inline it.
struct EntryBefore
{
    bool operator()(const Entry& a, const Entry& b) const
    {
        if (a.word != b.word)
            return a.word < b.word;
        const std::uint32_t n = std::min(a.restLength, b.restLength);
        if (n) {
            const int c = std::memcmp(a.rest, b.rest, n);
            if (c)
                return c < 0;
        }
        if (a.restLength != b.restLength)
            return a.restLength < b.restLength;
        return a.index < b.index;
    }
};
constexpr EntryBefore Before;

// Below this many contacts one thread does everything.
constexpr int ParallelThreshold = 50000;

// Whether two contacts have the same key text, so that one key serves both.
bool SameKeyText(const Contact& a, const Contact& b, SortKind kind)
{
    switch (kind) {
    case SortKind::Name:
        break;
    case SortKind::Company:
        if (a.Company != b.Company)
            return false;
        break;
    case SortKind::Category:
        if (a.Category != b.Category)
            return false;
        break;
    }
    return a.Name == b.Name;
}

// Where the keys of one sort are kept: pieces of one large block, taken by
// the threads as they need them, so that the key bytes fill the block from
// its start and nothing is copied or grown. Should the block run out (keys
// far longer than a phone book's), pieces come from the heap. When several
// workers build keys, each piece is a 2 MB-aligned span of its own, mapped
// at once by the worker that takes it; the block has room for each worker's
// last piece, which is filled only in part.
class KeyArena
{
public:
    KeyArena(std::size_t contacts, int workers)
        : block_(contacts * BytesPerContact + (static_cast<std::size_t>(workers) + 1) *
                                                  (workers > 1 ? LargePieceBytes : PieceBytes)),
          pieceBytes_(workers > 1 ? LargePieceBytes : PieceBytes), mapNow_(workers > 1)
    {
        if (mapNow_) {
            const auto base = reinterpret_cast<std::uintptr_t>(block_.data());
            next_ = (PageTableSpan - base % PageTableSpan) % PageTableSpan;
        }
    }

    // A cursor into the piece a thread is filling.
    struct Cursor
    {
        char* at = nullptr;
        char* end = nullptr;
    };

    // Room for `bytes` bytes that stay where they are until the arena ends.
    char* Take(Cursor& cursor, std::size_t bytes)
    {
        if (static_cast<std::size_t>(cursor.end - cursor.at) < bytes)
            cursor = NewPiece(bytes);
        char* room = cursor.at;
        cursor.at += bytes;
        return room;
    }

private:
    // Far more than the keys of a phone book take (some 40 bytes by name,
    // 70 by company); only the pieces in use are ever touched.
    static constexpr std::size_t BytesPerContact = 256;
    static constexpr std::size_t PieceBytes = std::size_t{64} << 10;
    static constexpr std::size_t LargePieceBytes = PageTableSpan;

    Cursor NewPiece(std::size_t bytes)
    {
        const std::size_t size =
            (std::max(bytes, pieceBytes_) + pieceBytes_ - 1) / pieceBytes_ * pieceBytes_;
        const std::size_t start = next_.fetch_add(size, std::memory_order_relaxed);
        char* const base = static_cast<char*>(block_.data());
        if (start <= block_.size() && size <= block_.size() - start) {
            if (mapNow_)
                MapPagesNow(base + start, size);
            return {base + start, base + start + size};
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        overflow_.emplace_back(new char[size]);
        return {overflow_.back().get(), overflow_.back().get() + size};
    }

    LargeBlock block_;
    const std::size_t pieceBytes_;
    const bool mapNow_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::vector<std::unique_ptr<char[]>> overflow_;
};

// The keys of the contacts in slots [first, last) of the list, into `arena`,
// and their entries, each at its contact's position. Slot by slot rather than
// by position: the slots lie in memory in order, and so, mostly, do the texts
// they hold, where after a sort the positions jump about. A contact whose key
// text is the same as the one before it (equal names lie side by side in a
// phone book saved sorted) shares that one's key instead of building it.
void BuildEntries(const ContactList& contacts, const std::vector<int>& positions, SortKind kind,
                  const Collation& collation, std::size_t first, std::size_t last, KeyArena& arena,
                  KeyArena::Cursor& cursor, Entry* entries)
{
    std::string text, key;
    const char* shared = nullptr;
    std::size_t sharedLength = 0;
    // The texts lie elsewhere than the contacts: fetched a few slots ahead.
    constexpr std::size_t TextAhead = 4;
    const Contact* previous = nullptr;
    for (std::size_t s = first; s < last; ++s) {
        if (s + TextAhead < last) {
            const Contact& ahead = contacts.InSlot(s + TextAhead);
            __builtin_prefetch(ahead.Name.data());
            if (kind == SortKind::Company)
                __builtin_prefetch(ahead.Company.data());
        }
        const int position = positions.empty() ? static_cast<int>(s) : positions[s];
        if (position < 0)
            continue; // a slot a delete left empty
        const Contact& c = contacts.InSlot(s);
        if (!previous || !SameKeyText(c, *previous, kind)) {
            previous = &c;
            key.clear();
            if (kind == SortKind::Name) {
                collation.AppendSortKey(c.Name, key);
            } else {
                text.clear();
                AppendSortKeyText(c, kind, text);
                collation.AppendSortKey(text, key);
            }
            char* const room = arena.Take(cursor, key.size());
            std::memcpy(room, key.data(), key.size());
            shared = room;
            sharedLength = key.size();
        }
        Entry& e = entries[position];
        const std::size_t head = std::min<std::size_t>(sharedLength, 8);
        e.word = WordAt(shared, sharedLength, 0);
        e.rest = shared + head;
        e.restLength = static_cast<std::uint32_t>(sharedLength - head);
        e.index = static_cast<std::uint32_t>(position);
    }
}

// Whether the entries' keys are equal beyond their words too: then they stay
// in index order. A phone book holds many equal names, and this spares them
// one sort for every eight bytes of their keys.
bool AllRestsEqual(const Entry* first, const Entry* last)
{
    constexpr std::ptrdiff_t Ahead = 8;
    for (const Entry* e = first + 1; e != last; ++e) {
        if (last - e > Ahead)
            __builtin_prefetch(e[Ahead].rest);
        if (e->restLength != first->restLength ||
            std::memcmp(e->rest, first->rest, first->restLength) != 0)
            return false;
    }
    return true;
}

// Sorts entries that are in index order by their words, keeping that order
// among equal words: a radix sort, byte by byte from the lowest, which skips
// the bytes all the words share (most of them, among keys that already agree
// on their beginning), and spends no guesses on comparisons. `spare` is
// working room, reused from call to call.
void StableSortByWord(Entry* first, Entry* last, std::vector<Entry>& spare)
{
    const std::size_t n = static_cast<std::size_t>(last - first);
    if (n < 64) {
        for (Entry* e = first + 1; e < last; ++e) {
            const Entry moving = *e;
            Entry* to = e;
            for (; to != first && to[-1].word > moving.word; --to)
                *to = to[-1];
            *to = moving;
        }
        return;
    }
    // Only the bytes in which some words differ take a pass; many of a
    // run's words share most of theirs.
    std::uint64_t differ = 0;
    for (const Entry* e = first + 1; e != last; ++e)
        differ |= e->word ^ first->word;
    int shifts[8];
    int passes = 0;
    for (int b = 0; b < 8; ++b)
        if ((differ >> (8 * b)) & 0xFF)
            shifts[passes++] = 8 * b;
    if (passes == 0)
        return; // all words equal: the order stays
    std::size_t counts[8][256];
    std::memset(counts, 0, sizeof counts[0] * static_cast<std::size_t>(passes));
    for (const Entry* e = first; e != last; ++e)
        for (int p = 0; p < passes; ++p)
            ++counts[p][(e->word >> shifts[p]) & 0xFF];
    if (spare.size() < n)
        spare.resize(n);
    Entry* from = first;
    Entry* to = spare.data();
    for (int p = 0; p < passes; ++p) {
        std::size_t* count = counts[p];
        std::size_t position = 0;
        for (int v = 0; v < 256; ++v) {
            const std::size_t here = count[v];
            count[v] = position;
            position += here;
        }
        const int shift = shifts[p];
        for (const Entry* e = from; e != from + n; ++e)
            to[count[(e->word >> shift) & 0xFF]++] = *e;
        std::swap(from, to);
    }
    if (from != first)
        std::copy(from, from + n, first);
}

// Sorts entries in index order whose keys agree up to the bytes their words
// hold: by word, then each run of equal words by the next eight bytes, which
// begin at `offset` in the rests, and so on. Only numbers are compared, so
// the many equal and nearly equal names of a phone book cost no byte-wise
// comparisons; a run whose keys all ended in the word stays in index order.
void SortByWords(Entry* first, Entry* last, std::size_t offset, std::vector<Entry>& spare)
{
    StableSortByWord(first, last, spare);
    for (Entry* run = first; run != last;) {
        Entry* end = run + 1;
        while (end != last && end->word == run->word)
            ++end;
        if (end - run > 1 && (run->word & 0xFF) != 0 && !AllRestsEqual(run, end)) {
            // The keys lie elsewhere in memory than their entries: fetched ahead.
            constexpr std::ptrdiff_t Ahead = 8;
            for (Entry* e = run; e != end; ++e) {
                if (end - e > Ahead)
                    __builtin_prefetch(e[Ahead].rest + offset);
                e->word = WordAt(e->rest, e->restLength, offset);
            }
            SortByWords(run, end, offset + 8, spare);
        }
        run = end;
    }
}

constexpr int Oversampling = 32;

// Every `samples`-th part of the entries, in order.
std::vector<Entry> SortedSample(const Entry* entries, int n, int samples)
{
    std::vector<Entry> sample;
    sample.reserve(static_cast<std::size_t>(samples));
    for (int k = 0; k < samples; ++k)
        sample.push_back(
            entries[static_cast<std::size_t>((static_cast<long long>(n) * k + n / 2) / samples)]);
    std::sort(sample.begin(), sample.end(), Before);
    return sample;
}

// The words that cut the sample into `buckets` parts, padded with the
// largest word to a power of two less one, for a search without branches.
std::vector<std::uint64_t> WordSplitters(const std::vector<Entry>& sample, int buckets)
{
    std::vector<std::uint64_t> splitters;
    for (int b = 1; b < buckets; ++b)
        splitters.push_back(sample[static_cast<std::size_t>(b * Oversampling)].word);
    std::size_t size = 1;
    while (size - 1 < splitters.size())
        size *= 2;
    splitters.resize(size - 1, ~std::uint64_t{0});
    return splitters;
}

// The number of splitters not above `word`: its bucket, where the buckets
// beyond the real splitters stay empty.
std::size_t WordBucket(const std::vector<std::uint64_t>& splitters, std::uint64_t word)
{
    std::size_t at = 0;
    for (std::size_t step = (splitters.size() + 1) / 2; step; step /= 2)
        at += splitters[at + step - 1] <= word ? step : 0;
    return at;
}

// The working arrays of one sort; untouched parts cost nothing. Left
// uninitialised: every entry is written before it is read, by the thread
// that builds its key, and nothing zeroes tens of megabytes first.
struct Workspace
{
    Workspace(std::size_t n, int workers) : entries(n), arena(n, workers), bucketOf(n), placed(n) {}
    LargeArray<Entry> entries;
    KeyArena arena;
    LargeArray<std::uint16_t> bucketOf; // of each entry, while they are placed
    LargeArray<Entry> placed;           // the entries bucket by bucket
};

// Maps the pages of the workspace's arrays before they are written, the
// workers each taking whole 2 MB spans: written first by the threads that
// build the entries, neighbouring slices would make them queue for each
// span's lock.
void MapWorkspaceNow(Workspace& workspace, std::size_t n, WorkerPool& pool, int workers)
{
    struct Span
    {
        char* start;
        std::size_t bytes;
    };
    std::vector<Span> spans;
    const auto cut = [&](void* block, std::size_t bytes) {
        char* at = static_cast<char*>(block);
        char* const end = at + bytes;
        while (at < end) {
            const auto address = reinterpret_cast<std::uintptr_t>(at);
            char* const next = std::min(end, at + (PageTableSpan - address % PageTableSpan));
            spans.push_back({at, static_cast<std::size_t>(next - at)});
            at = next;
        }
    };
    cut(workspace.entries.data(), n * sizeof(Entry));
    cut(workspace.bucketOf.data(), n * sizeof(std::uint16_t));
    cut(workspace.placed.data(), n * sizeof(Entry));
    std::atomic<std::size_t> next{0};
    RunAll(pool, workers, [&](int) {
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < spans.size();)
            MapPagesNow(spans[k].start, spans[k].bytes);
    });
}

std::size_t LargestBucket(const std::vector<std::size_t>& counts, int chunks, int buckets)
{
    std::size_t largest = 0;
    for (int b = 0; b < buckets; ++b) {
        std::size_t size = 0;
        for (int c = 0; c < chunks; ++c)
            size += counts[static_cast<std::size_t>(c) * buckets + b];
        largest = std::max(largest, size);
    }
    return largest;
}

} // namespace

void AppendSortKeyText(const Contact& contact, SortKind kind, std::string& out)
{
    switch (kind) {
    case SortKind::Name:
        break;
    case SortKind::Company:
        out += contact.Company;
        out += ' ';
        out += '\xFF';
        break;
    case SortKind::Category:
        // The number, with a "0" in front when it is below 10: "0-1" for -1.
        if (contact.Category < 10)
            out += '0';
        out += std::to_string(contact.Category);
        break;
    }
    out += contact.Name;
}

std::string SortKeyText(const Contact& contact, SortKind kind)
{
    std::string key;
    AppendSortKeyText(contact, kind, key);
    return key;
}

RawVector<int> SortedOrder(const ContactList& contacts, SortKind kind, const Collation& collation,
                           const std::function<void()>& meanwhile)
{
    const int n = contacts.Count();
    const int workers = WorkerCount(n, ParallelThreshold);
    // A sort right after another waits for that one's clean-up instead of
    // competing with it for the memory system.
    if (n >= ParallelThreshold)
        contacts.Release().Wait();
    // A large workspace is given back on the list's release thread once the
    // order is known, however the sort ends: unmapping a hundred megabytes
    // is no part of the sort.
    auto workspace = std::make_unique<Workspace>(static_cast<std::size_t>(n), workers);
    const struct ReleaseLater
    {
        const ContactList& contacts;
        std::unique_ptr<Workspace>& workspace;
        bool large;
        ~ReleaseLater()
        {
            if (large)
                contacts.Release().Later([w = std::move(workspace)] {});
        }
    } releaseLater{contacts, workspace, n >= ParallelThreshold};
    LargeArray<Entry>& entries = workspace->entries;
    KeyArena& arena = workspace->arena;
    RawVector<int> order(static_cast<std::size_t>(n)); // every element is written below

    const std::vector<int> positions = contacts.PositionsOfSlots();
    const std::size_t slots = contacts.Slots();
    if (workers > 1)
        MapWorkspaceNow(*workspace, static_cast<std::size_t>(n), contacts.Workers(), workers);
    if (workers == 1) {
        if (meanwhile)
            meanwhile();
        KeyArena::Cursor cursor;
        BuildEntries(contacts, positions, kind, collation, 0, slots, arena, cursor, entries.data());
        if (!std::is_sorted(entries.data(), entries.data() + n, Before)) {
            std::vector<Entry> spare;
            SortByWords(entries.data(), entries.data() + n, 0, spare);
        }
        for (int k = 0; k < n; ++k)
            order[static_cast<std::size_t>(k)] =
                static_cast<int>(entries[static_cast<std::size_t>(k)].index);
        return order;
    }

    // A sample sort: the workers build the keys of the contacts chunk by
    // chunk, each with its own copy of the collator; splitters taken from a
    // sample cut the entries into buckets that follow each other in the final
    // order; the buckets are then sorted independently. Chunks rather than
    // one slice per worker, taken as workers come free: on a shared machine
    // some threads start late or run slowly, and the others take over.
    const int chunks = std::max(workers, std::min(workers * 16, n / 2048));
    const auto chunk = [&](int c) { return SliceStart(n, c, chunks); };
    const auto forEachChunk = [&](const auto& task, const std::function<void()>& first = nullptr) {
        std::atomic<int> next{0};
        RunAll(
            contacts.Workers(), workers,
            [&](int w) {
                for (int c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;)
                    task(w, c);
            },
            first);
    };
    {
        std::vector<Collation> copies(static_cast<std::size_t>(workers), collation);
        // Each worker goes on filling its own piece of the arena from chunk to chunk.
        std::vector<KeyArena::Cursor> cursors(static_cast<std::size_t>(workers));
        const auto slotChunk = [&](int c) {
            return static_cast<std::size_t>(static_cast<unsigned long long>(slots) *
                                            static_cast<unsigned>(c) /
                                            static_cast<unsigned>(chunks));
        };
        // The keys are the longest step: `meanwhile` runs on this thread as
        // the workers begin them.
        forEachChunk(
            [&](int w, int c) {
                BuildEntries(contacts, positions, kind, copies[static_cast<std::size_t>(w)],
                             slotChunk(c), slotChunk(c + 1), arena,
                             cursors[static_cast<std::size_t>(w)], entries.data());
            },
            meanwhile);
    }

    // A list already in this order (the same sort twice) keeps it.
    {
        std::atomic<bool> inOrder{true};
        forEachChunk([&](int, int c) {
            const int from = std::max(chunk(c), 1);
            for (int i = from; i < chunk(c + 1) && inOrder.load(std::memory_order_relaxed); ++i)
                if (!Before(entries[static_cast<std::size_t>(i - 1)],
                            entries[static_cast<std::size_t>(i)]))
                    inOrder.store(false, std::memory_order_relaxed);
        });
        if (inOrder.load()) {
            for (int k = 0; k < n; ++k)
                order[static_cast<std::size_t>(k)] = k;
            return order;
        }
    }

    // Buckets by the first eight key bytes alone: comparing numbers is all a
    // search among the splitters costs. Entries with equal words share a
    // bucket, so a word held by very many contacts (a long common beginning)
    // can make one bucket large; then the splitters are taken from whole
    // keys, which cut any run of equal words.
    const int buckets = workers * 8;
    LargeArray<std::uint16_t>& bucketOf = workspace->bucketOf;
    std::vector<std::size_t> counts(static_cast<std::size_t>(chunks) * buckets);
    const auto classify = [&](const auto& bucketOfEntry) {
        std::fill(counts.begin(), counts.end(), 0);
        forEachChunk([&](int, int c) {
            std::size_t* count = counts.data() + static_cast<std::size_t>(c) * buckets;
            for (int i = chunk(c); i < chunk(c + 1); ++i) {
                const std::size_t b = bucketOfEntry(entries[static_cast<std::size_t>(i)]);
                bucketOf[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(b);
                ++count[b];
            }
        });
    };
    const std::vector<Entry> sample = SortedSample(entries.data(), n, buckets * Oversampling);
    {
        const std::vector<std::uint64_t> splitters = WordSplitters(sample, buckets);
        classify([&](const Entry& e) {
            return std::min<std::size_t>(WordBucket(splitters, e.word), buckets - 1);
        });
    }
    if (LargestBucket(counts, chunks, buckets) > static_cast<std::size_t>(n) / workers) {
        std::vector<Entry> splitters;
        for (int b = 1; b < buckets; ++b)
            splitters.push_back(sample[static_cast<std::size_t>(b * Oversampling)]);
        classify([&](const Entry& e) {
            return static_cast<std::size_t>(
                std::upper_bound(splitters.begin(), splitters.end(), e, Before) -
                splitters.begin());
        });
    }
    // Turn the counts into starting positions: bucket by bucket, chunk by chunk.
    std::vector<std::size_t> bucketStart(static_cast<std::size_t>(buckets) + 1);
    std::size_t position = 0;
    for (int b = 0; b < buckets; ++b) {
        bucketStart[static_cast<std::size_t>(b)] = position;
        for (int c = 0; c < chunks; ++c) {
            std::size_t& count = counts[static_cast<std::size_t>(c) * buckets + b];
            const std::size_t here = count;
            count = position;
            position += here;
        }
    }
    bucketStart[static_cast<std::size_t>(buckets)] = position;

    LargeArray<Entry>& placed = workspace->placed;
    forEachChunk([&](int, int c) {
        std::size_t* next = counts.data() + static_cast<std::size_t>(c) * buckets;
        for (int i = chunk(c); i < chunk(c + 1); ++i)
            placed[next[bucketOf[static_cast<std::size_t>(i)]]++] =
                entries[static_cast<std::size_t>(i)];
    });

    std::atomic<int> nextBucket{0};
    RunAll(contacts.Workers(), workers, [&](int) {
        std::vector<Entry> spare;
        for (int b; (b = nextBucket.fetch_add(1)) < buckets;) {
            const std::size_t first = bucketStart[static_cast<std::size_t>(b)];
            const std::size_t last = bucketStart[static_cast<std::size_t>(b) + 1];
            SortByWords(placed.data() + first, placed.data() + last, 0, spare);
            for (std::size_t k = first; k < last; ++k)
                order[k] = static_cast<int>(placed[k].index);
        }
    });
    return order;
}

void SortContacts(ContactList& contacts, SortKind kind, const Collation& collation,
                  const std::function<void()>& meanwhile)
{
    if (contacts.Count() == 0) {
        if (meanwhile)
            meanwhile();
        return;
    }
    contacts.Reorder(SortedOrder(contacts, kind, collation, meanwhile));
}

} // namespace karvel
