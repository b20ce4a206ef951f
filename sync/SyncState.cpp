#include "sync/SyncState.h"

namespace karvel {

ContentDigest DigestOf(const Contact&)
{
    return {};
}

Contact KeptContact(Contact contact)
{
    return contact;
}

std::uint32_t SyncState::NewKey()
{
    return nextKey++;
}

void SyncState::UseAddressBook(const std::string& url)
{
    addressBookUrl = url;
}

} // namespace karvel
