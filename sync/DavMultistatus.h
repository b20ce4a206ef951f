#pragma once
// The multistatus answer of WebDAV (PROPFIND, REPORT), read with namespaces:
// per resource its href, its status when the server gave one for the whole
// resource (a member removed since a sync token: 404), and the properties it
// found. Properties are named "{namespace}local-name".
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace karvel {

inline const QString kDav = QStringLiteral("{DAV:}");
inline const QString kCardDav = QStringLiteral("{urn:ietf:params:xml:ns:carddav}");

struct DavProperty
{
    QString text;        // the text inside it (an ETag, a card, a name)
    QStringList hrefs;   // the hrefs inside it (a principal, a home set)
    QSet<QString> kinds; // the elements directly inside it (resource types)
};

struct DavResponse
{
    QStringList hrefs;                 // one, except in a status-only response
    int status = 0;                    // the resource's own status, 0 when only propstats came
    QHash<QString, DavProperty> found; // properties of a 2xx propstat
};

struct DavMultistatus
{
    QList<DavResponse> responses;
    QString syncToken;
};

// Throws std::invalid_argument saying what is wrong when `body` is not a
// multistatus document.
DavMultistatus ParseMultistatus(const QByteArray& body);

// 404 for "HTTP/1.1 404 Not Found", 0 when it cannot be read.
int StatusOfLine(const QString& line);

} // namespace karvel
