// The home screen's developer actions: the picture and markers they put in the photo state,
// the result screen they push, the settings' marker numbers, and the missing pictures.
#include "AppWindow.h"
#include "Bundle.h"
#include "HomeDeveloperActions.h"
#include "Log.h"
#include "NavigationController.h"
#include "PhotoFlowServices.h"
#include "ScreensTestSupport.h"
#include "TemporaryFolder.h"
#include "VelmHomeViewController.h"

#include <QFile>
#include <cmath>
#include <limits>

using namespace velm;
using namespace velm::test;

namespace {

// A result screen as the home screen pushes it: it learns when its push has ended.
class FakeResult : public ui::ViewController, public ui::NavigationControllerDelegate {
public:
    // When the push that shows this screen ends, it removes itself as the navigation delegate. So
    // right after an action, nav->delegate() is this screen, and after the slide it is null again.
    void navigationControllerDidShow(ui::NavigationController *nav, ui::ViewController *, bool) override
    {
        nav->setDelegate(nullptr);
    }
};

class HomeDeveloperActionsTest : public ScreensTest {
protected:
    // Both service singletons are reset before makeResultScreen is replaced, so no factory or flag
    // from an earlier test leaks in. The bis pictures are removed from the private folder, so
    // every test starts with them absent. advance(1) lets the home screen finish appearing before
    // the action under test runs.
    void SetUp() override
    {
        ScreensTest::SetUp();
        HomeScreenServices::shared() = HomeScreenServices{};
        PhotoFlowServices::shared() = PhotoFlowServices{};
        // filter starts true and photoName starts as "unset". The later checks for false and a
        // null name can only pass if this factory ran and stored those values.
        PhotoFlowServices::shared().makeResultScreen = [this](bool shouldDoFilter, const QString &name) {
            ++pushes;
            filter = shouldDoFilter;
            photoName = name;
            return new FakeResult;
        };
        // The previous sink is kept so that TearDown can restore it. Until then, every log line
        // lands in log, where the tests count lines or search them.
        previousSink = Log::setSink([this](const QString &l) { log << l; });
        QFile::remove(TemporaryFolder::filePath("bisOriginal.png"));
        QFile::remove(TemporaryFolder::filePath("bisMask.png"));
        DeviceProfile::setCurrent(DeviceProfile::phone());
        window = std::make_unique<ui::AppWindow>(DeviceProfile::phone());
        home = new VelmHomeViewController;
        nav = new ui::NavigationController(home);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        advance(1);
    }
    void TearDown() override
    {
        // The window is released before the sink is restored, and only then are the flow services
        // cleared.
        window.reset();
        Log::setSink(previousSink);
        PhotoFlowServices::shared() = PhotoFlowServices{};
    }

    // The photo state lives in the shared ChoicesManager, and each action's results are read from
    // it.
    const PhotoState &state() const { return ChoicesManager::sharedManager().state(); }

    std::unique_ptr<ui::AppWindow> window;
    ui::NavigationController *nav = nullptr;
    VelmHomeViewController *home = nullptr;
    int pushes = 0;
    bool filter = true;
    QString photoName = QStringLiteral("unset");
    QStringList log;
    Log::Sink previousSink;
};

// Scaled marker coordinates are fractional, so each axis is compared within a thousandth of a
// point.
void expectPoint(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3);
}

} // namespace

TEST_F(HomeDeveloperActionsTest, TestPhotoCutsThePortraitToTheWorkingSizeAndPushesTheComputation)
{
    // This sets a non-zero filter beforehand. Reading 0 afterwards shows the action reset the
    // state rather than adding to it.
    ChoicesManager::sharedManager().setFilterId(7);
    home->testPhoto();
    // 512 x 512 on 640 x 960: drawn 960 x 960, k = 1.875, x offset (640 - 960) / 2 = -160.
    ASSERT_EQ(state().originalImage.bitmapSize(), QSize(640, 960));
    // Each marker is its position on the 512-pixel portrait times k, with x shifted by the offset.
    // For the left eye, 204 * 1.875 - 160 = 222.5 and 101 * 1.875 = 189.375.
    expectPoint(state().eyeLPos, {204 * 1.875 - 160, 101 * 1.875});
    expectPoint(state().eyeRPos, {247 * 1.875 - 160, 103 * 1.875});
    expectPoint(state().mouthPos, {224 * 1.875 - 160, 145 * 1.875});
    expectPoint(state().chinPos, {225 * 1.875 - 160, 176 * 1.875});
    EXPECT_EQ(state().filterId, 0) << "a new photo starts from a reset state";
    EXPECT_EQ(pushes, 1);
    EXPECT_FALSE(filter);
    EXPECT_TRUE(photoName.isNull());
    EXPECT_NE(dynamic_cast<FakeResult *>(nav->delegate()), nullptr) << "the result screen hears its push end";
    // Only after the slide has run is the fake result the top screen.
    advance(1);
    EXPECT_NE(dynamic_cast<FakeResult *>(nav->topViewController()), nullptr);
}

TEST_F(HomeDeveloperActionsTest, TestGridKeepsItsSizeAndMarkersOnAPhone)
{
    home->testGrid();
    ASSERT_EQ(state().originalImage.bitmapSize(), QSize(640, 960));
    expectPoint(state().eyeLPos, {240, 400});
    expectPoint(state().eyeRPos, {400, 400});
    expectPoint(state().mouthPos, {320, 580});
    expectPoint(state().chinPos, {320, 680});
    // Grid lines every 20 pixels, the stronger ones every 80.
    const QImage &g = state().originalImage.bitmap();
    // Column 80 lies on a stronger line and reads dark. Column 90 falls between lines and stays
    // nearly white in red.
    EXPECT_LT(g.pixelColor(80, 10).red(), 100);
    EXPECT_GT(g.pixelColor(90, 10).red(), 230);
    EXPECT_EQ(pushes, 1);
}

TEST_F(HomeDeveloperActionsTest, BisReadsThePrivateFolderAndTheStoredMarkers)
{
    // A uniform green original and a white mask, both at the 640 x 960 working size, are written
    // into the private folder that bis reads.
    QImage original(640, 960, QImage::Format_ARGB32_Premultiplied);
    original.fill(QColor(10, 200, 30));
    ASSERT_TRUE(original.save(TemporaryFolder::filePath("bisOriginal.png")));
    QImage mask(640, 960, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::white);
    ASSERT_TRUE(mask.save(TemporaryFolder::filePath("bisMask.png")));

    // Three stored values are unusable: the text "left", NaN and "inf". Each of these is logged,
    // while the absent chin Y silently reads as 0.
    Settings::setValue("bisEyeLPosX", 200);
    Settings::setValue("bisEyeLPosY", "310.5");  // the text of a number is a number
    Settings::setValue("bisEyeRPosX", 420.25);
    Settings::setValue("bisEyeRPosY", 300);
    Settings::setValue("bisMouthPosX", "left");  // not a number: absent
    Settings::setValue("bisMouthPosY", std::numeric_limits<double>::quiet_NaN());
    Settings::setValue("bisChinPosX", "inf");
    // bisChinPosY absent
    home->bis();

    ASSERT_EQ(state().originalImage.bitmapSize(), QSize(640, 960));
    EXPECT_EQ(state().originalImage.bitmap().pixelColor(320, 480), QColor(10, 200, 30));
    EXPECT_EQ(state().maskImage.bitmapSize(), QSize(640, 960));
    expectPoint(state().eyeLPos, {200, 310.5});
    expectPoint(state().eyeRPos, {420.25, 300});
    // When a coordinate is unusable it becomes 0 on its own. Here both mouth coordinates and both
    // chin coordinates are unusable, so both points come out at the origin.
    expectPoint(state().mouthPos, {0, 0});
    expectPoint(state().chinPos, {0, 0});
    EXPECT_EQ(log.filter("is not a number").size(), 3) << log.join('\n').toStdString();
    EXPECT_EQ(pushes, 1);
}

TEST_F(HomeDeveloperActionsTest, StoredCoordinateRules)
{
    struct Row {
        const char *what;
        QVariant stored;
        float expected;
    };
    // Anything that does not give a finite single-precision float reads as 0. That includes 1e300,
    // which is finite as a double but overflows a float.
    const Row rows[] = {
        {"integer", 12, 12.0f},
        {"double", -3.5, -3.5f},
        {"text of a number", "7.25", 7.25f},
        {"text", "seven", 0.0f},
        {"empty text", "", 0.0f},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0.0f},
        {"infinity", std::numeric_limits<double>::infinity(), 0.0f},
        {"beyond single precision", 1e300, 0.0f},
    };
    for (const Row &r : rows) {
        Settings::setValue("bisNoseX", r.stored);
        EXPECT_FLOAT_EQ(HomeDeveloperActions::storedCoordinate("bisNoseX"), r.expected) << r.what;
    }
    // A key that was removed also reads as 0.
    Settings::remove("bisNoseX");
    EXPECT_FLOAT_EQ(HomeDeveloperActions::storedCoordinate("bisNoseX"), 0.0f);
}

TEST_F(HomeDeveloperActionsTest, AMissingPictureEndsWithALogLineAndNoComputation)
{
    // bisOriginal.png only outside the private folder: not read.
    QImage stray(64, 64, QImage::Format_ARGB32_Premultiplied);
    stray.fill(Qt::red);
    // The stray file sits in the system temp folder, which bis must ignore. It is removed only if
    // it was written, and the assertions hold either way.
    const QString outside = QDir::tempPath() + "/bisOriginal.png";
    const bool wroteOutside = stray.save(outside);
    home->bis();
    if (wroteOutside)
        QFile::remove(outside);
    EXPECT_EQ(pushes, 0);
    EXPECT_TRUE(state().originalImage.isNull());
    // A missing picture gives exactly one log line, and that line names the file.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains("bisOriginal.png"));

    // An unreadable one.
    {
        // The inner scope closes the file before bis tries to decode it.
        QFile f(TemporaryFolder::filePath("bisOriginal.png"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    home->bis();
    EXPECT_EQ(pushes, 0);
    EXPECT_EQ(log.size(), 2);

    // A bundle without the test pictures.
    const QString previousRoot = Bundle::root();
    // Pointing the bundle at an empty temp folder makes each of testPhoto and testGrid log once
    // and push nothing. The root is restored before any assertion can stop the test.
    Bundle::setRoot(tempDir());
    home->testPhoto();
    home->testGrid();
    Bundle::setRoot(previousRoot);
    EXPECT_EQ(pushes, 0);
    EXPECT_EQ(log.size(), 4);
    EXPECT_TRUE(state().originalImage.isNull());
    // Only the home screen remains on the navigation stack.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}
