#pragma once
// One conversation with a WebDAV server: each request waits for its answer in
// a local event loop of the calling thread, carries the user's password
// (Basic) only to the server the account names and only over an encrypted
// connection or to this machine itself, and turns the ways an exchange fails
// (unreachable, silent, untrusted certificate, wrong password) into
// AddressBookError with a message for the user. HTTP statuses other than
// 401 are left to the caller, which knows what they mean for its request.
//
// Make, use and destroy a session on one thread: its network access lives on
// the thread of the first request.
#include "sync/CardDavAccount.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace karvel {

struct DavAnswer
{
    int status = 0;
    QString reason; // the server's own status text ("Precondition Failed")
    QByteArray body;
    QByteArray etag;     // the ETag header, as sent
    QByteArray location; // the Location header of a redirect
    QUrl url;            // the request's URL (the last one after redirects)
};

using DavHeaders = QList<QPair<QByteArray, QByteArray>>;

class DavSession
{
public:
    explicit DavSession(const CardDavAccount& account);
    ~DavSession();
    DavSession(const DavSession&) = delete;
    DavSession& operator=(const DavSession&) = delete;

    // The account's URL, without user information.
    const QUrl& BaseUrl() const { return base_; }

    // Sends one request and waits for the answer. `followRedirects` follows
    // up to five redirects with the same method (never from https to http).
    // Throws AddressBookError (UntrustedCertificateError for a certificate)
    // when no answer came, the account's URL cannot be used, or the server
    // answered 401.
    DavAnswer Send(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                   const DavHeaders& headers = {}, bool followRedirects = false);

    // The path (percent-escapes in place) of `href` from an answer to a
    // request for `requestUrl`, or nothing when it points to another server.
    std::optional<QString> PathOnServer(const QUrl& requestUrl, const QString& href) const;
    // The URL of a path on this server.
    QUrl UrlOfPath(const QString& path) const;

    // Throws the AddressBookError for an answer its caller did not expect,
    // with the server's status text and what was asked.
    [[noreturn]] static void Fail(const DavAnswer& answer, const QByteArray& method);
    // Throws the AddressBookError for an answer that could not be read.
    [[noreturn]] static void FailUnreadable(const DavAnswer& answer, const QString& why);

private:
    DavAnswer SendOnce(const QByteArray& method, const QUrl& url, const QByteArray& body,
                       const DavHeaders& headers);
    bool SameOrigin(const QUrl& url) const;

    CardDavAccount account_;
    QUrl base_;
    QString refusal_; // why the account's URL cannot be used, empty when it can
    QByteArray authorization_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

// "AB:CD:..." for a digest.
QString FingerprintText(const QByteArray& sha256);

} // namespace karvel
