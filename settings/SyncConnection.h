#pragma once
// What the Synchronize page of the Options dialog knows of a server: the
// account it names and what trying it found. The trying itself is the
// program's (it speaks to the network); the dialog only shows the answer.
#include "sync/CardDavAccount.h"

#include <functional>
#include <string>
#include <vector>

namespace karvel {

struct AddressBookChoice
{
    std::string Url;  // absolute
    std::string Name; // its display name; may be empty
};

// What trying an account found.
struct ConnectionCheck
{
    bool Reached = false; // the server answered and took the user name and password
    bool UrlIsAddressBook = false;
    std::vector<AddressBookChoice> AddressBooks; // the URL's own when it is one
    std::string Error;                           // when not reached: why, for the user
    // When the server's certificate is not trusted: its SHA-256 fingerprint,
    // for the user to accept or not.
    std::string UntrustedCertificate;
};

// Tries an account; blocks until the server has answered, so it is called
// on a thread of its own.
using ConnectionTester = std::function<ConnectionCheck(const CardDavAccount&)>;

} // namespace karvel
