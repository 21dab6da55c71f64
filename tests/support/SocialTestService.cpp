/*
 * Plays a social graph service for tests on two test servers. graph answers the OAuth dialog, the
 * code-for-token exchange and bearer-checked graph reads, while other serves the pictures and
 * covers those reads point at. The constructor registers every route, and the handlers capture
 * this, so fields a test sets later (dialog, albums, photos, uploadStatus and the like) change
 * answers at request time. install points the app's settings at both servers, and violations scans
 * their logged requests for tokens and Authorization headers where none belong. testBrowser plays
 * the user's browser through the dialog's redirect, and the destructor waits for it to finish.
 */
#include "SocialTestService.h"

#include "Settings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace velm::test {

namespace {

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TestAnswer jsonAnswer(int status, const QJsonObject &o)
{
    return TestAnswer{status, json(o), "application/json", {}, false};
}

// The graph error body: an object under "error" with message, type and code.
TestAnswer graphError(int status, int code, const QString &message)
{
    return jsonAnswer(status, {{"error", QJsonObject{{"message", message}, {"type", "OAuthException"}, {"code", code}}}});
}

TestAnswer unauthorised()
{
    // Status 401 with code 190 is what every failed bearer check returns.
    return graphError(401, 190, QStringLiteral("Error validating access token"));
}

// An RFC 6749 error of the token endpoint.
TestAnswer oauthError(const QString &error, const QString &description)
{
    return jsonAnswer(400, {{"error", error}, {"error_description", description}});
}

TestAnswer redirect(const QByteArray &location)
{
    return TestAnswer{302, {}, {}, {{"Location", location}}, false};
}

// PKCE S256: the SHA-256 of the verifier in base64url without padding, so its 32 bytes always give
// 43 characters, the size the dialog demands of a challenge.
QByteArray s256(const QByteArray &verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The members of an object a graph read answers: its default ones, or id and those named in
// "fields". An unknown field is an error (the real service answers code 100).
bool selectFields(const LoggedRequest &r, const QJsonObject &all, const QStringList &known, const QStringList &defaults,
                  QJsonObject *out, TestAnswer *error)
{
    // An empty or absent fields keeps the defaults, while a non-empty one replaces them:
    // fields=name,picture gives id, name and picture. Names are split on commas without trimming,
    // so "id, name" fails on " name".
    QStringList wanted = defaults;
    const QString fields = r.queryValue(QStringLiteral("fields"));
    if (!fields.isEmpty()) {
        wanted = {QStringLiteral("id")};
        for (const QString &f : fields.split(QLatin1Char(','))) {
            if (!known.contains(f)) {
                *error = graphError(400, 100, QStringLiteral("(#100) Tried accessing nonexisting field (%1)").arg(f));
                return false;
            }
            wanted << f;
        }
    }
    QJsonObject o;
    for (const QString &f : wanted) {
        // A wanted member the object lacks is left out without an error.
        if (all.contains(f))
            o.insert(f, all.value(f));
    }
    *out = o;
    return true;
}

const QStringList kAlbumFields{"id", "name", "cover_photo", "count", "created_time"};
const QStringList kPhotoFields{"id", "name", "picture", "source", "link", "created_time"};
const QStringList kUserFields{"id", "name", "picture"};
// Any scope in the dialog's scope list that is not one of these is answered with invalid_scope.
const QStringList kKnownScopes{"user_photos", "publish_actions", "public_profile", "email"};

} // namespace

QImage SocialTestService::samplePicture(QColor colour)
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QJsonArray SocialTestService::defaultPhotos(const QString &albumId) const
{
    QJsonArray data;
    // A leading A is dropped from the album id: A2 gives photos P21 and P22, while an id X without
    // it gives PX1 and PX2.
    const QString n = albumId.startsWith(QLatin1Char('A')) ? albumId.mid(1) : albumId;
    for (int p = 1; p <= 2; ++p) {
        const QString id = QStringLiteral("P%1%2").arg(n).arg(p);
        // Both addresses point at the other server; the constructor or the album photos route
        // registers routes for them.
        data.append(QJsonObject{{"id", id},
                                {"created_time", "2026-01-01T10:00:00+0000"},
                                {"picture", other.baseAddress() + QStringLiteral("/thumb/%1.png").arg(id)},
                                {"source", other.baseAddress() + QStringLiteral("/full/%1.png").arg(id)}});
    }
    return data;
}

void SocialTestService::ensurePictureRoute(const QString &path)
{
    // The answer is looked up when the request arrives, so a picture a test puts in pictures later
    // is served, and any path without one gets the default body.
    other.handle(path, [this, path](const LoggedRequest &) {
        return TestAnswer{200, pictures.value(path, pictureBody), "image/png", {}, false};
    });
}

SocialTestService::SocialTestService()
{
    // pictureBody receives the PNG of the default sample picture through the buffer.
    QBuffer buffer(&pictureBody);
    buffer.open(QIODevice::WriteOnly);
    samplePicture().save(&buffer, "PNG");
    // Three albums, A1 to A3, with covers C1 to C3.
    for (int i = 0; i < 3; ++i)
        albums.append(QJsonObject{{"id", QStringLiteral("A%1").arg(i + 1)}, {"name", QStringLiteral("Album %1").arg(i + 1)},
                                  {"cover_photo", QStringLiteral("C%1").arg(i + 1)}, {"created_time", "2026-01-01T10:00:00+0000"}});
    // The default photos' pictures get routes now, before any album read, so a client may fetch
    // them directly.
    for (int a = 1; a <= 3; ++a) {
        for (const QJsonValue &p : defaultPhotos(QStringLiteral("A%1").arg(a))) {
            ensurePictureRoute(QUrl(p.toObject().value(QStringLiteral("picture")).toString()).path());
            ensurePictureRoute(QUrl(p.toObject().value(QStringLiteral("source")).toString()).path());
        }
    }

    graph.handle(QStringLiteral("/dialog/oauth"), [this](const LoggedRequest &r) {
        const QString redirectUri = r.queryValue(QStringLiteral("redirect_uri"));
        const QUrl back(redirectUri, QUrl::StrictMode);
        // QHostAddress of a host name, even localhost, is null, so only a literal loopback address
        // passes the check below.
        const QHostAddress host(back.host());
        // Problems with the client or its redirect address are shown to the user, never sent
        // to an address that is not registered.
        if (r.queryValue(QStringLiteral("client_id")) != QLatin1String(kAppId))
            return TestAnswer{400, "Invalid app ID", "text/plain", {}, false};
        // The redirect must also be http, carry an explicit port, have exactly the path /callback,
        // and have no query or fragment.
        if (!back.isValid() || back.scheme() != QLatin1String("http") || host.isNull() || !host.isLoopback() ||
            back.port() <= 0 || back.path() != QLatin1String("/callback") || back.hasQuery() || back.hasFragment())
            return TestAnswer{400, "The redirect address is not registered for this application", "text/plain", {}, false};
        QUrlQuery q;
        // Every outcome after this goes back to the redirect address with state added: the
        // request's own state, or "forged" when dialog is WrongState.
        auto answer = [&](QUrlQuery query) {
            query.addQueryItem(QStringLiteral("state"),
                               dialog == Dialog::WrongState ? QStringLiteral("forged") : r.queryValue(QStringLiteral("state")));
            QUrl to = back;
            to.setQuery(query);
            return redirect(to.toEncoded());
        };
        if (r.queryValue(QStringLiteral("response_type")) != QLatin1String("code")) {
            q.addQueryItem(QStringLiteral("error"), QStringLiteral("unsupported_response_type"));
            return answer(q);
        }
        const QByteArray challenge = r.queryValue(QStringLiteral("code_challenge")).toLatin1();
        // Only S256 with a 43-character challenge, the size s256 yields, is accepted.
        if (r.queryValue(QStringLiteral("code_challenge_method")) != QLatin1String("S256") || challenge.size() != 43) {
            q.addQueryItem(QStringLiteral("error"), QStringLiteral("invalid_request"));
            q.addQueryItem(QStringLiteral("error_description"), QStringLiteral("PKCE with S256 is required"));
            return answer(q);
        }
        // Spaces separate scopes, and empty parts from repeated spaces are dropped, so an empty
        // scope list passes.
        const QStringList scopes = r.queryValue(QStringLiteral("scope")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &s : scopes) {
            if (!kKnownScopes.contains(s)) {
                q.addQueryItem(QStringLiteral("error"), QStringLiteral("invalid_scope"));
                q.addQueryItem(QStringLiteral("error_description"), QStringLiteral("Invalid scope: %1").arg(s));
                return answer(q);
            }
        }
        // The challenge is recorded once the request itself is valid and before a deny, so a test
        // can read it even when the user refuses.
        lastChallenge = challenge;
        if (dialog == Dialog::Deny) {
            q.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
            q.addQueryItem(QStringLiteral("error_description"), QStringLiteral("Permissions error"));
            return answer(q);
        }
        // With grantPublishOnAsk, asking for publish_actions grants it once, so later permission
        // reads list it.
        if (grantPublishOnAsk && scopes.contains(QStringLiteral("publish_actions")) &&
            !grantedPermissions.contains(QStringLiteral("publish_actions")))
            grantedPermissions << QStringLiteral("publish_actions");
        // m_issued makes each code distinct; after it come the first eight characters of the
        // challenge.
        const QString code = QStringLiteral("code-%1-%2").arg(++m_issued).arg(QString::fromLatin1(challenge.left(8)));
        // The grant keeps the redirect address, challenge and client that the exchange must match,
        // and starts unused.
        m_codes.insert(code, Grant{redirectUri, challenge, r.queryValue(QStringLiteral("client_id")), false});
        q.addQueryItem(QStringLiteral("code"), code);
        return answer(q);
    });

    graph.handle(QStringLiteral("/oauth/access_token"), [this](const LoggedRequest &r) {
        // Every refusal is also added to tokenErrors, in order.
        auto refuse = [this](const QString &error, const QString &description) {
            tokenErrors << error;
            return oauthError(error, description);
        };
        // Only a form POST is accepted; the content type may carry a charset after the form type.
        if (r.method != QLatin1String("POST") ||
            !r.headers.value("content-type").startsWith("application/x-www-form-urlencoded"))
            return refuse(QStringLiteral("invalid_request"), QStringLiteral("a form POST is required"));
        QUrlQuery form;
        // QUrlQuery does not read + as a space, so the body's + signs become spaces before
        // parsing; an encoded %2B still decodes to +.
        form.setQuery(QString::fromUtf8(QByteArray(r.body).replace('+', ' ')));
        auto value = [&](const char *key) { return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded); };
        if (value("grant_type") != QLatin1String("authorization_code"))
            return refuse(QStringLiteral("unsupported_grant_type"), QStringLiteral("grant_type must be authorization_code"));
        if (value("client_id") != QLatin1String(kAppId))
            return refuse(QStringLiteral("invalid_client"), QStringLiteral("unknown client"));
        const auto grant = m_codes.find(value("code"));
        // An unknown or already spent code is refused before anything is marked.
        if (grant == m_codes.end() || grant->used)
            return refuse(QStringLiteral("invalid_grant"), QStringLiteral("This authorization code has been used or is unknown"));
        grant->used = true;  // spent by this exchange, whatever its outcome
        // The code is marked used above, so any failure from here on also spends it: a retry with
        // the right redirect_uri or verifier is refused as used.
        if (grant->clientId != value("client_id"))
            return refuse(QStringLiteral("invalid_grant"), QStringLiteral("the code was issued to another client"));
        if (value("redirect_uri") != grant->redirectUri)
            return refuse(QStringLiteral("invalid_grant"),
                          QStringLiteral("redirect_uri does not match the one of the authorization request"));
        const QByteArray verifier = value("code_verifier").toLatin1();
        // The verifier must be 43 to 128 characters long and hash to the stored challenge.
        if (verifier.size() < 43 || verifier.size() > 128 || s256(verifier) != grant->challenge)
            return refuse(QStringLiteral("invalid_grant"), QStringLiteral("code_verifier does not match the challenge"));
        // Set only when an exchange passes the full PKCE check.
        verifierChecked = true;
        return jsonAnswer(200, {{"access_token", kToken}, {"token_type", "bearer"}, {"expires_in", 3600}});
    });

    // A graph route: the bearer header, no token in the address.
    auto route = [this](const QString &path, std::function<TestAnswer(const LoggedRequest &)> answer) {
        // Every graph read first refuses a token in the address with code 100, then anything but
        // the exact Bearer header with 401, and only then runs its own answer.
        graph.handle(path, [answer = std::move(answer)](const LoggedRequest &r) {
            if (r.target.contains("access_token"))
                return graphError(400, 100, QStringLiteral("the token goes in the Authorization header"));
            if (r.headers.value("authorization") != QByteArray("Bearer ") + kToken)
                return unauthorised();
            return answer(r);
        });
    };
    route(QStringLiteral("/me"), [](const LoggedRequest &r) {
        QJsonObject o;
        TestAnswer error;
        // Reads of /me default to id and name.
        if (!selectFields(r, {{"id", "U1"}, {"name", "Ada <b>Lovelace</b>"}}, kUserFields, {"id", "name"}, &o, &error))
            return error;
        return jsonAnswer(200, o);
    });
    route(QStringLiteral("/me/permissions"), [this](const LoggedRequest &) {
        QJsonArray data;
        // Each granted permission is listed as granted, in the order it was granted.
        for (const QString &p : grantedPermissions)
            data.append(QJsonObject{{"permission", p}, {"status", "granted"}});
        return jsonAnswer(200, {{"data", data}});
    });
    route(QStringLiteral("/me/albums"), [this](const LoggedRequest &r) {
        // albumsNoData answers with an object that has no data member at all.
        if (albumsNoData)
            return TestAnswer{200, "{}", "application/json", {}, false};
        // limit comes from the query, or else from pageSize. after is a decimal index in
        // base64url, and an absent one decodes to 0.
        const int limit = r.queryValue(QStringLiteral("limit")).isEmpty() ? pageSize : r.queryValue(QStringLiteral("limit")).toInt();
        const int first = QByteArray::fromBase64(r.queryValue(QStringLiteral("after")).toLatin1(), QByteArray::Base64UrlEncoding).toInt();
        // Albums a test added since the last call get their photo and cover routes here.
        ensureAlbumRoutes();
        QJsonArray data;
        for (int i = first; i < albums.size() && i < first + limit; ++i) {
            QJsonObject all = albums[i].toObject();
            const QJsonValue cover = all.value(QStringLiteral("cover_photo"));
            // A string cover becomes an object with that id, unless coverAsPlainId keeps it a
            // plain id.
            if (cover.isString() && !coverAsPlainId)
                all.insert(QStringLiteral("cover_photo"), QJsonObject{{"id", cover}, {"created_time", "2026-01-01T10:00:00+0000"}});
            QJsonObject o;
            TestAnswer error;
            if (!selectFields(r, all, kAlbumFields, {"id", "name", "created_time"}, &o, &error))
                return error;
            data.append(o);
        }
        QJsonObject answer{{"data", data}};
        // A next page is offered while albums remain. With three albums and limit 2, the first
        // page gives indices 0 and 1 and a cursor for 2; the second gives index 2 and no paging.
        // repeatCursor always offers a next page, and from the second page on it repeats that
        // page's own cursor.
        if (first + limit < albums.size() || repeatCursor) {
            const int next = repeatCursor && first > 0 ? first : first + limit;
            QUrlQuery q;
            if (!r.queryValue(QStringLiteral("fields")).isEmpty())
                q.addQueryItem(QStringLiteral("fields"), r.queryValue(QStringLiteral("fields")));
            q.addQueryItem(QStringLiteral("limit"), QString::number(limit));
            q.addQueryItem(QStringLiteral("after"),
                           QString::fromLatin1(QByteArray::number(next).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
            q.addQueryItem(QStringLiteral("access_token"), QString::fromLatin1(kToken));  // as the real service does
            // The next address carries the token, so a client that follows it as given is refused
            // by the route check and shows up in violations.
            QUrl url(graph.baseAddress() + QStringLiteral("/me/albums"));
            url.setQuery(q);
            answer.insert(QStringLiteral("paging"), QJsonObject{{"next", url.toString(QUrl::FullyEncoded)}});
        }
        return jsonAnswer(200, answer);
    });
    route(QStringLiteral("/me/picture"), [this](const LoggedRequest &) {
        // The profile picture redirects to the cover of C1 on the other server.
        return redirect((other.baseAddress() + QStringLiteral("/cover/C1.png")).toUtf8());
    });
    route(QStringLiteral("/me/photos"), [this](const LoggedRequest &r) {
        // The body is kept before any check, so a test sees even a refused upload.
        uploadedBody = r.body;
        // The upload needs a multipart body with a part named picture, or it fails with code 324.
        if (!r.headers.value("content-type").startsWith("multipart/form-data; boundary=") ||
            !r.body.contains("name=\"picture\""))
            return graphError(400, 324, QStringLiteral("(#324) Requires upload file"));
        // uploadHangs is checked before uploadStatus, so it wins when both are set.
        if (uploadHangs)
            return TestAnswer{200, {}, {}, {}, true};
        // Any uploadStatus other than 200 becomes a graph error with that status and code 2.
        if (uploadStatus != 200)
            return graphError(uploadStatus, 2, QStringLiteral("Upload refused by server"));
        return jsonAnswer(200, {{"id", "P9"}, {"post_id", "U1_P9"}});
    });
    // The photo an upload creates; its source is picture P11 on the other server.
    route(QStringLiteral("/P9"), [this](const LoggedRequest &r) {
        QJsonObject o;
        TestAnswer error;
        if (!selectFields(r,
                          {{"id", "P9"}, {"created_time", "2026-01-01T10:00:00+0000"},
                           {"source", other.baseAddress() + QStringLiteral("/full/P11.png")}, {"link", "https://photos.invalid/p/P9"}},
                          kPhotoFields, {"id", "created_time"}, &o, &error))
            return error;
        return jsonAnswer(200, o);
    });
    // Publishing this action needs POST.
    route(QStringLiteral("/me/quandel:make_quandel"), [](const LoggedRequest &r) {
        if (r.method != QLatin1String("POST"))
            return graphError(400, 100, QStringLiteral("POST only"));
        return jsonAnswer(200, {{"id", "S1"}});
    });
    // Stored so that ensureAlbumRoutes, here and on every album list, can register bearer-checked
    // routes; it must be set before the call below.
    m_route = route;
    ensureAlbumRoutes();
}

void SocialTestService::ensureAlbumRoutes()
{
    // The routes of the albums now served: their photos, their covers, and the pictures.
    for (const QJsonValue &v : std::as_const(albums)) {
        const QJsonObject album = v.toObject();
        const QString id = album.value(QStringLiteral("id")).toString();
        QString cover = album.value(QStringLiteral("cover_photo")).toString();
        // cover_photo may be a string or an object with an id; both give the cover's id.
        if (cover.isEmpty())
            cover = album.value(QStringLiteral("cover_photo")).toObject().value(QStringLiteral("id")).toString();
        // Ids with / or ? are skipped, since they would not form a single path segment.
        if (!id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('?'))) {
            m_route(QLatin1Char('/') + id + QStringLiteral("/photos"), [this, id](const LoggedRequest &r) {
                // A test's own photos for the album replace the defaults.
                const QJsonArray all = photos.contains(id) ? photos.value(id) : defaultPhotos(id);
                QJsonArray data;
                for (const QJsonValue &p : all) {
                    for (const char *key : {"picture", "source"}) {
                        const QUrl address(p.toObject().value(QLatin1String(key)).toString());
                        // Pictures on the other server get routes as the list is read, so photos a
                        // test adds can be fetched; addresses elsewhere are left alone.
                        if (address.port() == other.port())
                            ensurePictureRoute(address.path());
                    }
                    QJsonObject o;
                    TestAnswer error;
                    // Photo reads default to id, created_time and name.
                    if (!selectFields(r, p.toObject(), kPhotoFields, {"id", "created_time", "name"}, &o, &error))
                        return error;
                    data.append(o);
                }
                return jsonAnswer(200, {{"data", data}});
            });
        }
        if (!cover.isEmpty() && !cover.contains(QLatin1Char('/')) && !cover.contains(QLatin1Char('?'))) {
            const QString to = QStringLiteral("/cover/%1.png").arg(cover);
            ensurePictureRoute(to);
            // /<cover>/picture redirects to the cover's picture on the other server.
            m_route(QLatin1Char('/') + cover + QStringLiteral("/picture"), [this, to](const LoggedRequest &) {
                return redirect((other.baseAddress() + to).toUtf8());
            });
        }
    }
}

QStringList SocialTestService::violations() const
{
    QStringList found;
    // Both servers' logged requests are checked: the token may appear in no address and no body.
    for (const auto *server : {&graph, &other}) {
        for (const auto &r : server->requests()) {
            if (r.target.contains(kToken))
                found << QStringLiteral("token in the address %1").arg(QString::fromLatin1(r.target));
            if (r.body.contains(kToken))
                found << QStringLiteral("token in the body of %1").arg(r.path);
            // An Authorization header belongs only on graph reads, not on the other server, the
            // dialog or the token exchange.
            const bool bearerAllowed = server == &graph && r.path != QLatin1String("/dialog/oauth") &&
                                       r.path != QLatin1String("/oauth/access_token");
            if (!bearerAllowed && r.headers.contains("authorization"))
                found << QStringLiteral("Authorization header sent to %1%2").arg(server->baseAddress(), r.path);
        }
    }
    return found;
}

void SocialTestService::install() const
{
    // Points the app's settings at the two servers: the graph root, the dialog, the token
    // exchange, the app id, the namespace and the other server.
    Settings::setValue(QStringLiteral("socialGraph"), graph.baseAddress());
    Settings::setValue(QStringLiteral("socialDialog"), graph.baseAddress() + QStringLiteral("/dialog/oauth"));
    Settings::setValue(QStringLiteral("socialToken"), graph.baseAddress() + QStringLiteral("/oauth/access_token"));
    Settings::setValue(QStringLiteral("socialAppId"), QString::fromLatin1(kAppId));
    Settings::setValue(QStringLiteral("socialNamespace"), QStringLiteral("quandel"));
    Settings::setValue(QStringLiteral("socialRepeater"), other.baseAddress());
}

namespace {
// The test browser, made by the first login of a test and closed with the test's service, while the
// event loop runs: a manager closed with the application object leaves its transfer thread's last
// work unfreed.
QPointer<QNetworkAccessManager> browser;
int browserTransfers = 0;  // transfers not yet finished
} // namespace

bool SocialTestService::testBrowser(const QUrl &authorise)
{
    // A browser of its own: it fetches the page, then follows the redirect into the app.
    if (!browser)
        browser = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkRequest request(authorise);
    // Redirects are not followed automatically, so the first reply's Location can be fetched by a
    // second plain GET.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = browser->get(request);
    // Each transfer counts up by one when started and down by one when finished.
    ++browserTransfers;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        reply->deleteLater();
        const QByteArray location = reply->rawHeader("Location");
        // The redirect's transfer is counted before the first is counted down, so the count never
        // reaches 0 between the two. A reply with no Location, or a browser already deleted, ends
        // the walk there.
        if (!location.isEmpty() && browser) {
            QNetworkReply *back = browser->get(QNetworkRequest(QUrl::fromEncoded(location)));
            ++browserTransfers;
            QObject::connect(back, &QNetworkReply::finished, back, [back] {
                back->deleteLater();
                --browserTransfers;
            });
        }
        --browserTransfers;
    });
    // Always true; the outcome shows only in what the app receives.
    return true;
}

SocialTestService::~SocialTestService()
{
    // The browser's last request may still be on its way into the app's listener.
    waitUntil([] { return browserTransfers == 0; });
    // Deleting the manager sets the QPointer to null, so the next test's first login makes a new
    // one.
    delete browser;
    // Deferred deletions posted so far, such as the replies' deleteLater, run now instead of
    // waiting for a later event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace velm::test
