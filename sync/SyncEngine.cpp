// The two ends of a synchronisation on the thread that owns the list: the
// snapshot taken before it, and its outcome applied after it.
#include "sync/SyncEngine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace karvel {
namespace {

// Below this many removals the contacts are deleted one by one; above it in
// one pass, through the selection.
constexpr std::size_t OneByOneRemovals = 64;

// Removes the contacts at `positions` (ascending) and keeps the selection
// and focus of the others.
void RemoveAt(ContactList& list, const std::vector<int>& positions)
{
    if (positions.size() <= OneByOneRemovals) {
        for (auto it = positions.rbegin(); it != positions.rend(); ++it)
            list.Delete(*it);
        return;
    }
    const int n = list.Count();
    std::vector<bool> remove(static_cast<std::size_t>(n), false);
    for (int i : positions)
        remove[static_cast<std::size_t>(i)] = true;
    std::vector<int> selected; // positions after the removal
    int removedBefore = 0;
    for (int i = 0; i < n; ++i) {
        if (remove[static_cast<std::size_t>(i)])
            ++removedBefore;
        else if (list.IsSelected(i))
            selected.push_back(i - removedBefore);
    }
    list.SelectAll(false);
    for (int i : positions)
        list.SetSelected(i, true);
    list.RemoveSelected();
    for (int i : selected)
        list.SetSelected(i, true);
}

} // namespace

std::string ConflictName(const std::string& name)
{
    const std::size_t suffix = std::strlen(ConflictSuffix);
    const std::size_t room = static_cast<std::size_t>(NameCapacity) - suffix;
    return name.substr(0, std::min(name.size(), room)) + ConflictSuffix;
}

SyncSnapshot TakeSyncSnapshot(ContactList& list, SyncState& state,
                              const std::array<std::string, 15>& categoryNames)
{
    SyncSnapshot snapshot;
    const int n = list.Count();
    snapshot.contacts.reserve(static_cast<std::size_t>(n));
    snapshot.keys.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (list.SyncKey(i) == 0)
            list.SetSyncKey(i, state.NewKey());
        snapshot.contacts.push_back(list.At(i));
        snapshot.keys.push_back(list.SyncKey(i));
    }
    snapshot.state = state;
    snapshot.categoryNames = categoryNames;
    return snapshot;
}

void ApplySyncOutcome(ContactList& list, SyncState& state, SyncOutcome outcome)
{
    if (outcome.snapshotGeneration != state.generation ||
        outcome.state.addressBookUrl != state.addressBookUrl)
        throw std::invalid_argument(
            "the synchronisation's outcome is not of this phone book's state");

    // Where each key is now; the user may have sorted, added or deleted
    // contacts while the synchronisation ran.
    const int n = list.Count();
    std::unordered_map<std::uint32_t, int> positionOf;
    if (!outcome.changes.empty() || !outcome.removals.empty() || !outcome.additions.empty()) {
        positionOf.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            if (const std::uint32_t key = list.SyncKey(i))
                positionOf.emplace(key, i);
    }
    for (const SyncContactAddition& addition : outcome.additions)
        if (addition.key == 0 || positionOf.count(addition.key) ||
            addition.key >= outcome.state.nextKey)
            throw std::invalid_argument("the synchronisation adds a contact under a key in use");
    const auto find = [&](std::uint32_t key) {
        const auto found = positionOf.find(key);
        return found == positionOf.end() ? -1 : found->second;
    };

    SyncState next = std::move(outcome.state);
    next.generation = state.generation + 1;
    next.nextKey = std::max(next.nextKey, state.nextKey);
    if (!outcome.completed) {
        state = std::move(next);
        return;
    }

    bool changed = false;
    ContactListUpdate update(list);
    for (SyncContactChange& change : outcome.changes) {
        const int i = find(change.key);
        if (i < 0 || !(list.At(i) == change.before)) {
            // Changed or deleted by the user meanwhile: the next
            // synchronisation meets the edit against the old record.
            if (change.recordBefore)
                next.records[change.key] = std::move(*change.recordBefore);
            else
                next.records.erase(change.key);
            continue;
        }
        list.At(i) = std::move(change.after);
        list.Changed(i);
        changed = true;
    }
    std::vector<int> removed;
    for (const SyncContactRemoval& removal : outcome.removals) {
        const int i = find(removal.key);
        // A contact changed meanwhile stays, with no record: a new card then.
        if (i >= 0 && list.At(i) == removal.before)
            removed.push_back(i);
    }
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    if (!removed.empty()) {
        RemoveAt(list, removed);
        changed = true;
    }
    list.Reserve(list.Count() + static_cast<int>(outcome.additions.size()));
    for (SyncContactAddition& addition : outcome.additions) {
        const int i = list.Add(std::move(addition.contact));
        list.SetSyncKey(i, addition.key);
        changed = true;
    }
    if (changed)
        list.Modified = true;
    state = std::move(next);
}

} // namespace karvel
