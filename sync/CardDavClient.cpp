/*
 * Speaks CardDAV to one address book over a single DavSession: it lists cards, fetches their text
 * in batches, and writes or deletes them under ETag conditions. Listing tries the incremental
 * sync-collection report first and falls back to a plain PROPFIND, remembering that choice in the
 * object. A caller lists, compares the ETags with its own, fetches the hrefs that differ, and
 * passes the ETag it holds back to the writing calls. Hrefs keep the server's own escapes
 * throughout and are decoded just for comparison. Statuses with a defined meaning become results;
 * the others go to the session's failure functions.
 */
#include "sync/CardDavClient.h"

#include "sync/DavMultistatus.h"
#include "sync/DavSession.h"

#include <QCryptographicHash>
#include <stdexcept>
#include <unordered_map>

namespace karvel {

namespace {

const QByteArray kXmlType = "application/xml; charset=utf-8";

// These statuses are read as the server not offering the report, which leads to the plain listing.
// Others, such as 401 or 500, count as real failures, since another kind of request would not cure
// them.
bool IsUnsupportedReport(int status)
{
    return status == 400 || status == 403 || status == 405 || status == 409 || status == 415 ||
           status == 501;
}

// XML line ends arrive as LF; a card's lines end in CRLF.
std::string CardText(const QString& text)
{
    // Dropping each CR and putting one before each LF gives the same result whichever line ends
    // arrive: both "A\nB" and "A\r\nB" become "A\r\nB". The reserve leaves room for one added CR
    // per 16 characters, so typical cards need no second allocation.
    std::string in = text.toStdString(), out;
    out.reserve(in.size() + in.size() / 16);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r')
            continue;
        if (in[i] == '\n')
            out += '\r';
        out += in[i];
    }
    return out;
}

// A weak ETag (W/"...") cannot be matched by If-Match; better none.
std::string StrongEtag(const QString& etag)
{
    // The quotes around a strong ETag are part of it and stay, because If-Match must send it back
    // exactly as given.
    const QString trimmed = etag.trimmed();
    return trimmed.startsWith(QLatin1String("W/")) ? std::string() : trimmed.toStdString();
}

// Turns the parser's std::invalid_argument into the session's own failure, so that callers meet
// one kind of error for a bad answer. The catch branch has no value to return and relies on
// FailUnreadable throwing.
DavMultistatus Parse(const DavAnswer& answer)
{
    try {
        return ParseMultistatus(answer.body);
    } catch (const std::invalid_argument& e) {
        DavSession::FailUnreadable(answer, QString::fromStdString(e.what()));
    }
}

std::string Decoded(const std::string& href)
{
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(href)).toStdString();
}

// Sync tokens and hrefs come from the server and may hold '&' or '<', which would break the
// request's XML if put in as they are.
QByteArray Escaped(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped().toUtf8();
}

} // namespace

CardDavClient::CardDavClient(const CardDavAccount& account)
    : session_(std::make_unique<DavSession>(account))
{
    // The path is kept fully encoded and with a final slash, so "/dav/book" becomes "/dav/book/".
    // IsCollection compares against that form, and HrefForNewCard appends file names straight to
    // it.
    QString path = session_->BaseUrl().path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    collectionPath_ = path.toStdString();
}

CardDavClient::~CardDavClient() = default;

AddressBookListing CardDavClient::List(const std::string& syncToken)
{
    if (!syncCollectionUnsupported_) {
        bool unsupported = false;
        AddressBookListing listing = ListChanges(syncToken, unsupported);
        if (!unsupported)
            return listing;
        // Stays set for the life of this object, so later calls go directly to ListAll instead of
        // repeating a report that did not work.
        syncCollectionUnsupported_ = true;
    }
    return ListAll();
}

AddressBookListing CardDavClient::ListChanges(const std::string& syncToken, bool& unsupported)
{
    const QUrl collection = session_->UrlOfPath(QString::fromStdString(collectionPath_));
    AddressBookListing listing;
    // Without a token the server reports everything it holds, so the result is a full listing
    // rather than a set of changes.
    listing.complete = syncToken.empty();
    std::string token = syncToken;
    // A server may hand the changes out in parts (507 on the address book
    // itself, RFC 6578 3.6); each part's token asks for the next.
    for (int part = 0; part < 10000; ++part) {
        const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                "<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>" +
                                Escaped(token) +
                                "</D:sync-token><D:sync-level>1</D:sync-level>"
                                "<D:prop><D:getetag/></D:prop></D:sync-collection>";
        const DavAnswer answer = session_->Send("REPORT", collection, body,
                                                {{"Depth", "0"}, {"Content-Type", kXmlType}});
        if (answer.status != 207) {
            // A token the server no longer knows: start over with everything.
            if ((answer.status == 403 || answer.status == 409) && !token.empty() &&
                answer.body.contains("valid-sync-token")) {
                // Parts gathered under the refused token are thrown away too. The fresh listing is
                // complete by default, which matches the empty token the next round sends. This
                // test has to come before the one for unsupported reports, which also covers 403
                // and 409.
                token.clear();
                listing = AddressBookListing{};
                continue;
            }
            if (IsUnsupportedReport(answer.status)) {
                unsupported = true;
                return {};
            }
            DavSession::Fail(answer, "REPORT");
        }
        const DavMultistatus result = Parse(answer);
        bool truncated = false;
        for (const DavResponse& response : result.responses) {
            for (const QString& href : response.hrefs) {
                const std::optional<QString> path = session_->PathOnServer(answer.url, href);
                if (!path)
                    continue;
                if (IsCollection(*path)) {
                    // The address book's own entry is not a card, but a 507 on it says that more
                    // parts follow.
                    truncated = truncated || response.status == 507;
                    continue;
                }
                if (response.status == 404) {
                    // In a complete listing a card is gone simply by not being named, so `removed`
                    // is filled only when the listing holds changes.
                    if (!listing.complete)
                        listing.removed.push_back(path->toStdString());
                    continue;
                }
                const auto etag = response.found.constFind(kDav + QLatin1String("getetag"));
                if (etag != response.found.constEnd())
                    listing.cards.push_back({path->toStdString(), StrongEtag(etag->text)});
            }
        }
        // Every answer to this report carries a token (RFC 6578); one
        // without is not a listing to delete contacts by: the plain
        // listing is asked instead.
        if (result.syncToken.isEmpty()) {
            unsupported = true;
            return {};
        }
        listing.syncToken = result.syncToken.toStdString();
        // Asked with token "5", a truncated part that returns "8" makes the next round ask with
        // "8"; an untruncated answer then ends the loop and its token is the one handed back. A
        // truncated part that repeats the token it was asked with ends it as well, as asking again
        // would bring the same part.
        if (!truncated || listing.syncToken.empty() || listing.syncToken == token)
            return listing;
        token = listing.syncToken;
    }
    throw AddressBookError(207, "The server kept sending more changes without end.");
}

AddressBookListing CardDavClient::ListAll()
{
    const QUrl collection = session_->UrlOfPath(QString::fromStdString(collectionPath_));
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/><D:getetag/>"
                            "</D:prop></D:propfind>";
    const DavAnswer answer =
        session_->Send("PROPFIND", collection, body, {{"Depth", "1"}, {"Content-Type", kXmlType}});
    if (answer.status != 207)
        DavSession::Fail(answer, "PROPFIND");
    AddressBookListing listing;
    listing.complete = true;
    // An answer of Depth 1 names the address book itself; one that does
    // not was cut short on the way, and taking it as complete would count
    // every card it lacks as deleted.
    bool namesTheBook = false;
    const std::string book = Decoded(collectionPath_); // ends in '/'
    for (const DavResponse& response : Parse(answer).responses) {
        const std::optional<QString> path = session_->PathOnServer(answer.url, response.hrefs[0]);
        if (path) {
            const std::string decoded = Decoded(path->toStdString());
            // Compared in decoded form and with the final slash optional, so a server that escapes
            // or ends its own path differently is still recognised.
            namesTheBook = namesTheBook || decoded == book || decoded + '/' == book;
        }
        if (!path || IsCollection(*path))
            continue;
        const auto type = response.found.constFind(kDav + QLatin1String("resourcetype"));
        // Collections nested in the address book are not cards; their resource type tells them
        // apart.
        if (type != response.found.constEnd() &&
            type->kinds.contains(kDav + QLatin1String("collection")))
            continue;
        const auto etag = response.found.constFind(kDav + QLatin1String("getetag"));
        if (etag != response.found.constEnd())
            listing.cards.push_back({path->toStdString(), StrongEtag(etag->text)});
    }
    if (!namesTheBook)
        DavSession::FailUnreadable(answer, QStringLiteral("it does not name the address book"));
    // The sync token stays empty here, as PROPFIND asks for none.
    return listing;
}

std::vector<RemoteCard> CardDavClient::Fetch(const std::vector<std::string>& hrefs)
{
    const QUrl collection = session_->UrlOfPath(QString::fromStdString(collectionPath_));
    std::vector<RemoteCard> cards;
    cards.reserve(hrefs.size());
    // With 120 hrefs and a batch of 50, three requests cover 0-49, 50-99 and 100-119; an empty
    // list sends none. The batch size must be above zero or the loop would not advance.
    for (std::size_t start = 0; start < hrefs.size(); start += fetchBatch_) {
        const std::size_t end = std::min(hrefs.size(), start + fetchBatch_);
        // By the href's decoded form, so that a server that answers with
        // other percent-escapes than it listed still answers for its card;
        // the card keeps the href it was asked by.
        std::unordered_map<std::string, std::string> asked;
        QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<C:addressbook-multiget xmlns:D=\"DAV:\" "
                          "xmlns:C=\"urn:ietf:params:xml:ns:carddav\">"
                          "<D:prop><D:getetag/><C:address-data/></D:prop>";
        for (std::size_t i = start; i < end; ++i) {
            body += "<D:href>" + Escaped(hrefs[i]) + "</D:href>";
            asked.emplace(Decoded(hrefs[i]), hrefs[i]);
        }
        body += "</C:addressbook-multiget>";
        const DavAnswer answer = session_->Send("REPORT", collection, body,
                                                {{"Depth", "1"}, {"Content-Type", kXmlType}});
        if (answer.status != 207)
            DavSession::Fail(answer, "REPORT");
        for (const DavResponse& response : Parse(answer).responses) {
            const std::optional<QString> path =
                session_->PathOnServer(answer.url, response.hrefs[0]);
            const auto known = path ? asked.find(Decoded(path->toStdString())) : asked.end();
            if (known == asked.end())
                continue;
            const auto data = response.found.constFind(kCardDav + QLatin1String("address-data"));
            // A card the server answers for without its text, such as one deleted since the
            // listing, is left out. The result can therefore be shorter than `hrefs`, and it
            // follows the order of the answers, so callers must match by href and not by position.
            if (data == response.found.constEnd())
                continue;
            const auto etag = response.found.constFind(kDav + QLatin1String("getetag"));
            cards.push_back(
                {known->second,
                 etag == response.found.constEnd() ? std::string() : StrongEtag(etag->text),
                 CardText(data->text)});
        }
    }
    return cards;
}

WriteResult CardDavClient::Put(const std::string& href, const std::string& vcard,
                               const std::string& ifMatch, std::string& newEtag)
{
    // Cleared first, so that a refused or failed write never leaves an older ETag with the caller.
    newEtag.clear();
    DavHeaders headers{{"Content-Type", "text/vcard; charset=utf-8"}};
    if (ifMatch.empty())
        headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
    else
        headers.append(qMakePair(QByteArray("If-Match"), QByteArray::fromStdString(ifMatch)));
    const DavAnswer answer =
        session_->Send("PUT", session_->UrlOfPath(QString::fromStdString(href)),
                       QByteArray::fromStdString(vcard), headers);
    // A failed condition is an expected outcome for the caller to resolve, so it is taken out
    // before the check that treats every status outside 200-299 as an error.
    if (answer.status == 412)
        return WriteResult::PreconditionFailed;
    if (answer.status < 200 || answer.status >= 300)
        DavSession::Fail(answer, "PUT");
    newEtag = StrongEtag(QString::fromLatin1(answer.etag));
    return WriteResult::Done;
}

WriteResult CardDavClient::Delete(const std::string& href, const std::string& ifMatch)
{
    DavHeaders headers;
    // With `ifMatch` empty no condition is sent, and the server deletes whatever version it holds.
    if (!ifMatch.empty())
        headers.append(qMakePair(QByteArray("If-Match"), QByteArray::fromStdString(ifMatch)));
    const DavAnswer answer =
        session_->Send("DELETE", session_->UrlOfPath(QString::fromStdString(href)), {}, headers);
    if (answer.status == 412)
        return WriteResult::PreconditionFailed;
    if (answer.status == 404)
        return WriteResult::Done; // already gone
    if (answer.status < 200 || answer.status >= 300)
        DavSession::Fail(answer, "DELETE");
    return WriteResult::Done;
}

bool CardDavClient::IsCollection(const QString& path) const
{
    // Some servers name the address book itself without its final slash.
    const std::string p = path.toStdString();
    return p == collectionPath_ || p + '/' == collectionPath_;
}

std::string CardDavClient::HrefForNewCard(const std::string& uid) const
{
    // A UID of plain characters names its card; any other (slashes, spaces,
    // a leading dot, very long) is replaced by its digest, which every
    // server takes as a name.
    bool plain = !uid.empty() && uid.size() <= 128 && uid[0] != '.';
    for (const char c : uid)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.');
    // The name depends on the UID alone, so the same UID leads to the same href each time. "ab-1"
    // gives "ab-1.vcf", while "a/b" gives 64 hex digits and ".vcf", which keeps the slash from
    // being read as a further path step.
    const std::string name =
        plain ? uid
              : QCryptographicHash::hash(QByteArray::fromStdString(uid), QCryptographicHash::Sha256)
                    .toHex()
                    .toStdString();
    return collectionPath_ + name + ".vcf";
}

} // namespace karvel
