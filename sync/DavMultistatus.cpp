/*
 * Turns the XML body of a WebDAV answer into plain structs in one forward pass over a
 * QXmlStreamReader. ParseMultistatus checks the root element and passes the reader to
 * ReadResponse, which passes it on to ReadProperty. Each helper begins on a start element and
 * stops on the matching end element, so its caller can go on with the next sibling. A reader error
 * ends the loops early, and ParseMultistatus then turns it into an exception, so half-read structs
 * are not returned.
 */
#include "sync/DavMultistatus.h"

#include <QXmlStreamReader>
#include <stdexcept>

namespace karvel {

namespace {

QString NameOf(const QXmlStreamReader& xml)
{
    return QLatin1Char('{') + xml.namespaceUri().toString() + QLatin1Char('}') +
           xml.name().toString();
}

// Reads one property up to its end element.
DavProperty ReadProperty(QXmlStreamReader& xml)
{
    DavProperty property;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 0)
                property.kinds.insert(NameOf(xml));
            // readElementText has already consumed the end tag of the href, so depth must not be
            // raised for it. Otherwise the property's own end element would be taken for a nested
            // one and the loop would run on into the next property.
            if (NameOf(xml) == kDav + QLatin1String("href")) {
                property.hrefs
                    << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                continue;
            }
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 0)
                break;
            --depth;
        } else if (token == QXmlStreamReader::Characters && depth == 0) {
            // Text of nested elements is left out. The pieces are added up because the reader may
            // deliver one text in several tokens.
            property.text += xml.text();
        }
    }
    return property;
}

DavResponse ReadResponse(QXmlStreamReader& xml)
{
    DavResponse response;
    while (xml.readNextStartElement()) {
        const QString name = NameOf(xml);
        if (name == kDav + QLatin1String("href")) {
            response.hrefs << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == kDav + QLatin1String("status")) {
            response.status = StatusOfLine(xml.readElementText());
        } else if (name == kDav + QLatin1String("propstat")) {
            // The status may stand after the prop it speaks for, so the properties wait here until
            // the whole propstat is read. Without a readable status it stays 0 and they are
            // dropped.
            QHash<QString, DavProperty> properties;
            int status = 0;
            while (xml.readNextStartElement()) {
                const QString part = NameOf(xml);
                if (part == kDav + QLatin1String("prop")) {
                    // The two arguments may be evaluated in either order: ReadProperty stops on
                    // the property's end element, which bears the same name as its start.
                    while (xml.readNextStartElement())
                        properties.insert(NameOf(xml), ReadProperty(xml));
                } else if (part == kDav + QLatin1String("status")) {
                    status = StatusOfLine(xml.readElementText());
                } else {
                    xml.skipCurrentElement();
                }
            }
            if (status >= 200 && status < 300)
                response.found.insert(properties);
        } else {
            xml.skipCurrentElement();
        }
    }
    return response;
}

} // namespace

int StatusOfLine(const QString& line)
{
    // "HTTP/1.1 404 Not Found"
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    // An empty line still splits into one empty part, so the test is for two parts, not for one.
    if (parts.size() < 2)
        return 0;
    bool ok = false;
    const int status = parts[1].toInt(&ok);
    return ok && status >= 100 && status <= 999 ? status : 0;
}

DavMultistatus ParseMultistatus(const QByteArray& body)
{
    QXmlStreamReader xml(body);
    DavMultistatus result;
    if (!xml.readNextStartElement())
        throw std::invalid_argument(xml.hasError() ? xml.errorString().toStdString()
                                                   : "it is empty");
    if (NameOf(xml) != kDav + QLatin1String("multistatus"))
        throw std::invalid_argument("it is " + NameOf(xml).toStdString() +
                                    ", not a WebDAV multistatus");
    while (xml.readNextStartElement()) {
        const QString name = NameOf(xml);
        if (name == kDav + QLatin1String("response")) {
            DavResponse response = ReadResponse(xml);
            // After a reader error the href may simply not have been reached, so the error with
            // its line number is reported below instead.
            if (response.hrefs.isEmpty() && !xml.hasError())
                throw std::invalid_argument("a response names no resource (no href)");
            result.responses << std::move(response);
        } else if (name == kDav + QLatin1String("sync-token")) {
            result.syncToken = xml.readElementText().trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
    if (!xml.hasError()) {
        // Nothing may follow the document element but the end.
        while (!xml.atEnd())
            xml.readNext();
    }
    if (xml.hasError())
        throw std::invalid_argument(QStringLiteral("line %1: %2")
                                        .arg(xml.lineNumber())
                                        .arg(xml.errorString())
                                        .toStdString());
    return result;
}

} // namespace karvel
