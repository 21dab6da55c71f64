#pragma once
// A real HTTP/1.1 server for tests, in process: a QTcpServer on 127.0.0.1, port 0 (the system
// picks a free port, so tests under ctest -j never clash). Each route answers with a fixed
// status, body and Content-Type; a hanging route accepts and never answers (time-outs); a
// dropping route closes the connection without a word; a handler's answer may come late or
// trickle in byte by byte. Unknown paths answer 404 (or handleAny's answer). Every request
// is logged with its path and its query decoded (percent-decoding, "+" read as a space as a
// form decoder would, keys in order).
//
//   TestHttpServer server;
//   server.route("/data/list.php", 200, R"({"enabled":true})", "application/json; charset=utf-8");
//   server.hang("/slow");
//   ... server.baseAddress() is "http://127.0.0.1:<port>"
//   waitUntil([&] { return server.requests().size() == 1; });
//
// Requests with a body (Content-Length) are answered once the whole body has arrived.
// Main thread only; it answers while the test runs the event loop (waitUntil).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

namespace velm::test {

struct LoggedRequest {
    QString method;
    QString path;                               // decoded
    QByteArray target;                          // as sent ("/p?a=b%20c")
    QList<QPair<QString, QString>> query;       // decoded, in order
    QHash<QByteArray, QByteArray> headers;      // names lower-cased
    QByteArray body;                            // as sent (Content-Length bytes)

    QString queryValue(const QString &key) const;
    QStringList queryKeys() const;
};

// The answer of a handler route: computed from the request (token checks, redirects, paging).
struct TestAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;  // extra headers (Location, ...)
    bool hang = false;                             // accept and never answer
    int delayMs = 0;                               // answer this long after the request
    int dripMs = 0;                                // send the body one byte at a time, this far apart
};

class TestHttpServer : public QObject {
    Q_OBJECT
public:
    TestHttpServer();
    ~TestHttpServer() override;

    void route(const QString &path, int status, const QByteArray &body, const QByteArray &contentType = "application/json");
    void hang(const QString &path);
    void drop(const QString &path);
    // A route whose answer is computed per request.
    void handle(const QString &path, std::function<TestAnswer(const LoggedRequest &)> handler);
    // The answer of every path that has no route or handler of its own (default: 404).
    void handleAny(std::function<TestAnswer(const LoggedRequest &)> handler) { m_fallback = std::move(handler); }
    // The most requests that were waiting for their whole answer at the same time.
    int maxConcurrent() const { return m_maxOpen; }
    // Forgets one route (it then answers 404).
    void remove(const QString &path);

    quint16 port() const;
    QString baseAddress() const;
    const QList<LoggedRequest> &requests() const { return m_requests; }
    // Requests whose path is path.
    QList<LoggedRequest> requestsTo(const QString &path) const;
    void clearLog() { m_requests.clear(); }

private:
    struct Route {
        enum Kind { Answer, Hang, Drop } kind = Answer;
        int status = 200;
        QByteArray body;
        QByteArray contentType;
    };
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, std::function<TestAnswer(const LoggedRequest &)>> m_handlers;
    QList<LoggedRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    std::function<TestAnswer(const LoggedRequest &)> m_fallback;
    int m_open = 0;
    int m_maxOpen = 0;
};

// Runs the event loop until pred() is true or timeoutSeconds pass; returns pred()'s last value.
// (Network answers arrive as Qt events; the wait ends as soon as they do.)
bool waitUntil(const std::function<bool()> &pred, double timeoutSeconds = 10.0);

} // namespace velm::test
