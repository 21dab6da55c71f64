#pragma once
// The social-network login of a desktop application: OAuth 2 authorisation code with PKCE
// (S256) and a state value, in the desktop's browser.
//
// start() opens a listener on 127.0.0.1 (never another interface) on a port the system picks,
// opens the authorisation page through the opener (the desktop browser by default), and waits
// for the browser to come back to http://127.0.0.1:<port>/callback. The listener reads one
// request of at most kMaxRequestBytes, answers a short "you can close this tab" page and
// closes. The scope's permissions are separated by spaces. A matching state with a code leads to
// the token exchange (with the verifier and the same redirect address), then to
// the permissions read; the session is stored (SocialSession) and done() reports success. A
// wrong state, an error answer (access_denied), a failed exchange, cancel() or the time-out end
// the login with no token stored. handleUrl() takes the same redirect handed over by the
// application (address hand-off) and answers true only for the pending login's redirect with
// the matching state. Focus coming back to the window does not end a pending login.
//
// Thread safety: main thread only.
#include "SocialConfig.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>

class QTcpServer;

namespace velm {

class SocialLogin : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxRequestBytes = 8 * 1024;
    static constexpr double kTimeoutSeconds = 300;

    struct Outcome {
        bool ok = false;
        bool cancelled = false;
        QString message;  // plain text for an alert (empty when cancelled)
    };
    using Done = std::function<void(const Outcome &)>;
    // Opens an address in a browser; returns whether it could.
    using Opener = std::function<bool(const QUrl &)>;

    // The opener used by new logins (tests hand the address to their own browser); nullptr
    // restores the desktop's.
    static void setOpener(Opener opener);
    // The login waiting for its redirect, or null.
    static SocialLogin *pending();
    // The application became active (its window has the focus again). A pending login keeps
    // waiting: on a desktop the focus comes back while the browser is still open, usually
    // before the user has answered there, so only the redirect, cancel() or the time-out end
    // it. Writes a debug line when a login is waiting; returns whether one is.
    static bool applicationDidBecomeActive();

    SocialLogin(SocialConfig config, QStringList scope, QObject *parent = nullptr);
    ~SocialLogin() override;

    // Starts the login; done runs once on the main thread (not after the login is destroyed).
    void start(Done done);
    // Ends a pending login; done reports cancelled.
    void cancel();
    bool isPending() const { return m_done != nullptr; }
    // The redirect address sent with the authorisation request (and again, unchanged, with the
    // token request); empty before start().
    QUrl redirectUri() const;
    // The redirect handed over by the application; true only when it belongs to this login.
    bool handleUrl(const QUrl &url);

    // PKCE helpers: a fresh random verifier (43 characters of base64url) and its S256 challenge.
    static QByteArray newVerifier();
    static QByteArray challengeOf(const QByteArray &verifier);

private:
    void finish(const Outcome &outcome);
    bool accept(const QUrl &url);
    void exchange(const QString &code);
    void readPermissions(const QString &token, double expiresAt);

    SocialConfig m_config;
    QStringList m_scope;
    QTcpServer *m_listener = nullptr;
    QUrl m_redirectUri;  // the one sent with the authorisation request
    QByteArray m_verifier;
    QByteArray m_state;
    Done m_done;
    quint64 m_timeout = 0;
};

} // namespace velm
