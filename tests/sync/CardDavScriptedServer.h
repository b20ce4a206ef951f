#pragma once
// A stand-in HTTP server on 127.0.0.1 whose answers the test writes: for
// what a real server cannot easily be made to do (refuse a report, send a
// broken answer, fall silent). It runs on the test's thread; the client under
// test serves it from its own local event loop while it waits.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>

namespace karvel::test {

struct ScriptedRequest
{
    QByteArray method, path, body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray Header(const QByteArray& name) const;
};

struct ScriptedAnswer
{
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool silent = false;   // never answer, keep the connection open
    bool cutShort = false; // announce more body than is sent, then close
};

class CardDavScriptedServer : public QObject
{
public:
    using Script = std::function<ScriptedAnswer(const ScriptedRequest&)>;
    explicit CardDavScriptedServer(Script script);
    QString BaseUrl() const;
    const QList<ScriptedRequest>& Requests() const { return requests_; }

private:
    void Serve(QTcpSocket* socket);

    Script script_;
    QTcpServer server_;
    QList<ScriptedRequest> requests_;
};

} // namespace karvel::test
