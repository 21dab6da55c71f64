/*
 * Serves HTTP/1.1 over QTcpServer sockets. Each connection's bytes pile up in a per-socket buffer
 * until the header block and the Content-Length body are complete; then the request is parsed,
 * logged and answered. A per-path handler wins first, then a fixed route, then the fallback
 * handler, and otherwise a 404. Handler answers can be delayed or dripped, and each counts as open
 * until its last byte is written or the client goes, which feeds maxConcurrent. All of it runs
 * only while the event loop runs, for example inside waitUntil.
 */
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <utility>

namespace velm::test {

namespace {

// Replacing "+" before percent-decoding matters: "a+b%2B" reads "a b+", while the other order
// would turn the decoded plus into a space.
QString formDecode(QByteArray part)
{
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

// Any status not listed, such as 302 or 401, gets the generic phrase "Status" in its status line.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

// The first matching pair wins. An absent key and a key sent without "=" both give a null QString.
QString LoggedRequest::queryValue(const QString &key) const
{
    for (const auto &kv : query) {
        if (kv.first == key)
            return kv.second;
    }
    return {};
}

QStringList LoggedRequest::queryKeys() const
{
    QStringList keys;
    for (const auto &kv : query)
        keys << kv.first;
    return keys;
}

// Accepted sockets are parented to the server, so any still open die with it; on disconnect their
// buffer is dropped and they are deleted later.
TestHttpServer::TestHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                m_buffers.remove(s);
                s->deleteLater();
            });
        }
    });
    const bool ok = m_server.listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(ok);
    Q_UNUSED(ok);
}

TestHttpServer::~TestHttpServer() = default;

// Replaces any earlier route at this path; a handler on the same path still answers first, because
// onReadyRead checks handlers before routes.
void TestHttpServer::route(const QString &path, int status, const QByteArray &body, const QByteArray &contentType)
{
    m_routes.insert(path, Route{Route::Answer, status, body, contentType});
}

void TestHttpServer::hang(const QString &path)
{
    m_routes.insert(path, Route{Route::Hang, 0, {}, {}});
}

void TestHttpServer::drop(const QString &path)
{
    m_routes.insert(path, Route{Route::Drop, 0, {}, {}});
}

void TestHttpServer::handle(const QString &path, std::function<TestAnswer(const LoggedRequest &)> handler)
{
    m_handlers.insert(path, std::move(handler));
}

// With both entries gone, the path falls to handleAny's fallback if one is set, otherwise 404.
void TestHttpServer::remove(const QString &path)
{
    m_routes.remove(path);
    m_handlers.remove(path);
}

quint16 TestHttpServer::port() const
{
    return m_server.serverPort();
}

QString TestHttpServer::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QList<LoggedRequest> TestHttpServer::requestsTo(const QString &path) const
{
    QList<LoggedRequest> out;
    for (const auto &r : m_requests) {
        if (r.path == path)
            out << r;
    }
    return out;
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Nothing is parsed until the blank line ending the headers has arrived; partial reads only
    // accumulate.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    LoggedRequest req;
    // The request line "GET /p%20q?a=b HTTP/1.1" gives method "GET", target "/p%20q?a=b" and
    // decoded path "/p q".
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = QString::fromLatin1(first.value(0));
    req.target = first.value(1);
    const qsizetype q = req.target.indexOf('?');
    req.path = QUrl::fromPercentEncoding(q < 0 ? req.target : req.target.left(q));
    if (q >= 0) {
        // Empty pairs from "a=1&&b=2" are skipped; a pair without "=" becomes a key with a null
        // value.
        for (const QByteArray &pair : req.target.mid(q + 1).split('&')) {
            if (pair.isEmpty())
                continue;
            const qsizetype eq = pair.indexOf('=');
            req.query.append({formDecode(eq < 0 ? pair : pair.left(eq)), eq < 0 ? QString() : formDecode(pair.mid(eq + 1))});
        }
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing Content-Length counts as 0. With "Content-Length: 5" and 3 body bytes buffered,
    // this returns, and the next readyRead parses the headers again.
    const qsizetype length = req.headers.value("content-length", "0").toLongLong();
    if (buffer.size() - (end + 4) < length)
        return;  // wait for the rest of the body
    req.body = buffer.mid(end + 4, length);
    buffer.clear();
    m_requests.append(req);

    QByteArray extraHeaders;
    const auto handler = m_handlers.constFind(req.path);
    const bool routed = m_routes.contains(req.path);
    // The fallback runs only when the path has neither a handler nor a fixed route.
    if (handler != m_handlers.constEnd() || (!routed && m_fallback)) {
        // A handler may add routes while it runs: it is copied first.
        const auto run = handler != m_handlers.constEnd() ? *handler : m_fallback;
        const TestAnswer a = run(req);
        // A hanging answer keeps the socket open, and it is never counted in m_open.
        if (a.hang)
            return;
        for (const auto &[name, value] : a.headers)
            extraHeaders += name + ": " + value + "\r\n";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n";
        if (!a.contentType.isEmpty())
            head += "Content-Type: " + a.contentType + "\r\n";
        head += extraHeaders;
        head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n";
        // Counted as open until the last byte is written (or the client goes).
        m_maxOpen = std::max(m_maxOpen, ++m_open);
        // The flag is shared by the disconnect slot and the answer, so m_open drops once,
        // whichever comes first: a client leaving mid-drip, then the drip finishing, still
        // decrements only once.
        auto closed = std::make_shared<bool>(false);
        auto end = [this, closed] {
            if (!std::exchange(*closed, true))
                --m_open;
        };
        connect(socket, &QTcpSocket::disconnected, this, end);
        // A delayed answer may fire after the socket was deleted on disconnect; the QPointer then
        // reads null.
        QPointer<QTcpSocket> target(socket);
        auto answer = [this, target, head, a, end] {
            if (!target)
                return;
            if (a.dripMs <= 0) {
                target->write(head + a.body);
                end();
                target->disconnectFromHost();
                return;
            }
            target->write(head);
            // The timer is owned by the socket, so it stops with it. Each tick writes one byte: a
            // 4-byte body at dripMs 50 takes about 200 ms.
            auto *timer = new QTimer(target);
            auto sent = std::make_shared<qsizetype>(0);
            connect(timer, &QTimer::timeout, target, [target, timer, sent, body = a.body, end] {
                if (*sent < body.size())
                    target->write(body.mid((*sent)++, 1));
                if (*sent >= body.size()) {
                    timer->stop();
                    end();
                    target->disconnectFromHost();
                }
            });
            timer->start(a.dripMs);
        };
        if (a.delayMs > 0)
            QTimer::singleShot(a.delayMs, this, answer);
        else
            answer();
        return;
    }
    const auto it = m_routes.constFind(req.path);
    // A path with no route at all gets a plain-text 404 "not found".
    Route route = it != m_routes.constEnd() ? *it : Route{Route::Answer, 404, "not found", "text/plain"};
    if (route.kind == Route::Hang)
        return;
    if (route.kind == Route::Drop) {
        // abort() closes at once, so the client sees the connection end with no status line.
        socket->abort();
        return;
    }
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reason(route.status) + "\r\n";
    if (!route.contentType.isEmpty())
        answer += "Content-Type: " + route.contentType + "\r\n";
    answer += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\nConnection: close\r\n\r\n";
    answer += route.body;
    socket->write(answer);
    socket->disconnectFromHost();
}

bool waitUntil(const std::function<bool()> &pred, double timeoutSeconds)
{
    // For example, the default 10.0 seconds becomes 10000 ms.
    QDeadlineTimer deadline(static_cast<qint64>(timeoutSeconds * 1000));
    QTimer tick;  // wakes the wait below regularly so the deadline is checked
    tick.start(20);
    while (!pred()) {
        // pred() is asked once more, so a condition met right at the deadline still counts.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Runs deferred deletions, so sockets released with deleteLater are actually deleted
        // during the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace velm::test
