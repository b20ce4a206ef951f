/*
 * Turns a CardDAV account into an open address book or into a report on the connection, in both
 * cases by running discovery on the account first. Opening accepts exactly one result and throws
 * for none or several. Checking passes on whatever was found and turns exceptions into fields of
 * its result.
 */
#include "mainwindow/CardDavConnection.h"

#include "sync/CardDavAccount.h"
#include "sync/CardDavClient.h"
#include "sync/CardDavDiscovery.h"
#include "sync/KeyringCredentialStore.h"

namespace karvel {
namespace {

// Lets two spellings of one collection compare equal: "/book" becomes "/book/", while "/book/"
// stays as it is.
std::string WithSlash(std::string url)
{
    if (url.empty() || url.back() != '/')
        url += '/';
    return url;
}

// Discovery gives the URL's own address book alone when the URL is one.
bool NamesTheAddressBook(const std::vector<FoundAddressBook>& found, const std::string& url)
{
    return found.size() == 1 && WithSlash(found.front().url) == WithSlash(url);
}

} // namespace

std::unique_ptr<CredentialStore> MakeDesktopKeyring()
{
    return std::make_unique<KeyringCredentialStore>();
}

std::unique_ptr<AddressBook> OpenCardDavAddressBook(const CardDavAccount& account)
{
    CardDavAccount client = account;
    const std::vector<FoundAddressBook> found = DiscoverAddressBooks(client);
    if (found.empty())
        throw AddressBookError(0, "the server offers no address book to this user");
    if (found.size() > 1) {
        std::string names;
        for (const FoundAddressBook& book : found)
            names += (names.empty() ? "" : ", ") + book.url;
        throw AddressBookError(0, "the server offers several address books (" + names +
                                      "); choose one with Test connection on the Synchronize "
                                      "page of Tools > Options");
    }
    // The copy keeps the rest of the account and swaps in the discovered URL, which may differ
    // from the one the user entered.
    client.url = found.front().url;
    return std::make_unique<CardDavClient>(client);
}

ConnectionCheck CheckCardDavConnection(const CardDavAccount& account)
{
    ConnectionCheck check;
    try {
        const std::vector<FoundAddressBook> found = DiscoverAddressBooks(account);
        // Set once discovery has returned, so an empty list still counts as reached, while a throw
        // skips this line.
        check.Reached = true;
        check.UrlIsAddressBook = NamesTheAddressBook(found, account.url);
        for (const FoundAddressBook& book : found)
            check.AddressBooks.push_back({book.url, book.displayName});
    } catch (const UntrustedCertificateError& e) {
        check.Error = e.what();
        // The fingerprint travels apart from the message; the general handler below has only the
        // text to give.
        check.UntrustedCertificate = e.Fingerprint();
    } catch (const std::exception& e) {
        check.Error = e.what();
    }
    return check;
}

} // namespace karvel
