// The application list: the daily download with the fake clock, the cache that survives bad
// answers, lenient reading of odd documents, icon addresses and the installed split.
#include "ContentServer.h"
#include "MoreAppsChecker.h"
#include "PromotionTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace velm;
using namespace velm::test;

namespace {

// Every route, hang and request count in these tests uses this path, so icon requests to the same
// fake server never count as list downloads.
const char *const kListPath = "/data/appList-v2.php";

// A list document: two applications by default, the first installed on the fixture desktop.
QByteArray listDocument(const char *enabled = "true", const char *extra = "")
{
    // The enabled argument is spliced in raw, so "false" gives a JSON boolean and not a string.
    // The extra text lands after the apps array, so it must begin with a comma:
    // listDocument("true", ",\"newShadowOpacity\":0") stays valid JSON.
    return QByteArray("{\"enabled\":") + enabled +
           ",\"apps\":[{\"name\":\"Fixture\",\"urlScheme\":\"fixtureinstalled\",\"icon\":\"fixture.png\",\"itunesLink\":"
           "\"https://store.example.com/app/id1\",\"new\":true},"
           "{\"name\":\"Other\",\"urlScheme\":\"otherapp\",\"icon\":\"other.png\",\"itunesLink\":\"https://store.example.com/app/id2\","
           "\"new\":true,\"free\":false}]" +
           extra + "}";
}

// Counts the two delegate callbacks separately; checkAndWait only looks at their sum, and each
// test compares the parts itself.
class Recorder : public MoreAppsCheckerDelegate {
public:
    void moreAppsCheckerDidFinish(MoreAppsChecker *) override { ++finished; }
    void moreAppsCheckerDidStop(MoreAppsChecker *) override { ++stopped; }
    int finished = 0, stopped = 0;
};

// Each test gets a fresh checker wired to a fresh recorder, on top of the fake clock, fake server,
// settings and log that PromotionTest supplies.
class MoreAppsCheckerTest : public PromotionTest {
protected:
    void SetUp() override
    {
        PromotionTest::SetUp();
        // The delegate is set before any check, so even a callback delivered synchronously inside
        // check() is counted.
        checker.setDelegate(&recorder);
    }
    // Runs check and waits until the delegate has heard (didFinish is queued).
    void checkAndWait()
    {
        // The sum is taken first so the wait ends on a new callback of either kind, whether the
        // check finishes from a download, from the cache or stops.
        const int before = recorder.finished + recorder.stopped;
        checker.check();
        // ASSERT makes the test stop here if neither callback arrives within waitUntil's default
        // time, instead of checking state that never settled.
        ASSERT_TRUE(waitUntil([&] { return recorder.finished + recorder.stopped > before; }));
    }
    // Only requests to the list path count, so icon downloads started by a parse do not change
    // this number.
    int listRequests() const { return int(server.requestsTo(QString::fromLatin1(kListPath)).size()); }
    void writeCache(const QByteArray &text)
    {
        // Writes straight to the file the checker reads as its cache, so parse() and a check
        // within the day see exactly these bytes.
        QFile f(MoreAppsChecker::getJsonUrl());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray cacheText() const
    {
        QFile f(MoreAppsChecker::getJsonUrl());
        // A missing cache file reads as empty, so comparing it with a good document fails plainly
        // instead of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    Recorder recorder;
    MoreAppsChecker checker;
};

TEST_F(MoreAppsCheckerTest, DownloadsOnceADayWithTheQueryInOrder)
{
    server.route(QString::fromLatin1(kListPath), 200, listDocument(), "application/json");
    checkAndWait();
    ASSERT_EQ(listRequests(), 1);
    const LoggedRequest first = server.requestsTo(QString::fromLatin1(kListPath))[0];
    // The keys are compared as a list, so their order counts as well as their presence.
    EXPECT_EQ(first.queryKeys(), (QStringList{"app", "lang", "f", "v", "p", "pv", "d", "i"}));
    EXPECT_EQ(first.queryValue(QStringLiteral("app")), QStringLiteral("Quandel"));
    // f is 0 on the first download; after a successful one notFirstMoreAppsLoad is set and the
    // next download sends 1.
    EXPECT_EQ(first.queryValue(QStringLiteral("f")), QStringLiteral("0"));
    EXPECT_EQ(first.queryValue(QStringLiteral("p")), QStringLiteral("ios"));
    EXPECT_EQ(first.queryValue(QStringLiteral("i")), QStringLiteral("0"));
    EXPECT_EQ(first.queryValue(QStringLiteral("lang")), SystemFacts::localeName());
    EXPECT_EQ(first.queryValue(QStringLiteral("pv")), SystemFacts::productVersion());
    EXPECT_EQ(first.queryValue(QStringLiteral("d")), SystemFacts::machineModel());
    EXPECT_FALSE(first.queryValue(QStringLiteral("v")).isEmpty());
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_TRUE(checker.isLoaded());
    EXPECT_FALSE(checker.isLoading());
    // The stored time equals the fake clock's start, that is the time of the attempt.
    EXPECT_DOUBLE_EQ(Settings::value(QStringLiteral("lastAppListUpload")).toDouble(), 800'000'000.0);
    EXPECT_TRUE(Settings::value(QStringLiteral("notFirstMoreAppsLoad")).toBool());

    // Within the day: the cache is parsed, nothing is requested.
    clock->advance(86400.0);
    // Exactly 86400 s after the stored time still counts as within the day: the check parses the
    // cache and sends no request.
    checkAndWait();
    EXPECT_EQ(listRequests(), 1);
    EXPECT_EQ(recorder.finished, 2);

    // More than a day after the attempt: downloaded again, now as a returning user.
    clock->advance(0.1);
    // 86400.1 s after the stored time is past the day, so the list is downloaded again.
    checkAndWait();
    ASSERT_EQ(listRequests(), 2);
    EXPECT_EQ(server.requestsTo(QString::fromLatin1(kListPath))[1].queryValue(QStringLiteral("f")), QStringLiteral("1"));

    // A stored time an hour ahead defers; two days ahead counts as due.
    Settings::setValue(QStringLiteral("lastAppListUpload"), clock->now() + 3600.0);
    // A stored time one hour in the future defers the download like a recent one. At two days in
    // the future (below) the check downloads anyway, so a clock set back does not hold the list
    // for long.
    checkAndWait();
    EXPECT_EQ(listRequests(), 2);
    Settings::setValue(QStringLiteral("lastAppListUpload"), clock->now() + 2 * 86400.0);
    checkAndWait();
    EXPECT_EQ(listRequests(), 3);
}

TEST_F(MoreAppsCheckerTest, TheGoodCacheSurvivesBadAnswers)
{
    const QByteArray good = listDocument();
    struct Case {
        const char *what;
        int status;  // 0: the route hangs past the time-out; -1: connection refused
        QByteArray body;
        const char *contentType;
    };
    // The server error's body is a valid disabled list; the cache staying enabled shows that a 500
    // body is not read.
    const Case cases[] = {{"server error", 500, listDocument("false"), "application/json"},
                          {"captive portal", 200, "<html><body>Log in</body></html>", "text/html"},
                          {"top-level array", 200, "[1]", "application/json"},
                          {"truncated", 200, good.left(good.size() / 2), "application/json"},
                          {"hang", 0, {}, ""},
                          {"refused", -1, {}, ""}};
    // The cache and both settings are reset every round, so each case starts as a due first
    // download with the same good cache behind it.
    for (const Case &c : cases) {
        writeCache(good);
        Settings::remove(QStringLiteral("lastAppListUpload"));
        Settings::remove(QStringLiteral("notFirstMoreAppsLoad"));
        if (c.status == 0)
            server.hang(QString::fromLatin1(kListPath));
        else
            server.route(QString::fromLatin1(kListPath), c.status, c.body, c.contentType);
        // For the refused case the server address is moved to port 1 on the loopback address, so
        // the connection fails before any request reaches the fake server.
        Settings::setValue(QStringLiteral("contentServer"), c.status == -1 ? QStringLiteral("http://127.0.0.1:1") : server.baseAddress());
        const int stopped = recorder.stopped;
        checkAndWait();
        EXPECT_EQ(cacheText(), good) << c.what;
        EXPECT_TRUE(checker.isEnabled()) << c.what;
        // Every bad answer falls back to the enabled cache, so the delegate hears didFinish, never
        // didStop.
        EXPECT_EQ(recorder.stopped, stopped) << c.what;
        EXPECT_FALSE(checker.isLoading()) << c.what;
        // A failed download does not mark the first load as done, while the attempt time is still
        // stored, so the next try waits a day.
        EXPECT_FALSE(Settings::value(QStringLiteral("notFirstMoreAppsLoad"), false).toBool()) << c.what;
        EXPECT_TRUE(Settings::contains(QStringLiteral("lastAppListUpload"))) << c.what;
    }
}

TEST_F(MoreAppsCheckerTest, FirstLaunchOfflineAnswersEmptyAndWaitsADay)
{
    // No cache file and a refused address: the first launch has nothing to show.
    Settings::setValue(QStringLiteral("contentServer"), QStringLiteral("http://127.0.0.1:1"));
    // The home screen checks on appearing and again on the activation, while the download runs.
    checker.check();
    // The second check arrives while the first download is still running.
    checker.check();
    // One didStop has already been delivered before the calls return; the second arrives only
    // after the failed download, and only one log line mentions it.
    EXPECT_EQ(recorder.stopped, 1);
    ASSERT_TRUE(waitUntil([&] { return recorder.stopped == 2; }));
    EXPECT_EQ(logged.filter(QStringLiteral("(more apps)")).size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
    // The refused connection never reaches the fake server, so no list request is logged.
    EXPECT_EQ(listRequests(), 0);
    EXPECT_FALSE(checker.isLoaded());
    EXPECT_FALSE(checker.isEnabled());
    EXPECT_FALSE(checker.getInstalledApps().has_value());
    EXPECT_FALSE(checker.getNotInstalledApps().has_value());
    EXPECT_FALSE(checker.haveNewApp());
    EXPECT_FALSE(checker.getNewColorStart().has_value());
    // With nothing loaded, the free shadow opacity reads as 0 rather than as an empty optional.
    EXPECT_EQ(checker.getFreeShadowOpacity(), 0.0f);
    // The failed attempt still stores the current time, so the next check within the day does not
    // retry.
    EXPECT_DOUBLE_EQ(Settings::value(QStringLiteral("lastAppListUpload")).toDouble(), clock->now());
}

TEST_F(MoreAppsCheckerTest, WithoutAServerNothingIsRequestedAndNoTimeIsStored)
{
    // With a good cache present, each check below still finishes and reports the list as enabled.
    writeCache(listDocument());
    // An empty address, a non-HTTP scheme and a script URL are all treated as having no server.
    for (const QString &address : {QString(), QStringLiteral("ftp://example.com"), QStringLiteral("javascript:alert(1)")}) {
        Settings::setValue(QStringLiteral("contentServer"), address);
        checkAndWait();
        EXPECT_TRUE(checker.isEnabled());
        // No attempt time is stored, so a server configured later is asked at once instead of a
        // day later.
        EXPECT_FALSE(Settings::contains(QStringLiteral("lastAppListUpload")));
    }
    EXPECT_TRUE(server.requests().isEmpty());
    // Three checks without a server log at most one line between them.
    EXPECT_LE(logged.filter(QStringLiteral("more apps")).size(), 1);  // one line per process

    // Configuring a server later takes effect at the next check.
    server.route(QString::fromLatin1(kListPath), 200, listDocument(), "application/json");
    Settings::setValue(QStringLiteral("contentServer"), server.baseAddress());
    checkAndWait();
    EXPECT_EQ(listRequests(), 1);
}

TEST_F(MoreAppsCheckerTest, AccentedNamesAreStoredOnceEncoded)
{
    // Every character of the name has a Latin-1 code, so the same text can be sent in both
    // encodings.
    const QString name = QStringLiteral("Caf\u00e9 \u00e0 l'\u00e9cole");
    struct Case {
        QByteArray body;
        const char *contentType;
    };
    const QByteArray doc = "{\"enabled\":true,\"apps\":[{\"name\":\"" + name.toUtf8() + "\",\"urlScheme\":\"otherapp\"}]}";
    const QByteArray latin = "{\"enabled\":true,\"apps\":[{\"name\":\"" + name.toLatin1() + "\",\"urlScheme\":\"otherapp\"}]}";
    // UTF-8 with and without a charset, Latin-1 labelled, and Latin-1 unlabelled: each must be
    // read as the same name and cached as the same UTF-8 document.
    const Case cases[] = {{doc, "application/json"},
                          {doc, "application/json; charset=utf-8"},
                          {latin, "application/json; charset=ISO-8859-1"},
                          {latin, "application/json"}};
    for (const Case &c : cases) {
        // Removing the attempt time makes every round download instead of reading the cache of the
        // previous round.
        Settings::remove(QStringLiteral("lastAppListUpload"));
        server.route(QString::fromLatin1(kListPath), 200, c.body, c.contentType);
        checkAndWait();
        const auto apps = checker.getNotInstalledApps();
        ASSERT_TRUE(apps && apps->size() == 1) << c.contentType;
        EXPECT_EQ(apps->at(0).name, name) << c.contentType;
        EXPECT_EQ(cacheText(), doc) << c.contentType;
    }
}

TEST_F(MoreAppsCheckerTest, OddDocumentsAreReadLeniently)
{
    struct Case {
        const char *what;
        QByteArray doc;
        bool enabled;
        int apps;
    };
    // apps counts the entries kept across both lists: only JSON objects are kept, even empty ones,
    // so the last case keeps one of its four entries. Enabled accepts true, 1 and "true".
    const Case cases[] = {
        {"enabled 1", "{\"enabled\":1,\"apps\":[{\"urlScheme\":\"a\"}]}", true, 1},
        {"enabled \"true\"", "{\"enabled\":\"true\",\"apps\":[]}", true, 0},
        {"enabled false", "{\"enabled\":false,\"apps\":[{},{}]}", false, 2},
        {"enabled \"no\"", "{\"enabled\":\"no\"}", false, 0},
        {"enabled missing", "{\"apps\":[{}]}", false, 1},
        {"apps an object", "{\"enabled\":true,\"apps\":{\"name\":\"x\"}}", true, 0},
        {"apps a string", "{\"enabled\":true,\"apps\":\"many\"}", true, 0},
        {"entries not objects", "{\"enabled\":true,\"apps\":[1,\"x\",null,{\"name\":7}]}", true, 1},
    };
    for (const Case &c : cases) {
        writeCache(c.doc);
        const int finished = recorder.finished, stopped = recorder.stopped;
        // parse() reads the cache directly with no download, so the delegate calls below come from
        // parsing alone.
        checker.parse();
        // A disabled list reports didStop synchronously inside parse(); an enabled one never calls
        // didStop.
        EXPECT_EQ(recorder.stopped - stopped, c.enabled ? 0 : 1) << c.what;
        // An enabled list's didFinish is queued, so this waits up to 10 s; a disabled list waits
        // only 0.05 s, to show that no didFinish follows.
        waitUntil([&] { return recorder.finished > finished; }, c.enabled ? 10 : 0.05);
        EXPECT_EQ(recorder.finished - finished, c.enabled ? 1 : 0) << c.what;
        EXPECT_TRUE(checker.isLoaded()) << c.what;
        EXPECT_EQ(checker.isEnabled(), c.enabled) << c.what;
        // Both lists exist after any parse, even a disabled list or one without apps.
        ASSERT_TRUE(checker.getNotInstalledApps()) << c.what;
        EXPECT_EQ(checker.getNotInstalledApps()->size() + checker.getInstalledApps()->size(), c.apps) << c.what;
    }
}

TEST_F(MoreAppsCheckerTest, ColoursAndOpacities)
{
    struct Case {
        const char *json;
        std::optional<QColor> colour;
    };
    // Components are clamped to 0..255 and scaled, so [300,-5,127.5] becomes 1.0, 0.0 and 0.5. Any
    // length other than three, a string component, a plain string or null gives no colour.
    const Case colours[] = {{"[255,0,0]", QColor(255, 0, 0)},
                            {"[0,128,255]", QColor(0, 128, 255)},
                            {"[300,-5,127.5]", QColor::fromRgbF(1.0f, 0.0f, 0.5f)},
                            {"[1,2]", std::nullopt},
                            {"[1,2,3,4]", std::nullopt},
                            {"[\"1\",2,3]", std::nullopt},
                            {"\"red\"", std::nullopt},
                            {"null", std::nullopt}};
    for (const Case &c : colours) {
        // Wrapping the fragment in brackets lets scalars such as null or "red" parse as JSON.
        const QJsonValue v = QJsonDocument::fromJson(QByteArray("[") + c.json + "]").array().at(0);
        const auto got = MoreAppsChecker::getColorFromArray(v);
        ASSERT_EQ(got.has_value(), c.colour.has_value()) << c.json;
        if (got) {
            EXPECT_NEAR(got->redF(), c.colour->redF(), 1e-3) << c.json;
            EXPECT_NEAR(got->greenF(), c.colour->greenF(), 1e-3) << c.json;
            EXPECT_NEAR(got->blueF(), c.colour->blueF(), 1e-3) << c.json;
            EXPECT_EQ(got->alpha(), 255) << c.json;
        }
    }
    // Colours and opacities are read even when the list is disabled. The two-component end colour
    // is rejected, and the opacities are clamped: 3.5 to 1, -1 to 0.
    writeCache("{\"enabled\":false,\"newColorStart\":[10,20,30],\"newColorEnd\":[1,2],\"freeTextColor\":[0,0,0],"
               "\"newShadowOpacity\":3.5,\"freeShadowOpacity\":-1}");
    checker.parse();
    ASSERT_TRUE(checker.getNewColorStart());
    EXPECT_EQ(checker.getNewColorStart()->rgb(), QColor(10, 20, 30).rgb());
    EXPECT_FALSE(checker.getNewColorEnd());
    // A new text colour missing from the document stays empty.
    EXPECT_FALSE(checker.getNewTextColor());
    EXPECT_TRUE(checker.getFreeTextColor());
    EXPECT_EQ(checker.getNewShadowOpacity(), 1.0f);
    EXPECT_EQ(checker.getFreeShadowOpacity(), 0.0f);
}

TEST_F(MoreAppsCheckerTest, InstalledSplitNewAppsAndSchemeLookUp)
{
    // E's scheme carries a path, and it lands among the not-installed apps: the scheme is not
    // matched by prefix.
    writeCache("{\"enabled\":true,\"apps\":["
               "{\"name\":\"A\",\"urlScheme\":\"otherapp\",\"new\":true},"
               "{\"name\":\"B\",\"urlScheme\":\"fixtureinstalled\",\"new\":true},"
               "{\"name\":\"C\",\"urlScheme\":\"otherapp\"},"
               "{\"name\":\"D\",\"urlScheme\":\"quandel\"},"
               "{\"name\":\"E\",\"urlScheme\":\"fixtureinstalled://x\"}]}");
    checker.parse();
    // An empty optional gives an empty list, so a missing list compares unequal to any expected
    // names.
    auto names = [](const std::optional<QList<MoreApp>> &apps) {
        QStringList n;
        for (const MoreApp &a : apps.value_or(QList<MoreApp>()))
            n << a.name;
        return n;
    };
    EXPECT_EQ(names(checker.getInstalledApps()), (QStringList{"B", "D"}));
    EXPECT_EQ(names(checker.getNotInstalledApps()), (QStringList{"A", "C", "E"}));
    // A is new and not installed, so a new application is reported.
    EXPECT_TRUE(checker.haveNewApp());
    ASSERT_TRUE(checker.getAppForUrlScheme(QStringLiteral("otherapp")));
    // Two entries share otherapp; the look-up returns the first in document order, A, not C.
    EXPECT_EQ(checker.getAppForUrlScheme(QStringLiteral("otherapp"))->name, QStringLiteral("A"));
    EXPECT_FALSE(checker.getAppForUrlScheme(QString()));
    EXPECT_FALSE(checker.getAppForUrlScheme(QStringLiteral("nobody")));

    // Every new application installed: no new application.
    writeCache("{\"enabled\":true,\"apps\":[{\"urlScheme\":\"fixtureinstalled\",\"new\":true},{\"urlScheme\":\"otherapp\"}]}");
    checker.parse();
    EXPECT_FALSE(checker.haveNewApp());
}

TEST_F(MoreAppsCheckerTest, IconAddressesAndUnsafeNames)
{
    const QString base = QStringLiteral("https://apps.example.com");
    struct Case {
        const char *icon;
        double scale;
        const char *url;  // "" = never requested
    };
    // "@2x" goes before the last extension only, or at the end of a name without one; spaces are
    // percent-encoded. Names with a parent path, a directory, a query, a full address, or no text
    // at all give an empty URL.
    const Case cases[] = {{"icon.png", 1.0, "https://apps.example.com/data/icons/icon.png"},
                          {"icon.png", 2.0, "https://apps.example.com/data/icons/icon@2x.png"},
                          {"my.icon.jpg", 2.0, "https://apps.example.com/data/icons/my.icon@2x.jpg"},
                          {"noext", 2.0, "https://apps.example.com/data/icons/noext@2x"},
                          {"noext", 1.0, "https://apps.example.com/data/icons/noext"},
                          {"a b.png", 1.0, "https://apps.example.com/data/icons/a%20b.png"},
                          {"../secret.png", 2.0, ""},
                          {"dir/icon.png", 1.0, ""},
                          {"icon.png?x=1", 1.0, ""},
                          {"https://evil.example/x.png", 1.0, ""},
                          {"", 2.0, ""}};
    // FullyEncoded output is compared, so the space must appear as %20.
    for (const Case &c : cases)
        EXPECT_EQ(MoreAppsChecker::iconUrl(base, QString::fromUtf8(c.icon), c.scale).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(c.url))
            << c.icon << " at " << c.scale;

    // Through a parse: only the safe names reach the server, with "@2x" on a scale-2 screen.
    server.route(QStringLiteral("/data/icons/ok@2x.png"), 200, pngBytes(2, 2, Qt::green), "image/png");
    // Only ok.png is a safe name; the path climb, the directory, the fragment and the numeric icon
    // must never be requested.
    writeCache("{\"enabled\":true,\"apps\":[{\"icon\":\"ok.png\"},{\"icon\":\"../../etc/passwd\"},{\"icon\":\"a/b.png\"},"
               "{\"icon\":\"x.png#frag\"},{\"icon\":7}]}");
    checker.parse();
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
    // After the first request this waits 0.2 s more, so any later icon request would show up in
    // the count.
    waitUntil([] { return false; }, 0.2);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/data/icons/ok@2x.png"));
}

// A 5,000-entry list: only the first 100 valid entries are used, so one parse starts at most
// 100 icon downloads, four at a time, and the failed ones are not asked again at the next parse.
TEST_F(MoreAppsCheckerTest, AHugeListIsCappedAndItsFailedIconsAreNotAskedAgain)
{
    // The leading non-object entry is skipped and does not use up one of the 100 places.
    QJsonArray apps;
    apps.append(QStringLiteral("not an object"));
    for (int i = 0; i < 5000; ++i)
        apps.append(QJsonObject{{"name", QStringLiteral("App %1").arg(i)},
                                {"urlScheme", QStringLiteral("app%1").arg(i)},
                                {"icon", QStringLiteral("icon%1.png").arg(i)}});
    writeCache(QJsonDocument(QJsonObject{{"enabled", true}, {"apps", apps}}).toJson(QJsonDocument::Compact));
    QList<QString> iconPaths;
    // Every request fails after 5 ms, so downloads overlap long enough for the server to see how
    // many run at once.
    server.handleAny([&iconPaths](const LoggedRequest &r) {
        TestAnswer a;
        iconPaths << r.path;
        a.status = 404;
        a.body = "not found";
        a.contentType = "text/plain";
        a.delayMs = 5;
        return a;
    });
    checker.parse();
    const auto missing = checker.getNotInstalledApps();
    ASSERT_TRUE(missing);
    // Exactly the first 100 object entries are kept: App 0 to App 99.
    ASSERT_EQ(missing->size(), 100);
    EXPECT_EQ(missing->first().name, QStringLiteral("App 0"));
    EXPECT_EQ(missing->last().name, QStringLiteral("App 99"));
    // An entry past the cap cannot be found by its scheme either.
    EXPECT_EQ(checker.getAppForUrlScheme(QStringLiteral("app100")), std::nullopt);

    // The download limit already holds right after parse() has queued its icons.
    EXPECT_LE(ImageCache::shared().activeDownloads(), ImageCache::kMaxConcurrentDownloads);
    ASSERT_TRUE(waitUntil([&] { return iconPaths.size() == 100 && ImageCache::shared().activeDownloads() == 0; }, 30));
    EXPECT_EQ(iconPaths.first(), QStringLiteral("/data/icons/icon0@2x.png"));
    // maxConcurrent is the server's own peak count of requests in flight, checked against the
    // cache's limit.
    EXPECT_LE(server.maxConcurrent(), ImageCache::kMaxConcurrentDownloads);

    // The next parse asks for none of the icons that failed.
    checker.parse();
    // The 0.3 s wait gives any repeated icon request time to arrive before the count is read.
    waitUntil([] { return false; }, 0.3);
    EXPECT_EQ(iconPaths.size(), 100);
}

TEST_F(MoreAppsCheckerTest, NoMessageReachesADelegateAfterItsCheckerHasGone)
{
    // A hanging route keeps the download in flight when the checker is destroyed at the end of the
    // block.
    server.hang(QString::fromLatin1(kListPath));
    Recorder late;
    {
        auto doomed = std::make_unique<MoreAppsChecker>();
        doomed->setDelegate(&late);
        doomed->check();
        ASSERT_TRUE(doomed->isLoading());
        // The request has reached the server before the checker goes, so its answer, or its
        // time-out, would come later.
        ASSERT_TRUE(waitUntil([&] { return listRequests() == 1; }));
    }
    writeCache(listDocument());
    {
        auto doomed = std::make_unique<MoreAppsChecker>();
        doomed->setDelegate(&late);
        // The checker is destroyed while its didFinish is still queued.
        doomed->parse();  // didFinish queued, then the checker goes
    }
    waitUntil([] { return false; }, 0.6);  // past the time-out
    // Neither the pending download nor the queued finish reached the delegate.
    EXPECT_EQ(late.finished + late.stopped, 0);
}

} // namespace
