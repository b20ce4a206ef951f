#pragma once
// One synchronisation as the window runs it, all on the calling thread: the
// snapshot, the exchange with the address book, the outcome applied. Gives
// back a copy of the outcome for the test to look at.
#include "sync/SyncEngine.h"

#include <array>
#include <string>
#include <utility>

namespace karvel::test {

inline SyncOutcome SyncOnOneThread(AddressBook& book, ContactList& list, SyncState& state,
                                   const std::array<std::string, 15>& categoryNames)
{
    SyncOutcome outcome = RunSync(book, TakeSyncSnapshot(list, state, categoryNames), nullptr);
    SyncOutcome kept = outcome;
    ApplySyncOutcome(list, state, std::move(outcome));
    return kept;
}

} // namespace karvel::test
