/*
 * Tests the update and what's-new notices against the fake clock from NoticeTest. WhatsNew is
 * checked directly against the version the string table names. UpdateAlert fetches a JSON notice
 * from a local TestHttpServer that the settings name as the content server. Each check is one
 * heap-allocated UpdateAlert tracked by a QPointer, which turns null once the alert has deleted
 * itself. checkOnce waits for the request count at kPath to grow by one, or confirms that it did
 * not grow. The spacing of downloads is driven by moving the stored refresh time or the clock by
 * just over or just under 86400.
 */
#include "NoticeTestSupport.h"

#include "ContentServer.h"
#include "HttpClient.h"
#include "ReviewRequest.h"
#include "TestHttpServer.h"
#include "UpdateAlert.h"
#include "WhatsNew.h"

#include <QJsonDocument>

using namespace velm;
using namespace velm::test;

namespace {

// The only path the server answers for update notices; the number of requests to it shows whether
// a check downloaded.
const QString kPath = QStringLiteral("/data/update_alert/iphone/quandel.json");

// Builds a notice with one language entry, and %1 fills in the version in both places:
// notice("0.5") has lastVersion "0.5" and the title "New 0.5" under "en", with a button titled
// Update that leads to url.
QByteArray notice(const QString &version, const QString &lang = QStringLiteral("en"), bool enabled = true,
                  const QString &url = QStringLiteral("https://example.com/update"))
{
    return QStringLiteral(R"({"lastVersion": "%1", "enabled": %2, "%3": {"messageTitle": "New %1",
        "message": "Version %1 is out", "buttonTitle": "Update", "buttonURL": "%4"}})")
        .arg(version, enabled ? QStringLiteral("true") : QStringLiteral("false"), lang, url)
        .toUtf8();
}

// named plus ".1" is a different version string, so that check must return false and show no
// prompt. The named version shows a one-button alert once; after it is dismissed, a second check
// of the same version returns false and shows nothing.
TEST_F(NoticeTest, WhatsNewShowsOncePerVersionAndOnlyForTheVersionTheTableNames)
{
    const QString named = ui::StringTable::text(QStringLiteral("what's new for app version"));
    ASSERT_FALSE(named.isEmpty());
    EXPECT_FALSE(WhatsNew::check(named + QStringLiteral(".1")));
    EXPECT_EQ(onlyPrompt(), nullptr);

    EXPECT_TRUE(WhatsNew::check(named));
    ui::PromptView *alert = onlyPrompt();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), ui::StringTable::text(QStringLiteral("what's new title")));
    EXPECT_EQ(alert->numberOfButtons(), 1);
    alert->dismissWithClickedButtonIndex(0, false);

    EXPECT_FALSE(WhatsNew::check(named));
    EXPECT_TRUE(ui::PromptView::visiblePrompts().isEmpty());
}

// Points the content-server setting at the test server, so every UpdateAlert in these tests
// requests kPath from it.
class UpdateAlertTest : public NoticeTest {
protected:
    void SetUp() override
    {
        NoticeTest::SetUp();
        Settings::setValue(QLatin1String(ContentServer::kSettingsKey), server.baseAddress());
    }
    void TearDown() override
    {
        // Puts back the default timeout, because the failure test shortens it to 300 ms for the
        // hanging request.
        HttpClient::shared().setTimeoutMs(HttpClient::kDefaultTimeoutMs);
        NoticeTest::TearDown();
    }
    // Runs one check; waits for its request (when one is expected) and its answer.
    void checkOnce(bool expectRequest = true)
    {
        // Requests counted so far; one check that downloads adds exactly one.
        const qsizetype before = server.requestsTo(kPath).size();
        // Held by a QPointer because the alert may delete itself; the waits below read a null
        // pointer as the check having ended.
        QPointer<UpdateAlert> alert = new UpdateAlert({QStringLiteral("en-GB")});
        alert->check();
        if (expectRequest) {
            ASSERT_TRUE(waitUntil([&] { return server.requestsTo(kPath).size() == before + 1; }));
            // The result is not asserted: the check may end with the alert deleted or with it
            // showing, and the caller inspects prompts afterwards.
            waitUntil([&] { return !alert || alert->isShowingAlert(); });
        } else {
            // A condition that never holds, so this simply waits 0.2 s and gives a wrongly sent
            // request time to arrive before the count is compared.
            waitUntil([] { return false; }, 0.2);
            EXPECT_EQ(server.requestsTo(kPath).size(), before);
        }
    }
    TestHttpServer server;
};

// A refresh 86399 seconds old is one second short of a day, so no request is made; at 86401
// seconds one is made and the refresh time becomes now, which blocks an immediate second check.
TEST_F(UpdateAlertTest, DownloadsAtMostOnceADay)
{
    server.route(kPath, 200, notice(ReviewRequest::bundleVersion()));
    const double now = clock->now();
    Settings::setValue(QLatin1String(UpdateAlert::kLastRefreshKey), now - 86399.0);
    checkOnce(false);
    Settings::setValue(QLatin1String(UpdateAlert::kLastRefreshKey), now - 86401.0);
    checkOnce(true);
    // The refresh time stored by the check must compare equal to clock->now() as a double.
    EXPECT_DOUBLE_EQ(Settings::value(QLatin1String(UpdateAlert::kLastRefreshKey)).toDouble(), now) << "read back as a double";
    checkOnce(false);
    // A stored time more than a day ahead counts as due.
    Settings::setValue(QLatin1String(UpdateAlert::kLastRefreshKey), now + 2 * 86400.0);
    checkOnce(true);
}

// Version 0.5 is announced even though it is marked older. Button 1 opens buttonURL. One day later
// the same version shows nothing, while 2.0 is shown and stored under kLastShownKey.
TEST_F(UpdateAlertTest, AnnouncesEachAdvertisedVersionOnceAndOpensItsAddress)
{
    server.route(kPath, 200, notice(QStringLiteral("0.5")));  // older: still announced
    checkOnce();
    ui::PromptView *alert = onlyPrompt();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("New 0.5"));
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("Update"));
    alert->dismissWithClickedButtonIndex(1, false);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first(), QUrl(QStringLiteral("https://example.com/update")));

    // Moves the clock past the one-day spacing so the next check downloads again.
    clock->advance(86401);
    checkOnce();
    EXPECT_TRUE(ui::PromptView::visiblePrompts().isEmpty()) << "the same version the next day";

    server.route(kPath, 200, notice(QStringLiteral("2.0")));
    clock->advance(86401);
    checkOnce();
    ASSERT_NE(onlyPrompt(), nullptr);
    EXPECT_EQ(onlyPrompt()->title(), QStringLiteral("New 2.0"));
    EXPECT_EQ(Settings::value(QLatin1String(UpdateAlert::kLastShownKey)).toString(), QStringLiteral("2.0"));
}

// With a javascript: buttonURL the alert keeps only its first button, and dismissing that button
// opens no address.
TEST_F(UpdateAlertTest, TheSecondButtonNeedsATitleAndASafeAddress)
{
    server.route(kPath, 200, notice(QStringLiteral("3.0"), QStringLiteral("en"), true, QStringLiteral("javascript:alert(1)")));
    checkOnce();
    ui::PromptView *alert = onlyPrompt();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->numberOfButtons(), 1);
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(opened.urls.isEmpty());
}

// fr_FR is matched as fr-FR, fr-CA falls back to fr, and "de" is not an object, so de-DE falls
// through to en like es and the empty language.
TEST(UpdateAlertTexts, LanguageTable)
{
    const QJsonObject doc = QJsonDocument::fromJson(R"({
        "fr-FR": {"messageTitle": "fr-FR"}, "fr": {"messageTitle": "fr"},
        "en": {"messageTitle": "en"}, "de": "not an object"})").object();
    struct Row {
        const char *language, *expected;
    } rows[] = {{"fr-FR", "fr-FR"}, {"fr_FR", "fr-FR"}, {"fr-CA", "fr"}, {"fr", "fr"},
                {"de-DE", "en"},    {"es", "en"},       {"", "en"}};
    for (const Row &r : rows) {
        const auto texts = UpdateAlert::pickTexts(doc, QString::fromLatin1(r.language));
        ASSERT_TRUE(texts) << r.language;
        EXPECT_EQ(texts->title, QString::fromLatin1(r.expected)) << r.language;
    }
    // A document with neither the asked language nor en gives no texts.
    EXPECT_FALSE(UpdateAlert::pickTexts(QJsonDocument::fromJson(R"({"de": {}})").object(), QStringLiteral("fr")));
}

// Each body is either not an object, has a bad or missing version, has texts that are missing or
// not objects, is disabled, or names the bundle's own version. Removing the refresh time before
// each case makes every check download.
TEST_F(UpdateAlertTest, MalformedOrEmptyDocumentsShowAndMarkNothing)
{
    const QByteArray bodies[] = {
        "[1, 2]",
        "<html>portal</html>",
        R"({"lastVersion": 4, "enabled": true, "en": {"messageTitle": "x", "message": "y"}})",
        R"({"lastVersion": "4.0", "enabled": true, "en": "texts"})",
        R"({"lastVersion": "4.0", "enabled": true})",
        R"({"lastVersion": "4.0", "enabled": false, "en": {"messageTitle": "x", "message": "y"}})",
        R"({"enabled": true, "en": {"messageTitle": "x", "message": "y"}})",
        notice(ReviewRequest::bundleVersion()),
    };
    for (const QByteArray &body : bodies) {
        Settings::remove(QLatin1String(UpdateAlert::kLastRefreshKey));
        server.route(kPath, 200, body);
        checkOnce();
        EXPECT_TRUE(ui::PromptView::visiblePrompts().isEmpty()) << body.constData();
        EXPECT_FALSE(Settings::contains(QLatin1String(UpdateAlert::kLastShownKey))) << body.constData();
    }
}

// 404, 500 and a request that hangs past the 300 ms timeout all end with the alert deleting itself
// and no prompt. The following checkOnce(false) shows that the failed attempt still counts as that
// day's download.
TEST_F(UpdateAlertTest, FailuresShowNothingAndAreNotRetriedThatDay)
{
    HttpClient::shared().setTimeoutMs(300);
    struct Case {
        int status;
        bool hang;
    } cases[] = {{404, false}, {500, false}, {0, true}};
    for (const Case &c : cases) {
        Settings::remove(QLatin1String(UpdateAlert::kLastRefreshKey));
        if (c.hang)
            server.hang(kPath);
        else
            server.route(kPath, c.status, notice(QStringLiteral("5.0")));
        QPointer<UpdateAlert> alert = new UpdateAlert({QStringLiteral("en")});
        alert->check();
        // Five seconds is well beyond the 300 ms timeout, so the hanging case also ends within the
        // wait.
        ASSERT_TRUE(waitUntil([&] { return !alert; }, 5.0)) << c.status;
        EXPECT_TRUE(ui::PromptView::visiblePrompts().isEmpty());
        checkOnce(false);
    }
}

TEST_F(UpdateAlertTest, WithoutAContentServerNothingIsRequestedNorStored)
{
    // With an empty content-server address the check makes no request, stores no refresh time, and
    // the alert has deleted itself within the 0.2 s wait.
    Settings::setValue(QLatin1String(ContentServer::kSettingsKey), QString());
    server.route(kPath, 200, notice(QStringLiteral("6.0")));
    QPointer<UpdateAlert> alert = new UpdateAlert;
    alert->check();
    waitUntil([] { return false; }, 0.2);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(Settings::contains(QLatin1String(UpdateAlert::kLastRefreshKey)));
    EXPECT_FALSE(alert);
}

} // namespace
