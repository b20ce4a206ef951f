#pragma once
// The program's way to a CardDAV server behind the window's two seams: the
// address book a sync opens, and what "Test connection" finds. Both block
// until the server has answered: they are called on threads of their own.
#include "mainwindow/SyncRunner.h"
#include "settings/SyncConnection.h"
#include "sync/CredentialStore.h"

#include <memory>

namespace karvel {

// The account's address book: the URL itself when it is one, else the one
// address book the server offers the user. Throws AddressBookError when
// there is none, or several to choose from.
std::unique_ptr<AddressBook> OpenCardDavAddressBook(const CardDavAccount& account);

// What the server says of the account: the address books it offers, or why
// it could not be reached. Never throws.
ConnectionCheck CheckCardDavConnection(const CardDavAccount& account);

// The desktop's keyring (the Secret Service), where the program keeps the
// password.
std::unique_ptr<CredentialStore> MakeDesktopKeyring();

} // namespace karvel
