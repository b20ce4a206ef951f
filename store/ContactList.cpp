#include "store/ContactList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace karvel {

void ContactList::CheckIndex(int i) const
{
    if (i < 0 || i >= Count())
        throw std::out_of_range("contact index " + std::to_string(i) + " of " +
                                std::to_string(Count()));
}

Contact& ContactList::At(int i)
{
    CheckIndex(i);
    return contacts_[static_cast<std::size_t>(i)];
}

const Contact& ContactList::At(int i) const
{
    CheckIndex(i);
    return contacts_[static_cast<std::size_t>(i)];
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

// Makes room for one more contact in both vectors before anything is changed,
// so that the push or insert that follows cannot fail half-way. While the
// reservation hint is set the list grows by at least that many contacts.
void ContactList::GrowForOneMore()
{
    std::size_t size = contacts_.size();
    if (size < contacts_.capacity() && size < flags_.capacity())
        return;
    if (size >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("too many contacts");
    std::size_t want = std::max<std::size_t>(size * 2, size + 1);
    if (allocBy_ > 0)
        want = std::max(want, size + static_cast<std::size_t>(allocBy_));
    want = std::min<std::size_t>(want, std::numeric_limits<int>::max());
    contacts_.reserve(want);
    flags_.reserve(want);
}

int ContactList::Add(Contact c)
{
    GrowForOneMore();
    int index = Count();
    contacts_.push_back(std::move(c));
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
    GrowForOneMore();
    contacts_.insert(contacts_.begin() + i, std::move(c));
    flags_.insert(flags_.begin() + i, std::uint8_t{0});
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

    contacts_.erase(contacts_.begin() + i);
    flags_.erase(flags_.begin() + i);

    if (updateDepth_ > 0)
        NoteChange();
    else if (view_)
        view_->ContactsRemoved(i, 1);
}

void ContactList::Clear()
{
    if (contacts_.empty())
        return;
    contacts_.clear();
    flags_.clear();
    selectedCount_ = 0;
    focused_ = -1;
    firstSelected_ = -1;
    firstSelectedKnown_ = true;
    if (updateDepth_ > 0)
        NoteChange();
    else if (view_)
        view_->ContactsReset();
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
    for (auto& f : flags_)
        f = on ? static_cast<std::uint8_t>(f | SelectedFlag)
               : static_cast<std::uint8_t>(f & ~SelectedFlag);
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

void ContactList::Reorder(const std::vector<int>& order)
{
    const int n = Count();
    if (static_cast<int>(order.size()) != n)
        throw std::invalid_argument("Reorder: the order does not cover every contact");
    std::vector<std::uint8_t> next(flags_.size());
    int newFocused = -1;
    {
        std::vector<bool> seen(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            int from = order[static_cast<std::size_t>(k)];
            if (from < 0 || from >= n || seen[static_cast<std::size_t>(from)])
                throw std::invalid_argument("Reorder: the order is not a permutation");
            seen[static_cast<std::size_t>(from)] = true;
            next[static_cast<std::size_t>(k)] = flags_[static_cast<std::size_t>(from)];
            if (from == focused_)
                newFocused = k;
        }
    }

    // Follow the cycles of the permutation, moving each contact once, so that
    // a million contacts are not copied into a second vector.
    std::vector<bool> done(static_cast<std::size_t>(n));
    for (int start = 0; start < n; ++start) {
        if (done[static_cast<std::size_t>(start)])
            continue;
        if (order[static_cast<std::size_t>(start)] == start) {
            done[static_cast<std::size_t>(start)] = true;
            continue;
        }
        Contact held = std::move(contacts_[static_cast<std::size_t>(start)]);
        int to = start;
        for (;;) {
            done[static_cast<std::size_t>(to)] = true;
            int from = order[static_cast<std::size_t>(to)];
            if (from == start) {
                contacts_[static_cast<std::size_t>(to)] = std::move(held);
                break;
            }
            contacts_[static_cast<std::size_t>(to)] =
                std::move(contacts_[static_cast<std::size_t>(from)]);
            to = from;
        }
    }

    flags_.swap(next);
    focused_ = newFocused;
    firstSelected_ = selectedCount_ == 0 ? -1 : 0;
    firstSelectedKnown_ = selectedCount_ == 0;

    if (n == 0)
        return;
    if (updateDepth_ > 0)
        NoteChange();
    else if (view_)
        view_->ContactsReset();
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
