/*
 * Carries out HTTP exchanges for one account and makes them look synchronous. The constructor
 * settles the base URL, the Basic credentials and a possible refusal; Send throws that refusal
 * before anything goes out, then calls SendOnce for each hop of a redirect chain. SendOnce waits
 * in a local event loop and sorts the outcome into an answer or an exception. SameOrigin decides
 * both where the credentials may go and which hrefs count as being on this server, so a change to
 * it affects both.
 */
#include "sync/DavSession.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslError>

#include <algorithm>

namespace karvel {

namespace {

bool IsLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString NormalisedFingerprint(const std::string& text)
{
    // Only hex digits are kept, in upper case, so "ab:cd", "AB CD" and "ABCD" compare equal, and a
    // text without any becomes empty, which counts as no trusted certificate.
    QString hex;
    for (const char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += QChar::fromLatin1(c).toUpper();
    return hex;
}

// What the user reads about a URL: no user information, ever.
QString Shown(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

// The same for a text that may not parse as a URL at all: whatever stands
// before the last "@" of the host part (after "//", or from the start when
// the text has none) is left out.
QString ShownText(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    const qsizetype slashes = shown.indexOf(QLatin1String("//"));
    const qsizetype start = slashes < 0 ? 0 : slashes + 2;
    qsizetype end = shown.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = shown.indexOf(c, start);
        if (at >= 0)
            end = std::min(end, at);
    }
    const qsizetype at = end > start ? shown.lastIndexOf(QLatin1Char('@'), end - 1) : -1;
    if (at >= start)
        shown.remove(start, at + 1 - start);
    return shown;
}

} // namespace

QString FingerprintText(const QByteArray& sha256)
{
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

DavSession::DavSession(const CardDavAccount& account) : account_(account)
{
    base_ = QUrl(QString::fromStdString(account.url).trimmed(), QUrl::TolerantMode);
    base_.setUserInfo(QString());
    // The refusal is stored, not thrown, so a session can be made from any account and Send
    // reports the problem. Plain http passes when there is no user, hence no password to expose,
    // or when the host is this machine.
    const QString scheme = base_.scheme().toLower();
    if (!base_.isValid() || base_.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        refusal_ = QStringLiteral("\"%1\" is not the address of a server (it must begin with "
                                  "https://).")
                       .arg(ShownText(account.url));
    else if (scheme == QLatin1String("http") && !account.user.empty() && !IsLoopback(base_.host()))
        refusal_ = QStringLiteral("Karvel sends a password only over an encrypted connection: "
                                  "use https:// instead of http:// for %1.")
                       .arg(base_.host());
    if (base_.path().isEmpty())
        base_.setPath(QStringLiteral("/"));
    if (!account.user.empty())
        authorization_ =
            "Basic " + QByteArray::fromStdString(account.user + ":" + account.password).toBase64();
}

// Defined here, where QNetworkAccessManager is a complete type; the unique_ptr could not delete
// the class that the header merely declares.
DavSession::~DavSession() = default;

bool DavSession::SameOrigin(const QUrl& url) const
{
    return url.scheme().compare(base_.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(base_.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
               base_.port(base_.scheme() == QLatin1String("https") ? 443 : 80);
}

std::optional<QString> DavSession::PathOnServer(const QUrl& requestUrl, const QString& href) const
{
    const QUrl resolved = requestUrl.resolved(QUrl(href.trimmed(), QUrl::TolerantMode));
    if (!resolved.isValid() || !SameOrigin(resolved))
        return std::nullopt;
    return resolved.path(QUrl::FullyEncoded);
}

QUrl DavSession::UrlOfPath(const QString& path) const
{
    QUrl url = base_;
    // The path comes with its percent-escapes, as PathOnServer returns it. TolerantMode reads them
    // as escapes; the default mode of setPath would take "%20" literally and encode its percent
    // sign once more.
    url.setPath(path, QUrl::TolerantMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

DavAnswer DavSession::Send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                           const DavHeaders& headers, bool followRedirects)
{
    if (!refusal_.isEmpty())
        throw AddressBookError(0, refusal_.toStdString());
    QUrl target = url;
    for (int hop = 0;; ++hop) {
        DavAnswer answer = SendOnce(method, target, body, headers);
        const bool redirect = answer.status == 301 || answer.status == 302 ||
                              answer.status == 303 || answer.status == 307 || answer.status == 308;
        // With hop running from 0 to 5, at most six requests go out. The sixth answer is returned
        // even if it is another redirect, so the caller has to look at the status.
        if (!followRedirects || !redirect || hop == 5)
            return answer;
        const QByteArray& location = answer.location;
        // Location may be relative and belongs to the URL just asked, so it is resolved against
        // the current target rather than the first one.
        const QUrl next = target.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
        // An empty Location would resolve to the target itself and repeat the same request, so the
        // redirect is handed back as the answer.
        if (location.isEmpty() || !next.isValid())
            return answer;
        if (target.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
            throw AddressBookError(answer.status,
                                   QStringLiteral("The server sent Karvel from %1 to the "
                                                  "unencrypted address %2; Karvel does not "
                                                  "follow it.")
                                       .arg(Shown(target), Shown(next))
                                       .toStdString());
        target = next;
    }
}

DavAnswer DavSession::SendOnce(const QByteArray& method, const QUrl& url, const QByteArray& body,
                               const DavHeaders& headers)
{
    if (!network_)
        network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // Qt must not follow redirects by itself: Send has to see each one to refuse a step down to
    // http, and the Authorization header is decided anew for each hop.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(account_.timeoutMilliseconds);
    request.setRawHeader("User-Agent", "Karvel");
    // The password goes only where the user pointed Karvel, never to a
    // server a redirect or an href names.
    if (!authorization_.isEmpty() && SameOrigin(url))
        request.setRawHeader("Authorization", authorization_);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply* reply = network_->sendCustomRequest(request, method, body);
    // The reply is deleted when this function is left, by return or by exception, so everything
    // the answer needs is copied out of it before then.
    std::unique_ptr<QNetworkReply> owner(reply);
    QString untrusted, untrustedFingerprint;
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError>& errors) {
        const QSslCertificate certificate = reply->sslConfiguration().peerCertificate();
        const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
        const QString trusted = NormalisedFingerprint(account_.trustedCertificateSha256);
        // The one certificate the user confirmed is accepted as it is;
        // every other stays refused.
        if (!certificate.isNull() && !trusted.isEmpty() &&
            trusted == QString::fromLatin1(digest.toHex().toUpper())) {
            reply->ignoreSslErrors(errors);
            return;
        }
        // Nothing is ignored on this path, so Qt gives up the handshake and no HTTP status
        // arrives. The reasons noted here let the code after the loop tell this case from an
        // unreachable server.
        QStringList why;
        for (const QSslError& error : errors)
            why << error.errorString();
        untrusted = why.join(QStringLiteral("; "));
        untrustedFingerprint = certificate.isNull() ? QString() : FingerprintText(digest);
    });
    // If the reply has finished already, its signal has gone by and the loop would wait for it in
    // vain. While the loop runs, user input is held back, but timers and other events are still
    // delivered, so other code on this thread can run in between.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    DavAnswer answer;
    answer.url = url;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Status 0 means that no HTTP status line was received. The certificate is tested first, since
    // a refused handshake also sets a network error and would otherwise be reported as an
    // unreachable server.
    if (answer.status == 0) {
        if (!untrusted.isEmpty())
            throw UntrustedCertificateError(
                QStringLiteral("The certificate of %1 is not trusted (%2). Its SHA-256 "
                               "fingerprint is %3.")
                    .arg(url.host(), untrusted, untrustedFingerprint)
                    .toStdString(),
                untrustedFingerprint.toStdString());
        if (reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError) {
            // Rounded up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 1000 ms gives 1999 /
            // 1000 = 1.
            const int seconds = (account_.timeoutMilliseconds + 999) / 1000;
            throw AddressBookError(
                0, QStringLiteral("The server %1 did not answer within %2.")
                       .arg(url.host(), seconds == 1 ? QStringLiteral("1 second")
                                                     : QStringLiteral("%1 seconds").arg(seconds))
                       .toStdString());
        }
        throw AddressBookError(0, QStringLiteral("The server %1 could not be reached: %2.")
                                      .arg(url.host(), reply->errorString())
                                      .toStdString());
    }
    // An answer begun and then broken off (the connection closed or fell
    // silent half way) is no answer: its body is not all there.
    const int failure = reply->error();
    // Codes between these two bounds are failures of the connection itself. Qt also reports HTTP
    // statuses such as 404 as errors, but with higher codes; those pass, so that the caller can
    // judge the status.
    if (failure > QNetworkReply::NoError && failure < QNetworkReply::ProxyConnectionRefusedError)
        throw AddressBookError(0, QStringLiteral("The answer of %1 was broken off: %2.")
                                      .arg(url.host(), reply->errorString())
                                      .toStdString());
    // This case comes before the general 401 because no password was sent to the other server, so
    // calling it wrong would mislead the user.
    if (answer.status == 401 && !SameOrigin(url))
        throw AddressBookError(
            401, QStringLiteral("The server sent Karvel on to %1, which asks for a password; "
                                "Karvel gives the password only to the server you entered. "
                                "Enter that address instead.")
                     .arg(Shown(url))
                     .toStdString());
    if (answer.status == 401)
        throw AddressBookError(
            401, QStringLiteral("Wrong user name or password: the server answered %1 %2.")
                     .arg(answer.status)
                     .arg(answer.reason.isEmpty() ? QStringLiteral("Unauthorized") : answer.reason)
                     .toStdString());
    answer.body = reply->readAll();
    // Qt takes a closed connection for the end of the body; the length
    // the server announced tells (of a body that was not compressed).
    bool announced = false;
    // A missing or unreadable length leaves announced false and skips the test. With 5000
    // announced and 3000 received, the answer is refused rather than passed on as a shorter body.
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&announced);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (announced && (encoding.isEmpty() || encoding == "identity") && answer.body.size() < length)
        throw AddressBookError(0, QStringLiteral("The answer of %1 was broken off after %2 of "
                                                 "%3 bytes.")
                                      .arg(url.host())
                                      .arg(answer.body.size())
                                      .arg(length)
                                      .toStdString());
    answer.etag = reply->rawHeader("ETag");
    answer.location = reply->rawHeader("Location");
    return answer;
}

void DavSession::Fail(const DavAnswer& answer, const QByteArray& method)
{
    // The last three values go in through one arg call, so a "%1" inside the server's reason is
    // not taken for a placeholder. Showing the path alone keeps host, query and user information
    // out of the message.
    throw AddressBookError(answer.status, QStringLiteral("The server answered %1 %2 (%3 %4).")
                                              .arg(answer.status)
                                              .arg(answer.reason, QString::fromLatin1(method),
                                                   answer.url.path(QUrl::FullyDecoded))
                                              .trimmed()
                                              .toStdString());
}

void DavSession::FailUnreadable(const DavAnswer& answer, const QString& why)
{
    // The message adds its own full stop, so one at the end of the reason is cut off first.
    throw AddressBookError(
        answer.status,
        QStringLiteral("The server's answer from %1 could not be read: %2.")
            .arg(Shown(answer.url), why.endsWith(QLatin1Char('.')) ? why.chopped(1) : why)
            .toStdString());
}

} // namespace karvel
