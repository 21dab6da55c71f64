// The banner view against a real local server and the fake clock: downloads once a day, the
// cache kept through failures, one decision per download, the result banner's network rules,
// house banners (text and image), touches, the collection banner and the scripted networks.
#include "AdBannerView.h"
#include "CachedDocument.h"
#include "ImageView.h"
#include "MoreAppsChecker.h"
#include "PromotionTestSupport.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>

using namespace velm;
using namespace velm::test;

namespace {

class Catcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

struct Recorder : AdBannerViewDelegate {
    int available = 0, touched = 0, closed = 0, interstitial = 0;
    void adBannerIsAvailable(AdBannerView *) override { ++available; }
    void adBannerDidTouch(AdBannerView *) override { ++touched; }
    void adBannerShouldClose(AdBannerView *) override { ++closed; }
    void shouldUseIADInterstitial() override { ++interstitial; }
};

// A network whose answers the test gives by hand.
struct ScriptedNetworks : AdNetworkProvider {
    struct Banner : AdNetworkBanner {
        Banner(ScriptedNetworks *owner, AdNetworkKind kind, AdNetworkListener *listener)
            : owner(owner), kind(kind), listener(listener), widget(std::make_unique<QWidget>())
        {
            widget->resize(320, 50);
        }
        ~Banner() override { ++owner->destroyed[int(kind)]; }
        QWidget *view() override { return widget.get(); }
        void load() override { ++owner->loads[int(kind)]; }
        ScriptedNetworks *owner;
        AdNetworkKind kind;
        AdNetworkListener *listener;
        std::unique_ptr<QWidget> widget;
    };
    std::unique_ptr<AdNetworkBanner> makeBanner(AdNetworkKind kind, AdNetworkListener *listener, QObject *,
                                                const AdNetworkSettings &) override
    {
        auto b = std::make_unique<Banner>(this, kind, listener);
        latest[int(kind)] = b.get();
        return b;
    }
    void receive(AdNetworkKind k) { latest[int(k)]->listener->adNetworkDidReceiveAd(k); }
    void fail(AdNetworkKind k) { latest[int(k)]->listener->adNetworkDidFail(k, QStringLiteral("scripted failure")); }
    int loads[2] = {0, 0};
    int destroyed[2] = {0, 0};
    Banner *latest[2] = {nullptr, nullptr};
};

constexpr int kAdMob = int(AdNetworkKind::AdMob);
constexpr int kIAd = int(AdNetworkKind::IAd);

class AdBannerViewTest : public PromotionTest {
protected:
    void SetUp() override
    {
        PromotionTest::SetUp();
        for (const char *s : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(s), &catcher, "open");
        networks = std::make_shared<ScriptedNetworks>();
        AdNetworks::setProvider(networks);
    }
    void TearDown() override
    {
        AdNetworks::setProvider(nullptr);
        for (const char *s : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
        PromotionTest::TearDown();
    }
    std::unique_ptr<AdBannerView> make(const char *type, const QString &locale = QStringLiteral("fr_FR"))
    {
        auto b = std::make_unique<AdBannerView>(QString::fromLatin1(type));
        b->setDelegate(&recorder);
        b->setLocaleName(locale);
        return b;
    }
    // Writes the cache and marks today's download as done, so check() parses at once.
    void cache(const QByteArray &json)
    {
        QFile f(AdBannerView::getJsonUrl());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
        f.close();
        Settings::setValue(QStringLiteral("lastAdBannerUpload"), clock->now());
    }
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }
    int counter(const char *type) { return Settings::value(QStringLiteral("adBannerRequestCounter-") + QLatin1String(type), 0).toInt(); }
    template <class T> static int count(QWidget *w) { return int(w->findChildren<T *>(Qt::FindDirectChildrenOnly).size()); }

    Recorder recorder;
    Catcher catcher;
    std::shared_ptr<ScriptedNetworks> networks;
};

const QByteArray kTextAds = R"({"enabled-home":true,"enabled-result":true,
  "ads-home":[{"id":"T1","type":"text","text1":"<b>x</b>","text2":"second","action":"https://example.com/t1","color":[0,0,255]}],
  "ads-result":[{"id":"T1","type":"text","text1":"<b>x</b>","text2":"second","action":"https://example.com/t1"}]})";

} // namespace

TEST_F(AdBannerViewTest, DownloadsOnceADayForBothTypes)
{
    server.route(QString::fromLatin1(AdBannerView::kConfigPath), 200, kTextAds, "application/json; charset=utf-8");
    auto home = make("home");
    auto result = make("result");
    home->check();
    ASSERT_TRUE(waitUntil([&] { return recorder.available == 1; }));
    // The folder was made with its parents on a fresh library root.
    EXPECT_TRUE(QFileInfo::exists(AdBannerView::getJsonUrl()));
    result->check();
    home->check();
    ASSERT_TRUE(waitUntil([&] { return recorder.available == 3; }));
    EXPECT_EQ(server.requestsTo(QString::fromLatin1(AdBannerView::kConfigPath)).size(), 1);
    clock->advance(86401);
    result->check();
    ASSERT_TRUE(waitUntil([&] { return recorder.available == 4; }));
    EXPECT_EQ(server.requestsTo(QString::fromLatin1(AdBannerView::kConfigPath)).size(), 2);
}

TEST_F(AdBannerViewTest, AFailedOrGarbageDownloadKeepsTheCache)
{
    struct Case {
        const char *what;
        int status;
        QByteArray body;
        bool drop;
    };
    const Case cases[] = {{"portal page", 200, "<html>sign in</html>", false},
                          {"top-level array", 200, "[1,2]", false},
                          {"server error", 500, "{}", false},
                          {"dropped", 0, {}, true}};
    for (const Case &c : cases) {
        cache(kTextAds);
        Settings::remove(QStringLiteral("lastAdBannerUpload"));
        const QString path = QString::fromLatin1(AdBannerView::kConfigPath);
        if (c.drop)
            server.drop(path);
        else
            server.route(path, c.status, c.body);
        recorder = Recorder();
        auto home = make("home");
        home->check();
        ASSERT_TRUE(waitUntil([&] { return recorder.available == 1; })) << c.what;
        ASSERT_TRUE(home->text1()) << c.what;
        EXPECT_EQ(home->text1()->text(), QStringLiteral("<b>x</b>")) << c.what;
        QFile f(AdBannerView::getJsonUrl());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), kTextAds) << c.what;
    }
}

TEST_F(AdBannerViewTest, ASecondCheckDuringADownloadWaitsForIt)
{
    cache(R"({"enabled-home":true,"frequency-home":3,"display-position-home":1,
              "ads-home":[{"id":"T1","type":"text","text1":"a","text2":"b"}]})");
    Settings::remove(QStringLiteral("lastAdBannerUpload"));
    server.hang(QString::fromLatin1(AdBannerView::kConfigPath));
    auto home = make("home");
    home->check();
    home->check();
    EXPECT_TRUE(home->isDownloading());
    // The transfer times out (400 ms in these tests); the cache is parsed once.
    ASSERT_TRUE(waitUntil([&] { return !home->isDownloading(); }));
    settle();
    EXPECT_EQ(recorder.available, 1);
    EXPECT_EQ(counter("home"), 1);
    EXPECT_EQ(count<QLabel>(home.get()), 2);
    EXPECT_EQ(server.requestsTo(QString::fromLatin1(AdBannerView::kConfigPath)).size(), 1);
}

TEST_F(AdBannerViewTest, AnswersAfterTheBannerHasGoneAreDropped)
{
    server.hang(QString::fromLatin1(AdBannerView::kConfigPath));
    auto home = make("home");
    home->check();
    home.reset();
    // The queued announcement of a banner that has gone never arrives either.
    cache(kTextAds);
    auto other = make("home");
    other->check();
    other.reset();
    waitUntil([] { return false; }, 0.6);
    EXPECT_EQ(recorder.available, 0);
}

TEST_F(AdBannerViewTest, ResultBannerNetworkRules)
{
    struct Case {
        const char *what;
        const char *type;
        QByteArray json;  // empty: an invalid cache
        QString locale;
        bool canUseExternalAds;
        bool admob, iad;
    };
    const Case cases[] = {
        {"listed country wins over enabled false", "result",
         R"({"enabled-result":false,"countries-filter-result":["de_DE","fr_FR"]})", QStringLiteral("fr_FR"), false, true, false},
        {"unlisted country, disabled", "result", R"({"enabled-result":false,"countries-filter-result":["de_DE"]})",
         QStringLiteral("fr_FR"), true, false, false},
        {"switches ignored without the setting", "result", R"({"enabled-result":true,"use-admob":true,"use-iad-banner":true})",
         QStringLiteral("fr_FR"), false, false, false},
        {"use-admob", "result", R"({"enabled-result":true,"use-admob":true,"use-iad-banner":true})", QStringLiteral("fr_FR"), true,
         true, false},
        {"use-iad-banner", "result", R"({"enabled-result":true,"use-iad-banner":true})", QStringLiteral("fr_FR"), true, false, true},
        {"invalid cache in zh_CN", "result", {}, QStringLiteral("zh_CN"), false, true, false},
        {"invalid cache elsewhere", "result", {}, QStringLiteral("fr_FR"), true, false, false},
        {"home never", "home",
         R"({"enabled-home":true,"countries-filter-result":["fr_FR"],"use-admob":true,"use-iad-banner":true})",
         QStringLiteral("fr_FR"), true, false, false},
        {"home never, zh_CN", "home", {}, QStringLiteral("zh_CN"), true, false, false},
    };
    for (const Case &c : cases) {
        cache(c.json.isEmpty() ? QByteArray("not json") : c.json);
        auto banner = make(c.type, c.locale);
        banner->setCanUseExternalAds(c.canUseExternalAds);
        banner->check();
        EXPECT_EQ(banner->isAdMob(), c.admob) << c.what;
        EXPECT_EQ(banner->isIAD(), c.iad) << c.what;
    }
    // The interstitial question goes to the delegate and the decision goes on.
    cache(R"({"enabled-result":true,"use-iad-interstitial":true,"use-admob":true})");
    auto banner = make("result");
    banner->setCanUseExternalAds(true);
    banner->check();
    settle();
    EXPECT_EQ(recorder.interstitial, 1);
    EXPECT_TRUE(banner->isAdMob());
}

TEST_F(AdBannerViewTest, TextAdShowsPlainTextAndATouchOpensItsAction)
{
    cache(kTextAds);
    auto home = make("home");
    home->check();
    settle();
    ASSERT_EQ(recorder.available, 1);
    EXPECT_EQ(home->text1()->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(home->text1()->textFormat(), Qt::PlainText);
    EXPECT_EQ(home->text2()->text(), QStringLiteral("second"));
    EXPECT_EQ(Settings::value(QStringLiteral("adBannerLastAdDisplayed-home")).toString(), QStringLiteral("T1"));
    auto *touch = home->findChild<QAbstractButton *>(QStringLiteral("AdBannerTouch"));
    ASSERT_TRUE(touch);
    // The touch button covers the banner: on the home banner, the text strip.
    EXPECT_EQ(touch->geometry(), home->rect());
    EXPECT_EQ(home->rect(), QRect(0, 0, 254, 58));
    touch->click();
    settle();
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("https://example.com/t1")));
    EXPECT_EQ(Settings::value(QStringLiteral("adBannerTouchHistory-home")).toStringList(), QStringList{QStringLiteral("T1")});
    EXPECT_EQ(recorder.touched, 1);
    // The home banner's close button asks to be closed.
    auto *close = home->findChild<QAbstractButton *>(QStringLiteral("AdBannerClose"));
    ASSERT_TRUE(close);
    close->click();
    settle();
    EXPECT_EQ(recorder.closed, 1);
    // Touched, it is not shown again.
    home->check();
    settle();
    EXPECT_EQ(recorder.available, 1);
    EXPECT_EQ(home->currentBannerIndex(), -1);
}

TEST_F(AdBannerViewTest, TouchesActOnTheDrawnAdOnly)
{
    struct Case {
        const char *what;
        const char *action;
        bool opens;
    };
    const Case cases[] = {{"web", "https://example.com/a", true},
                          {"file", "file:///etc/passwd", false},
                          {"script", "javascript:alert(1)", false}};
    for (const Case &c : cases) {
        Settings::clear();
        Settings::setValue(QStringLiteral("contentServer"), server.baseAddress());
        catcher.opened.clear();
        recorder = Recorder();
        cache(R"({"enabled-result":true,"ads-result":[{"type":"text","text1":"no id","action":")" + QByteArray(c.action) + "\"}]}");
        auto result = make("result");
        result->check();
        settle();
        ASSERT_EQ(recorder.available, 1) << c.what;
        result->didTouch();
        settle();
        EXPECT_EQ(catcher.opened.size(), c.opens ? 1 : 0) << c.what;
        EXPECT_EQ(recorder.touched, 1) << c.what;
        // Without an id the ad is shown but neither recorded as touched nor as last displayed.
        EXPECT_FALSE(Settings::contains(QStringLiteral("adBannerTouchHistory-result"))) << c.what;
        EXPECT_FALSE(Settings::contains(QStringLiteral("adBannerLastAdDisplayed-result"))) << c.what;
    }
    // A re-parse that draws nothing leaves nothing to touch: no address, no history.
    cache(kTextAds);
    auto home = make("home");
    home->check();
    settle();
    cache(R"({"enabled-home":true,"frequency-home":5,"display-position-home":4,"ads-home":[{"id":"OTHER","action":"https://example.com/other"}]})");
    home->parse();
    catcher.opened.clear();
    recorder = Recorder();
    home->didTouch();
    settle();
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_EQ(recorder.touched, 0);
    EXPECT_EQ(home->currentBannerIndex(), 0);
}

TEST_F(AdBannerViewTest, NoEligibleAdLeavesTheCounterAlone)
{
    cache(R"({"enabled-home":true,"frequency-home":3,"display-position-home":1,
              "ads-home":[{"id":"A","urlScheme":"fixtureinstalled"},{"id":"B"}]})");
    Settings::setValue(QStringLiteral("adBannerTouchHistory-home"), QStringList{QStringLiteral("B")});
    auto home = make("home");
    home->check();
    settle();
    EXPECT_EQ(home->currentBannerIndex(), -1);
    EXPECT_EQ(counter("home"), 0);
    EXPECT_EQ(recorder.available, 0);
    EXPECT_TRUE(logged.filter(QStringLiteral("object at index")).isEmpty());
}

TEST_F(AdBannerViewTest, DiscColourFromTheAdOrFixed)
{
    struct Case {
        const char *color;
        QColor expected;
    };
    const Case cases[] = {{"[0,0,255]", QColor(0, 0, 255)},
                          {"[0,0]", AdBannerView::fixedDiscColor()},
                          {"\"red\"", AdBannerView::fixedDiscColor()},
                          {"null", AdBannerView::fixedDiscColor()}};
    for (const Case &c : cases) {
        Settings::remove(QStringLiteral("adBannerLastAdDisplayed-result"));
        cache(R"({"enabled-result":true,"ads-result":[{"id":"A","type":"text","color":)" + QByteArray(c.color) + "}]}");
        auto result = make("result");
        result->check();
        auto *bg = result->findChild<ui::ImageView *>();
        ASSERT_TRUE(bg) << c.color;
        // The disc fills (h/2 - 13, h/2 - 11, 22, 22) = (11, 13, 22, 22); the letter starts at
        // x 17.5, so (15, 24) lies on the disc alone.
        const QImage img = bg->image().toImage();
        const QColor got = img.pixelColor(int(15 * img.devicePixelRatio()), int(24 * img.devicePixelRatio()));
        EXPECT_NEAR(got.red(), c.expected.red(), 2) << c.color;
        EXPECT_NEAR(got.green(), c.expected.green(), 2) << c.color;
        EXPECT_NEAR(got.blue(), c.expected.blue(), 2) << c.color;
    }
}

TEST_F(AdBannerViewTest, ImageAdsAreAnnouncedOnlyOnceLoaded)
{
    server.route(QStringLiteral("/ad.png"), 200, pngBytes(640, 96, QColor(10, 200, 30)), "image/png");
    const QByteArray json = R"({"enabled-result":true,"ads-result":[{"id":"I","type":"image",
        "imageUrl":"@/ad.png","imageUrlRetina":"@/ad.png","imageUrlRetina-iPad":"@/missing.png"}]})";
    cache(QByteArray(json).replace("@", server.baseAddress().toUtf8()));
    auto result = make("result");
    result->check();
    settle();
    // Not yet announced: the image is still on its way.
    EXPECT_FALSE(Settings::contains(QStringLiteral("adBannerLastAdDisplayed-result")));
    ASSERT_TRUE(waitUntil([&] { return recorder.available == 1; }));
    auto *picture = result->findChild<ui::ImageView *>(QStringLiteral("AdBannerImage"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image().toImage().pixelColor(5, 5), QColor(10, 200, 30));
    EXPECT_EQ(Settings::value(QStringLiteral("adBannerLastAdDisplayed-result")).toString(), QStringLiteral("I"));

    // A tablet of scale 2 asks for the missing image: a 404 announces nothing and records nothing.
    DeviceProfile tablet = DeviceProfile::tablet();
    tablet.scale = 2.0;
    DeviceProfile::setCurrent(tablet);
    Settings::remove(QStringLiteral("adBannerLastAdDisplayed-result"));
    auto other = make("result");
    other->check();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(QStringLiteral("/missing.png")).size() >= 1; }));
    waitUntil([&] { return other->findChildren<QWidget *>().isEmpty(); }, 2.0);
    settle();
    EXPECT_EQ(recorder.available, 1);
    EXPECT_TRUE(other->findChildren<QWidget *>().isEmpty());
    EXPECT_FALSE(Settings::contains(QStringLiteral("adBannerLastAdDisplayed-result")));
}

// A home ad whose retina picture answers 404, followed by a text ad: the broken ad is passed
// over at once, the text ad shows on the checks the frequency rule grants (frequency 3,
// position 1: the first and the fourth), and the broken picture is asked for only once.
TEST_F(AdBannerViewTest, ABrokenImageAdIsPassedOverAndTheRotationMovesOn)
{
    ImageCache::shared().forgetFailures();
    const QByteArray json = R"({"enabled-home":true,"frequency-home":3,"display-position-home":1,"ads-home":[
        {"id":"I","type":"image","imageUrl":"@/broken.png","imageUrlRetina":"@/broken-retina.png"},
        {"id":"T","type":"text","text1":"The sky at night","text2":"Download"}]})";
    cache(QByteArray(json).replace("@", server.baseAddress().toUtf8()));
    struct Step {
        int counter;
        bool shown;
    };
    const Step steps[] = {{1, true}, {2, false}, {0, false}, {1, true}, {2, false}, {0, false}, {1, true}};
    int launch = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(++launch);
        const int before = recorder.available;
        auto home = make("home");
        home->check();
        if (step.shown) {
            ASSERT_TRUE(waitUntil([&] { return recorder.available == before + 1; }, 5));
        }
        settle();
        EXPECT_EQ(counter("home"), step.counter);
        EXPECT_EQ(recorder.available, before + (step.shown ? 1 : 0));
        if (step.shown) {
            EXPECT_EQ(home->drawnAdId(), QStringLiteral("T"));
            ASSERT_TRUE(home->text1());
            EXPECT_EQ(home->text1()->text(), QStringLiteral("The sky at night"));
            EXPECT_EQ(Settings::value(QStringLiteral("adBannerLastAdDisplayed-home")).toString(), QStringLiteral("T"));
        }
    }
    QStringList paths;
    for (const LoggedRequest &r : server.requests())
        paths << r.path;
    EXPECT_EQ(server.requestsTo(QStringLiteral("/broken-retina.png")).size(), 1) << paths.join(' ').toStdString();
}

// A configuration download that trickles one byte every 100 ms ends at the document deadline
// as a time-out, and the cached configuration is used.
TEST_F(AdBannerViewTest, ATricklingConfigurationEndsAtItsDeadlineAndTheCacheIsUsed)
{
    cache(kTextAds);
    Settings::setValue(QStringLiteral("lastAdBannerUpload"), clock->now() - 90'000);
    server.handle(QString::fromLatin1(AdBannerView::kConfigPath), [](const LoggedRequest &) {
        TestAnswer a;
        a.body = QByteArray(R"({"enabled-home":false})") + QByteArray(400, ' ');
        a.dripMs = 100;
        return a;
    });
    const int saved = CachedDocument::deadlineMs();
    CachedDocument::setDeadlineMs(600);
    auto home = make("home");
    home->check();
    CachedDocument::setDeadlineMs(saved);
    ASSERT_TRUE(waitUntil([&] { return recorder.available == 1; }, 10));
    EXPECT_EQ(home->drawnAdId(), QStringLiteral("T1"));
    EXPECT_FALSE(logged.filter(QStringLiteral("(ad banner)")).filter(QStringLiteral("request error")).isEmpty());
    EXPECT_EQ(CachedDocument::kDefaultDeadlineMs, 60'000);
}

// The home screen's text banner on a phone at 2x, with the sample server's house text ad and
// a long one: a strip as high as the close button reaches (no dark box over the photo frame),
// the disc centred on the strip's height, the labels' text fitted whole (or ended with an
// ellipsis) within label frames that stop before the chevron and the close button, and
// nothing drawn under the close button.
TEST_F(AdBannerViewTest, HomeTextBannerLaysOutAsAStripWithNothingUnderTheClose)
{
    struct Case {
        const char *text1, *text2;
        bool whole;
    };
    const Case cases[] = {{"Starlight", "The sky at night, free", true},
                          {"A very long first line that no banner could ever hold at fourteen points",
                           "And a second line just as long, which must still end before the close button", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text1);
        Settings::remove(QStringLiteral("adBannerLastAdDisplayed-home"));
        cache(QByteArray(R"({"enabled-home":true,"ads-home":[{"id":"S","type":"text","color":[120,100,220],"text1":")") +
              c.text1 + R"(","text2":")" + c.text2 + R"("}]})");
        auto home = make("home");
        home->check();
        settle();
        ASSERT_EQ(home->drawnAdId(), QStringLiteral("S"));
        auto *close = home->findChild<QAbstractButton *>(QStringLiteral("AdBannerClose"));
        ASSERT_TRUE(close);
        const QRect closeFrame = close->geometry();
        EXPECT_EQ(closeFrame, QRect(254 - 44 - 10, 14, 44, 44));
        // The strip: 58 points (the close button's frame ends there), not the 284 of the box.
        EXPECT_EQ(home->size(), QSize(254, 58));
        for (QLabel *label : {home->text1(), home->text2()}) {
            ASSERT_TRUE(label);
            const QRect r = label->geometry();
            EXPECT_EQ(r.left(), 45);
            EXPECT_LT(r.right(), closeFrame.left());
            EXPECT_LE(r.bottom(), home->height());
            EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(label->text()), r.width());
        }
        // The 48-point layout centred in the strip: labels 5 points lower than on a result banner.
        EXPECT_EQ(home->text1()->y(), 12);
        EXPECT_EQ(home->text2()->y(), 28);
        if (c.whole) {
            EXPECT_EQ(home->text1()->text(), QString::fromUtf8(c.text1));
            EXPECT_EQ(home->text2()->text(), QString::fromUtf8(c.text2));
        } else {
            EXPECT_TRUE(home->text2()->text().endsWith(QChar(0x2026)));
        }

        const QImage drawn = home->findChild<ui::ImageView *>()->image().toImage();
        ASSERT_EQ(drawn.size(), QSize(508, 116));  // 2x
        // The disc: h / 2 - 13 = 16, h / 2 - 11 = 18, 22 across; left of the letter it is the ad's colour.
        const QColor disc = drawn.pixelColor(2 * 20, 2 * 29);
        EXPECT_NEAR(disc.red(), 120, 3);
        EXPECT_NEAR(disc.green(), 100, 3);
        EXPECT_NEAR(disc.blue(), 220, 3);
        // Under the close button the strip shows its bare background (no chevron, no text).
        const QImage bare = AdBannerView::backgroundImage(QSizeF(254, 58), 2.0);
        int worst = 0;
        for (int y = 2 * closeFrame.top(); y < 2 * (closeFrame.bottom() + 1) && y < drawn.height(); ++y)
            for (int x = 2 * closeFrame.left(); x < 2 * (closeFrame.right() + 1); ++x)
                worst = std::max(worst, std::abs(qGray(drawn.pixel(x, y)) - qGray(bare.pixel(x, y))));
        EXPECT_LE(worst, 1);

        // The next check of a picture or collection banner gets the whole box back.
        home->clean();
        EXPECT_EQ(home->size(), QSize(254, 284));
    }
}

// Only the first 50 ads count: with the first 50 installed, the 51st is never shown.
TEST_F(AdBannerViewTest, OnlyTheFirstFiftyAdsAreUsed)
{
    QByteArray ads;
    for (int i = 0; i < 60; ++i)
        ads += (i ? "," : "") + QByteArray(R"({"id":"A)") + QByteArray::number(i) + R"(","type":"text","urlScheme":")" +
               (i < 50 ? "fixtureinstalled" : "other") + R"("})";
    cache(R"({"enabled-home":true,"ads-home":[)" + ads + "]}");
    auto home = make("home");
    home->check();
    settle();
    EXPECT_EQ(home->currentBannerIndex(), -1);
    EXPECT_EQ(recorder.available, 0);
}

TEST_F(AdBannerViewTest, CollectionBannerFromTheMissingApplications)
{
    // Four missing applications (the second free and new) and one installed.
    QFile list(MoreAppsChecker::getJsonUrl());
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(R"({"enabled":false,"apps":[
        {"name":"In","urlScheme":"fixtureinstalled","icon":"in.png"},
        {"name":"M0","urlScheme":"m0","icon":"m0.png","itunesLink":"https://store.example.com/m0"},
        {"name":"M1","urlScheme":"m1","icon":"m1.png","itunesLink":"https://store.example.com/m1","free":true,"new":true},
        {"name":"M2","urlScheme":"m2","icon":"m2.png","itunesLink":"file:///etc/passwd"},
        {"name":"M3","urlScheme":"m3","icon":"m3.png","itunesLink":"https://store.example.com/m3"}]})");
    list.close();
    cache(R"({"enabled-home":true,"use-collection-ad-only-home":true,"enabled-result":true,"use-collection-ad-only-result":true})");
    auto home = make("home");
    home->check();
    settle();
    // The list's "enabled" false does not matter to the collection.
    ASSERT_EQ(recorder.available, 1);
    ASSERT_EQ(home->apps().size(), 4);
    EXPECT_EQ(home->apps()[0].name, QStringLiteral("M1"));  // new first
    auto *first = home->findChild<QAbstractButton *>(QStringLiteral("AdBannerApp0"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->geometry().center(), QPoint(52, 150));
    EXPECT_EQ(first->size(), QSize(57, 57));
    EXPECT_EQ(home->findChildren<ui::ImageView *>(QStringLiteral("AdBannerPlaceholder")).size(), 2);
    EXPECT_TRUE(home->findChild<QWidget *>(QStringLiteral("AdBannerBadge0")));
    EXPECT_FALSE(home->findChild<QWidget *>(QStringLiteral("AdBannerBadge1")));
    EXPECT_FALSE(home->findChild<QWidget *>(QStringLiteral("AdBannerMissingText")));
    first->click();
    home->findChild<QAbstractButton *>(QStringLiteral("AdBannerApp2"))->click();  // M2: a file link, refused
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://store.example.com/m1"))});
    home->openAppStore(99);  // beyond the list: nothing

    // The result banner on a phone with four: one row centred on 160, no text.
    auto result = make("result");
    result->check();
    settle();
    ASSERT_EQ(result->apps().size(), 4);
    const QPointF centre = QRectF(result->findChild<QAbstractButton *>(QStringLiteral("AdBannerApp0"))->geometry()).center();
    EXPECT_NEAR(centre.x(), 160 - 1.5 * 55, 0.5);
    EXPECT_NEAR(centre.y(), 24, 0.5);
    EXPECT_FALSE(result->findChild<QWidget *>(QStringLiteral("AdBannerResultText")));
}

TEST_F(AdBannerViewTest, OneMissingApplicationSaysOne)
{
    QFile list(MoreAppsChecker::getJsonUrl());
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(R"({"apps":[{"name":"M0","urlScheme":"m0","icon":"m0.png"}]})");
    list.close();
    cache(R"({"enabled-home":true,"use-collection-ad-only-home":true})");
    auto home = make("home");
    home->check();
    auto *label = home->findChild<QLabel *>(QStringLiteral("AdBannerMissingText"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().contains(QStringLiteral("one"))) << label->text().toStdString();
    EXPECT_EQ(home->findChild<QAbstractButton *>(QStringLiteral("AdBannerApp0"))->geometry().center(), QPoint(127, 170));
    // Every application installed: nothing drawn, but the check counts as loaded.
    list.open(QIODevice::WriteOnly | QIODevice::Truncate);
    list.write(R"({"apps":[{"name":"In","urlScheme":"fixtureinstalled"}]})");
    list.close();
    settle();
    recorder = Recorder();
    home->check();
    settle();
    EXPECT_EQ(recorder.available, 0);
    EXPECT_TRUE(home->isLoaded());
}

TEST_F(AdBannerViewTest, ScriptedNetworks)
{
    cache(R"({"enabled-result":true,"use-iad-banner":true})");
    struct Case {
        DeviceProfile device;
        int admobHeight, iadHeight;
    };
    const Case cases[] = {{DeviceProfile::phone(), 50, 50}, {DeviceProfile::tablet(), 90, 66}};
    for (const Case &c : cases) {
        DeviceProfile::setCurrent(c.device);
        networks = std::make_shared<ScriptedNetworks>();
        AdNetworks::setProvider(networks);
        recorder = Recorder();
        auto result = make("result");
        result->setCanUseExternalAds(true);
        result->check();
        ASSERT_EQ(networks->loads[kIAd], 1);
        // The first network fails, twice: the second is requested once.
        networks->fail(AdNetworkKind::IAd);
        networks->fail(AdNetworkKind::IAd);
        EXPECT_EQ(networks->loads[kAdMob], 1);
        EXPECT_EQ(logged.filter(QStringLiteral("iAD error scripted failure")).size(), 2);
        networks->receive(AdNetworkKind::AdMob);
        settle();
        EXPECT_EQ(result->height(), c.admobHeight);
        EXPECT_EQ(networks->latest[kAdMob]->widget->parentWidget(), result.get());
        EXPECT_EQ(recorder.available, 1);
        // A failure while the second shows does not request it again.
        networks->fail(AdNetworkKind::IAd);
        EXPECT_EQ(networks->loads[kAdMob], 1);
        // The first delivers later: the second is removed and released.
        networks->receive(AdNetworkKind::IAd);
        settle();
        EXPECT_EQ(networks->destroyed[kAdMob], 1);
        EXPECT_EQ(result->height(), c.iadHeight);
        EXPECT_EQ(networks->latest[kIAd]->widget->parentWidget(), result.get());
        EXPECT_EQ(recorder.available, 2);
        logged.clear();
    }
    // The second fails: logged, the screen not told.
    cache(R"({"enabled-result":true,"use-admob":true})");
    recorder = Recorder();
    auto result = make("result");
    result->setCanUseExternalAds(true);
    result->check();
    networks->fail(AdNetworkKind::AdMob);
    settle();
    EXPECT_EQ(logged.filter(QStringLiteral("adMob error scripted failure")).size(), 1);
    EXPECT_EQ(recorder.available, 0);
}

TEST_F(AdBannerViewTest, TheDesktopHasNoNetwork)
{
    AdNetworks::setProvider(nullptr);
    EXPECT_FALSE(AdNetworkSettings::canUseExternalAds());
    cache(R"({"enabled-result":true,"use-iad-banner":true})");
    auto result = make("result");
    result->setCanUseExternalAds(true);
    result->check();
    // Nothing answers inside the check; on the next turn both networks fail, in order.
    EXPECT_TRUE(logged.filter(QStringLiteral("error")).isEmpty());
    waitUntil([&] { return logged.filter(QStringLiteral("adMob error")).size() == 1; }, 2.0);
    EXPECT_EQ(logged.filter(QStringLiteral("iAD error")).size(), 1);
    EXPECT_EQ(logged.filter(QStringLiteral("adMob error")).size(), 1);
    EXPECT_EQ(recorder.available, 0);
    EXPECT_TRUE(result->findChildren<QWidget *>().isEmpty());
}

#include "AdBannerViewTest.moc"
