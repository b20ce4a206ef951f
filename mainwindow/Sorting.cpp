#include "mainwindow/Sorting.h"

#include "store/ParallelRun.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace karvel {
namespace {

// One contact in the sort: the first eight key bytes as a big-endian number
// (zero-padded; keys hold no zero byte, so padding orders a shorter key
// first), the rest of the key, and the contact's old index, which makes the
// order stable.
struct Entry
{
    std::uint64_t prefix;
    const char* rest;
    std::uint32_t restLength;
    std::uint32_t index;
};

bool Before(const Entry& a, const Entry& b)
{
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix;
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

// Below this many contacts one thread does everything.
constexpr int ParallelThreshold = 50000;

// The keys of contacts [first, last), into `keys`; then their entries.
void BuildEntries(const ContactList& contacts, SortKind kind, const Collation& collation, int first,
                  int last, std::string& keys, Entry* entries)
{
    std::vector<std::size_t> ends;
    ends.reserve(static_cast<std::size_t>(last - first));
    keys.clear();
    keys.reserve(static_cast<std::size_t>(last - first) * 48);
    std::string text;
    for (int i = first; i < last; ++i) {
        const Contact& c = contacts.At(i);
        if (kind == SortKind::Name) {
            collation.AppendSortKey(c.Name, keys);
        } else {
            text = SortKeyText(c, kind);
            collation.AppendSortKey(text, keys);
        }
        ends.push_back(keys.size());
    }
    // The buffer no longer grows, so pointers into it stay valid.
    std::size_t start = 0;
    for (int i = first; i < last; ++i) {
        const std::size_t end = ends[static_cast<std::size_t>(i - first)];
        const std::size_t length = end - start;
        Entry& e = entries[i - first];
        e.prefix = 0;
        const std::size_t head = std::min<std::size_t>(length, 8);
        for (std::size_t k = 0; k < head; ++k)
            e.prefix |= std::uint64_t(static_cast<unsigned char>(keys[start + k])) << (56 - 8 * k);
        e.rest = keys.data() + start + head;
        e.restLength = static_cast<std::uint32_t>(length - head);
        e.index = static_cast<std::uint32_t>(i);
        start = end;
    }
}

} // namespace

std::string SortKeyText(const Contact& contact, SortKind kind)
{
    switch (kind) {
    case SortKind::Name:
        return contact.Name;
    case SortKind::Company: {
        std::string key;
        key.reserve(contact.Company.size() + 2 + contact.Name.size());
        key += contact.Company;
        key += ' ';
        key += '\xFF';
        key += contact.Name;
        return key;
    }
    case SortKind::Category: {
        // The number, then a "0" in front when it is below 10: "0-1" for -1.
        std::string key = std::to_string(contact.Category);
        if (contact.Category < 10)
            key.insert(key.begin(), '0');
        key += contact.Name;
        return key;
    }
    }
    return contact.Name;
}

std::vector<int> SortedOrder(const ContactList& contacts, SortKind kind, const Collation& collation)
{
    const int n = contacts.Count();
    // Left uninitialised: every entry is written before it is read, by the
    // thread that builds its key, and nothing zeroes tens of megabytes first.
    std::unique_ptr<Entry[]> entries(new Entry[static_cast<std::size_t>(n)]);
    std::vector<int> order(static_cast<std::size_t>(n));

    const int workers = WorkerCount(n, ParallelThreshold);
    if (workers == 1) {
        std::string keys;
        BuildEntries(contacts, kind, collation, 0, n, keys, entries.get());
        std::sort(entries.get(), entries.get() + n, Before);
        for (int k = 0; k < n; ++k)
            order[static_cast<std::size_t>(k)] =
                static_cast<int>(entries[static_cast<std::size_t>(k)].index);
        return order;
    }

    // A sample sort: each worker builds the keys of its slice with its own
    // copy of the collator; splitters taken from a sample cut the entries into
    // buckets that follow each other in the final order; the buckets are then
    // sorted independently.
    const auto slice = [&](int w) { return SliceStart(n, w, workers); };
    std::vector<std::string> keys(static_cast<std::size_t>(workers));
    {
        std::vector<Collation> copies(static_cast<std::size_t>(workers), collation);
        RunAll(contacts.Workers(), workers, [&](int w) {
            BuildEntries(contacts, kind, copies[static_cast<std::size_t>(w)], slice(w),
                         slice(w + 1), keys[static_cast<std::size_t>(w)], entries.get() + slice(w));
        });
    }

    const int buckets = workers * 8;
    constexpr int Oversampling = 32;
    std::vector<Entry> splitters;
    {
        std::vector<Entry> sample;
        const int samples = buckets * Oversampling;
        for (int k = 0; k < samples; ++k)
            sample.push_back(entries[static_cast<std::size_t>(
                (static_cast<long long>(n) * k + n / 2) / samples)]);
        std::sort(sample.begin(), sample.end(), Before);
        for (int b = 1; b < buckets; ++b)
            splitters.push_back(sample[static_cast<std::size_t>(b * Oversampling)]);
    }

    // counts[w * buckets + b]: entries of slice w that fall into bucket b.
    std::unique_ptr<std::uint16_t[]> bucketOf(new std::uint16_t[static_cast<std::size_t>(n)]);
    std::vector<std::size_t> counts(static_cast<std::size_t>(workers * buckets));
    RunAll(contacts.Workers(), workers, [&](int w) {
        std::size_t* count = counts.data() + static_cast<std::size_t>(w) * buckets;
        for (int i = slice(w); i < slice(w + 1); ++i) {
            const auto b = std::upper_bound(splitters.begin(), splitters.end(),
                                            entries[static_cast<std::size_t>(i)], Before) -
                           splitters.begin();
            bucketOf[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(b);
            ++count[b];
        }
    });
    // Turn the counts into starting positions: bucket by bucket, slice by slice.
    std::vector<std::size_t> bucketStart(static_cast<std::size_t>(buckets) + 1);
    std::size_t position = 0;
    for (int b = 0; b < buckets; ++b) {
        bucketStart[static_cast<std::size_t>(b)] = position;
        for (int w = 0; w < workers; ++w) {
            std::size_t& c = counts[static_cast<std::size_t>(w * buckets + b)];
            const std::size_t here = c;
            c = position;
            position += here;
        }
    }
    bucketStart[static_cast<std::size_t>(buckets)] = position;

    std::unique_ptr<Entry[]> placed(new Entry[static_cast<std::size_t>(n)]);
    RunAll(contacts.Workers(), workers, [&](int w) {
        std::size_t* next = counts.data() + static_cast<std::size_t>(w) * buckets;
        for (int i = slice(w); i < slice(w + 1); ++i)
            placed[next[bucketOf[static_cast<std::size_t>(i)]]++] =
                entries[static_cast<std::size_t>(i)];
    });

    std::atomic<int> nextBucket{0};
    RunAll(contacts.Workers(), workers, [&](int) {
        for (int b; (b = nextBucket.fetch_add(1)) < buckets;) {
            const std::size_t first = bucketStart[static_cast<std::size_t>(b)];
            const std::size_t last = bucketStart[static_cast<std::size_t>(b) + 1];
            std::sort(placed.get() + first, placed.get() + last, Before);
            for (std::size_t k = first; k < last; ++k)
                order[k] = static_cast<int>(placed[k].index);
        }
    });
    return order;
}

void SortContacts(ContactList& contacts, SortKind kind, const Collation& collation)
{
    if (contacts.Count() == 0)
        return;
    contacts.Reorder(SortedOrder(contacts, kind, collation));
}

} // namespace karvel
