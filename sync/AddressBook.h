#pragma once
// One address book on a server, as the synchronisation sees it: a set of
// cards, each at its own href with an ETag that changes whenever the card
// does. The calls block until the server has answered; the program makes
// them on a thread of its own, so the window never waits for the network.
// Every call throws AddressBookError when the exchange fails.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace karvel {

// Why an exchange with the server failed. `status` is the HTTP status (0 when
// no answer came: unreachable, refused, broken off, an untrusted
// certificate); `message` is what the user is shown, with the server's own
// status text where it gave one.
class AddressBookError : public std::runtime_error
{
public:
    AddressBookError(int status, const std::string& message)
        : std::runtime_error(message), status_(status)
    {
    }
    int Status() const { return status_; }

private:
    int status_;
};

// A card where the server keeps it. `href` is the path on the server, as the
// server names it (percent-escapes in place).
struct CardEtag
{
    std::string href;
    std::string etag;
};

struct RemoteCard
{
    std::string href;
    std::string etag;
    std::string vcard; // the card's text as the server sent it (UTF-8)
};

// What changed on the server since a sync token, or everything it holds.
struct AddressBookListing
{
    // When `complete`, `cards` is every card the address book holds, and any
    // card not named in it is gone; otherwise `cards` are only those changed
    // or added since the token, and `removed` those deleted since.
    bool complete = true;
    std::vector<CardEtag> cards;
    std::vector<std::string> removed;
    std::string syncToken; // empty when the server keeps none
};

// What a write found on the server.
enum class WriteResult {
    Done,              // written (or deleted)
    PreconditionFailed // 412: the card changed (or appeared) meanwhile
};

class AddressBook
{
public:
    virtual ~AddressBook() = default;

    // The cards changed since `syncToken` (RFC 6578 sync-collection) when
    // the token is not empty and the server can say; otherwise, or when the
    // server no longer knows the token, the whole listing (complete).
    virtual AddressBookListing List(const std::string& syncToken) = 0;

    // The cards at these hrefs (addressbook-multiget, in batches). A card
    // the server no longer has is left out.
    virtual std::vector<RemoteCard> Fetch(const std::vector<std::string>& hrefs) = 0;

    // Writes a card. With `ifMatch` empty the card must be new
    // (If-None-Match: *); otherwise it replaces the card of that ETag
    // (If-Match). On Done, `newEtag` is the card's ETag now when the server
    // said it, else empty (then a later List tells).
    virtual WriteResult Put(const std::string& href, const std::string& vcard,
                            const std::string& ifMatch, std::string& newEtag) = 0;

    // Deletes the card of that ETag (If-Match). A card already gone counts
    // as Done.
    virtual WriteResult Delete(const std::string& href, const std::string& ifMatch) = 0;

    // The href a new card with this UID goes to, inside the address book.
    virtual std::string HrefForNewCard(const std::string& uid) const = 0;
};

} // namespace karvel
