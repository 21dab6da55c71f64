/*
 * Runs a desktop OAuth 2 authorisation-code login with PKCE and a state value, ending in a stored
 * session. start() opens a loopback listener, builds the authorisation address, opens it through
 * the opener and arms a time-out. The browser's redirect reaches accept() either through the
 * listener or through handleUrl(). accept() then leads to exchange() for the token, and
 * readPermissions() stores the session and its granted permissions. Every path ends in finish(),
 * which tears down the timer, listener, verifier and pending slot, then queues done. The opener
 * and the pending login are kept in process-wide slots.
 */
#include "SocialLogin.h"

#include "Clock.h"
#include "ContentServer.h"
#include "HttpClient.h"
#include "Log.h"
#include "SocialGraph.h"
#include "SocialSession.h"
#include "UrlOpener.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace velm {

namespace {

SocialLogin::Opener &openerSlot()
{
    // Shared by every login; an empty opener makes start() fall back to UrlOpener::openLink.
    static SocialLogin::Opener opener;
    return opener;
}

QPointer<SocialLogin> &pendingSlot()
{
    // A QPointer, so pending() reads null once the registered login is destroyed rather than
    // pointing at freed memory.
    static QPointer<SocialLogin> login;
    return login;
}

QByteArray randomToken(int bytes)
{
    // Each byte comes from the system generator and the result is base64url without padding, e.g.
    // 16 bytes give 22 characters for the state.
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The body answered with 200 on a matching /callback request.
const QByteArray kClosePage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quandel</title></head>"
    "<body style=\"font-family:sans-serif;text-align:center;margin-top:4em\">"
    "<p>You can close this tab and go back to Quandel.</p></body></html>";

} // namespace

void SocialLogin::setOpener(Opener opener)
{
    openerSlot() = std::move(opener);
}

SocialLogin *SocialLogin::pending()
{
    return pendingSlot().data();
}

bool SocialLogin::applicationDidBecomeActive()
{
    // Only reports; a login found here is left running, as the header describes.
    SocialLogin *login = pending();
    if (!login || !login->isPending())
        return false;
    Log::debug(QStringLiteral("application active: the social-network login still waits for the browser"));
    return true;
}

SocialLogin::SocialLogin(SocialConfig config, QStringList scope, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_scope(std::move(scope))
{
}

SocialLogin::~SocialLogin()
{
    // The scheduled time-out captures this, so it must be cancelled before the object goes away.
    if (m_timeout)
        Scheduler::current()->cancel(m_timeout);
}

QByteArray SocialLogin::newVerifier()
{
    // 32 random bytes are 256 bits, and 256 / 6 rounded up gives 43 unpadded base64url characters,
    // within PKCE's 43 to 128.
    return randomToken(32);  // 43 characters
}

QByteArray SocialLogin::challengeOf(const QByteArray &verifier)
{
    // S256 challenge: base64url, unpadded, of the SHA-256 of the verifier's ASCII bytes, so it is
    // always 43 characters.
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QUrl SocialLogin::redirectUri() const
{
    return m_redirectUri;
}

void SocialLogin::start(Done done)
{
    // A login may be started only while nothing is pending on it; m_done doubles as the "pending"
    // flag.
    Q_ASSERT(!m_done);
    m_done = std::move(done);
    if (!m_config.available()) {
        finish({false, false, QStringLiteral("The social network is not available.")});
        return;
    }
    m_listener = new QTcpServer(this);
    // Port 0 lets the system choose a free port on loopback only, which then goes into the
    // redirect address.
    if (!m_listener->listen(QHostAddress::LocalHost, 0)) {
        finish({false, false, QStringLiteral("Could not wait for the login answer.")});
        return;
    }
    // Kept as sent: the token request must name the very same address, and the listener's
    // port reads 0 once it has closed.
    m_redirectUri = QUrl(QStringLiteral("http://127.0.0.1:%1/callback").arg(m_listener->serverPort()));
    connect(m_listener, &QTcpServer::newConnection, this, [this] {
        while (m_listener && m_listener->hasPendingConnections()) {
            QTcpSocket *socket = m_listener->nextPendingConnection();
            // Parenting each socket to the login ties its lifetime to the login as well as to its
            // own disconnect.
            socket->setParent(this);
            // Each connection has its own buffer, shared by its readyRead calls, since a request
            // may arrive in several pieces.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->read(kMaxRequestBytes + 1 - buffer->size());
                // Reads are capped so the buffer never exceeds kMaxRequestBytes + 1. For example,
                // at 8000 buffered bytes at most 193 more are read. Reaching 8193 without a blank
                // line gets a 431.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                auto answer = [socket](const QByteArray &status, const QByteArray &body) {
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                };
                if (end < 0) {
                    if (buffer->size() > kMaxRequestBytes)
                        answer("431 Request Header Fields Too Large", {});
                    return;
                }
                // Splits the request line, e.g. "GET /callback?code=x&state=y HTTP/1.1", into
                // method, target and version.
                const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
                // Resolving the origin-form target against a loopback base gives a URL whose path
                // and query can be compared.
                const QUrl target = QUrl(QStringLiteral("http://127.0.0.1")).resolved(QUrl::fromEncoded(line.value(1)));
                if (line.value(0) != "GET" || target.path() != QLatin1String("/callback")) {
                    answer("404 Not Found", {});
                    return;
                }
                QUrl full = redirectUri();
                // Moves the browser's query onto the exact redirect address, so accept() sees the
                // same URL as a handed-over redirect.
                full.setQuery(target.query(QUrl::FullyEncoded), QUrl::StrictMode);
                answer("200 OK", kClosePage);
                accept(full);
            });
        }
    });

    m_verifier = newVerifier();
    m_state = randomToken(16);
    const QList<QPair<QByteArray, QByteArray>> query{{"response_type", "code"},
                                                     {"client_id", m_config.appId.toUtf8()},
                                                     {"redirect_uri", redirectUri().toString().toUtf8()},
                                                     {"scope", m_scope.join(QLatin1Char(' ')).toUtf8()},
                                                     {"state", m_state},
                                                     {"code_challenge", challengeOf(m_verifier)},
                                                     {"code_challenge_method", "S256"}};
    QByteArray encoded = m_config.dialogAddress.toEncoded();
    // Appends "?" for the first parameter unless the dialog address already has a query, then "&".
    // Each value is percent-encoded, so the redirect and the space-joined scope stay single
    // parameters.
    for (const auto &[k, v] : query)
        encoded += (encoded.contains('?') ? "&" : "?") + k + '=' + QUrl::toPercentEncoding(QString::fromUtf8(v));
    const QUrl authorise = QUrl::fromEncoded(encoded, QUrl::StrictMode);

    // Registered before the browser opens so that pending() and applicationDidBecomeActive()
    // already see this login.
    pendingSlot() = this;
    m_timeout = Scheduler::current()->after(kTimeoutSeconds, [this] {
        // Cleared first so that finish() does not cancel a timer that has already fired.
        m_timeout = 0;
        finish({false, false, QStringLiteral("The login did not finish in time.")});
    });
    const QString couldNotOpen = QStringLiteral("Could not open the browser for the login.");
    if (const Opener &opener = openerSlot()) {
        // An injected opener answers at once; a false answer ends the login immediately.
        if (!opener(authorise))
            finish({false, false, couldNotOpen});
        return;
    }
    // The browser's opener may fail only after a while (no browser): the login ends then, not
    // at its time-out, unless it has ended or started again meanwhile.
    QPointer<SocialLogin> self(this);
    const QByteArray state = m_state;
    UrlOpener::openLink(authorise.toString(QUrl::FullyEncoded), [self, state, couldNotOpen](bool opened) {
        // Acts only if the login still exists, is still pending and has not been restarted, which
        // would have replaced m_state.
        if (!opened && self && self->m_done && self->m_state == state)
            self->finish({false, false, couldNotOpen});
    });
}

void SocialLogin::cancel()
{
    if (m_done)
        finish({false, true, {}});
}

bool SocialLogin::handleUrl(const QUrl &url)
{
    // Requires a running login whose listener exists and whose code has not yet been exchanged.
    if (!m_done || !m_listener || m_verifier.isEmpty())
        return false;
    const QUrl mine = redirectUri();
    // Compares every part of the redirect but the query, so an address on another port or path is
    // left to other handlers.
    if (url.scheme() != mine.scheme() || url.host() != mine.host() || url.port() != mine.port() || url.path() != mine.path())
        return false;
    // A wrong state here returns false without ending the login, unlike a wrong state arriving
    // through the listener.
    if (QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1() != m_state)
        return false;
    return accept(url);
}

bool SocialLogin::accept(const QUrl &url)
{
    // An empty verifier means an exchange already began or the login ended, so a second answer is
    // ignored.
    if (!m_done || m_verifier.isEmpty())
        return false;
    const QUrlQuery q(url);
    if (m_listener) {
        m_listener->close();  // one answer per login
    }
    // State mismatch through either route ends the login, since the listener is closed now and
    // cannot hear another answer.
    if (q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1() != m_state) {
        finish({false, false, QStringLiteral("The login answer did not belong to this login.")});
        return false;
    }
    const QString error = q.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    const QString code = q.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // An error parameter, or no code at all, ends the login with the server's description cut to
    // 300 characters.
    if (!error.isEmpty() || code.isEmpty()) {
        const QString description = q.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
        finish({false, false, description.isEmpty() ? QStringLiteral("The login was refused.") : description.left(300)});
        return true;
    }
    exchange(code);
    return true;
}

void SocialLogin::exchange(const QString &code)
{
    // Copied before clearing so this exchange still sends it while any later accept() returns
    // false.
    const QByteArray verifier = m_verifier;
    m_verifier.clear();  // one exchange per login
    const QList<QPair<QString, QString>> form{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                              {QStringLiteral("code"), code},
                                              {QStringLiteral("redirect_uri"), redirectUri().toString()},
                                              {QStringLiteral("client_id"), m_config.appId},
                                              {QStringLiteral("code_verifier"), QString::fromLatin1(verifier)}};
    QByteArray body;
    for (const auto &[k, v] : form)
        body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    HttpRequest request{m_config.tokenAddress, "POST", {}, body, "application/x-www-form-urlencoded"};
    request.followRedirects = false;
    request.timeoutMs = SocialGraph::kReadTimeoutMs;
    HttpClient::shared().send(this, request, SocialGraph::kJsonCap, [this](const HttpResponse &r) {
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        const QJsonObject o = doc.object();
        const QString token = o.value(QStringLiteral("access_token")).toString();
        if (!r.completed() || r.status != 200 || token.isEmpty()) {
            // The graph service's error object, or OAuth's "error" code with its description.
            QString message = o.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
            if (message.isEmpty())
                message = o.value(QStringLiteral("error_description")).toString();
            if (message.isEmpty())
                message = r.completed() ? QStringLiteral("The login could not be completed.") : r.error;
            finish({false, false, message.left(300)});
            return;
        }
        const double lifetime = o.value(QStringLiteral("expires_in")).toDouble();
        // A positive lifetime becomes an absolute expiry, e.g. now 700000000 plus 5184000 gives
        // 705184000. Otherwise 0 means no expiry for SocialSession.
        readPermissions(token, lifetime > 0 ? Clock::current()->now() + lifetime : 0);
    });
}

void SocialLogin::readPermissions(const QString &token, double expiresAt)
{
    // The token is stored first with no permissions; setPermissions() later loads that stored
    // token, so this write must succeed.
    if (!SocialSession::open(token, expiresAt, {})) {
        finish({false, false, QStringLiteral("Could not keep the login.")});
        return;
    }
    SocialGraph(m_config).get(this, QStringLiteral("me/permissions"), [this](const SocialGraph::Result &r) {
        if (!r.ok) {
            // Removes the just-stored token unless the result says the session was already closed,
            // so a failed login leaves none stored.
            if (!r.error.sessionClosed)
                SocialSession::close();
            finish({false, false, r.error.message});
            return;
        }
        QStringList granted;
        // Keeps only entries whose status is "granted".
        for (const QJsonValue &v : r.object.value(QStringLiteral("data")).toArray()) {
            const QJsonObject p = v.toObject();
            if (p.value(QStringLiteral("status")).toString() == QLatin1String("granted"))
                granted << p.value(QStringLiteral("permission")).toString();
        }
        SocialSession::setPermissions(granted);
        finish({true, false, {}});
    });
}

void SocialLogin::finish(const Outcome &outcome)
{
    if (m_timeout) {
        Scheduler::current()->cancel(m_timeout);
        m_timeout = 0;
    }
    // Closing here stops any further connection once the login has ended by any route.
    if (m_listener) {
        m_listener->close();
    }
    // Clearing it makes later accept() and handleUrl() calls return false.
    m_verifier.clear();
    if (pendingSlot() == this)
        pendingSlot() = nullptr;
    // Moving done out first makes isPending() false before the callback and guarantees it runs at
    // most once.
    Done done = std::move(m_done);
    m_done = nullptr;
    Log::write(outcome.ok ? QStringLiteral("FACEBOOK SESSION OPENED") : QStringLiteral("FACEBOOK SESSION FAILED"));
    // Delivered on the next turn, so the receiver may delete this login from done.
    if (done)
        QMetaObject::invokeMethod(this, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
}

} // namespace velm
