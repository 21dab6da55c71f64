#pragma once
// The HTTP GET client: one QNetworkAccessManager on a network thread of its own, where the
// bodies are counted against their caps whatever the main thread is doing; answers delivered on
// the main thread.
//
// Every request belongs to the QObject that asked (its owner): when the owner goes the transfer
// is aborted and no callback ever arrives. Each
// request has a transfer time-out (Qt has none by default: it waits for the next byte), a
// total deadline (a server trickling bytes cannot hold a request longer: past it the transfer
// is aborted and answers as timed out) and a body cap; a body over the cap aborts the transfer
// and answers with an error.
//
//   HttpClient::shared().get(this, url, HttpClient::kJsonBodyCap, [this](const HttpResponse &r) {
//       if (r.completed() && r.status == 200) use(r.text());
//   });
//   HttpRequest post{url, "POST", {{"Authorization", "Bearer " + token}}, form, "application/x-www-form-urlencoded"};
//   HttpClient::shared().send(this, post, HttpClient::kJsonBodyCap, done);
//
// Secrets travel only in headers or bodies, never in the address (which may be logged).
//
// Only http and https addresses are fetched; anything else answers with an error (on the next
// turn of the event loop, never inside get).
//
// Thread safety: main thread only.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QThread;

namespace velm {

struct HttpResponse {
    // The HTTP status (0 when no answer arrived: refused, dropped, timed out, capped, refused
    // address).
    int status = 0;
    QByteArray body;
    // The charset declared by Content-Type, lower-cased; empty when none was declared.
    QString charset;
    // One line describing a failure; empty when an answer with a status arrived.
    QString error;
    bool timedOut = false;
    // The Location header of a redirect answer (requests that do not follow redirects).
    QByteArray location;

    // An answer with a status arrived (whatever the status).
    bool completed() const { return status > 0 && error.isEmpty(); }
    // The body as text: the declared charset when Qt knows it; otherwise UTF-8 when the bytes
    // are valid UTF-8, else ISO Latin-1.
    QString text() const { return decodeText(body, charset); }
    static QString decodeText(const QByteArray &body, const QString &charset);
};

// A request other than a plain GET: method, extra headers and body.
struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray contentType;  // sent when not empty
    // false: a redirect answer is handed back as it is (status 3xx and HttpResponse::location),
    // so the caller decides which headers go to the next address.
    bool followRedirects = true;
    int timeoutMs = 0;  // 0: the client's time-out
    // The whole transfer's limit, however steadily bytes arrive; 0: the client's.
    int deadlineMs = 0;
    // Called as the body goes out (bytes sent, bytes in all), on the main thread while the
    // owner lives; may be empty.
    std::function<void(qint64 sent, qint64 total)> uploadProgress = nullptr;
};

class HttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kJsonBodyCap = 1 << 20;   // 1 MiB
    static constexpr qint64 kImageBodyCap = 4 << 20;  // 4 MiB
    static constexpr int kDefaultTimeoutMs = 30'000;
    static constexpr int kDefaultDeadlineMs = 120'000;

    using Callback = std::function<void(const HttpResponse &)>;

    static HttpClient &shared();

    // Starts a GET of url owned by owner (not null). done runs once on the main thread, unless
    // the owner is destroyed first.
    void get(QObject *owner, const QUrl &url, qint64 bodyCap, Callback done);
    // The same for any method, headers and body.
    void send(QObject *owner, const HttpRequest &request, qint64 bodyCap, Callback done);

    // The transfer time-out for requests started from now on (tests shorten it).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    // The total deadline of requests that set none, started from now on.
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }
    int deadlineMs() const { return m_deadlineMs; }

private:
    struct Pending;
    HttpClient();
    // Closes the manager and ends its thread as the application object goes; requests after
    // that are refused.
    static void closeManager();
    // Starts a transfer on the network thread.
    void start(const HttpRequest &request, qint64 bodyCap, int timeoutMs, int deadlineMs,
               const std::shared_ptr<Pending> &pending, const std::function<void(const HttpResponse &)> &deliver);
    QThread *m_thread;
    QObject *m_context = nullptr;                  // lives on m_thread
    QNetworkAccessManager *m_manager = nullptr;    // lives on m_thread, used there only
    std::atomic<bool> m_closed{false};
    int m_timeoutMs = kDefaultTimeoutMs;
    int m_deadlineMs = kDefaultDeadlineMs;
};

} // namespace velm
