#include "mainwindow/Sorting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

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

// Runs task(0) .. task(count - 1), each on a thread of its own; a task whose
// thread cannot be started runs on the calling thread.
template <typename Task> void RunAll(int count, const Task& task)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
        try {
            threads.emplace_back(task, t);
        } catch (const std::system_error&) {
            task(t);
        }
    }
    for (auto& thread : threads)
        thread.join();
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
    std::vector<Entry> entries(static_cast<std::size_t>(n));

    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const int workers = n < ParallelThreshold ? 1 : static_cast<int>(std::min(hardware, 8u));
    std::vector<std::string> keys(static_cast<std::size_t>(workers));
    std::vector<int> bounds(static_cast<std::size_t>(workers) + 1);
    for (int w = 0; w <= workers; ++w)
        bounds[static_cast<std::size_t>(w)] =
            static_cast<int>(static_cast<long long>(n) * w / workers);

    // Each worker builds and sorts its own slice with its own copy of the
    // collator; the sorted slices are then merged pairwise.
    auto work = [&](int w, const Collation& own) {
        const int first = bounds[static_cast<std::size_t>(w)];
        const int last = bounds[static_cast<std::size_t>(w) + 1];
        BuildEntries(contacts, kind, own, first, last, keys[static_cast<std::size_t>(w)],
                     entries.data() + first);
        std::sort(entries.begin() + first, entries.begin() + last, Before);
    };
    if (workers == 1) {
        work(0, collation);
    } else {
        std::vector<Collation> copies(static_cast<std::size_t>(workers), collation);
        RunAll(workers, [&](int w) { work(w, copies[static_cast<std::size_t>(w)]); });

        std::vector<Entry> merged(entries.size());
        std::vector<int> runs = bounds;
        while (runs.size() > 2) {
            // Pair p merges runs 2p and 2p + 1; an odd last run is copied.
            const int pairs = static_cast<int>(runs.size()) / 2;
            RunAll(pairs, [&](int p) {
                const std::size_t r = 2 * static_cast<std::size_t>(p);
                const int a = runs[r], b = runs[r + 1];
                const int c = r + 2 < runs.size() ? runs[r + 2] : b;
                std::merge(entries.begin() + a, entries.begin() + b, entries.begin() + b,
                           entries.begin() + c, merged.begin() + a, Before);
            });
            std::vector<int> next;
            for (std::size_t r = 0; r < runs.size(); r += 2)
                next.push_back(runs[r]);
            if (next.back() != runs.back())
                next.push_back(runs.back());
            entries.swap(merged);
            runs.swap(next);
        }
    }

    std::vector<int> order(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        order[static_cast<std::size_t>(k)] =
            static_cast<int>(entries[static_cast<std::size_t>(k)].index);
    return order;
}

void SortContacts(ContactList& contacts, SortKind kind, const Collation& collation)
{
    if (contacts.Count() == 0)
        return;
    contacts.Reorder(SortedOrder(contacts, kind, collation));
}

} // namespace karvel
