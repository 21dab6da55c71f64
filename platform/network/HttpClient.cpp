#include "HttpClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>

namespace velm {

namespace {

QString declaredCharset(const QByteArray &contentType)
{
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9._:+-]+)\"?"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(contentType));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// What a reply may hold before the body is taken from it; beyond this the transfer waits.
constexpr qint64 kReadBufferBytes = 64 << 10;

struct Transfer {
    QByteArray body;
    bool capped = false;
};

// Moves what the reply holds into the transfer's body; false once the body passes cap.
bool takeBody(QNetworkReply *reply, qint64 cap, Transfer *transfer)
{
    for (;;) {
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return true;
        // One byte past the cap is enough to know.
        const qint64 room = cap - transfer->body.size() + 1;
        const QByteArray chunk = reply->read(std::min(available, room));
        if (chunk.isEmpty())
            return true;
        transfer->body.append(chunk);
        if (transfer->body.size() > cap)
            return false;
    }
}

// The errors Qt derives from an HTTP status of 400 or more: the answer itself is whole.
bool isStatusError(QNetworkReply::NetworkError err)
{
    switch (err) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// Why an answer that came with a status is not whole (empty when it is): a transfer error
// other than the one its status gives, or a body shorter than its declared length.
QString brokenAnswer(QNetworkReply *reply, const QByteArray &body)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto err = reply->error();
    if (err != QNetworkReply::NoError && !(status >= 400 && isStatusError(err)))
        return QStringLiteral("the answer broke off: %1").arg(reply->errorString());
    // A declared length counts the bytes as sent; a compressed body is counted after Qt has
    // unpacked it, so only a plain one is compared.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const bool noBody = reply->operation() == QNetworkAccessManager::HeadOperation || status == 204 || status == 304
                        || (status >= 100 && status < 200);
    bool ok = false;
    const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    const bool plain = encoding.isEmpty() || encoding == "identity";
    if (ok && !noBody && plain && body.size() < declared)
        return QStringLiteral("the answer stopped at %1 of its %2 bytes").arg(body.size()).arg(declared);
    // A chunked body has no declared length, and Qt's HTTP/1 reader now and then takes one cut
    // off by a closed connection for whole: the callers that keep a body check its content
    // (a picture decodes through its end, a document parses).
    return {};
}

// The answer of a finished reply.
HttpResponse answerOf(QNetworkReply *reply, qint64 bodyCap, Transfer *transfer, bool late)
{
    HttpResponse r;
    if (late) {
        r.timedOut = true;
        r.error = QStringLiteral("the server did not finish the answer in time");
        return r;
    }
    if (transfer->capped || !takeBody(reply, bodyCap, transfer)) {
        r.error = QStringLiteral("answer larger than %1 bytes").arg(bodyCap);
        return r;
    }
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto err = reply->error();
    if (err == QNetworkReply::OperationCanceledError || err == QNetworkReply::TimeoutError) {
        r.status = 0;
        r.timedOut = true;
        r.error = QStringLiteral("the server did not answer in time");
        return r;
    }
    if (r.status <= 0) {
        r.status = 0;
        r.error = reply->errorString().isEmpty() ? QStringLiteral("no answer") : reply->errorString();
        return r;
    }
    // An answer cut off (the connection closed or broke before the end of the body) is a
    // failure, whatever its status said: its body must never pass for the whole.
    const QString broken = brokenAnswer(reply, transfer->body);
    if (!broken.isEmpty()) {
        r.status = 0;
        r.error = broken;
        return r;
    }
    r.body = transfer->body;
    r.charset = declaredCharset(reply->rawHeader("Content-Type"));
    r.location = reply->rawHeader("Location");
    return r;
}

} // namespace

QString HttpResponse::decodeText(const QByteArray &body, const QString &charset)
{
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    if (isValidUtf8(body))
        return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

HttpClient::HttpClient() : m_thread(new QThread)
{
    // The transfers run, and their bodies are counted against their caps, on a thread of their
    // own: an interface thread held up for a while cannot let an answer pile up past its cap.
    m_thread->setObjectName(QStringLiteral("quandel network"));
    m_thread->start();
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    QMetaObject::invokeMethod(m_context, [this] { m_manager = new QNetworkAccessManager(m_context); },
                              Qt::BlockingQueuedConnection);
    // The manager and its thread are closed while the application object still stands, so no
    // transfer thread is left running while the process exits.
    qAddPostRoutine(&HttpClient::closeManager);
}

void HttpClient::closeManager()
{
    HttpClient &client = shared();
    client.m_closed = true;
    QMetaObject::invokeMethod(client.m_context, [&client] {
        delete client.m_manager;  // aborts what is still running
        client.m_manager = nullptr;
        delete client.m_context;
        client.m_context = nullptr;
    }, Qt::BlockingQueuedConnection);
    client.m_thread->quit();
    client.m_thread->wait();
    delete client.m_thread;
    client.m_thread = nullptr;
}

HttpClient &HttpClient::shared()
{
    static auto *client = new HttpClient;  // lives as long as the process
    return *client;
}

void HttpClient::get(QObject *owner, const QUrl &url, qint64 bodyCap, Callback done)
{
    send(owner, HttpRequest{url, "GET", {}, {}, {}}, bodyCap, std::move(done));
}

// One request between the asker on the interface thread and its transfer on the network thread.
struct HttpClient::Pending {
    // Interface thread only.
    QPointer<QObject> owner;
    QPointer<QObject> guard;  // the owner's child that aborts the transfer when the owner goes
    Callback done;
    std::function<void(qint64, qint64)> uploadProgress;
    // Network thread only.
    QPointer<QNetworkReply> reply;
    // Either thread.
    std::atomic<bool> cancelled{false};
};

void HttpClient::send(QObject *owner, const HttpRequest &http, qint64 bodyCap, Callback done)
{
    Q_ASSERT(owner);
    const QUrl &url = http.url;
    const QString scheme = url.scheme().toLower();
    auto refuse = [&](const QString &why) {
        HttpResponse r;
        r.error = why;
        QMetaObject::invokeMethod(owner, [done = std::move(done), r] { done(r); }, Qt::QueuedConnection);
    };
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return refuse(QStringLiteral("refused address (only http and https are fetched)"));
    if (m_closed)
        return refuse(QStringLiteral("the application is closing"));

    auto pending = std::make_shared<Pending>();
    pending->owner = owner;
    pending->done = std::move(done);
    pending->uploadProgress = http.uploadProgress;
    // The owner's child: when the owner goes, the transfer is aborted and no answer reaches it.
    auto *guard = new QObject(owner);
    pending->guard = guard;
    QObject::connect(guard, &QObject::destroyed, this, [this, pending] {
        if (pending->cancelled.exchange(true) || m_closed)
            return;
        QMetaObject::invokeMethod(m_context, [pending] {
            if (pending->reply)
                pending->reply->abort();
        });
    });
    // The answer, on the interface thread, while the owner lives.
    auto deliver = [this, pending](const HttpResponse &r) {
        QMetaObject::invokeMethod(this, [pending, r] {
            if (pending->cancelled.exchange(true) || !pending->owner)
                return;
            delete pending->guard;
            pending->done(r);
        }, Qt::QueuedConnection);
    };

    const int timeoutMs = http.timeoutMs > 0 ? http.timeoutMs : m_timeoutMs;
    const int deadlineMs = http.deadlineMs > 0 ? http.deadlineMs : m_deadlineMs;
    QMetaObject::invokeMethod(m_context, [this, http, bodyCap, timeoutMs, deadlineMs, pending, deliver] {
        if (pending->cancelled)
            return;
        if (!m_manager) {
            HttpResponse r;
            r.error = QStringLiteral("the application is closing");
            deliver(r);
            return;
        }
        start(http, bodyCap, timeoutMs, deadlineMs, pending, deliver);
    });
}

void HttpClient::start(const HttpRequest &http, qint64 bodyCap, int timeoutMs, int deadlineMs,
                       const std::shared_ptr<Pending> &pending, const std::function<void(const HttpResponse &)> &deliver)
{
    QNetworkRequest request(http.url);
    request.setTransferTimeout(timeoutMs);
    if (http.followRedirects) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(5);
    } else {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    for (const auto &[name, value] : http.headers)
        request.setRawHeader(name, value);
    if (!http.contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, http.contentType);
    QNetworkReply *reply = http.method == "GET" && http.body.isEmpty()
                               ? m_manager->get(request)
                               : m_manager->sendCustomRequest(request, http.method, http.body);
    pending->reply = reply;

    // The total deadline: Qt's transfer time-out restarts with every byte.
    auto late = std::make_shared<bool>(false);
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, late] {
        *late = true;
        reply->abort();
    });
    deadline->start(deadlineMs);

    if (pending->uploadProgress) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this, pending](qint64 sent, qint64 total) {
            if (total <= 0)
                return;
            QMetaObject::invokeMethod(this, [pending, sent, total] {
                if (!pending->cancelled && pending->owner)
                    pending->uploadProgress(sent, total);
            }, Qt::QueuedConnection);
        });
    }

    // The body is taken from the reply as it arrives and counted against the cap there (a
    // declared length over the cap is refused before any of it is read); the reply itself
    // buffers at most kReadBufferBytes, so the transfer thread stops reading from the socket
    // while this thread is behind instead of piling the body up in memory.
    reply->setReadBufferSize(kReadBufferBytes);
    auto transfer = std::make_shared<Transfer>();
    auto overCap = [reply, transfer] {
        transfer->capped = true;
        transfer->body = QByteArray();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, bodyCap, transfer, overCap] {
        // A declared length over the cap is refused before any of the body is read.
        bool ok = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (!transfer->capped && ok && declared > bodyCap)
            overCap();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, bodyCap, transfer, overCap] {
        if (!transfer->capped && !takeBody(reply, bodyCap, transfer.get()))
            overCap();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, bodyCap, transfer, late, deadline, deliver] {
        deadline->stop();
        reply->deleteLater();
        deliver(answerOf(reply, bodyCap, transfer.get(), *late));
    });
    // An owner gone before the transfer started.
    if (pending->cancelled)
        reply->abort();
}

} // namespace velm
