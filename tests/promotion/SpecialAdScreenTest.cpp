// The special-offer screen: the choice of the sibling (in turn, at random, the 50 tries), the
// foreground time, the download and the conditions that stop an offer, a run that is cancelled
// or fails or outlives its screen, the bubbles' flight, the close button and the store page.
#include "AdBannerCheckingScreen.h"
#include "ChoicesManager.h"
#include "NavigationController.h"
#include "PromotionTestSupport.h"
#include "VelmSpecialAdBubble.h"
#include "VelmSpecialAdViewController.h"
#include "VelmTransformation.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <algorithm>
#include <atomic>
#include <cmath>

using namespace velm;
using namespace velm::test;

namespace {

// The path the fake server answers at. makeScreen counts requests to it to tell whether a screen
// downloaded the configuration.
const char *const kDocPath = "/data/ads/ios/interstitial.json";

// The configuration: every listed sibling "apps" entry enabled unless named in disabled.
QJsonObject config(bool random, const QStringList &listed, const QStringList &disabled = {})
{
    // Each listed scheme becomes an entry with id "com.velm." plus the scheme, and only trevolo is
    // marked free. A scheme named in disabled gets enabled false, so config(false, kAll, kAll)
    // yields six entries, all switched off.
    QJsonArray apps;
    for (const QString &scheme : listed)
        apps.append(QJsonObject{{"id", "com.velm." + scheme}, {"enabled", !disabled.contains(scheme)}, {"isFree", scheme == "trevolo"}});
    // Interval 60 is the foreground time the offer needs. reset stores 100 s, so the default offer
    // passes; the 59 s cases fall one second short.
    return QJsonObject{{"interval", 60}, {"enabled", true}, {"enabled-special-ad", true}, {"random", random}, {"apps", apps}};
}

// The six schemes in the order the tests expect of the sibling table, so rowOf turns a scheme into
// its expected row index (trevolo 0, ilvex 3, quandel 4).
const QStringList kAll{"trevolo", "ostrel", "pendral", "ilvex", "quandel", "borvane"};

QList<SpecialAdSibling> rows()
{
    return VelmSpecialAdViewController::siblingTable(QString());
}

int rowOf(const QString &scheme)
{
    // indexOf gives -1 for a scheme not in kAll, the same value ChoiceTable uses for no choice.
    return int(kAll.indexOf(scheme));
}

// A library of n saved photos.
class ScriptedLibrary : public SpecialAdPhotoLibrary {
public:
    int photoCount() const override { return count; }
    Image originalPhotoForName(const QString &) const override { return {}; }
    QVariantMap metadataForName(const QString &) const override { return {}; }
    // Two photos are enough for an offer; ConditionsThatStopTheOffer lowers this to 1 to stop one.
    int count = 2;
};

// A sibling effect that paints the photo one colour (or fails), after the mesh phase of the
// base class.
class PaintingEffect : public VelmTransformation {
public:
    PaintingEffect(const Image &photo, bool fail) : VelmTransformation(photo), m_fail(fail) {}
    Image doImageTransformOnImage(const Image &image) override
    {
        // A null input or the fail flag makes the effect fail.
        // AFailedRunOrAScreenGoneClearsTheFlag drives this through failRun.
        if (m_fail || image.isNull())
            return failWithError(QStringLiteral("scripted failure"));
        // The output keeps the input's bitmap size, filled with the green that
        // AResultMakesTheScreenAvailable reads back at pixel (3, 3).
        QImage out(image.bitmapSize(), QImage::Format_ARGB32_Premultiplied);
        out.fill(QColor(30, 160, 60));
        return Image(out);
    }

private:
    bool m_fail;
};

// Counts checkAdBanner calls, so the bubble test can see that closing the offer makes the root
// below it check its banner exactly once.
class RootScreen : public ui::ViewController, public ui::NavigationControllerDelegate, public AdBannerCheckingScreen {
public:
    void checkAdBanner() override { ++bannerChecks; }
    int bannerChecks = 0;
};

class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // Reached through QDesktopServices::setUrlHandler by slot name, which is why open is a slot
    // and the file includes its moc output at the end.
    void open(const QUrl &url) { opened << url; }

public:
    QList<QUrl> opened;
};

class SpecialAdScreen : public PromotionTest {
public:
    using PromotionTest::clock;
    using PromotionTest::server;

    void SetUp() override
    {
        PromotionTest::SetUp();
        // reset also runs at the start of each ConditionsThatStopTheOffer case, so every case
        // starts from the offer that would be made and changes one thing.
        reset();
    }
    // The state of an offer that is made: two photos, a working photo, 100 s of foreground
    // time (interval 60), Trevolo enabled with a store identifier, no cache, due to download.
    void reset()
    {
        logged.clear();
        made = 0;
        missingInputs = false;
        failRun = false;
        // A fresh library on each reset, so a case that lowered count to 1 does not carry over
        // into the next.
        library = std::make_shared<ScriptedLibrary>();
        VelmSpecialAdViewController::setPhotoLibrary(library);
        VelmSpecialAdViewController::resetMakers();
        // The maker counts its calls in made. With missingInputs it writes the reason and returns
        // null; otherwise it builds a PaintingEffect from the working photo, failing when failRun
        // is set.
        VelmSpecialAdViewController::setMakerForClass(QStringLiteral("TrevoloTransformation"),
                                                      [this](const SpecialAdSibling &, QString *why) -> std::shared_ptr<VelmTransformation> {
                                                          ++made;
                                                          if (missingInputs) {
                                                              *why = QStringLiteral("scripted missing input");
                                                              return nullptr;
                                                          }
                                                          return std::make_shared<PaintingEffect>(ChoicesManager::sharedManager().originalImage(), failRun);
                                                      });
        QImage photo(24, 32, QImage::Format_ARGB32_Premultiplied);
        photo.fill(QColor(200, 150, 130));
        ChoicesManager::sharedManager().setOriginalImage(Image(photo));
        // As the settings file reads "trevolo=111,ostrel=222": a list.
        Settings::setValue(QStringLiteral("specialAdStoreIds"), QStringList{"trevolo=111", "ostrel=222"});
        // 100 s accumulated plus an activation at the current clock time give 100 s of foreground
        // time, above the interval of 60 served below.
        Settings::setValue(QStringLiteral("specialAdTimeAccumulated"), 100.0);
        Settings::setValue(QStringLiteral("lastDidBecomeActive"), clock->now());
        serve(config(false, {"trevolo"}));
        // With no upload time stored and no cached file, the next screen downloads the
        // configuration.
        Settings::remove(QStringLiteral("lastSpecialAdUpload"));
        QFile::remove(VelmSpecialAdViewController::getJsonUrl());
    }
    void TearDown() override
    {
        // No run may outlive its test.
        dispatcher()->pumpUntil([] { return !VelmSpecialAdViewController::otherIterationIsRunning(); }, 30);
        VelmSpecialAdViewController::resetMakers();
        VelmSpecialAdViewController::setPhotoLibrary(nullptr);
        ChoicesManager::sharedManager().setOriginalImage(Image());
        PromotionTest::TearDown();
    }
    void serve(const QJsonObject &doc) { server.route(QString::fromLatin1(kDocPath), 200, QJsonDocument(doc).toJson()); }
    // Makes a screen and waits until its check has settled (the download answered, the run
    // started or not).
    std::unique_ptr<VelmSpecialAdViewController> makeScreen()
    {
        // Requests are counted before the screen exists, so the wait below sees only the download
        // this screen starts.
        const auto before = server.requestsTo(QString::fromLatin1(kDocPath)).size();
        const bool downloads = !Settings::contains(QStringLiteral("lastSpecialAdUpload"));
        // The answer is parsed once stored: without an older copy, the file tells when.
        if (downloads)
            QFile::remove(VelmSpecialAdViewController::getJsonUrl());
        auto screen = std::make_unique<VelmSpecialAdViewController>(DeviceProfile::phone());
        if (downloads) {
            // Asserted only when a download is due; a screen made while an upload time is stored
            // sends no new request.
            EXPECT_TRUE(waitUntil([&] { return server.requestsTo(QString::fromLatin1(kDocPath)).size() > before; }));
        }
        // Not asserted: in the stopping cases the file may never appear, and the wait simply ends
        // after 2 s.
        waitUntil([&] { return QFileInfo::exists(VelmSpecialAdViewController::getJsonUrl()); }, 2);
        QCoreApplication::processEvents();
        return screen;
    }
    // Runs the worker's answer through.
    bool settle(const std::function<bool()> &pred)
    {
        // Up to 3000 rounds of 10 ms, about 30 s in all. Each round pumps the dispatcher for the
        // worker's answer and then the Qt event loop to deliver it; the predicate's last value is
        // returned.
        for (int i = 0; i < 3000 && !pred(); ++i) {
            dispatcher()->pumpUntil(pred, 0.01);
            QCoreApplication::processEvents();
        }
        return pred();
    }

    std::shared_ptr<ScriptedLibrary> library;
    // AResultMakesTheScreenAvailable uses this count to show that a second screen made while a run
    // is in progress does not check again.
    int made = 0;
    bool missingInputs = false;
    bool failRun = false;
};

} // namespace

TEST(SpecialAdChoice, ChoiceTable)
{
    const QList<SpecialAdSibling> table = rows();
    const QString trevolo = table[rowOf("trevolo")].id, ostrel = table[rowOf("ostrel")].id;
    struct Case {
        const char *what;
        QJsonObject config;
        QString last;
        QStringList ineligible;  // enabled, but installed, without store id, effect or inputs
        // The value the random source returns for this case; the in-turn cases ignore it and pass
        // 0.
        quint32 randomBits;
        int expected;            // -1: no choice after 50 tries
    };
    // In turn, after ostrel comes pendral, which is ineligible, so ilvex (row 3) is chosen, and
    // after the last row the choice wraps to trevolo (row 0). At random, bits 4 expects quandel
    // (row 4), while bits 6 expects ostrel, the row after trevolo, since trevolo was the last one
    // shown.
    const Case cases[] = {
        {"every sibling disabled", config(false, kAll, kAll), QString(), {}, 0, -1},
        {"every sibling installed", config(true, kAll), QString(), kAll, 3, -1},
        {"in turn: the one after the last", config(false, kAll), trevolo, {}, 0, rowOf("ostrel")},
        {"in turn, nothing shown yet: the first", config(false, kAll), QString(), {}, 0, rowOf("trevolo")},
        {"an effect not built here is skipped", config(false, kAll), ostrel, {"pendral"}, 0, rowOf("ilvex")},
        {"the last row wraps to the first", config(false, kAll), table.last().id, {}, 0, rowOf("trevolo")},
        {"a sibling missing from the list restarts from the first row", config(false, {"trevolo", "quandel"}), trevolo, {}, 0,
         rowOf("trevolo")},
        {"random, one enabled: it may come again", config(true, {"ostrel"}), ostrel, {}, 1, rowOf("ostrel")},
        {"random: the drawn row", config(true, kAll), trevolo, {}, 4, rowOf("quandel")},
        {"random: the last one drawn moves on", config(true, kAll), trevolo, {}, 6, rowOf("ostrel")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList log;
        // Log::setSink returns the sink it replaces, which is put back after the choice so each
        // case captures only its own lines.
        const auto sink = Log::setSink([&](const QString &line) { log << line; });
        int asked = 0;
        const auto chosen = VelmSpecialAdViewController::chooseSibling(
            table, c.config, c.last, [&] { return c.randomBits; },
            [&](int row) {
                // The eligibility callback counts its calls and refuses any scheme the case lists
                // as ineligible.
                ++asked;
                return !c.ineligible.contains(kAll[row]);
            });
        Log::setSink(sink);
        EXPECT_EQ(chosen.value_or(-1), c.expected);
        // The "Infinity loop" line must be logged exactly once when no sibling is chosen, and
        // never otherwise.
        EXPECT_EQ(log.count(QStringLiteral("Infinity loop in special ad transformation choosing")), c.expected < 0 ? 1 : 0);
        if (QString::fromLatin1(c.what) == QLatin1String("every sibling installed")) {
            // With all six enabled but all ineligible, the chooser must ask exactly kMaxTries
            // times before giving up.
            EXPECT_EQ(asked, VelmSpecialAdViewController::kMaxTries);
        }
    }
}

TEST(SpecialAdChoice, RandomWithTwoEnabledNeverRepeatsTheLast)
{
    const QList<SpecialAdSibling> table = rows();
    // Only ostrel and ilvex stay enabled. With either as the last shown, each of twelve random
    // values must yield the other, unlike the single-enabled case where a repeat is allowed.
    const QJsonObject cfg = config(true, kAll, {"trevolo", "pendral", "quandel", "borvane"});
    for (const QString &last : {table[rowOf("ostrel")].id, table[rowOf("ilvex")].id}) {
        for (quint32 bits = 0; bits < 12; ++bits) {
            const auto chosen = VelmSpecialAdViewController::chooseSibling(table, cfg, last, [bits] { return bits; },
                                                                           [](int) { return true; });
            ASSERT_TRUE(chosen.has_value()) << bits;
            EXPECT_NE(table[*chosen].id, last) << bits;
        }
    }
}

TEST(SpecialAdChoice, ForegroundTimeHoldsEachTermAtZero)
{
    struct Case {
        double accumulated, lastActive, now, expected;
    };
    // Each term is held at zero before the two are added: accumulated -500, last 900, now 1000
    // gives 0 + 100 = 100, and a last activation of 0 counts the whole 1000 s since time 0.
    const Case cases[] = {
        {100, 1000, 1030, 130},        // the sum plus the current stretch
        {0, 1000, 1000, 0},            // just activated
        {100, 1100, 1000, 100},        // an activation time in the future counts as none
        {-500, 900, 1000, 100},        // a negative sum counts as none
        {NAN, 900, 1000, 100},         // so does a sum that is not a number
        {50, 0, 1000, 1050},           // no activation stored: time 0
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(VelmSpecialAdViewController::foregroundTime(c.accumulated, c.lastActive, c.now), c.expected)
            << c.accumulated << " " << c.lastActive << " " << c.now;
}

TEST(SpecialAdBubbleCurve, BackOutCurve)
{
    // f(t) = (t - 1)^2 (2.05 (t - 1) + 1.05) + 1, worked out by hand.
    EXPECT_FLOAT_EQ(VelmSpecialAdBubble::curve(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(VelmSpecialAdBubble::curve(1.0f), 1.0f);
    // At t = 0.25, u = -0.75, u² = 0.5625 and 2.05u + 1.05 = -0.4875, so f = 1 - 0.27421875 =
    // 0.72578125. At t = 0.5 the bracket is 0.025, giving 1.00625.
    EXPECT_NEAR(VelmSpecialAdBubble::curve(0.25f), 0.72578125, 1e-6);
    EXPECT_NEAR(VelmSpecialAdBubble::curve(0.5f), 1.00625, 1e-6);
    EXPECT_NEAR(VelmSpecialAdBubble::curve(0.8f), 1.0256, 1e-6);
    // The overshoot: above 1 on the way, the peak at f'(t) = 0, u = -2.1 / 6.15.
    const double u = -2.1 / 6.15;
    // The derivative 6.15u² + 2.1u vanishes at u = -2.1 / 6.15, about -0.341, so the peak is at t
    // ≈ 0.659, and its value must exceed 1.02.
    EXPECT_NEAR(VelmSpecialAdBubble::curve(float(u + 1)), u * u * (2.05 * u + 1.05) + 1, 1e-6);
    EXPECT_GT(VelmSpecialAdBubble::curve(float(u + 1)), 1.02);
}

TEST(SpecialAdStore, StoreLinks)
{
    struct Case {
        const char *store, *name, *id, *expected;
    };
    // A trailing slash on the store address is not doubled, and the name is lowercased. An empty
    // id, an id containing path segments, or an empty store address each give an empty link.
    const Case cases[] = {
        {"https://store.example.com", "Trevolo", "123456", "https://store.example.com/app/trevolo/id123456"},
        {"https://store.example.com/", "Ostrel", "7", "https://store.example.com/app/ostrel/id7"},
        {"https://store.example.com", "Trevolo", "", ""},
        {"https://store.example.com", "Trevolo", "12/../x", ""},
        {"", "Trevolo", "123", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VelmSpecialAdViewController::storeLink(c.store, c.name, c.id), QString::fromLatin1(c.expected)) << c.id;
    // At scale 2, "@2x" goes before the extension; at scale 1 the path is unchanged.
    EXPECT_EQ(VelmSpecialAdViewController::getIconPathWithBasePath("http://h/data/icons/icon_ilvex_57.png", 2.0),
              QStringLiteral("http://h/data/icons/icon_ilvex_57@2x.png"));
    EXPECT_EQ(VelmSpecialAdViewController::getIconPathWithBasePath("http://h/data/icons/icon_ilvex_57.png", 1.0),
              QStringLiteral("http://h/data/icons/icon_ilvex_57.png"));
}

TEST_F(SpecialAdScreen, AResultMakesTheScreenAvailable)
{
    // The fixture's defaults make this screen download once, log its interval and foreground time,
    // and start exactly one run.
    auto screen = makeScreen();
    EXPECT_EQ(server.requestsTo(QString::fromLatin1(kDocPath)).size(), 1);
    EXPECT_TRUE(logged.contains(QStringLiteral("interval 60.000000")));
    EXPECT_TRUE(logged.contains(QStringLiteral("timeAccumulated 100.000000")));
    ASSERT_EQ(made, 1);
    EXPECT_TRUE(VelmSpecialAdViewController::otherIterationIsRunning());
    // A second screen made meanwhile does not check.
    VelmSpecialAdViewController second(DeviceProfile::phone());
    // A second screen made while the first run is in progress does not call the maker again, and
    // it never becomes available.
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(settle([&] { return screen->isAvailable(); }));
    EXPECT_FALSE(VelmSpecialAdViewController::otherIterationIsRunning());
    EXPECT_TRUE(logged.contains(QStringLiteral("IS AVAILABLE TrevoloTransformation")));
    // The result image is the effect's output, the green PaintingEffect fills it with.
    EXPECT_EQ(screen->transformationImage().bitmap().pixelColor(3, 3), QColor(30, 160, 60));
    EXPECT_FALSE(second.isAvailable());
}

TEST_F(SpecialAdScreen, CancelDropsTheResultAndClearsTheFlag)
{
    auto screen = makeScreen();
    ASSERT_TRUE(VelmSpecialAdViewController::otherIterationIsRunning());
    // After a cancel mid-run, the run must still clear the in-progress flag, drop its image, log
    // the cancel and record no last sibling.
    screen->setIsCanceled(true);
    ASSERT_TRUE(settle([] { return !VelmSpecialAdViewController::otherIterationIsRunning(); }));
    EXPECT_FALSE(screen->isAvailable());
    EXPECT_TRUE(screen->transformationImage().isNull());
    EXPECT_TRUE(logged.contains(QStringLiteral("SPECIAL AD CANCELED")));
    EXPECT_FALSE(Settings::contains(QStringLiteral("specialAdLastTransformation")));
}

TEST_F(SpecialAdScreen, AFailedRunOrAScreenGoneClearsTheFlag)
{
    // The first pass uses a run that fails; the second destroys the screen while its run is in
    // progress. Both must clear the in-progress flag, and the upload time is removed on each pass
    // so each screen downloads again.
    for (bool gone : {false, true}) {
        SCOPED_TRACE(gone);
        Settings::remove(QStringLiteral("lastSpecialAdUpload"));
        failRun = !gone;
        auto screen = makeScreen();
        ASSERT_TRUE(VelmSpecialAdViewController::otherIterationIsRunning());
        if (gone)
            screen.reset();
        ASSERT_TRUE(settle([] { return !VelmSpecialAdViewController::otherIterationIsRunning(); }));
        if (screen) {
            EXPECT_FALSE(screen->isAvailable());
        }
    }
}

TEST_F(SpecialAdScreen, ConditionsThatStopTheOffer)
{
    struct Case {
        const char *what;
        std::function<void(SpecialAdScreen &)> arrange;
        const char *logLine;  // a line that must be logged ("" for none)
    };
    // Each case changes one input of the default offer. An empty logLine checks only that no run
    // starts and the screen stays unavailable. With 59 s accumulated and the activation at the
    // current time, foreground time is 59, one second under the interval of 60.
    const Case cases[] = {
        {"one photo only", [](SpecialAdScreen &t) { t.library->count = 1; }, ""},
        {"too little foreground time",
         [](SpecialAdScreen &) { Settings::setValue(QStringLiteral("specialAdTimeAccumulated"), 59.0); }, "timeAccumulated 59.000000"},
        {"a future activation does not subtract",
         [](SpecialAdScreen &t) {
             Settings::setValue(QStringLiteral("specialAdTimeAccumulated"), 59.0);
             // An activation 500 s in the future adds nothing rather than subtracting, so the
             // logged time stays 59.
             Settings::setValue(QStringLiteral("lastDidBecomeActive"), t.clock->now() + 500);
         },
         "timeAccumulated 59.000000"},
        {"a fresh settings file has no foreground time yet",
         [](SpecialAdScreen &) {
             Settings::remove(QStringLiteral("specialAdTimeAccumulated"));
             Settings::remove(QStringLiteral("lastDidBecomeActive"));
         },
         "timeAccumulated 0.000000"},
        {"an activation never stored counts no time since it",
         [](SpecialAdScreen &) {
             Settings::setValue(QStringLiteral("specialAdTimeAccumulated"), 59.0);
             // With no activation stored, the screen logs the accumulated 59 and not the time
             // since clock zero that foregroundTime(59, 0, now) would add.
             Settings::remove(QStringLiteral("lastDidBecomeActive"));
         },
         "timeAccumulated 59.000000"},
        {"offers disabled",
         [](SpecialAdScreen &t) {
             QJsonObject c = config(false, {"trevolo"});
             c["enabled"] = false;
             t.serve(c);
         },
         ""},
        {"this kind of offer disabled",
         [](SpecialAdScreen &t) {
             QJsonObject c = config(false, {"trevolo"});
             c["enabled-special-ad"] = false;
             t.serve(c);
         },
         ""},
        {"no store identifier", [](SpecialAdScreen &) { Settings::setValue(QStringLiteral("specialAdStoreIds"), QString()); },
         "Infinity loop in special ad transformation choosing"},
        {"an input of the effect missing", [](SpecialAdScreen &t) { t.missingInputs = true; },
         "Infinity loop in special ad transformation choosing"},
        {"no working photo", [](SpecialAdScreen &) { ChoicesManager::sharedManager().setOriginalImage(Image()); }, ""},
        {"a download that is not a JSON object and no cache",
         [](SpecialAdScreen &t) { t.server.route(QString::fromLatin1(kDocPath), 200, "<html>portal</html>", "text/html"); },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before arranging, so no case inherits the previous case's changes.
        reset();
        c.arrange(*this);
        auto screen = makeScreen();
        EXPECT_FALSE(VelmSpecialAdViewController::otherIterationIsRunning());
        EXPECT_FALSE(screen->isAvailable());
        // Non-zero only for a non-empty string, so "" skips the log check.
        if (*c.logLine) {
            EXPECT_TRUE(logged.contains(QString::fromLatin1(c.logLine))) << logged.join('\n').toStdString();
        }
    }
}

TEST_F(SpecialAdScreen, ShownTheBubblesFlyInTheCloseButtonComesAtOnePointTwoSecondsAndTheyOpenTheStore)
{
    // The store address that storeLink combines with the lowercased name and the id 111 stored for
    // trevolo.
    Settings::setValue(QStringLiteral("storeWebAddress"), QStringLiteral("https://store.example.com"));
    auto *screen = makeScreen().release();
    ASSERT_TRUE(settle([&] { return screen->isAvailable(); }));
    auto *root = new RootScreen;
    ui::NavigationController nav(root);
    nav.view()->resize(320, 480);
    nav.pushViewController(screen, false);
    scheduler->runDue();
    // If the push did not deliver viewDidAppear through the scheduler, the test calls it itself,
    // so the bubbles exist either way.
    if (screen->bubbles().isEmpty())
        screen->viewDidAppear(false);

    // The sibling and a fresh foreground clock are recorded.
    EXPECT_EQ(Settings::value(QStringLiteral("specialAdLastTransformation")).toString(), QStringLiteral("com.velm.trevolo"));
    EXPECT_DOUBLE_EQ(Settings::value(QStringLiteral("specialAdTimeAccumulated")).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(Settings::value(QStringLiteral("lastDidBecomeActive")).toDouble(), clock->now());

    const QList<VelmSpecialAdBubble *> bubbles = screen->bubbles();
    ASSERT_EQ(bubbles.size(), 3);
    // Phone, not long: heights 70, 240, 86; y1 = 0 + 55 + 35, y2 = y1 + 35 + 120 + 10, y3 = y2 + 120 + 43 + 10.
    const double y1 = 90, y2 = 255, y3 = 428;
    const double targets[] = {y1, y2, y3};
    const int heights[] = {70, 240, 86};
    // Bubble frames are 10 points larger than their content in each dimension, so the centre uses
    // the height minus 10, and the width check expects 280 + 10.
    auto centreY = [](VelmSpecialAdBubble *b) { return b->y() + (b->height() - 10) / 2.0; };
    for (int i = 0; i < 3; ++i) {
        // Before flying, each bubble's centre sits half its height below the 480-point bottom
        // edge, e.g. 480 + 35 = 515 for the first bubble.
        EXPECT_DOUBLE_EQ(centreY(bubbles[i]), 480 + heights[i] / 2.0) << i;
        EXPECT_EQ(bubbles[i]->width() - 10, 280);
    }

    // At 1.19 s no close button; the first bubble is past its peak on the way.
    scheduler->advance(1.19);
    EXPECT_EQ(screen->closeButton(), nullptr);
    scheduler->advance(0.02);
    ASSERT_NE(screen->closeButton(), nullptr);
    const QRect close = screen->closeButton()->geometry();
    EXPECT_EQ(close.topLeft(), QPoint(10, 10));

    // Every flight ends near its target (the last step's value, within the overshoot's last tick).
    scheduler->advance(2.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(centreY(bubbles[i]), targets[i], 2.0) << i;

    // A bubble opens the store page in the browser.
    UrlCatcher catcher;
    // The https handler routes opened URLs to UrlCatcher instead of the browser; it is removed
    // right after the click.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    bubbles[1]->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.opened.size(), 1);
    // The address, then "/app/", "trevolo" lowercased, "/id" and the 111 taken from "trevolo=111".
    EXPECT_EQ(catcher.opened[0].toString(), QStringLiteral("https://store.example.com/app/trevolo/id111"));

    // Close returns to the root, which checks its banner.
    screen->closeButton()->click();
    // One second lets the pop finish before the root's banner check is counted.
    scheduler->advance(1.0);
    EXPECT_EQ(root->bannerChecks, 1);
    EXPECT_EQ(nav.topViewController(), root);
}

TEST_F(SpecialAdScreen, TheTitleReadsAtAContrastOfAtLeastFourAndAHalfToOne)
{
    auto *screen = makeScreen().release();
    ASSERT_TRUE(settle([&] { return screen->isAvailable(); }));
    auto *root = new RootScreen;
    ui::NavigationController nav(root);
    nav.view()->resize(320, 480);
    nav.pushViewController(screen, false);
    scheduler->runDue();
    if (screen->bubbles().isEmpty())
        screen->viewDidAppear(false);
    scheduler->advance(1.0);
    // The first QLabel is a fallback; the loop then takes the last label whose text contains
    // "Quandel".
    auto *header = screen->view()->findChild<QLabel *>();
    for (QLabel *l : screen->view()->findChildren<QLabel *>())
        if (l->text().contains(QStringLiteral("Quandel")))
            header = l;
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->text().contains(QStringLiteral("Quandel")));
    // Only the header's rectangle is grabbed, converted to RGB32 so that pixel() returns opaque
    // colours.
    const QImage shot = screen->view()->grab(header->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    // WCAG relative luminance of an sRGB colour.
    auto luminance = [](QRgb c) {
        auto lin = [](int v) {
            const double s = v / 255.0;
            // Linear below 0.03928, a 2.4 power curve above it.
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
    };
    std::vector<double> l;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            l.push_back(luminance(shot.pixel(x, y)));
    std::vector<double> sorted = l;
    std::sort(sorted.begin(), sorted.end());
    // Most of the rectangle is what lies behind the text; the text is what differs most from it.
    const double behind = sorted[sorted.size() / 2];
    std::sort(l.begin(), l.end(), [behind](double a, double b) { return std::abs(a - behind) < std::abs(b - behind); });
    // Pixels are sorted by distance from the background, and the 98th percentile is taken as the
    // text, so the most extreme 2 % of pixels do not decide the ratio.
    const double text = l[size_t(l.size() * 0.98)];
    // The contrast ratio is (lighter + 0.05) / (darker + 0.05); black on white gives 1.05 / 0.05 =
    // 21, and the check requires at least 4.5.
    const double ratio = (std::max(text, behind) + 0.05) / (std::min(text, behind) + 0.05);
    EXPECT_GE(ratio, 4.5) << "text " << text << " behind " << behind;
}

TEST_F(SpecialAdScreen, TheBubbleFollowsTheCurveOnTheClock)
{
    QWidget parent;
    parent.resize(320, 480);
    VelmSpecialAdBubble bubble(QRect(20, 480, 280, 70), &parent);
    bubble.animateToPoint(QPointF(160, 90), 0.4);
    const QPointF from(160, 480 + 35);
    scheduler->advance(0.4);  // the flight starts
    // After 10 ticks: t = 0.4 / 0.7.
    scheduler->advance(10 * VelmSpecialAdBubble::kTick + 1e-9);
    // t ≈ 0.571, u ≈ -0.429 and f ≈ 1.031, so the expected centre is 515 - 1.031 × 425 ≈ 76.6.
    // That is already past the target of 90, on the overshoot.
    const double t = 0.4 / 0.7, u = t - 1, f = u * u * (2.05 * u + 1.05) + 1;
    EXPECT_NEAR(bubble.y() + 35, from.y() + f * (90 - from.y()), 1.0);
    // A further second is past the end of the flight, so the bubble must have stopped animating.
    scheduler->advance(1.0);
    EXPECT_FALSE(bubble.isAnimating());
}

#include "SpecialAdScreenTest.moc"
