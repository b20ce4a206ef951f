#include "mainwindow/Finding.h"

#include "store/AnsiText.h"
#include "store/ParallelRun.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace karvel {
namespace {

// A text to look for, prepared once for a whole search.
class Needle
{
public:
    Needle(std::string_view text, bool matchCase) : matchCase_(matchCase)
    {
        folded_.reserve(text.size());
        for (unsigned char b : text)
            folded_ += static_cast<char>(matchCase ? b : FoldAsciiUpper(b));
        first_ = folded_.empty() ? 0 : static_cast<unsigned char>(folded_[0]);
        // The other byte that folds to the first one (its small letter).
        firstOther_ = (!matchCase && first_ >= 'A' && first_ <= 'Z')
                          ? static_cast<unsigned char>(first_ + ('a' - 'A'))
                          : first_;
    }

    bool Empty() const { return folded_.empty(); }

    // `field` holds the text somewhere.
    bool In(std::string_view field) const
    {
        const std::size_t m = folded_.size();
        if (m == 0 || field.size() < m)
            return false;
        if (matchCase_)
            return field.find(folded_) != std::string_view::npos;
        // Jump from one byte that can start a match to the next: the
        // capital or, folded, its small letter. Each one's next place is
        // kept until the scan has passed it.
        const char* p = field.data();
        const char* const end = field.data() + (field.size() - m) + 1; // past the last start
        const char* nextA = Next(p, end, first_);
        const char* nextB = firstOther_ == first_ ? nullptr : Next(p, end, firstOther_);
        for (;;) {
            const char* hit = !nextA ? nextB : !nextB ? nextA : (nextA < nextB ? nextA : nextB);
            if (!hit)
                return false;
            if (RestMatches(hit))
                return true;
            p = hit + 1;
            if (hit == nextA)
                nextA = Next(p, end, first_);
            else
                nextB = Next(p, end, firstOther_);
        }
    }

    // `field` begins with the text (always compared with a to z folded).
    bool Begins(std::string_view field) const
    {
        const std::size_t m = folded_.size();
        if (m == 0 || field.size() < m)
            return false;
        for (std::size_t k = 0; k < m; ++k)
            if (FoldAsciiUpper(static_cast<unsigned char>(field[k])) !=
                static_cast<unsigned char>(folded_[k]))
                return false;
        return true;
    }

private:
    static const char* Next(const char* from, const char* end, unsigned char byte)
    {
        if (from >= end)
            return nullptr;
        return static_cast<const char*>(
            std::memchr(from, byte, static_cast<std::size_t>(end - from)));
    }

    bool RestMatches(const char* start) const
    {
        for (std::size_t k = 1; k < folded_.size(); ++k)
            if (FoldAsciiUpper(static_cast<unsigned char>(start[k])) !=
                static_cast<unsigned char>(folded_[k]))
                return false;
        return true;
    }

    std::string folded_; // folded unless matchCase_
    bool matchCase_;
    unsigned char first_ = 0;
    unsigned char firstOther_ = 0;
};

// Below this many contacts one thread scans them all.
constexpr int ParallelThreshold = 65536;
// The quick find looks at this many contacts alone before it shares the rest
// of the list out: the first match is usually near the start.
constexpr int QuickFindHead = 32768;

bool Contains(const Contact& c, const Needle& needle)
{
    if (needle.In(c.Name))
        return true;
    for (int i = 0; i < SubItemCount; ++i)
        if (needle.In(c.SubItem(i)))
            return true;
    return false;
}

} // namespace

bool ContactContains(const Contact& contact, std::string_view text, bool matchCase)
{
    return Contains(contact, Needle(text, matchCase));
}

int FindAll(ContactList& contacts, std::string_view text, bool matchCase)
{
    contacts.SelectAll(false);
    const Needle needle(text, matchCase);
    if (needle.Empty())
        return 0;
    const int n = contacts.Count();
    const ContactList& list = contacts;
    std::vector<std::uint8_t> hits(static_cast<std::size_t>(n));
    const int workers = WorkerCount(n, ParallelThreshold);
    RunAll(contacts.Workers(), workers, [&](int w) {
        const int last = SliceStart(n, w + 1, workers);
        for (int i = SliceStart(n, w, workers); i < last; ++i)
            hits[static_cast<std::size_t>(i)] = Contains(list.At(i), needle) ? 1 : 0;
    });
    int found = 0;
    for (int i = 0; i < n; ++i) {
        if (hits[static_cast<std::size_t>(i)]) {
            contacts.SetSelected(i, true);
            ++found;
        }
    }
    return found;
}

int FindFirstBeginning(const ContactList& contacts, std::string_view text, QuickFindField field)
{
    const Needle needle(text, false);
    if (needle.Empty())
        return -1;
    const auto begins = [&](int i) {
        const Contact& c = contacts.At(i);
        return needle.Begins(field == QuickFindField::Name ? c.Name : c.Company);
    };
    const int n = contacts.Count();
    const int head = std::min(n, QuickFindHead);
    for (int i = 0; i < head; ++i)
        if (begins(i))
            return i;
    if (head == n)
        return -1;

    // The rest in slices; a slice stops once an earlier match is known.
    std::atomic<int> first{INT_MAX};
    const int rest = n - head;
    const int workers = WorkerCount(rest, ParallelThreshold);
    RunAll(contacts.Workers(), workers, [&](int w) {
        const int last = head + SliceStart(rest, w + 1, workers);
        for (int i = head + SliceStart(rest, w, workers); i < last; ++i) {
            if (i > first.load(std::memory_order_relaxed))
                return;
            if (begins(i)) {
                int seen = first.load(std::memory_order_relaxed);
                while (i < seen && !first.compare_exchange_weak(seen, i))
                    ;
                return;
            }
        }
    });
    const int found = first.load();
    return found == INT_MAX ? -1 : found;
}

int QuickFind(ContactList& contacts, std::string_view text, QuickFindField field)
{
    contacts.SelectAll(false);
    const int i = FindFirstBeginning(contacts, text, field);
    if (i < 0)
        return -1;
    contacts.SetSelected(i, true);
    contacts.SetFocused(i, true);
    contacts.MakeWhollyVisible(i);
    return i;
}

} // namespace karvel
