#pragma once
// A local social-network service for tests: two real HTTP servers on 127.0.0.1, the first one
// standing for the graph service, its login dialog and token exchange, the second for the other
// host that serves pictures. install() points the settings file at it.
//
// Served: "/dialog/oauth" (a redirect to the redirect_uri with code and state, or access_denied,
// or a wrong state), "/oauth/access_token" (checks the code and the PKCE verifier against the
// challenge), "/me", "/me/permissions", "/me/albums" (paged), "/<album>/photos",
// "/<photo>/picture" (a redirect to the other host), "/me/photos" (multipart upload), "/<photo>"
// (the uploaded photo), "/me/<namespace>:make_quandel" (the story). Graph routes answer 401 with
// code 190 without the right bearer token. Switches below inject faults.
//
// testBrowser() is an opener for SocialLogin: it fetches the authorisation address and follows
// its redirect into the application's loopback listener, as a browser would.
#include "TestHttpServer.h"

#include <QImage>
#include <QJsonArray>
#include <QStringList>

namespace velm::test {

class SocialTestService {
public:
    static constexpr const char *kToken = "tok-SECRET-4711";
    SocialTestService();
    void install() const;  // writes the social* keys of the settings file

    TestHttpServer graph;
    TestHttpServer other;

    // Switches.
    enum class Dialog { Grant, Deny, WrongState } dialog = Dialog::Grant;
    QJsonArray albums;                   // the albums served (paged by pageSize)
    int pageSize = 25;
    bool repeatCursor = false;           // the second page names itself as "next"
    bool albumsNoData = false;           // answer without "data"
    QStringList grantedPermissions{QStringLiteral("user_photos")};
    bool grantPublishOnAsk = false;      // the permission ask adds publish_actions
    int uploadStatus = 200;              // 500: error body
    QByteArray pictureBody;              // what the other host serves as a picture (PNG by default)

    // Counts and what was seen.
    QByteArray lastChallenge;
    bool verifierChecked = false;
    QByteArray uploadedBody;

    static QImage samplePicture(QColor colour = QColor(200, 60, 40));
    // The opener for SocialLogin::setOpener.
    static bool testBrowser(const QUrl &authorise);
};

} // namespace velm::test
