#include "HttpClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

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

HttpClient::HttpClient() : m_manager(new QNetworkAccessManager(this))
{
    // The manager runs its transfers on a thread of its own; it is closed while the application
    // object still stands, so no transfer thread is left running while the process exits.
    qAddPostRoutine(&HttpClient::closeManager);
}

void HttpClient::closeManager()
{
    HttpClient &client = shared();
    delete client.m_manager;
    client.m_manager = nullptr;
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
    if (!m_manager)
        return refuse(QStringLiteral("the application is closing"));

    QNetworkRequest request(url);
    request.setTransferTimeout(http.timeoutMs > 0 ? http.timeoutMs : m_timeoutMs);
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
    // The owner's child: destroyed (and so aborted) with it, before any callback can reach it.
    reply->setParent(owner);

    if (http.uploadProgress) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [progress = http.uploadProgress](qint64 sent, qint64 total) {
            if (total > 0)
                progress(sent, total);
        });
    }

    auto capped = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, bodyCap, capped](qint64 received, qint64 total) {
        if (!*capped && (received > bodyCap || total > bodyCap)) {
            *capped = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, owner, [reply, bodyCap, capped, done = std::move(done)] {
        reply->deleteLater();
        HttpResponse r;
        if (*capped) {
            r.error = QStringLiteral("answer larger than %1 bytes").arg(bodyCap);
            done(r);
            return;
        }
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const auto err = reply->error();
        if (err == QNetworkReply::OperationCanceledError || err == QNetworkReply::TimeoutError) {
            r.status = 0;
            r.timedOut = true;
            r.error = QStringLiteral("the server did not answer in time");
            done(r);
            return;
        }
        if (r.status <= 0) {
            r.status = 0;
            r.error = reply->errorString().isEmpty() ? QStringLiteral("no answer") : reply->errorString();
            done(r);
            return;
        }
        r.body = reply->readAll();
        if (r.body.size() > bodyCap) {
            r.status = 0;
            r.body.clear();
            r.error = QStringLiteral("answer larger than %1 bytes").arg(bodyCap);
            done(r);
            return;
        }
        r.charset = declaredCharset(reply->rawHeader("Content-Type"));
        r.location = reply->rawHeader("Location");
        done(r);
    });
}

} // namespace velm
