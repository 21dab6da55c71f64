/*
 * Tests VelmAppDelegate through launch, which sets the current device profile, puts a home screen
 * inside a navigation controller and a window, and runs applicationDidFinishLaunching. The cases
 * check four things: the four corner images against the screen's edges; their stacking above the
 * navigation view without catching touches; the foreground time kept in settings between
 * activation and resignation; and the hooks in the delegate's Services together with the state
 * after launch. Both service sets are reset before each test, and a temporary corner bundle can
 * replace Bundle's root for one test.
 */
#include "AppEvents.h"
#include "Bundle.h"
#include "HomeScreenServices.h"
#include "ScreensTestSupport.h"
#include "VelmAppDelegate.h"
#include "VelmHomeViewController.h"

#include <QPixmapCache>
#include <QPushButton>

using namespace velm;
using namespace velm::test;

namespace {

class AppDelegateTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        HomeScreenServices::shared() = HomeScreenServices{};
        VelmAppDelegate::services() = VelmAppDelegate::Services{};
    }
    void TearDown() override
    {
        VelmAppDelegate::services() = VelmAppDelegate::Services{};
        // savedRoot is set only by useCornerBundle, so the bundle root is restored and the pixmap
        // cache cleared only when a test swapped it. This keeps images loaded from the temporary
        // bundle out of later tests.
        if (!savedRoot.isEmpty()) {
            Bundle::setRoot(savedRoot);
            QPixmapCache::clear();
        }
    }

    void launch(const DeviceProfile &device)
    {
        DeviceProfile::setCurrent(device);
        auto *home = new VelmHomeViewController;
        auto *nav = new ui::NavigationController(home);
        delegate = std::make_unique<VelmAppDelegate>(new ui::AppWindow(device), nav, home);
        delegate->applicationDidFinishLaunching();
    }

    // A bundle holding only corner images of the given sizes in points (phone scale 2: drawn as
    // "@2x" files of twice the size); a null size leaves that corner out.
    void useCornerBundle(const QList<QSize> &sizes)
    {
        savedRoot = Bundle::root();
        const QString dir = tempDir();
        const char *names[] = {"corner-top-left@2x.png", "corner-top-right@2x.png", "corner-bottom-left@2x.png",
                               "corner-bottom-right@2x.png"};
        for (int i = 0; i < 4; ++i) {
            // An empty size skips the file, so that corner has no image in the bundle.
            if (sizes[i].isEmpty())
                continue;
            // Each image is saved at twice its point size as an "@2x" file, so 10 × 12 points
            // becomes a 20 × 24 pixel image.
            QImage img(sizes[i] * 2, QImage::Format_ARGB32);
            img.fill(Qt::black);
            img.save(dir + QLatin1Char('/') + QString::fromLatin1(names[i]));
        }
        Bundle::setRoot(dir);
        // Cleared so that pixmaps loaded from the previous root are not reused.
        QPixmapCache::clear();
    }

    double setting(const char *key) { return Settings::value(QString::fromLatin1(key)).toDouble(); }

    std::unique_ptr<VelmAppDelegate> delegate;
    QString savedRoot;
};

TEST_F(AppDelegateTest, EachCornerImageTouchesItsOwnCornerOnEveryProfile)
{
    for (const DeviceProfile &device : {DeviceProfile::phone(), DeviceProfile::phoneLong(), DeviceProfile::tablet()}) {
        launch(device);
        const auto corners = delegate->cornerViews();
        ASSERT_EQ(corners.size(), 4);
        const QRect screen(QPoint(0, 0), device.screenPoints.toSize());
        EXPECT_FALSE(corners[0]->size().isEmpty()) << "the bundle holds the corner images";
        // On every profile, each corner view's own corner must coincide with the same corner of
        // the screen rectangle.
        EXPECT_EQ(corners[0]->geometry().topLeft(), screen.topLeft());
        EXPECT_EQ(corners[1]->geometry().topRight(), screen.topRight());
        EXPECT_EQ(corners[2]->geometry().bottomLeft(), screen.bottomLeft());
        EXPECT_EQ(corners[3]->geometry().bottomRight(), screen.bottomRight());
    }
}

TEST_F(AppDelegateTest, CornerImagesOfDifferentSizesAndAMissingOne)
{
    useCornerBundle({QSize(10, 12), QSize(20, 8), QSize(), QSize(6, 30)});
    launch(DeviceProfile::phone());
    const auto c = delegate->cornerViews();
    // On the 320 × 480 phone, the top-right image, 20 wide, starts at x 300, and the bottom-right
    // image, 6 × 30, sits at (314, 450). The missing bottom-left image has zero size at (0, 480).
    EXPECT_EQ(c[0]->geometry(), QRect(0, 0, 10, 12));
    EXPECT_EQ(c[1]->geometry(), QRect(300, 0, 20, 8));
    EXPECT_EQ(c[2]->geometry(), QRect(0, 480, 0, 0));  // missing: no size, at its corner
    EXPECT_EQ(c[3]->geometry(), QRect(314, 450, 6, 30));
    EXPECT_TRUE(delegate->window()->isVisible());
}

TEST_F(AppDelegateTest, CornersStayOnTopAndLetTouchesThroughAfterPushes)
{
    useCornerBundle({QSize(40, 40), QSize(40, 40), QSize(40, 40), QSize(40, 40)});
    launch(DeviceProfile::phone());
    ui::AppWindow *window = delegate->window();

    // A pushed screen with a button under the top-left corner image.
    auto *screen = new ui::ViewController;
    auto *button = new QPushButton(screen->view());
    button->setGeometry(0, 0, 60, 60);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    delegate->navigationController()->pushViewController(screen, true);
    // Two animated pushes and a pop, each given a second, so the corners are checked after the
    // navigation stack has changed.
    advance(1);
    delegate->navigationController()->pushViewController(new ui::ViewController, true);
    advance(1);
    delegate->navigationController()->popViewControllerAnimated(true);
    advance(1);

    // The corner views are the window's topmost children ...
    const QObjectList children = window->children();
    const auto indexOf = [&](QObject *o) { return children.indexOf(o); };
    // A later index among the window's children means stacked above, so each corner must come
    // after the navigation controller's view.
    for (ui::ImageView *corner : delegate->cornerViews())
        EXPECT_GT(indexOf(corner), indexOf(delegate->navigationController()->view()));
    // ... and a touch on one reaches the button below it.
    EXPECT_EQ(window->childAt(QPoint(10, 10)), button);
    tapWindow(window, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
}

TEST_F(AppDelegateTest, ForegroundTimeAddsUpBetweenActivationAndResignation)
{
    launch(DeviceProfile::phone());
    auto &events = ui::AppEvents::instance();

    // A first resignation with no activation stored adds nothing.
    events.postWillResignActive();
    // A resignation before any activation has been stored must not create the accumulated-time
    // setting.
    EXPECT_FALSE(Settings::contains(QStringLiteral("specialAdTimeAccumulated")));

    events.postDidBecomeActive();
    EXPECT_DOUBLE_EQ(setting("lastDidBecomeActive"), clock->now());
    // Activation stores the current clock time both as the last activation and as
    // lastTimeInterstitial.
    EXPECT_DOUBLE_EQ(setting("lastTimeInterstitial"), clock->now());
    clock->advance(90);
    events.postWillResignActive();
    EXPECT_DOUBLE_EQ(setting("specialAdTimeAccumulated"), 90);

    clock->advance(1000);  // in the background: not counted
    events.postDidBecomeActive();
    clock->advance(30);
    events.postWillResignActive();
    // 90 s from the first stretch plus 30 s from the second gives 120; the 1000 s between
    // resignation and the next activation are not added.
    EXPECT_DOUBLE_EQ(setting("specialAdTimeAccumulated"), 120);
}

TEST_F(AppDelegateTest, ActivationAndUrlsGoToTheSocialNetworkClient)
{
    int activations = 0;
    launch(DeviceProfile::phone());
    // With no URL handler set in Services, openURL returns false.
    EXPECT_FALSE(delegate->openURL(QUrl(QStringLiteral("fb123://authorize"))));

    VelmAppDelegate::services().socialNetworkDidBecomeActive = [&] { ++activations; };
    VelmAppDelegate::services().socialNetworkHandleUrl = [](const QUrl &url) { return url.scheme() == QStringLiteral("fb123"); };
    ui::AppEvents::instance().postDidBecomeActive();
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(delegate->openURL(QUrl(QStringLiteral("fb123://authorize"))));
    EXPECT_FALSE(delegate->openURL(QUrl(QStringLiteral("other://x"))));
}

TEST_F(AppDelegateTest, LaunchShowsTheHomeScreenAndRunsTheWhatsNewCheck)
{
    int checks = 0;
    VelmAppDelegate::services().whatsNewCheck = [&] { ++checks; };
    launch(DeviceProfile::phone());
    // The what's-new check runs once per launch, and the home screen must be visible as the top of
    // the navigation controller that is the window's root.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(delegate->window()->rootViewController(), delegate->navigationController());
    EXPECT_EQ(delegate->navigationController()->topViewController(), delegate->viewController());
    EXPECT_TRUE(delegate->viewController()->view()->isVisible());
    EXPECT_NE(delegate->viewController()->library(), nullptr);
}

} // namespace
