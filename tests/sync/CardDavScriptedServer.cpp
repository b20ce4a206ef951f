/*
 * Plays an HTTP server on a loopback port, answering with what the test's script returns and
 * keeping each complete request for the test to inspect. Bytes gather in a property of their
 * socket until headers and body are whole; only then is the request recorded and the script run.
 * All of this happens in slots, so nothing is served unless the owning thread runs an event loop.
 */
#include "CardDavScriptedServer.h"

#include <QTcpSocket>

namespace karvel::test {

QByteArray ScriptedRequest::Header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

CardDavScriptedServer::CardDavScriptedServer(Script script) : script_(std::move(script))
{
    // Port 0 lets the system pick a free port; BaseUrl reads back the one it chose.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
        }
    });
}

QString CardDavScriptedServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

void CardDavScriptedServer::Serve(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    ScriptedRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines[0].trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // Without the header this is 0, so a request with no body is complete at the blank line.
    const qsizetype length = request.Header("Content-Length").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    socket->setProperty("buffer", QByteArray());
    requests_.append(request);
    const ScriptedAnswer answer = script_(request);
    if (answer.silent)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " " + answer.reason + "\r\n";
    for (const auto& [key, value] : answer.headers)
        out += key + ": " + value + "\r\n";
    // A cut-short answer with a 5-byte body announces 105 and closes, leaving the client 100 bytes
    // short.
    out +=
        "Content-Length: " + QByteArray::number(answer.body.size() + (answer.cutShort ? 100 : 0)) +
        "\r\nConnection: close\r\n\r\n" + answer.body;
    socket->write(out);
    socket->disconnectFromHost();
}

} // namespace karvel::test
