#pragma once
// The one store of contacts: contacts in order, each with its selected and
// focused state, and the Modified flag. A view (the list view of the window)
// can be bound to it; it is told about every change, and a bulk change made
// between BeginUpdate and EndUpdate reaches it as one reset, never once per
// contact.
#include "store/Contact.h"

#include <cstdint>
#include <vector>

namespace karvel {

// What a list bound to the view needs of it. Every call happens on the
// thread that changes the list.
class ContactListView {
public:
    virtual ~ContactListView() = default;
    // Everything may have changed (a load, a sort, the end of a bulk update).
    virtual void ContactsReset() = 0;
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

class ContactList {
public:
    ContactList() = default;
    ContactList(const ContactList&) = delete;
    ContactList& operator=(const ContactList&) = delete;

    int Count() const { return static_cast<int>(contacts_.size()); }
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

    // Tell the view that the texts or category of contact i changed, after
    // writing them through At(i).
    void Changed(int i);

    int FirstSelected() const; // -1 when none
    int SelectedCount() const { return selectedCount_; }
    bool IsSelected(int i) const;
    void SetSelected(int i, bool on);
    void SelectAll(bool on);          // every contact, one notification
    int Focused() const { return focused_; } // -1 when none
    void SetFocused(int i, bool on);  // on: the mark leaves any other contact

    void MakeVisible(int i);      // forwarded to the bound view
    void MakeWhollyVisible(int i);

    // Reorders the contacts: new position k holds the old contact order[k].
    // Selection and focus move with their contacts.
    void Reorder(const std::vector<int>& order);

    // The view's reservation hint: room for this many more contacts is
    // reserved at a time while it is non-zero (1024 during bulk loads).
    int AllocBy() const { return allocBy_; }
    void SetAllocBy(int n) { allocBy_ = n; }
    void Reserve(int n) { contacts_.reserve(n); flags_.reserve(n); }

    // Hide or show the bound view.
    void SetHidden(bool hidden);
    bool Hidden() const { return hidden_; }

    // Between BeginUpdate and the matching EndUpdate the view hears nothing;
    // EndUpdate sends one ContactsReset if anything changed. Calls nest.
    void BeginUpdate();
    void EndUpdate();

    bool Modified = false;
    void Bind(ContactListView* view) { view_ = view; }
    ContactListView* BoundView() const { return view_; }

private:
    enum : std::uint8_t { SelectedFlag = 1, FocusedFlag = 2 };
    void CheckIndex(int i) const;
    void NotifyState(int first, int last);
    void NoteChange(); // inside an update: remember that EndUpdate must reset
    void GrowForOneMore();
    void NoteAdded(int index);

    std::vector<Contact> contacts_;
    std::vector<std::uint8_t> flags_;
    int selectedCount_ = 0;
    int focused_ = -1;
    int allocBy_ = 0;
    bool hidden_ = false;
    int updateDepth_ = 0;
    bool changedDuringUpdate_ = false;
    ContactListView* view_ = nullptr;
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
    GrowForOneMore();
    contacts_.emplace_back();
    try {
        fill(contacts_.back());
    } catch (...) {
        contacts_.pop_back();
        throw;
    }
    flags_.push_back(0);
    int index = Count() - 1;
    NoteAdded(index);
    return index;
}

// Keeps a bulk update open for the lifetime of the guard.
class ContactListUpdate {
public:
    explicit ContactListUpdate(ContactList& list) : list_(list) { list_.BeginUpdate(); }
    ~ContactListUpdate() { list_.EndUpdate(); }
    ContactListUpdate(const ContactListUpdate&) = delete;
    ContactListUpdate& operator=(const ContactListUpdate&) = delete;

private:
    ContactList& list_;
};

} // namespace karvel
