#pragma once
// The one store of contacts: contacts in order, each with its selected and
// focused state, and the Modified flag. A view (the list view of the window)
// can be bound to it; it is told about every change, and a bulk change made
// between BeginUpdate and EndUpdate reaches it as one reset, never once per
// contact.
#include "store/Contact.h"
#include "store/ContactArray.h"
#include "store/RawVector.h"
#include "store/WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace karvel {

// What a list bound to the view needs of it. Every call happens on the
// thread that changes the list.
class ContactListView
{
public:
    virtual ~ContactListView() = default;
    // Everything may have changed (a load, the end of a bulk update).
    virtual void ContactsReset() = 0;
    // The same number of contacts in a new order (a sort); a view that lays
    // its items out by their number alone need not do that again.
    virtual void ContactsReordered() { ContactsReset(); }
    // Contacts [first, first + count) were inserted, or are about to be removed.
    virtual void ContactsInserted(int first, int count) = 0;
    virtual void ContactsAboutToBeRemoved(int first, int count) = 0;
    virtual void ContactsRemoved(int first, int count) = 0;
    // The texts or the category of contact i changed.
    virtual void ContactChanged(int i) = 0;
    // The selected or focused state of contacts [first, last] changed.
    virtual void StateChanged(int first, int last) = 0;
    virtual void MakeVisible(int i) = 0;
    virtual void MakeWhollyVisible(int i) = 0;
    // Show or hide the whole view (bulk loads and sorts hide it).
    virtual void SetViewHidden(bool hidden) = 0;
};

class ContactList
{
public:
    ContactList() : contacts_(workers_, release_) {}
    ContactList(const ContactList&) = delete;
    ContactList& operator=(const ContactList&) = delete;

    int Count() const { return static_cast<int>(Ordered() ? storageOf_.size() : contacts_.size()); }
    Contact& At(int i);
    const Contact& At(int i) const;

    int Add(Contact c); // returns the new index
    // Appends a contact that fill(Contact&) writes in place, so that bulk
    // readers neither copy nor move it; the view hears of it once it is
    // complete. Returns the new index.
    template <class Fill> int AddWith(Fill&& fill);
    void Insert(int i, Contact c);
    void Delete(int i);
    void Clear();
    // Removes every selected contact at once; the others keep their order,
    // and the focus when it was on one of them. One reset for the view.
    // Returns how many were removed.
    int RemoveSelected();

    // Makes one batch of a bulk append: fills the fresh contacts
    // out[0 .. size) of batch `batch` and returns how many of them it made,
    // fewer when its input ran short. Runs on any thread, for different
    // batches at the same time.
    using BatchMaker = std::function<int(std::size_t batch, Contact* out)>;
    // Told on the calling thread that the contact at `index` joined the
    // list, which now holds index + 1 contacts.
    using ContactJoined = std::function<void(int index)>;
    // Appends contacts made in batches, on several threads when there are
    // many: batch b holds sizes[b] consecutive contacts. The batches join the
    // list in order as soon as each is done, contact by contact when joined
    // is given (else a batch at a time); the first batch that made fewer
    // than its size is the last to join. An exception from make or joined
    // ends the append: the contacts that joined stay, the others are
    // dropped, and it is rethrown. One bulk change for the view. Returns how
    // many contacts were appended. While it runs the list refuses every
    // other change of its contacts (std::logic_error): joined may let the
    // window repaint, but nothing may add or remove contacts meanwhile.
    long long AppendBatches(const std::vector<int>& sizes, const BatchMaker& make,
                            const ContactJoined& joined = nullptr);

    // Tell the view that the texts or category of contact i changed, after
    // writing them through At(i).
    void Changed(int i);

    int FirstSelected() const; // -1 when none
    int SelectedCount() const { return selectedCount_; }
    bool IsSelected(int i) const;
    void SetSelected(int i, bool on);
    void SelectAll(bool on);                 // every contact, one notification
    int Focused() const { return focused_; } // -1 when none
    void SetFocused(int i, bool on);         // on: the mark leaves any other contact

    // The key that ties contact i to its record of the last synchronisation
    // with an address book; 0 for a contact that never took part. Keys move
    // with their contacts through reorders, inserts and deletes; a contact
    // added in any way starts with 0, so that a copy is a new contact.
    std::uint32_t SyncKey(int i) const;
    void SetSyncKey(int i, std::uint32_t key);

    void MakeVisible(int i); // forwarded to the bound view
    void MakeWhollyVisible(int i);

    // Reorders the contacts: new position k holds the old contact order[k].
    // Selection and focus move with their contacts. The contacts themselves
    // stay where they are in memory; only the list's map of positions
    // changes, so a sort of a million contacts moves four megabytes, not
    // two hundred.
    void Reorder(const std::vector<int>& order);
    void Reorder(std::span<const int> order);

    // This list takes every contact of `from`, with their marks and sync
    // keys, and `from` is left with what this list held; no contact is
    // copied or moved in memory. One reset for the view. A list read on
    // another thread (the start-up's) joins the window's list this way.
    void TakeContactsOf(ContactList& from);

    // The view's reservation hint: room for this many more contacts is
    // reserved at a time while it is non-zero (1024 during bulk loads).
    int AllocBy() const { return allocBy_; }
    void SetAllocBy(int n) { allocBy_ = n; }
    void Reserve(int n);

    // Hide or show the bound view.
    void SetHidden(bool hidden);
    bool Hidden() const { return hidden_; }

    // Between BeginUpdate and the matching EndUpdate the view hears nothing;
    // EndUpdate sends one ContactsReset if anything changed. Calls nest.
    void BeginUpdate();
    void EndUpdate();

    bool Modified = false;
    void Bind(ContactListView* view) { view_ = view; }

    // The contacts as they lie in memory, for a read of every one: in this
    // order it goes through memory front to back, where reading by position
    // after a reorder jumps about. There are Slots() slots; PositionsOfSlots
    // gives the position of each slot's contact, -1 for a slot a delete left
    // empty, or nothing where every slot is its position.
    std::size_t Slots() const { return contacts_.size(); }
    const Contact& InSlot(std::size_t s) const { return contacts_[s]; }
    std::vector<int> PositionsOfSlots() const;

    // The threads that long scans, sorts and reads of this list share their
    // work with; they start at the first such job and end with the list.
    WorkerPool& Workers() const { return workers_; }
    // The thread that frees memory the list, or a job on it, has done with.
    BackgroundRelease& Release() const { return release_; }
    ContactListView* BoundView() const { return view_; }

private:
    enum : std::uint8_t { SelectedFlag = 1, FocusedFlag = 2 };
    // After the first reorder the map of positions is in use; a list without
    // contacts needs none.
    bool Ordered() const { return !storageOf_.empty(); }
    // Where the contact at position i is kept.
    std::size_t StorageIndex(int i) const
    {
        return Ordered() ? storageOf_[static_cast<std::size_t>(i)] : static_cast<std::size_t>(i);
    }
    // Appends a contact to the storage; in ordered mode its position comes last.
    void StoreLast(Contact&& c);
    // In ordered mode: the contact stored last takes the last position.
    void MapStoredLast()
    {
        if (Ordered())
            storageOf_.push_back(static_cast<std::uint32_t>(contacts_.size() - 1));
    }
    // Moves the contacts into position order and drops the map.
    void Unorder();
    // Starts the map with every contact where it is.
    void EnterOrdered();
    void ForgetStored(int i);
    // An insert or delete with more contacts than this behind it goes
    // through the map.
    static constexpr int DirectMoveLimit = 4096;
    // Storage left unused by deletes is given back once there is more of it
    // than this and than contacts in use.
    static constexpr std::size_t UnusedLimit = 4096;
    static bool TooMuchUnused(std::size_t unused, std::size_t inUse)
    {
        return unused > UnusedLimit && unused > inUse;
    }
    // A removal of a few selected contacts from a list this long leaves
    // their slots empty rather than moving the others.
    static constexpr int LeaveSlotsFrom = 32768;
    void CheckIndex(int i) const;
    void NotifyState(int first, int last);
    void NoteChange(); // inside an update: remember that EndUpdate must reset
    void GrowForOneMore();
    void NoteAdded(int index);
    void RefuseWhileAppending() const;

    mutable WorkerPool workers_; // before contacts_, which uses it to the end
    // Frees what the list has done with; before contacts_ too, and it waits
    // for the last job when the list ends.
    mutable BackgroundRelease release_;
    // The contacts in the order they were stored. Until the first reorder
    // that is their order in the list; after it storageOf_ maps each
    // position to its contact, and a deleted contact leaves an
    // empty one behind in the storage (unused_ of them) until the map is
    // dropped again.
    ContactArray contacts_;
    RawVector<std::uint32_t> storageOf_;
    std::size_t unused_ = 0;
    RawVector<std::uint8_t> flags_;
    // The sync keys by position, as far as the last position that was given
    // one; the positions behind it have 0. Empty in a list that never took
    // part in a synchronisation, so that it costs nothing there.
    RawVector<std::uint32_t> syncKeys_;
    int selectedCount_ = 0;
    int focused_ = -1;
    int allocBy_ = 0;
    bool hidden_ = false;
    int updateDepth_ = 0;
    bool changedDuringUpdate_ = false;
    ContactListView* view_ = nullptr;
    bool appending_ = false; // AppendBatches is running
    // FirstSelected is cached: the lowest selected index when known, else a
    // lower bound from which the next call scans.
    mutable int firstSelected_ = -1;
    mutable bool firstSelectedKnown_ = true;
    // A scroll request made during an update waits for the view's reset.
    int pendingVisible_ = -1;
    bool pendingWhollyVisible_ = false;
};

template <class Fill> int ContactList::AddWith(Fill&& fill)
{
    RefuseWhileAppending();
    GrowForOneMore();
    Contact& added = contacts_.emplace_back();
    try {
        fill(added);
    } catch (...) {
        contacts_.pop_back();
        throw;
    }
    MapStoredLast();
    flags_.push_back(0);
    int index = Count() - 1;
    NoteAdded(index);
    return index;
}

// Keeps a bulk update open for the lifetime of the guard.
class ContactListUpdate
{
public:
    explicit ContactListUpdate(ContactList& list) : list_(list) { list_.BeginUpdate(); }
    ~ContactListUpdate() { list_.EndUpdate(); }
    ContactListUpdate(const ContactListUpdate&) = delete;
    ContactListUpdate& operator=(const ContactListUpdate&) = delete;

private:
    ContactList& list_;
};

} // namespace karvel
