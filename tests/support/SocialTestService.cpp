#include "SocialTestService.h"

#include "Settings.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QPointer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

namespace velm::test {

namespace {

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TestAnswer unauthorised()
{
    return {401, R"({"error":{"message":"Error validating access token","code":190}})", "application/json", {}, false};
}

} // namespace

QImage SocialTestService::samplePicture(QColor colour)
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

SocialTestService::SocialTestService()
{
    QBuffer buffer(&pictureBody);
    buffer.open(QIODevice::WriteOnly);
    samplePicture().save(&buffer, "PNG");
    for (int i = 0; i < 3; ++i)
        albums.append(QJsonObject{{"id", QStringLiteral("A%1").arg(i + 1)}, {"name", QStringLiteral("Album %1").arg(i + 1)},
                                  {"cover_photo", QStringLiteral("C%1").arg(i + 1)}});

    auto authorised = [](const LoggedRequest &r) { return r.headers.value("authorization") == QByteArray("Bearer ") + kToken; };

    graph.handle(QStringLiteral("/dialog/oauth"), [this](const LoggedRequest &r) {
        lastChallenge = r.queryValue(QStringLiteral("code_challenge")).toLatin1();
        if (grantPublishOnAsk && r.queryValue(QStringLiteral("scope")).contains(QStringLiteral("publish_actions")))
            grantedPermissions << QStringLiteral("publish_actions");
        QUrl back(r.queryValue(QStringLiteral("redirect_uri")));
        QUrlQuery q;
        if (dialog == Dialog::Deny)
            q.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        else
            q.addQueryItem(QStringLiteral("code"), QStringLiteral("CODE42"));
        q.addQueryItem(QStringLiteral("state"), dialog == Dialog::WrongState ? QStringLiteral("forged") : r.queryValue(QStringLiteral("state")));
        back.setQuery(q);
        return TestAnswer{302, {}, {}, {{"Location", back.toEncoded()}}, false};
    });
    graph.handle(QStringLiteral("/oauth/access_token"), [this](const LoggedRequest &r) {
        const QUrlQuery form(QString::fromUtf8(r.body));
        const QByteArray verifier = form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded).toLatin1();
        const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        verifierChecked = !verifier.isEmpty() && challenge == lastChallenge;
        if (r.method != QLatin1String("POST") || !verifierChecked || form.queryItemValue(QStringLiteral("code")) != QLatin1String("CODE42"))
            return TestAnswer{400, R"({"error":{"message":"bad code or verifier","code":100}})", "application/json", {}, false};
        return TestAnswer{200, json({{"access_token", kToken}, {"expires_in", 3600}}), "application/json", {}, false};
    });
    graph.handle(QStringLiteral("/me"), [authorised](const LoggedRequest &r) {
        if (!authorised(r))
            return unauthorised();
        return TestAnswer{200, json({{"id", "U1"}, {"name", "Ada <b>Lovelace</b>"}}), "application/json", {}, false};
    });
    graph.handle(QStringLiteral("/me/permissions"), [this, authorised](const LoggedRequest &r) {
        if (!authorised(r))
            return unauthorised();
        QJsonArray data;
        for (const QString &p : grantedPermissions)
            data.append(QJsonObject{{"permission", p}, {"status", "granted"}});
        return TestAnswer{200, json({{"data", data}}), "application/json", {}, false};
    });
    graph.handle(QStringLiteral("/me/albums"), [this, authorised](const LoggedRequest &r) {
        if (!authorised(r))
            return unauthorised();
        if (albumsNoData)
            return TestAnswer{200, "{}", "application/json", {}, false};
        const int page = r.queryValue(QStringLiteral("page")).toInt();
        QJsonArray data;
        for (int i = page * pageSize; i < albums.size() && i < (page + 1) * pageSize; ++i)
            data.append(albums[i]);
        QJsonObject answer{{"data", data}};
        if ((page + 1) * pageSize < albums.size() || repeatCursor) {
            const int next = repeatCursor ? 1 : page + 1;
            answer.insert(QStringLiteral("paging"),
                          QJsonObject{{"next", graph.baseAddress() + QStringLiteral("/me/albums?page=%1&access_token=%2").arg(next).arg(kToken)}});
        }
        return TestAnswer{200, json(answer), "application/json", {}, false};
    });
    for (int a = 1; a <= 3; ++a) {
        graph.handle(QStringLiteral("/A%1/photos").arg(a), [this, authorised, a](const LoggedRequest &r) {
            if (!authorised(r))
                return unauthorised();
            QJsonArray data;
            for (int p = 1; p <= 2; ++p) {
                const QString id = QStringLiteral("P%1%2").arg(a).arg(p);
                data.append(QJsonObject{{"id", id},
                                        {"picture", other.baseAddress() + QStringLiteral("/thumb/%1.png").arg(id)},
                                        {"source", other.baseAddress() + QStringLiteral("/full/%1.png").arg(id)}});
            }
            return TestAnswer{200, json({{"data", data}}), "application/json", {}, false};
        });
        graph.handle(QStringLiteral("/C%1/picture").arg(a), [this, authorised, a](const LoggedRequest &r) {
            if (!authorised(r))
                return unauthorised();
            return TestAnswer{302, {}, {}, {{"Location", (other.baseAddress() + QStringLiteral("/cover/C%1.png").arg(a)).toUtf8()}}, false};
        });
        other.handle(QStringLiteral("/cover/C%1.png").arg(a), [this](const LoggedRequest &) {
            return TestAnswer{200, pictureBody, "image/png", {}, false};
        });
        for (int p = 1; p <= 2; ++p) {
            for (const char *kind : {"thumb", "full"}) {
                other.handle(QStringLiteral("/%1/P%2%3.png").arg(QLatin1String(kind)).arg(a).arg(p), [this](const LoggedRequest &) {
                    return TestAnswer{200, pictureBody, "image/png", {}, false};
                });
            }
        }
    }
    graph.handle(QStringLiteral("/me/picture"), [this, authorised](const LoggedRequest &r) {
        if (!authorised(r))
            return unauthorised();
        return TestAnswer{302, {}, {}, {{"Location", (other.baseAddress() + QStringLiteral("/cover/C1.png")).toUtf8()}}, false};
    });
    graph.handle(QStringLiteral("/me/photos"), [this, authorised](const LoggedRequest &r) {
        if (!authorised(r))
            return unauthorised();
        uploadedBody = r.body;
        if (uploadStatus != 200)
            return TestAnswer{uploadStatus, R"({"error":{"message":"Upload refused by server","code":2}})", "application/json", {}, false};
        return TestAnswer{200, R"({"id":"P9"})", "application/json", {}, false};
    });
    graph.handle(QStringLiteral("/P9"), [this, authorised](const LoggedRequest &r) {
        if (!authorised(r))
            return unauthorised();
        return TestAnswer{200, json({{"source", other.baseAddress() + QStringLiteral("/full/P11.png")}, {"link", "https://photos.invalid/p/P9"}}),
                          "application/json", {}, false};
    });
    graph.handle(QStringLiteral("/me/quandel:make_quandel"), [authorised](const LoggedRequest &r) {
        if (!authorised(r))
            return unauthorised();
        return TestAnswer{200, R"({"id":"S1"})", "application/json", {}, false};
    });
}

void SocialTestService::install() const
{
    Settings::setValue(QStringLiteral("socialGraph"), graph.baseAddress());
    Settings::setValue(QStringLiteral("socialDialog"), graph.baseAddress() + QStringLiteral("/dialog/oauth"));
    Settings::setValue(QStringLiteral("socialToken"), graph.baseAddress() + QStringLiteral("/oauth/access_token"));
    Settings::setValue(QStringLiteral("socialAppId"), QStringLiteral("123456"));
    Settings::setValue(QStringLiteral("socialNamespace"), QStringLiteral("quandel"));
    Settings::setValue(QStringLiteral("socialRepeater"), other.baseAddress());
}

bool SocialTestService::testBrowser(const QUrl &authorise)
{
    // A browser of its own: it fetches the page, then follows the redirect into the app.
    // Parented to the application, so its transfer thread ends before the process exits.
    static QPointer<QNetworkAccessManager> browser;
    if (!browser)
        browser = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkRequest request(authorise);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = browser->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        reply->deleteLater();
        const QByteArray location = reply->rawHeader("Location");
        if (location.isEmpty())
            return;
        QNetworkReply *back = browser->get(QNetworkRequest(QUrl::fromEncoded(location)));
        QObject::connect(back, &QNetworkReply::finished, back, &QObject::deleteLater);
    });
    return true;
}

} // namespace velm::test
