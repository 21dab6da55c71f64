/*
 * Talks JSON over HTTP to the social network's graph service through the shared HttpClient. Public
 * calls build a graph address from checked path segments and hand it to send (JSON answers) or
 * fetchStep (raw bytes, with redirects followed by hand). Both use isGraphOrigin to decide per
 * request whether the session token goes along, and they note whether it did, because readAnswer
 * closes the session on a refusal only then. getPaged chains sends through shared state until a
 * stop condition. Refusals found before any transfer are delivered queued on the owner, not inside
 * the call.
 */
#include "SocialGraph.h"

#include "ContentServer.h"
#include "HttpClient.h"
#include "Image.h"
#include "SocialSession.h"
#include "SocialAnswer.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <memory>

namespace velm {

namespace {

// The session is asked for at each request, so one closed by an earlier answer is no longer sent;
// the empty list is what send and fetchStep read as "no token carried".
QList<QPair<QByteArray, QByteArray>> tokenHeader()
{
    const SocialSession session = SocialSession::load();
    if (!session.isOpen())
        return {};
    return {{"Authorization", "Bearer " + session.token().toUtf8()}};
}

// Code 0 marks a failure with no answer from the service; an empty network error text becomes "no
// answer".
SocialGraph::Error networkError(const HttpResponse &r)
{
    return {0, r.error.isEmpty() ? QStringLiteral("no answer") : r.error, false};
}

// The answer of the graph service turned into a result. carriedToken: the request went to the
// graph origin with the session's token; only then may a refusal close the session (a picture
// host never saw the token, so its 401 says nothing about it).
SocialGraph::Result readAnswer(const HttpResponse &r, bool carriedToken)
{
    SocialGraph::Result out;
    if (!r.completed()) {
        out.error = networkError(r);
        return out;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &parse);
    const QJsonObject errorObject = doc.isObject() ? doc.object().value(QStringLiteral("error")).toObject() : QJsonObject();
    // The error check comes before the parse check, so a 404 with an HTML body reports code 404
    // and "the server answered 404" rather than "invalid answer".
    if (r.status >= 400 || !errorObject.isEmpty()) {
        // The service's own code wins; without one the HTTP status is the code, so status 500 with
        // body {} gives code 500.
        out.error.code = errorObject.value(QStringLiteral("code")).toInt(r.status);
        out.error.message = errorObject.value(QStringLiteral("message")).toString();
        if (out.error.message.isEmpty())
            out.error.message = QStringLiteral("the server answered %1").arg(r.status);
        // A 200 whose body holds an error object with kExpiredTokenCode also closes the session,
        // but only when the token went along.
        if (carriedToken && (r.status == 401 || out.error.code == SocialGraph::kExpiredTokenCode)) {
            SocialSession::close();
            out.error.sessionClosed = true;
        }
        return out;
    }
    // Reached only for a status below 400 without an error object: a body such as [1] or
    // unparsable text is an invalid answer.
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        out.error = {0, QStringLiteral("invalid answer"), false};
        return out;
    }
    out.ok = true;
    out.object = doc.object();
    return out;
}

// A "next" address without any token a server may have put into it.
QUrl withoutToken(QUrl url)
{
    QUrlQuery q(url);
    // Every access_token item goes, so a token that a server put into a next address is not sent
    // again in the query.
    q.removeAllQueryItems(QStringLiteral("access_token"));
    url.setQuery(q);
    return url;
}

// Shared by every SocialGraph in the process; any positive value replaces each request's own
// time-out.
int g_timeoutOverrideMs = 0;

} // namespace

// Builds a response from the status and body alone and runs it through the same reading as real
// requests.
SocialGraph::Result readSocialAnswer(int status, const QByteArray &body, bool carriedToken)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    return readAnswer(r, carriedToken);
}

void SocialGraph::setTimeoutOverrideMs(int ms)
{
    g_timeoutOverrideMs = ms;
}

SocialGraph::SocialGraph(SocialConfig config) : m_config(std::move(config)) {}

QString SocialGraph::coverPhotoId(const QJsonValue &cover)
{
    if (cover.isString())
        return cover.toString();
    if (cover.isObject())
        return cover.toObject().value(QStringLiteral("id")).toString();
    return {};
}

bool SocialGraph::isSafeId(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,128}$"));
    return re.match(id).hasMatch();
}

QUrl SocialGraph::address(const QString &path, const Query &query) const
{
    if (m_config.graphBase.isEmpty())
        return {};
    // Segments are ids, or "namespace:action" for a story.
    static const QRegularExpression segmentRe(QStringLiteral("^[A-Za-z0-9_]{1,128}(:[A-Za-z0-9_]{1,128})?$"));
    // Each '/'-separated segment is checked, so "me/albums" passes while "me//albums", "../x" or a
    // segment with '?' gives an empty address, which send reports as an invalid request.
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (!segmentRe.match(segment).hasMatch())
            return {};
    }
    return ContentServer::url(m_config.graphBase, QLatin1Char('/') + path, query);
}

bool SocialGraph::isGraphOrigin(const QUrl &url) const
{
    const QUrl base(m_config.graphBase);
    const auto port = [](const QUrl &u) { return u.port(u.scheme().toLower() == QLatin1String("https") ? 443 : 80); };
    return !m_config.graphBase.isEmpty() && url.scheme().toLower() == base.scheme() &&
           url.host().toLower() == base.host().toLower() && port(url) == port(base);
}

void SocialGraph::send(QObject *owner, const QUrl &url, const QByteArray &method, const QByteArray &body,
                       const QByteArray &contentType, int timeoutMs, Done done, Progress progress) const
{
    if (url.isEmpty()) {
        Result r;
        r.error = {0, QStringLiteral("invalid request"), false};
        // Queued on the owner, so done runs after send has returned, as it would for a real
        // transfer.
        QMetaObject::invokeMethod(owner, [done = std::move(done), r] { done(r); }, Qt::QueuedConnection);
        return;
    }
    // The header is attached only for the graph origin; carriedToken records whether it was
    // actually attached, since a closed session adds nothing even there.
    HttpRequest request{url, method, isGraphOrigin(url) ? tokenHeader() : QList<QPair<QByteArray, QByteArray>>(), body,
                        contentType};
    request.followRedirects = false;  // a redirect would carry the header elsewhere
    request.timeoutMs = g_timeoutOverrideMs > 0 ? g_timeoutOverrideMs : timeoutMs;
    request.uploadProgress = std::move(progress);
    const bool carriedToken = !request.headers.isEmpty();
    HttpClient::shared().send(owner, request, kJsonCap, [done = std::move(done), carriedToken](const HttpResponse &r) {
        // With redirects off, a 3xx arrives here and is reported with its status as the code
        // instead of being read as JSON.
        if (r.completed() && r.status >= 300 && r.status < 400) {
            Result out;
            out.error = {r.status, QStringLiteral("invalid answer"), false};
            done(out);
            return;
        }
        done(readAnswer(r, carriedToken));
    });
}

void SocialGraph::get(QObject *owner, const QString &path, Done done, const Query &query) const
{
    send(owner, address(path, query), "GET", {}, {}, kReadTimeoutMs, std::move(done));
}

void SocialGraph::getPaged(QObject *owner, const QString &path, Done done, const Query &query) const
{
    struct State {
        Result total;
        QSet<QString> seen;
        int pages = 0;
        Done done;
    };
    // Shared by every page's callback; it collects items until one callback hands the result to
    // done.
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    auto step = std::make_shared<std::function<void(const QUrl &)>>();
    // The step holds itself only through the request's callback; it ends with the last page.
    *step = [graph = *this, owner, state, weakStep = std::weak_ptr<std::function<void(const QUrl &)>>(step)](const QUrl &url) {
        auto keep = weakStep.lock();
        graph.send(owner, url, "GET", {}, {}, kReadTimeoutMs, [graph, state, keep](const Result &r) {
            // A failing page discards the items gathered so far and passes on its own error.
            if (!r.ok) {
                state->done(r);
                return;
            }
            ++state->pages;
            const QJsonValue data = r.object.value(QStringLiteral("data"));
            if (data.isArray()) {
                state->total.hadData = true;
                for (const QJsonValue &v : data.toArray()) {
                    // Items past kMaxItems are dropped: a page of 60 items after 980 collected
                    // keeps 20.
                    if (state->total.items.size() >= kMaxItems)
                        break;
                    state->total.items.append(v);
                }
            }
            state->total.ok = true;
            // Only the first page's object is kept, so callers see its fields beside the merged
            // items.
            if (state->pages == 1)
                state->total.object = r.object;
            const QUrl next = withoutToken(QUrl(r.object.value(QStringLiteral("paging")).toObject().value(QStringLiteral("next")).toString(),
                                                QUrl::StrictMode));
            const QString key = next.toString(QUrl::FullyEncoded);
            // The first address was put into seen before the first request, so a next that repeats
            // it or any earlier page stops the walk. The page and item limits, a missing or
            // invalid next, or a next off the graph origin also stop it.
            if (state->pages >= kMaxPages || state->total.items.size() >= kMaxItems || next.isEmpty() || !next.isValid() ||
                !graph.isGraphOrigin(next) || state->seen.contains(key)) {
                state->done(state->total);
                return;
            }
            state->seen.insert(key);
            (*keep)(next);
        });
    };
    const QUrl first = address(path, query);
    state->seen.insert(first.toString(QUrl::FullyEncoded));
    (*step)(first);
}

void SocialGraph::post(QObject *owner, const QString &path, const Query &form, Done done) const
{
    QByteArray body;
    // Keys and values are percent-encoded separately: ("message", "a b&c") becomes
    // message=a%20b%26c.
    for (const auto &[k, v] : form) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    send(owner, address(path), "POST", body, "application/x-www-form-urlencoded", kReadTimeoutMs, std::move(done));
}

void SocialGraph::uploadPhoto(QObject *owner, const QString &message, const QByteArray &png, Done done, Progress progress) const
{
    // A random 64-bit number in hex after a fixed prefix, so the boundary is unlikely to occur
    // inside the PNG bytes.
    const QByteArray boundary = "quandel-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    QByteArray body;
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"message\"\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n\r\n" + message.toUtf8() + "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"picture\"; filename=\"quandel.png\"\r\n"
            "Content-Type: image/png\r\n\r\n" + png + "\r\n";
    body += "--" + boundary + "--\r\n";
    send(owner, address(QStringLiteral("me/photos")), "POST", body, "multipart/form-data; boundary=" + boundary,
         kUploadTimeoutMs, std::move(done), std::move(progress));
}

void SocialGraph::fetchImage(QObject *owner, const QUrl &url, ImageDone done) const
{
    // fetchStep pairs every empty body with an error, which is passed on unchanged.
    fetchBytes(owner, url, kImageCap, [done = std::move(done)](const QByteArray &body, const Error &error) {
        if (body.isEmpty()) {
            done(QImage(), error);
            return;
        }
        QString why;
        const Image image = Image::fromData(body, &why);
        if (image.isNull()) {
            done(QImage(), Error{0, why.isEmpty() ? QStringLiteral("unreadable image") : why, false});
            return;
        }
        done(image.upright(), Error{});
    });
}

void SocialGraph::fetchBytes(QObject *owner, const QUrl &url, qint64 cap, BytesDone done) const
{
    // Whether the token goes is decided once, from the first address; the redirect count starts at
    // 0.
    fetchStep(owner, url, isGraphOrigin(url), 0, cap, std::move(done));
}

void SocialGraph::fetchStep(QObject *owner, const QUrl &url, bool withToken, int redirects, qint64 cap, BytesDone done) const
{
    const QString scheme = url.scheme().toLower();
    // The check runs on every step, so redirect targets such as a file: address or one without a
    // host are refused as well; the refusal is queued like send's.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        Error e{0, QStringLiteral("refused address (only http and https are fetched)"), false};
        QMetaObject::invokeMethod(owner, [done = std::move(done), e] { done(QByteArray(), e); }, Qt::QueuedConnection);
        return;
    }
    HttpRequest request{url, "GET", withToken ? tokenHeader() : QList<QPair<QByteArray, QByteArray>>(), {}, {}};
    request.followRedirects = false;
    request.timeoutMs = g_timeoutOverrideMs > 0 ? g_timeoutOverrideMs : kReadTimeoutMs;
    const bool carriedToken = !request.headers.isEmpty();
    HttpClient::shared().send(owner, request, cap, [graph = *this, owner, url, redirects, cap, carriedToken,
                                                    done = std::move(done)](const HttpResponse &r) mutable {
        if (!r.completed()) {
            done(QByteArray(), networkError(r));
            return;
        }
        // A 3xx without a Location falls through to the status check below. With kMaxRedirects at
        // 5, five redirects are followed and the sixth 3xx is an error.
        if (r.status >= 300 && r.status < 400 && !r.location.isEmpty()) {
            if (redirects >= kMaxRedirects) {
                done(QByteArray(), Error{r.status, QStringLiteral("too many redirects"), false});
                return;
            }
            // Every address reached through a redirect is fetched without the token.
            graph.fetchStep(owner, url.resolved(QUrl::fromEncoded(r.location)), false, redirects + 1, cap, std::move(done));
            return;
        }
        // Other statuses take their error from readAnswer, so a 401 on a token-carrying request
        // still closes the session.
        if (r.status != 200) {
            done(QByteArray(), readAnswer(r, carriedToken).error);
            return;
        }
        if (r.body.isEmpty()) {
            done(QByteArray(), Error{0, QStringLiteral("unreadable image"), false});
            return;
        }
        done(r.body, Error{});
    });
}

} // namespace velm
