#pragma once
// What the phone book remembers of its last synchronisation with an address
// book on a server: for each contact that took part, its card's identity on
// the server and what the contact and the card were then. A contact finds
// its record through the sync key the contact list carries for it
// (ContactList::SyncKey); key 0 is a contact that never took part.
#include "store/Contact.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace karvel {

// A digest of a contact's content as the phone book keeps it: its texts cut
// to their fields, and its category. Two contacts of the same digest are the
// same contact for the synchronisation.
using ContentDigest = std::array<unsigned char, 16>;
ContentDigest DigestOf(const Contact& contact);

// The contact as the phone book file keeps it: every text cut to its field.
Contact KeptContact(Contact contact);

struct SyncRecord
{
    std::string uid;  // the card's UID
    std::string href; // where the server keeps the card
    std::string etag; // the card's ETag when last seen; empty when the server did not say
    // The contact as it was when the record was last brought up to date.
    ContentDigest contentDigest{};
    // The card's text as the server last had it (UTF-8): an upload starts
    // from it, so that what the phone book does not keep survives.
    std::string serverCard;

    bool operator==(const SyncRecord&) const = default;
};

// A random starting point for SyncState::generation.
std::uint64_t FreshSyncGeneration();

struct SyncState
{
    // The address book the records belong to, and its sync token (RFC 6578)
    // from the last synchronisation; empty when it gave none.
    std::string addressBookUrl;
    std::string syncToken;
    std::unordered_map<std::uint32_t, SyncRecord> records; // by sync key
    // The next key handed out; keys are never used twice within a state.
    std::uint32_t nextKey = 1;
    // Changes with every outcome applied to this state, so that an outcome
    // is applied once, and only to the state it was computed from; a new
    // state starts from a random value, so that a state read afresh (another
    // phone book opened meanwhile) takes no outcome of an earlier one.
    std::uint64_t generation = FreshSyncGeneration();

    // True when nothing is kept: no address book, no records. A phone book
    // that never took part in a synchronisation has no side file.
    bool Empty() const { return addressBookUrl.empty() && records.empty(); }

    // A key no contact of this state has had. Throws std::length_error
    // when they are used up.
    std::uint32_t NewKey();

    // Makes the state that of this address book. The records of another
    // address book are dropped (their contacts then meet the new one as
    // contacts of their own, and a card that holds the very same contact is
    // paired with them); the records of the same one are kept.
    void UseAddressBook(const std::string& url);
};

} // namespace karvel
