#pragma once
// An address book in memory that behaves as a CardDAV server does: ETags
// that change with every write, If-Match and If-None-Match answered with
// 412, optionally sync tokens; and what a test needs to stage a race (a
// write by another client just before ours) or a server that goes away
// after a number of writes.
#include "sync/AddressBook.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace karvel::test {

class FakeAddressBook : public AddressBook
{
public:
    struct Card
    {
        std::string etag;
        std::string vcard;
    };

    // Another client writes or deletes a card.
    void ServerPut(const std::string& href, const std::string& vcard)
    {
        cards_[href] = {NextEtag(), vcard};
        changed_[href] = revision_;
    }
    void ServerDelete(const std::string& href)
    {
        cards_.erase(href);
        changed_[href] = revision_++;
    }

    const std::map<std::string, Card>& Cards() const { return cards_; }

    // Answer List with sync tokens (RFC 6578) rather than whole listings.
    bool supportsTokens = false;
    // Put answers without the new ETag, as some servers do.
    bool withholdEtags = false;
    // The next write fails (the server goes away) after this many more
    // writes; -1 never.
    int failAfterWrites = -1;
    // Runs once, just before the next write reaches the server.
    std::function<void()> beforeNextWrite;
    // A card holding this text is refused as the server's own content
    // checks would (415).
    std::string refuseCardsWith;
    // Cards that Fetch leaves out, as if deleted between listing and fetch.
    std::vector<std::string> missingFromFetch;
    // What reached the server: "PUT href", "DELETE href", "LIST", "FETCH n".
    std::vector<std::string> log;

    AddressBookListing List(const std::string& syncToken) override
    {
        log.push_back("LIST");
        AddressBookListing listing;
        const bool incremental = supportsTokens && !syncToken.empty();
        const int since = incremental ? std::stoi(syncToken) : -1;
        listing.complete = !incremental;
        for (const auto& [href, card] : cards_)
            if (!incremental || changed_[href] >= since)
                listing.cards.push_back({href, card.etag});
        if (incremental)
            for (const auto& [href, revision] : changed_)
                if (revision >= since && !cards_.count(href))
                    listing.removed.push_back(href);
        if (supportsTokens)
            listing.syncToken = std::to_string(revision_);
        return listing;
    }

    std::vector<RemoteCard> Fetch(const std::vector<std::string>& hrefs) override
    {
        log.push_back("FETCH " + std::to_string(hrefs.size()));
        std::vector<RemoteCard> found;
        for (const std::string& href : hrefs)
            if (const auto it = cards_.find(href);
                it != cards_.end() && std::find(missingFromFetch.begin(), missingFromFetch.end(),
                                                href) == missingFromFetch.end())
                found.push_back({href, it->second.etag, it->second.vcard});
        return found;
    }

    WriteResult Put(const std::string& href, const std::string& vcard, const std::string& ifMatch,
                    std::string& newEtag) override
    {
        BeforeWrite();
        log.push_back("PUT " + href);
        if (!refuseCardsWith.empty() && vcard.find(refuseCardsWith) != std::string::npos)
            throw AddressBookError(415, "415 Unsupported Media Type");
        const auto it = cards_.find(href);
        if (ifMatch.empty() ? it != cards_.end()
                            : (it == cards_.end() || it->second.etag != ifMatch))
            return WriteResult::PreconditionFailed;
        ServerPut(href, vcard);
        newEtag = withholdEtags ? std::string() : cards_[href].etag;
        return WriteResult::Done;
    }

    WriteResult Delete(const std::string& href, const std::string& ifMatch) override
    {
        BeforeWrite();
        log.push_back("DELETE " + href);
        const auto it = cards_.find(href);
        if (it == cards_.end())
            return WriteResult::Done;
        if (it->second.etag != ifMatch)
            return WriteResult::PreconditionFailed;
        ServerDelete(href);
        return WriteResult::Done;
    }

    std::string HrefForNewCard(const std::string& uid) const override
    {
        return "/book/" + uid + ".vcf";
    }

private:
    std::string NextEtag() { return "\"" + std::to_string(++revision_) + "\""; }

    void BeforeWrite()
    {
        if (failAfterWrites == 0)
            throw AddressBookError(0, "The server closed the connection.");
        if (failAfterWrites > 0)
            --failAfterWrites;
        if (beforeNextWrite) {
            const auto race = std::move(beforeNextWrite);
            beforeNextWrite = nullptr;
            race();
        }
    }

    std::map<std::string, Card> cards_;
    std::map<std::string, int> changed_; // the revision of each href's last change
    int revision_ = 0;
};

} // namespace karvel::test
