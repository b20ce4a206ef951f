#pragma once
// The address book on a CardDAV server (RFC 6352), spoken over HTTP with
// Qt's network access: changes since a sync token (RFC 6578) where the
// server keeps them, else a PROPFIND of every card's ETag; cards fetched with
// addressbook-multiget in batches; conditional PUT and DELETE.
//
// Calls block in a local event loop of the calling thread. Make, use and
// destroy a client on one thread (the program's sync thread).
#include "sync/AddressBook.h"
#include "sync/CardDavAccount.h"

#include <memory>

class QString;

namespace karvel {

class DavSession;

class CardDavClient : public AddressBook
{
public:
    // `account.url` is the address book's own URL.
    explicit CardDavClient(const CardDavAccount& account);
    ~CardDavClient() override;

    AddressBookListing List(const std::string& syncToken) override;
    std::vector<RemoteCard> Fetch(const std::vector<std::string>& hrefs) override;
    WriteResult Put(const std::string& href, const std::string& vcard, const std::string& ifMatch,
                    std::string& newEtag) override;
    WriteResult Delete(const std::string& href, const std::string& ifMatch) override;
    std::string HrefForNewCard(const std::string& uid) const override;

    // How many cards one addressbook-multiget asks for.
    void SetFetchBatchSize(int cards) { fetchBatch_ = cards > 0 ? cards : 1; }

private:
    AddressBookListing ListChanges(const std::string& syncToken, bool& unsupported);
    AddressBookListing ListAll();
    bool IsCollection(const QString& path) const;

    std::unique_ptr<DavSession> session_;
    std::string collectionPath_; // ends in '/'
    bool syncCollectionUnsupported_ = false;
    int fetchBatch_ = 200;
};

} // namespace karvel
