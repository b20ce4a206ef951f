#pragma once
// Finding the user's address books on a CardDAV server from whatever URL the
// user knows: the address book's own, the user's folder, or just the server
// ("https://dav.example.org"). The server's well-known entry
// (/.well-known/carddav, RFC 6764) leads to the user's principal, its
// addressbook-home-set to the folder that holds the address books.
//
// Blocks in a local event loop of the calling thread; throws AddressBookError
// (UntrustedCertificateError for a certificate) like the client.
#include "sync/CardDavAccount.h"

#include <string>
#include <vector>

namespace karvel {

struct FoundAddressBook
{
    std::string url;         // full URL, ending in '/'
    std::string displayName; // the server's name for it; may be empty
};

// The address books found, in the server's order; just the one when
// `account.url` is itself an address book. Empty when the server holds none
// for the user.
std::vector<FoundAddressBook> DiscoverAddressBooks(const CardDavAccount& account);

} // namespace karvel
