#pragma once
// A local social-network service, as strict as the real protocol: two real HTTP servers on
// 127.0.0.1, the first one standing for the graph service, its login dialog and token exchange,
// the second for the other host that serves pictures. install() points the settings file at it.
//
// OAuth 2 with PKCE, checked as a real service checks it:
// - "/dialog/oauth": response_type "code", the application id, a loopback redirect address
//   ending in "/callback", an S256 challenge, and scopes separated by spaces, each one known
//   (an unknown one, such as two joined by a comma, is answered with "invalid_scope"). A bad
//   application id or redirect address gets an error page and no redirect. Then a redirect to
//   the redirect address with a fresh code and the state (or access_denied, or a forged state).
// - "/oauth/access_token": a form POST with grant_type "authorization_code", the same
//   application id, a code that was issued and never used before (a code is spent by its first
//   exchange, good or bad), the redirect address identical to the authorisation request's, and
//   the verifier whose S256 hash is the challenge. Errors are RFC 6749 "error" and
//   "error_description".
// Graph routes ("/me", "/me/permissions", "/me/albums", "/<album>/photos", "/<id>/picture",
// "/me/picture", "/me/photos", "/<photo>", "/me/<namespace>:make_quandel") answer 401 with code
// 190 without "Authorization: Bearer <token>", 400 for a token in the address, and 400 with
// code 100 for a field they do not have. They answer only their default fields (id, name or
// created_time) unless "fields" names others; an album's cover comes as an object with an id
// (or as a plain id with coverAsPlainId). Albums are paged by "limit" and an "after" cursor,
// the next page named in "paging.next" with the token in it, as the real service does (the
// client must strip it). Covers and "/me/picture" redirect to the picture host.
//
// violations() lists what a real service would have seen as a leak: the token in any address
// or body sent to any host, an Authorization header to the picture host, the dialog or the
// token exchange.
//
// testBrowser() is an opener for SocialLogin: it fetches the authorisation address and follows
// its redirect into the application's loopback listener, as a browser would.
#include "TestHttpServer.h"

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QStringList>
#include <functional>

namespace velm::test {

class SocialTestService {
public:
    static constexpr const char *kToken = "tok-SECRET-4711";
    static constexpr const char *kAppId = "123456";
    SocialTestService();
    ~SocialTestService();  // waits for the test browser's transfers to end
    void install() const;  // writes the social* keys of the settings file

    TestHttpServer graph;
    TestHttpServer other;

    // Switches.
    enum class Dialog { Grant, Deny, WrongState } dialog = Dialog::Grant;
    QJsonArray albums;                   // the albums served (all their fields)
    QHash<QString, QJsonArray> photos;   // an album id's photos (all their fields); default: two per album
    int pageSize = 25;                   // the page size when the request names no limit
    bool repeatCursor = false;           // the second page names itself as "next"
    bool albumsNoData = false;           // answer without "data"
    bool coverAsPlainId = false;         // "cover_photo" as a plain id instead of an object
    QStringList grantedPermissions{QStringLiteral("user_photos")};
    bool grantPublishOnAsk = false;      // the permission ask adds publish_actions
    int uploadStatus = 200;              // 500: error body
    bool uploadHangs = false;            // the upload's answer never comes (its body does arrive)
    QByteArray pictureBody;              // what the other host serves as a picture (PNG by default)
    QHash<QString, QByteArray> pictures; // other-host paths served with their own bodies

    // What was seen.
    QByteArray lastChallenge;
    bool verifierChecked = false;        // an exchange passed every check
    QByteArray uploadedBody;
    QStringList tokenErrors;             // the "error" of every refused token request, in order

    QStringList violations() const;
    // The photo entries of an album (ids "P<n><p>" for album "A<n>", thumbnails and full pictures
    // on the other host).
    QJsonArray defaultPhotos(const QString &albumId) const;

    static QImage samplePicture(QColor colour = QColor(200, 60, 40));
    // The opener for SocialLogin::setOpener.
    static bool testBrowser(const QUrl &authorise);

private:
    struct Grant {
        QString redirectUri;
        QByteArray challenge;
        QString clientId;
        bool used = false;
    };
    QHash<QString, Grant> m_codes;
    int m_issued = 0;
    void ensurePictureRoute(const QString &path);
    void ensureAlbumRoutes();
    std::function<void(const QString &, std::function<TestAnswer(const LoggedRequest &)>)> m_route;
};

} // namespace velm::test
