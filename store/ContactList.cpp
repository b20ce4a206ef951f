#include "store/ContactList.h"

#include "store/ParallelRun.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace karvel {
namespace {

// Below this many contacts a reorder runs on the calling thread alone.
constexpr long long ParallelReorderThreshold = 32768;

} // namespace

void ContactList::CheckIndex(int i) const
{
    if (i < 0 || i >= Count())
        throw std::out_of_range("contact index " + std::to_string(i) + " of " +
                                std::to_string(Count()));
}

Contact& ContactList::At(int i)
{
    CheckIndex(i);
    return contacts_[StorageIndex(i)];
}

const Contact& ContactList::At(int i) const
{
    CheckIndex(i);
    return contacts_[StorageIndex(i)];
}

void ContactList::NoteChange()
{
    changedDuringUpdate_ = true;
}

void ContactList::NotifyState(int first, int last)
{
    if (updateDepth_ > 0)
        NoteChange();
    else if (view_)
        view_->StateChanged(first, last);
}

// Makes room for one more contact in every store before anything is changed,
// so that the push or insert that follows cannot fail half-way. Each store
// grows only when it is itself full: the contacts fill their block to its
// end, and moving a million of them because the one-byte marks ran out of
// room would cost a quarter of a second. While the reservation hint is set
// the list grows by at least that many contacts.
void ContactList::GrowForOneMore()
{
    const std::size_t size = static_cast<std::size_t>(Count());
    const bool contactsFull = contacts_.size() >= contacts_.capacity();
    const bool flagsFull = size >= flags_.capacity();
    const bool mapFull = Ordered() && size >= storageOf_.capacity();
    if (!contactsFull && !flagsFull && !mapFull)
        return;
    if (size >= static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        contacts_.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many contacts");
    std::size_t want = std::max<std::size_t>(size * 2, size + 1);
    if (allocBy_ > 0)
        want = std::max(want, size + static_cast<std::size_t>(allocBy_));
    want = std::min<std::size_t>(want, std::numeric_limits<int>::max());
    if (contactsFull)
        contacts_.reserve(want + unused_);
    if (flagsFull)
        flags_.reserve(want);
    if (mapFull)
        storageOf_.reserve(want);
}

void ContactList::RefuseWhileAppending() const
{
    if (appending_)
        throw std::logic_error("the contact list is being filled");
}

void ContactList::TakeContactsOf(ContactList& from)
{
    RefuseWhileAppending();
    from.RefuseWhileAppending();
    contacts_.swap(from.contacts_);
    storageOf_.swap(from.storageOf_);
    std::swap(unused_, from.unused_);
    flags_.swap(from.flags_);
    syncKeys_.swap(from.syncKeys_);
    std::swap(selectedCount_, from.selectedCount_);
    std::swap(focused_, from.focused_);
    std::swap(firstSelected_, from.firstSelected_);
    std::swap(firstSelectedKnown_, from.firstSelectedKnown_);
    for (ContactList* list : {this, &from}) {
        if (list->updateDepth_ > 0)
            list->NoteChange();
        else if (list->view_)
            list->view_->ContactsReset();
    }
}

void ContactList::Reserve(int n)
{
    RefuseWhileAppending();
    if (n <= 0)
        return;
    contacts_.reserve(static_cast<std::size_t>(n) + unused_);
    flags_.reserve(static_cast<std::size_t>(n));
    if (Ordered())
        storageOf_.reserve(static_cast<std::size_t>(n));
}

void ContactList::StoreLast(Contact&& c)
{
    contacts_.push_back(std::move(c));
    MapStoredLast();
}

void ContactList::Unorder()
{
    if (!Ordered())
        return;
    contacts_.Gather(storageOf_);
    storageOf_ = {};
    unused_ = 0;
}

void ContactList::EnterOrdered()
{
    if (Ordered())
        return;
    try {
        storageOf_.resize(contacts_.size());
    } catch (const std::bad_alloc&) {
        return; // the contacts themselves move then
    }
    for (std::size_t k = 0; k < storageOf_.size(); ++k)
        storageOf_[k] = static_cast<std::uint32_t>(k);
}

int ContactList::Add(Contact c)
{
    RefuseWhileAppending();
    GrowForOneMore();
    int index = Count();
    StoreLast(std::move(c));
    flags_.push_back(0);
    NoteAdded(index);
    return index;
}

void ContactList::NoteAdded(int index)
{
    if (updateDepth_ > 0)
        NoteChange();
    else if (view_)
        view_->ContactsInserted(index, 1);
}

void ContactList::Insert(int i, Contact c)
{
    if (i < 0 || i > Count())
        throw std::out_of_range("insert index " + std::to_string(i) + " of " +
                                std::to_string(Count()));
    RefuseWhileAppending();
    // Far from the end, the position map moves four bytes per contact
    // behind i instead of the contacts themselves.
    if (Count() - i > DirectMoveLimit)
        EnterOrdered();
    GrowForOneMore();
    const bool keyed = static_cast<std::size_t>(i) < syncKeys_.size();
    if (keyed && syncKeys_.size() == syncKeys_.capacity())
        syncKeys_.reserve(syncKeys_.size() * 2);
    if (Ordered()) {
        contacts_.push_back(std::move(c));
        storageOf_.insert(storageOf_.begin() + i, static_cast<std::uint32_t>(contacts_.size() - 1));
    } else {
        contacts_.insert(static_cast<std::size_t>(i), std::move(c));
    }
    flags_.insert(flags_.begin() + i, std::uint8_t{0});
    if (keyed)
        syncKeys_.insert(syncKeys_.begin() + i, 0);
    if (focused_ >= i)
        ++focused_;
    // An unknown first selection keeps its lower bound: the new contact is
    // not selected.
    if (firstSelectedKnown_ && firstSelected_ >= i)
        ++firstSelected_;
    if (updateDepth_ > 0)
        NoteChange();
    else if (view_)
        view_->ContactsInserted(i, 1);
}

void ContactList::Delete(int i)
{
    CheckIndex(i);
    RefuseWhileAppending();
    if (Count() - 1 - i > DirectMoveLimit)
        EnterOrdered();
    if (updateDepth_ == 0 && view_)
        view_->ContactsAboutToBeRemoved(i, 1);

    if (flags_[static_cast<std::size_t>(i)] & SelectedFlag)
        --selectedCount_;
    if (focused_ == i)
        focused_ = -1;
    else if (focused_ > i)
        --focused_;

    if (selectedCount_ == 0) {
        firstSelected_ = -1;
        firstSelectedKnown_ = true;
    } else if (firstSelectedKnown_) {
        if (firstSelected_ == i) {
            firstSelectedKnown_ = false; // nothing selected before i; scan from there
        } else if (firstSelected_ > i) {
            --firstSelected_;
        }
    } else if (i < firstSelected_) {
        --firstSelected_;
    }

    if (Ordered())
        ForgetStored(i);
    else
        contacts_.erase(static_cast<std::size_t>(i));
    flags_.erase(flags_.begin() + i);
    if (static_cast<std::size_t>(i) < syncKeys_.size())
        syncKeys_.erase(syncKeys_.begin() + i);

    if (updateDepth_ > 0)
        NoteChange();
    else if (view_)
        view_->ContactsRemoved(i, 1);
}

// Takes position i out of the map; its contact is emptied where it is kept,
// or dropped when it was kept last. Once more than half the storage is
// unused the contacts move into position order, the map is dropped and the
// room is free again.
void ContactList::ForgetStored(int i)
{
    const std::size_t s = storageOf_[static_cast<std::size_t>(i)];
    storageOf_.erase(storageOf_.begin() + i);
    if (s + 1 == contacts_.size()) {
        contacts_.pop_back();
    } else {
        contacts_[s] = Contact();
        ++unused_;
    }
    if (storageOf_.empty()) {
        contacts_.clear();
        storageOf_ = {};
        unused_ = 0;
    } else if (TooMuchUnused(unused_, storageOf_.size())) {
        try {
            Unorder();
        } catch (const std::bad_alloc&) {
            // Without room for the move the map simply stays.
        }
    }
}

void ContactList::Clear()
{
    RefuseWhileAppending();
    if (Count() == 0 && contacts_.empty())
        return;
    contacts_.clear();
    storageOf_ = {};
    unused_ = 0;
    flags_.clear();
    syncKeys_ = {};
    selectedCount_ = 0;
    focused_ = -1;
    firstSelected_ = -1;
    firstSelectedKnown_ = true;
    if (updateDepth_ > 0)
        NoteChange();
    else if (view_)
        view_->ContactsReset();
}

int ContactList::RemoveSelected()
{
    RefuseWhileAppending();
    const int removed = selectedCount_;
    if (removed == 0)
        return 0;
    const int n = Count();
    // The contacts that stay, in position order, moved into a new block on
    // the worker threads; the others are dropped. A few from a long list
    // leave their slots empty instead, and the map of positions skips them:
    // moving a million contacts to drop a thousand costs a tenth of a
    // second. Without room for the new block or the map they are deleted
    // one by one from the end.
    const std::size_t kept = static_cast<std::size_t>(n - removed);
    const std::size_t emptyAfter = unused_ + static_cast<std::size_t>(removed);
    const bool leaveSlots =
        n >= LeaveSlotsFrom && removed <= n / 16 && !TooMuchUnused(emptyAfter, kept);
    RawVector<std::uint32_t> keep;
    try {
        if (leaveSlots)
            EnterOrdered();
        keep.reserve(kept);
        const bool inPlace = leaveSlots && Ordered();
        for (int i = 0; i < n; ++i) {
            if (!(flags_[static_cast<std::size_t>(i)] & SelectedFlag))
                keep.push_back(static_cast<std::uint32_t>(StorageIndex(i)));
            else if (inPlace)
                contacts_[StorageIndex(i)] = Contact();
        }
        if (inPlace) {
            storageOf_.swap(keep);
            unused_ = emptyAfter;
        } else {
            contacts_.Gather(keep);
            storageOf_ = {};
            unused_ = 0;
        }
    } catch (const std::bad_alloc&) {
        ContactListUpdate update(*this);
        for (int i = n - 1; i >= 0 && selectedCount_ > 0; --i)
            if (IsSelected(i))
                Delete(i);
        return removed;
    }
    std::size_t stayed = 0;
    std::size_t keptKeys = 0;
    focused_ = -1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        const std::uint8_t f = flags_[i];
        if (f & SelectedFlag)
            continue;
        if (f & FocusedFlag)
            focused_ = static_cast<int>(stayed);
        if (i < syncKeys_.size())
            syncKeys_[keptKeys++] = syncKeys_[i]; // keptKeys <= i
        flags_[stayed++] = f;
    }
    flags_.resize(stayed);
    syncKeys_.resize(keptKeys);
    selectedCount_ = 0;
    firstSelected_ = -1;
    firstSelectedKnown_ = true;
    if (updateDepth_ > 0)
        NoteChange();
    else if (view_)
        view_->ContactsReset();
    return removed;
}

void ContactList::Changed(int i)
{
    CheckIndex(i);
    if (updateDepth_ > 0)
        NoteChange();
    else if (view_)
        view_->ContactChanged(i);
}

int ContactList::FirstSelected() const
{
    if (selectedCount_ == 0)
        return -1;
    if (firstSelectedKnown_)
        return firstSelected_;
    // Scan eight flags at a time from the lower bound.
    std::size_t n = flags_.size();
    std::size_t k = static_cast<std::size_t>(std::max(firstSelected_, 0));
    const std::uint8_t* f = flags_.data();
    constexpr std::uint64_t selectedBits = 0x0101010101010101ULL * SelectedFlag;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, f + k, 8);
        if (word & selectedBits)
            break;
    }
    for (; k < n; ++k) {
        if (f[k] & SelectedFlag) {
            firstSelected_ = static_cast<int>(k);
            firstSelectedKnown_ = true;
            return firstSelected_;
        }
    }
    // Unreachable while selectedCount_ is right; stay safe anyway.
    firstSelected_ = -1;
    firstSelectedKnown_ = true;
    return -1;
}

bool ContactList::IsSelected(int i) const
{
    CheckIndex(i);
    return flags_[static_cast<std::size_t>(i)] & SelectedFlag;
}

void ContactList::SetSelected(int i, bool on)
{
    CheckIndex(i);
    std::uint8_t& f = flags_[static_cast<std::size_t>(i)];
    if (static_cast<bool>(f & SelectedFlag) == on)
        return;
    if (on) {
        f |= SelectedFlag;
        ++selectedCount_;
        if (firstSelectedKnown_) {
            if (firstSelected_ < 0 || i < firstSelected_)
                firstSelected_ = i;
        } else if (i < firstSelected_) {
            firstSelected_ = i;
            firstSelectedKnown_ = true;
        }
    } else {
        f &= static_cast<std::uint8_t>(~SelectedFlag);
        --selectedCount_;
        if (selectedCount_ == 0) {
            firstSelected_ = -1;
            firstSelectedKnown_ = true;
        } else if (firstSelectedKnown_ && firstSelected_ == i) {
            firstSelected_ = i + 1;
            firstSelectedKnown_ = false;
        }
    }
    NotifyState(i, i);
}

void ContactList::SelectAll(bool on)
{
    int n = Count();
    if (n == 0 || selectedCount_ == (on ? n : 0))
        return;
    // Eight flags at a time: a million contacts in a few dozen microseconds.
    constexpr std::uint64_t selectedBits = 0x0101010101010101ULL * SelectedFlag;
    std::uint8_t* f = flags_.data();
    const std::size_t size = flags_.size();
    std::size_t k = 0;
    for (; k + 8 <= size; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, f + k, 8);
        word = on ? word | selectedBits : word & ~selectedBits;
        std::memcpy(f + k, &word, 8);
    }
    for (; k < size; ++k)
        f[k] = on ? static_cast<std::uint8_t>(f[k] | SelectedFlag)
                  : static_cast<std::uint8_t>(f[k] & ~SelectedFlag);
    selectedCount_ = on ? n : 0;
    firstSelected_ = on ? 0 : -1;
    firstSelectedKnown_ = true;
    NotifyState(0, n - 1);
}

void ContactList::SetFocused(int i, bool on)
{
    CheckIndex(i);
    if (on) {
        if (focused_ == i)
            return;
        int old = focused_;
        if (old >= 0)
            flags_[static_cast<std::size_t>(old)] &= static_cast<std::uint8_t>(~FocusedFlag);
        flags_[static_cast<std::size_t>(i)] |= FocusedFlag;
        focused_ = i;
        if (old >= 0)
            NotifyState(old, old);
        NotifyState(i, i);
    } else {
        if (focused_ != i)
            return;
        flags_[static_cast<std::size_t>(i)] &= static_cast<std::uint8_t>(~FocusedFlag);
        focused_ = -1;
        NotifyState(i, i);
    }
}

std::uint32_t ContactList::SyncKey(int i) const
{
    CheckIndex(i);
    const std::size_t at = static_cast<std::size_t>(i);
    return at < syncKeys_.size() ? syncKeys_[at] : 0;
}

void ContactList::SetSyncKey(int i, std::uint32_t key)
{
    CheckIndex(i);
    const std::size_t at = static_cast<std::size_t>(i);
    if (at >= syncKeys_.size()) {
        if (key == 0)
            return;
        syncKeys_.resize(at + 1, 0);
    }
    syncKeys_[at] = key;
}

void ContactList::MakeVisible(int i)
{
    CheckIndex(i);
    if (updateDepth_ > 0) {
        pendingVisible_ = i;
        pendingWhollyVisible_ = false;
    } else if (view_) {
        view_->MakeVisible(i);
    }
}

void ContactList::MakeWhollyVisible(int i)
{
    CheckIndex(i);
    if (updateDepth_ > 0) {
        pendingVisible_ = i;
        pendingWhollyVisible_ = true;
    } else if (view_) {
        view_->MakeWhollyVisible(i);
    }
}

std::vector<int> ContactList::PositionsOfSlots() const
{
    if (!Ordered())
        return {};
    std::vector<int> positions(contacts_.size(), -1);
    const int n = Count();
    const int workers = WorkerCount(n, ParallelReorderThreshold);
    RunAll(workers_, workers, [&](int w) {
        for (int p = SliceStart(n, w, workers); p < SliceStart(n, w + 1, workers); ++p)
            positions[storageOf_[static_cast<std::size_t>(p)]] = p;
    });
    return positions;
}

void ContactList::Reorder(const std::vector<int>& order)
{
    Reorder(std::span<const int>(order));
}

void ContactList::Reorder(std::span<const int> order)
{
    RefuseWhileAppending();
    const int n = Count();
    if (static_cast<int>(order.size()) != n)
        throw std::invalid_argument("Reorder: the order does not cover every contact");
    // Shared among threads for a large list: each maps a slice of the new
    // positions, and notes for each old index the position it went to; an
    // old index given twice is then found where the note does not lead back
    // to it. Left unwritten until then: every element is written before it
    // is read, in parallel.
    RawVector<std::uint8_t> next(flags_.size());
    RawVector<std::uint32_t> storageOf(static_cast<std::size_t>(n));
    RawVector<std::uint32_t> nextKeys(syncKeys_.empty() ? 0 : static_cast<std::size_t>(n));
    RawVector<std::uint32_t> wentTo(static_cast<std::size_t>(n));
    std::atomic<bool> bad{false};
    std::atomic<int> newFocused{-1};
    const int workers = WorkerCount(n, ParallelReorderThreshold);
    RunAll(workers_, workers, [&](int w) {
        for (int k = SliceStart(n, w, workers); k < SliceStart(n, w + 1, workers); ++k) {
            const int from = order[static_cast<std::size_t>(k)];
            if (from < 0 || from >= n) {
                bad.store(true, std::memory_order_relaxed);
                return;
            }
            std::atomic_ref<std::uint32_t>(wentTo[static_cast<std::size_t>(from)])
                .store(static_cast<std::uint32_t>(k), std::memory_order_relaxed);
            next[static_cast<std::size_t>(k)] = flags_[static_cast<std::size_t>(from)];
            storageOf[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(StorageIndex(from));
            if (!nextKeys.empty())
                nextKeys[static_cast<std::size_t>(k)] =
                    static_cast<std::size_t>(from) < syncKeys_.size()
                        ? syncKeys_[static_cast<std::size_t>(from)]
                        : 0;
            if (from == focused_)
                newFocused.store(k, std::memory_order_relaxed);
        }
    });
    if (!bad.load()) {
        RunAll(workers_, workers, [&](int w) {
            for (int k = SliceStart(n, w, workers); k < SliceStart(n, w + 1, workers); ++k)
                if (wentTo[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] !=
                    static_cast<std::uint32_t>(k)) {
                    bad.store(true, std::memory_order_relaxed);
                    return;
                }
        });
    }
    if (bad.load())
        throw std::invalid_argument("Reorder: the order is not a permutation");

    storageOf_.swap(storageOf);
    flags_.swap(next);
    syncKeys_.swap(nextKeys);
    focused_ = newFocused.load();
    firstSelected_ = selectedCount_ == 0 ? -1 : 0;
    firstSelectedKnown_ = selectedCount_ == 0;

    if (n == 0)
        return;
    if (updateDepth_ > 0)
        NoteChange();
    else if (view_)
        view_->ContactsReordered();
}

namespace {

// Below this many contacts a bulk append runs on the calling thread alone.
constexpr long long ParallelAppendThreshold = 16384;

// A batch not yet done.
constexpr int Pending = -1;

// What the texts of one contact take from the heap, about, for the warm-up.
constexpr std::size_t HeapBytesPerContact = 160;

// The most one thread's heap is grown by at once: below the largest size
// that malloc's threshold for blocks of their own mapping ever rises to.
constexpr std::size_t MostWarmUpBytes = std::size_t{30} << 20;

// A thread's heap grows a page at a time as its small blocks are handed
// out, and every growth is a change of the memory map, which makes the
// other threads wait with their own page faults and maps. Growing it once
// before the work leaves the room ready, so that the contacts' texts cost
// page faults only. A block this large is mapped on its own at first; once
// freed, it raises malloc's threshold for that, so that the second one
// comes from the thread's heap, which grows by that much in one step and
// keeps the room when the block is freed (it keeps up to twice the
// threshold). Nothing of the room is touched here.
void WarmUpHeap(std::size_t bytes)
{
    bytes = std::min(bytes, MostWarmUpBytes);
    for (int step = 0; step < 2; ++step) {
        // volatile: a block freed unused may otherwise never be asked for
        void* volatile block = std::malloc(bytes);
        std::free(block);
    }
}

} // namespace

long long ContactList::AppendBatches(const std::vector<int>& sizes, const BatchMaker& make,
                                     const ContactJoined& joined)
{
    RefuseWhileAppending();
    const std::size_t batches = sizes.size();
    std::vector<std::size_t> start(batches + 1);
    for (std::size_t b = 0; b < batches; ++b) {
        if (sizes[b] < 0)
            throw std::invalid_argument("AppendBatches: a batch of negative size");
        start[b + 1] = start[b] + static_cast<std::size_t>(sizes[b]);
    }
    const std::size_t total = start[batches];
    if (total == 0)
        return 0;
    if (total > static_cast<std::size_t>(std::numeric_limits<int>::max() - Count()) ||
        total > std::numeric_limits<std::uint32_t>::max() - contacts_.size())
        throw std::length_error("too many contacts");
    const std::size_t before = contacts_.size();
    const std::size_t count = static_cast<std::size_t>(Count());
    // Appends that follow one another grow the room geometrically.
    const auto grown = [](std::size_t needed, std::size_t capacity) {
        return std::max(needed,
                        std::min<std::size_t>(capacity * 2, std::numeric_limits<int>::max()));
    };
    if (before + total > contacts_.capacity())
        contacts_.reserve(grown(before + total, contacts_.capacity()));
    if (count + total > flags_.capacity())
        flags_.reserve(grown(count + total, flags_.capacity()));
    if (Ordered() && count + total > storageOf_.capacity())
        storageOf_.reserve(grown(count + total, storageOf_.capacity()));

    ContactListUpdate bulk(*this);
    appending_ = true;
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{appending_};

    Contact* const room = contacts_.Room();
    std::unique_ptr<std::atomic<int>[]> made(new std::atomic<int>[batches]);
    for (std::size_t b = 0; b < batches; ++b)
        made[b].store(Pending, std::memory_order_relaxed);
    std::vector<std::exception_ptr> failed(batches);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};

    // One batch: fresh contacts in its slots, filled by make; the ones it did
    // not make are taken away again at once.
    const auto work = [&](std::size_t b) {
        Contact* out = room + start[b];
        const int size = sizes[b];
        for (int k = 0; k < size; ++k)
            new (out + k) Contact();
        int count = 0;
        try {
            count = std::clamp(make(b, out), 0, size);
        } catch (...) {
            failed[b] = std::current_exception();
            count = 0;
        }
        for (int k = count; k < size; ++k)
            out[k].~Contact();
        made[b].store(count, std::memory_order_release);
        made[b].notify_all();
    };
    const auto takeOne = [&]() -> bool {
        if (stop.load(std::memory_order_relaxed))
            return false;
        const std::size_t b = next.fetch_add(1);
        if (b >= batches)
            return false;
        work(b);
        return true;
    };

    // The pool's threads make batches; the calling thread takes them in,
    // in order, and makes batches itself while the next one to take in is
    // not done.
    const int helpers =
        std::min<long long>(WorkerCount(static_cast<long long>(total), ParallelAppendThreshold) - 1,
                            static_cast<long long>(batches) - 1);
    // What each thread's share of the texts takes from its heap, about.
    const std::size_t share =
        total / static_cast<std::size_t>(std::max(helpers, 0) + 1) * HeapBytesPerContact;
    std::exception_ptr error;
    const auto takeIn = [&] {
        if (helpers > 0)
            WarmUpHeap(share);
        for (std::size_t b = 0; b < batches && !error; ++b) {
            int count;
            while ((count = made[b].load(std::memory_order_acquire)) == Pending) {
                if (!takeOne())
                    made[b].wait(Pending, std::memory_order_acquire);
            }
            if (failed[b]) {
                error = failed[b];
                break;
            }
            if (count > 0)
                NoteChange();
            if (!joined) {
                const std::size_t first = contacts_.size();
                contacts_.Adopt(static_cast<std::size_t>(count));
                if (Ordered())
                    for (int k = 0; k < count; ++k)
                        storageOf_.push_back(static_cast<std::uint32_t>(first + k));
                flags_.resize(flags_.size() + static_cast<std::size_t>(count), 0);
            } else {
                for (int k = 0; k < count; ++k) {
                    contacts_.Adopt(1);
                    MapStoredLast();
                    flags_.push_back(0);
                    try {
                        joined(Count() - 1);
                    } catch (...) {
                        error = std::current_exception();
                        break;
                    }
                }
            }
            if (count < sizes[b])
                break;
        }
        stop.store(true);
    };
    if (helpers <= 0) {
        takeIn();
    } else {
        workers_.Run(
            helpers,
            [&](int) {
                WarmUpHeap(share);
                while (takeOne()) {
                }
            },
            takeIn);
    }
    // Contacts made but not taken in are dropped.
    const std::size_t adopted = contacts_.size() - before;
    for (std::size_t b = 0; b < batches; ++b) {
        const int count = made[b].load(std::memory_order_acquire); // Pending: never made
        for (std::size_t k = std::max(start[b], adopted); k < start[b] + std::max(count, 0); ++k)
            room[k].~Contact();
    }
    if (error)
        std::rethrow_exception(error);
    return static_cast<long long>(contacts_.size() - before);
}

void ContactList::SetHidden(bool hidden)
{
    hidden_ = hidden;
    if (view_)
        view_->SetViewHidden(hidden);
}

void ContactList::BeginUpdate()
{
    ++updateDepth_;
}

void ContactList::EndUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    bool changed = changedDuringUpdate_;
    changedDuringUpdate_ = false;
    int visible = pendingVisible_;
    bool wholly = pendingWhollyVisible_;
    pendingVisible_ = -1;
    if (!view_)
        return;
    if (changed)
        view_->ContactsReset();
    if (visible >= 0 && visible < Count()) {
        if (wholly)
            view_->MakeWhollyVisible(visible);
        else
            view_->MakeVisible(visible);
    }
}

} // namespace karvel
