/*
 * Tells whether a contact has changed since it was last synchronised, and looks after the state
 * kept for that. DigestOf and KeptContact cut a contact by one shared table, so a contact and its
 * kept form have the same digest. The state hands out the keys of its records, and drops records
 * and token together when the address book changes.
 */
#include "sync/SyncState.h"

#include <algorithm>
#include <limits>
#include <sodium.h>
#include <stdexcept>

namespace karvel {
namespace {

// The texts in a fixed order, with their capacities.
struct KeptField
{
    std::string Contact::*field;
    std::size_t capacity;
};
// Another order gives other digests, so those already held in records would stop matching
// unchanged contacts.
constexpr KeptField KeptFields[] = {
    {&Contact::Name, NameCapacity},   {&Contact::Company, CompanyCapacity},
    {&Contact::Phone, PhoneCapacity}, {&Contact::Fax, FaxCapacity},
    {&Contact::EMail, EMailCapacity}, {&Contact::Address, AddressCapacity},
    {&Contact::Notes, NotesCapacity},
};

} // namespace

ContentDigest DigestOf(const Contact& contact)
{
    // Each text with its length in front, so that no two contacts give the
    // same bytes; the category as the file keeps it, one byte.
    unsigned char bytes[1 + 7 + NameCapacity + CompanyCapacity + PhoneCapacity + FaxCapacity +
                        EMailCapacity + AddressCapacity + NotesCapacity];
    std::size_t used = 0;
    bytes[used++] = static_cast<unsigned char>(contact.Category & 0xFF);
    for (const KeptField& slot : KeptFields) {
        const std::string& text = contact.*slot.field;
        const std::size_t size = std::min(text.size(), slot.capacity);
        bytes[used++] = static_cast<unsigned char>(size);
        std::copy_n(text.data(), size, bytes + used);
        used += size;
    }
    ContentDigest digest;
    crypto_generichash(digest.data(), digest.size(), bytes, used, nullptr, 0);
    return digest;
}

Contact KeptContact(Contact contact)
{
    contact.Category &= 0xFF;
    for (const KeptField& slot : KeptFields) {
        std::string& text = contact.*slot.field;
        if (text.size() > slot.capacity)
            text.resize(slot.capacity);
    }
    return contact;
}

std::uint64_t FreshSyncGeneration()
{
    static const int ready = sodium_init();
    (void)ready;
    std::uint64_t value;
    randombytes_buf(&value, sizeof value);
    return value;
}

std::uint32_t SyncState::NewKey()
{
    // The last key given is 4294967294: stopping there keeps the increment from wrapping to 0, the
    // key of contacts that never took part.
    if (nextKey == 0 || nextKey == std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("no sync key is left");
    return nextKey++;
}

void SyncState::UseAddressBook(const std::string& url)
{
    if (url == addressBookUrl)
        return;
    // nextKey is left alone, so a key that a contact still carries from a dropped record is not
    // given out again.
    addressBookUrl = url;
    syncToken.clear();
    records.clear();
}

} // namespace karvel
