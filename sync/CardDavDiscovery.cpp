/*
 * Turns an account's URL into the address books behind it, asking the server by PROPFIND.
 * DiscoverAddressBooks probes up to two starting points at Depth 0: an address book ends the
 * search at once, otherwise the home sets found there are taken, or else those of its principals.
 * The homes are then listed at Depth 1 and their address books collected. One DavSession carries
 * the requests and maps hrefs to paths on the server, reading them against the URL that answered.
 */
#include "sync/CardDavDiscovery.h"

#include "sync/DavMultistatus.h"
#include "sync/DavSession.h"

#include <stdexcept>

namespace karvel {

namespace {

const QByteArray kXmlType = "application/xml; charset=utf-8";

// What one resource says about itself.
struct Resource
{
    QUrl url; // where it answered, after redirects
    bool isAddressBook = false;
    QString displayName;
    QList<QUrl> principals, homes;
};

// Hands a body that does not parse to the session's own failure, together with the answer it came
// from, so that invalid_argument does not leave this code.
DavMultistatus Parse(const DavAnswer& answer)
{
    try {
        return ParseMultistatus(answer.body);
    } catch (const std::invalid_argument& e) {
        DavSession::FailUnreadable(answer, QString::fromStdString(e.what()));
    }
}

// A null property gives an empty list, so Find's result can be passed straight in. Hrefs that
// PathOnServer cannot place are dropped.
QList<QUrl> UrlsOf(DavSession& session, const DavAnswer& answer, const DavProperty* property)
{
    QList<QUrl> urls;
    if (property)
        for (const QString& href : property->hrefs)
            if (const std::optional<QString> path = session.PathOnServer(answer.url, href))
                urls << session.UrlOfPath(*path);
    return urls;
}

// The pointer leads into `response` and is good only while that lives unchanged.
const DavProperty* Find(const DavResponse& response, const QString& name)
{
    const auto it = response.found.constFind(name);
    return it == response.found.constEnd() ? nullptr : &*it;
}

bool IsAddressBook(const DavResponse& response)
{
    const DavProperty* type = Find(response, kDav + QLatin1String("resourcetype"));
    return type && type->kinds.contains(kCardDav + QLatin1String("addressbook"));
}

QString WithSlash(QString path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// PROPFIND Depth 0 on `url`; nothing when the server has no such resource
// (or will not say), so that the next way can be tried.
std::optional<Resource> Probe(DavSession& session, const QUrl& url)
{
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<D:propfind xmlns:D=\"DAV:\" "
                            "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:prop>"
                            "<D:resourcetype/><D:displayname/><D:current-user-principal/>"
                            "<C:addressbook-home-set/></D:prop></D:propfind>";
    const DavAnswer answer =
        session.Send("PROPFIND", url, body, {{"Depth", "0"}, {"Content-Type", kXmlType}}, true);
    // 403, 405 and 501 count like 404, so a server that refuses PROPFIND at one URL does not end
    // the search. Another status, 500 say, goes to Fail.
    if (answer.status == 404 || answer.status == 403 || answer.status == 405 ||
        answer.status == 501)
        return std::nullopt;
    if (answer.status != 207)
        DavSession::Fail(answer, "PROPFIND");
    const DavMultistatus result = Parse(answer);
    Resource resource;
    resource.url = answer.url;
    for (const DavResponse& response : result.responses) {
        resource.isAddressBook = resource.isAddressBook || IsAddressBook(response);
        if (const DavProperty* name = Find(response, kDav + QLatin1String("displayname")))
            resource.displayName = name->text.trimmed();
        resource.principals +=
            UrlsOf(session, answer, Find(response, kDav + QLatin1String("current-user-principal")));
        resource.homes += UrlsOf(session, answer,
                                 Find(response, kCardDav + QLatin1String("addressbook-home-set")));
        // The href the server reports for itself takes the place of the URL that answered, which
        // stays when there is no href or it has no path on this server.
        if (!response.hrefs.isEmpty())
            if (const std::optional<QString> path =
                    session.PathOnServer(answer.url, response.hrefs[0]))
                resource.url = session.UrlOfPath(*path);
    }
    return resource;
}

// The address books directly inside a home set.
std::vector<FoundAddressBook> AddressBooksIn(DavSession& session, const QUrl& home)
{
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/>"
                            "<D:displayname/></D:prop></D:propfind>";
    const DavAnswer answer =
        session.Send("PROPFIND", home, body, {{"Depth", "1"}, {"Content-Type", kXmlType}}, true);
    if (answer.status != 207)
        DavSession::Fail(answer, "PROPFIND");
    std::vector<FoundAddressBook> found;
    for (const DavResponse& response : Parse(answer).responses) {
        const std::optional<QString> path = session.PathOnServer(answer.url, response.hrefs[0]);
        // A Depth 1 answer also covers the home itself and whatever else lies in it; the resource
        // type sorts those out.
        if (!path || !IsAddressBook(response))
            continue;
        const DavProperty* name = Find(response, kDav + QLatin1String("displayname"));
        found.push_back(
            {session.UrlOfPath(WithSlash(*path)).toString(QUrl::FullyEncoded).toStdString(),
             name ? name->text.trimmed().toStdString() : std::string()});
    }
    return found;
}

} // namespace

std::vector<FoundAddressBook> DiscoverAddressBooks(const CardDavAccount& account)
{
    DavSession session(account);
    const QUrl given = session.BaseUrl();
    const QUrl wellKnown = given.resolved(QUrl(QStringLiteral("/.well-known/carddav")));
    // Just a server name: its well-known entry first (RFC 6764).
    const bool justTheServer = given.path() == QLatin1String("/");
    // The order matters, as the first start that yields an address book or homes wins. A bare
    // server is asked at its root second; any other URL is asked first, with the well-known entry
    // as fallback.
    QList<QUrl> starts{given};
    if (justTheServer)
        starts.prepend(wellKnown);
    else
        starts.append(wellKnown);

    QList<QUrl> homes;
    for (const QUrl& start : starts) {
        const std::optional<Resource> resource = Probe(session, start);
        if (!resource) {
            // A URL with a path of its own must exist. The well-known entry is reached after it
            // only when it answered but led to no homes.
            if (start == given && !justTheServer)
                throw AddressBookError(404, QStringLiteral("There is nothing at %1.")
                                                .arg(given.toDisplayString())
                                                .toStdString());
            continue;
        }
        if (resource->isAddressBook) {
            // The path is taken and set in encoded form, so that an escape such as %2F in a name
            // does not turn into a real slash.
            QUrl url = resource->url;
            url.setPath(WithSlash(url.path(QUrl::FullyEncoded)), QUrl::TolerantMode);
            return {{url.toString(QUrl::FullyEncoded).toStdString(),
                     resource->displayName.toStdString()}};
        }
        homes = resource->homes;
        // Principals are asked in turn until one names a home; with homes already known none is
        // asked.
        for (const QUrl& principal : resource->principals) {
            if (!homes.isEmpty())
                break;
            if (const std::optional<Resource> owner = Probe(session, principal))
                homes = owner->homes;
        }
        if (!homes.isEmpty())
            break;
    }
    if (homes.isEmpty() && !justTheServer)
        homes << given; // a folder of address books, named directly
    std::vector<FoundAddressBook> found;
    // Two homes can list the same address book. The first mention stays, which keeps the server's
    // order.
    for (const QUrl& home : homes)
        for (FoundAddressBook& book : AddressBooksIn(session, home))
            if (std::none_of(found.begin(), found.end(),
                             [&](const FoundAddressBook& b) { return b.url == book.url; }))
                found.push_back(std::move(book));
    return found;
}

} // namespace karvel
