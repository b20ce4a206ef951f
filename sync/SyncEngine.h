#pragma once
// Two-way synchronisation of the phone book with one address book on a
// server, three-way against the last synchronisation:
//   changed here only            the card is uploaded
//   changed there only           the server's card is taken
//   changed on both sides        the server's card is taken, and the local
//                                version stays as a second contact named
//                                "<name> (conflict)", uploaded as a new card
//   deleted here, unchanged there   deleted there
//   deleted here, changed there     the server's card comes back
//   deleted there, unchanged here   deleted here
//   deleted there, changed here     uploaded again as a new card
//   new on either side           copied to the other; a new card that holds
//                                the very same contact as a new local one
//                                (at a first synchronisation, say) is paired
//                                with it instead
// An upload starts from the server's last card of the contact and replaces
// only the properties whose field changed, so that what the phone book does
// not keep (photos, birthdays, further numbers, the full Unicode of a name)
// survives.
//
// The work is split so that the window never waits for the network:
// TakeSyncSnapshot and ApplySyncOutcome run on the thread that owns the
// list, RunSync on any thread.
#include "store/Contact.h"
#include "store/ContactList.h"
#include "sync/AddressBook.h"
#include "sync/CardMerge.h"
#include "sync/SyncState.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace karvel {

// The suffix of the contact that keeps the local version of a conflict.
inline constexpr const char* ConflictSuffix = " (conflict)";

// "<name> (conflict)", the name cut first so that the suffix stays whole
// within the field.
std::string ConflictName(const std::string& name);

// Copies of everything RunSync needs, so that it can run while the list
// goes on being used.
struct SyncSnapshot
{
    std::vector<Contact> contacts;   // in list order
    std::vector<std::uint32_t> keys; // the key of each, never 0
    SyncState state;
    std::array<std::string, 15> categoryNames;
    // An address book that is empty on the server although contacts here
    // came from it (a server reset, or the URL now naming another server) is
    // refused unless the user has said that those contacts are to go.
    bool deleteForEmptiedServer = false;
};

// Gives every contact without a key one of its own (this changes no contact
// and does not make the list Modified), then copies the list and the state.
SyncSnapshot TakeSyncSnapshot(ContactList& list, SyncState& state,
                              const std::array<std::string, 15>& categoryNames);

struct SyncCounts
{
    int uploaded = 0;     // cards written to the server (conflict copies count as conflicts)
    int taken = 0;        // contacts taken from the server, new or changed
    int deletedHere = 0;  // contacts deleted here because the server deleted them
    int deletedThere = 0; // cards deleted on the server because they were deleted here
    int conflicts = 0;

    bool operator==(const SyncCounts&) const = default;
};

// Told of the counts as the work goes on, on the thread that runs RunSync,
// a few times a second at most and once at the end.
using SyncProgress = std::function<void(const SyncCounts&)>;

// A change of one contact of the snapshot.
struct SyncContactChange
{
    std::uint32_t key = 0;
    Contact before; // the contact as the snapshot had it
    Contact after;  // what it becomes
    // Its record before the synchronisation (none for a contact that had
    // none), which stays when the user changed the contact meanwhile.
    std::optional<SyncRecord> recordBefore;
};

// A contact the synchronisation adds here.
struct SyncContactAddition
{
    std::uint32_t key = 0; // a fresh key of the outcome's state
    Contact contact;
};

// A contact the synchronisation deletes here.
struct SyncContactRemoval
{
    std::uint32_t key = 0;
    Contact before; // as the snapshot had it; a contact changed since stays
};

struct SyncOutcome
{
    // False when the exchange with the server failed part way (error and
    // errorStatus tell why): then nothing of the phone book changes, and
    // the state keeps only the records of the writes that were done.
    bool completed = false;
    std::string error;
    int errorStatus = 0;
    // Set when the run was refused because the server's address book is
    // empty: the number of unchanged contacts here that it would delete.
    int emptiedServerContacts = 0;

    SyncCounts counts;
    std::vector<std::string> conflictNames; // the conflict copies' names (Windows-1252)

    std::vector<SyncContactChange> changes;
    std::vector<SyncContactAddition> additions;
    std::vector<SyncContactRemoval> removals;
    SyncState state; // the state after the synchronisation
    std::uint64_t snapshotGeneration = 0;
};

// Synchronises the snapshot with the address book. Runs on any thread and
// touches nothing but its arguments. An AddressBookError ends the work: the
// outcome is then not completed. Progress may be null.
SyncOutcome RunSync(AddressBook& book, const SyncSnapshot& snapshot, const SyncProgress& progress);

// Applies an outcome to the list and the state it was taken from, on the
// thread that owns them: all of it or none. It checks first (an outcome of
// another state, or one applied already, throws std::invalid_argument and
// changes nothing), then changes the list in one bulk update. A contact the
// user changed or deleted while RunSync ran is left as the user made it and
// its record is not advanced, so that the next synchronisation sees the
// edit. Marks the list Modified when a contact changed.
void ApplySyncOutcome(ContactList& list, SyncState& state, SyncOutcome outcome);

} // namespace karvel
