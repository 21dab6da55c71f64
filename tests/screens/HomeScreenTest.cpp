/*
 * Tests the home screen in two layers. The pure HomeAppearancePolicy decision table is checked
 * first, then the live screen, built with fake banner, more-apps button, photo picker and result
 * screen injected through HomeScreenServices. Each HomeScreenTest installs counting services in
 * SetUp, saves photos with savePhotos, then calls launch to build a fresh window for a device
 * profile. Timing checks depend on advance driving the animations and timers: the roll to the
 * newest photo half a second after appearing, the push and pop slides, and the banner slide.
 * Layout checks compare widget geometry across the phone, long-phone and tablet profiles.
 */
#include "AppEvents.h"
#include "AppWindow.h"
#include "HomeAppearancePolicy.h"
#include "ImageButton.h"
#include "LibraryGridLayout.h"
#include "PhotoFlowServices.h"
#include "ScreensTestSupport.h"
#include "StringTable.h"
#include "VelmHomeViewController.h"

using namespace velm;
using namespace velm::test;

namespace {

using Scroll = HomeAppearancePolicy::Scroll;

TEST(HomeAppearancePolicyTest, EachAppearanceCase)
{
    // C = 875 (five photos on a phone), frame 244 x 298, R = 175.
    const struct {
        const char *what;
        bool first, newPhoto, reviewDue;
        QPointF stored;
        Scroll scroll;
        double y;
        bool roll, review;
    } rows[] = {
        {"first appearance", false, false, false, {}, Scroll::ShowRect, 875 - 350 - 298, true, false},
        {"first appearance wins over a new photo", false, true, true, {}, Scroll::ShowRect, 875 - 350 - 298, true, false},
        {"new photo, review due", true, true, true, {}, Scroll::ShowRect, 875 - 175 - 298, true, true},
        {"new photo, no review", true, true, false, {}, Scroll::ShowRect, 875 - 175 - 298, true, false},
        {"restored offset", true, false, true, {0, 300}, Scroll::SetOffset, 300, false, false},
        {"offset past the end is pulled back", true, false, false, {0, 700}, Scroll::SetOffset, 875 - 298, false, false},
        {"no stored offset", true, false, false, {}, Scroll::None, 0, false, false},
    };
    for (const auto &r : rows) {
        HomeAppearancePolicy::Input in;
        in.firstScreenDidAppear = r.first;
        in.rollHasNewPhoto = r.newPhoto;
        in.shouldAskForReview = r.reviewDue;
        in.galleryOffset = r.stored;
        in.contentHeight = 875;
        in.frameWidth = 244;
        in.frameHeight = 298;
        in.rowHeight = 175;
        const auto d = HomeAppearancePolicy::decide(in);
        EXPECT_EQ(d.scroll, r.scroll) << r.what;
        // A ShowRect decision reports its y through rect and a SetOffset decision through offset.
        // With None, y is not checked.
        const double y = d.scroll == Scroll::ShowRect ? d.rect.y() : d.offset.y();
        if (r.scroll != Scroll::None) {
            EXPECT_DOUBLE_EQ(y, r.y) << r.what;
        }
        EXPECT_EQ(d.makeRollAnim, r.roll) << r.what;
        EXPECT_EQ(d.askForReview, r.review) << r.what;
        // The appeared flag is set only when it was still clear. The new-photo flag is cleared
        // only when a later appearance consumes it.
        EXPECT_EQ(d.setFirstScreenDidAppear, !r.first) << r.what;
        EXPECT_EQ(d.clearRollHasNewPhoto, r.first && r.newPhoto) << r.what;
    }
}

// A banner with a 254 x 50 view, the width of a phone's photo frame, that counts check calls.
// QPointer becomes null if a parent widget already deleted the view, and deleting null does
// nothing.
class FakeBanner : public HomeBanner {
public:
    FakeBanner() : m_view(new QWidget) { m_view->resize(254, 50); }
    ~FakeBanner() override { delete m_view.data(); }
    QWidget *view() override { return m_view; }
    void check() override { ++checks; }
    int checks = 0;

private:
    QPointer<QWidget> m_view;
};

// A 40 x 40 more-apps button that counts check calls. Its view is deleted the same way as the
// banner's.
class FakeMoreApps : public MoreAppsCornerButton {
public:
    FakeMoreApps() : m_view(new QWidget) { m_view->resize(40, 40); }
    ~FakeMoreApps() override { delete m_view.data(); }
    QWidget *view() override { return m_view; }
    void check() override { ++checks; }
    int checks = 0;

private:
    QPointer<QWidget> m_view;
};

// Camera availability is fixed at construction, and each source request is recorded by name in
// call order.
class FakePicker : public HomePhotoPicker {
public:
    explicit FakePicker(bool camera) : camera(camera) {}
    bool isCameraAvailable() const override { return camera; }
    void takePhoto(QWidget *) override { calls << QStringLiteral("camera"); }
    void choosePicture(QWidget *) override { calls << QStringLiteral("library"); }
    void chooseFacebook(QWidget *) override { calls << QStringLiteral("facebook"); }
    void removeDetectionView() override {}
    bool camera;
    QStringList calls;
};

// A result screen as the home screen pushes it: it learns when its push has ended.
class FakeResult : public ui::ViewController, public ui::NavigationControllerDelegate {
public:
    // Records the name and original flag the screen was created with. shown becomes true once its
    // push has ended.
    FakeResult(QString name, bool original) : name(std::move(name)), original(original) {}
    void navigationControllerDidShow(ui::NavigationController *nav, ui::ViewController *, bool) override
    {
        shown = true;
        nav->setDelegate(nullptr);
    }
    QString name;
    bool original;
    bool shown = false;
};

class HomeScreenTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        HomeScreenServices::shared() = HomeScreenServices{};
        auto &s = HomeScreenServices::shared();
        // makeMoreAppsButton hands ownership to the screen but keeps a raw pointer in moreApps, so
        // tests can read its check count.
        s.askForReview = [this] { ++reviews; };
        s.checkUpdateAlert = [this] { ++updateChecks; };
        s.makePhotoSourceScreen = [] { return new ui::ViewController; };
        s.makeMoreAppsButton = [this] {
            auto b = std::make_unique<FakeMoreApps>();
            moreApps = b.get();
            return b;
        };
    }
    void TearDown() override { HomeScreenServices::shared() = HomeScreenServices{}; }

    // The current profile is set before the screen is built. Calling launch again replaces the
    // window, and unique_ptr destroys the earlier one.
    void launch(const DeviceProfile &device)
    {
        DeviceProfile::setCurrent(device);
        window = std::make_unique<ui::AppWindow>(device);
        home = new VelmHomeViewController;
        nav = new ui::NavigationController(home);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }

    void savePhotos(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The clock moves 60 seconds before each save. Each photo is a 20 x 30 red picture
            // with a blue normal for the current profile.
            clock->advance(60);
            LibraryManager::sharedManager().saveNewPhotoWithNormal(solidImage(20, 30, Qt::red), solidImage(20, 30, Qt::blue),
                                                                    DeviceProfile::current(), false);
        }
    }

    // Pushes a plain screen and comes back to the home screen; returns once the pop has ended
    // (after returnTime seconds).
    void visitAnotherScreen(const std::function<void()> &whileAway = {}, double returnTime = 1.0)
    {
        nav->pushViewController(new ui::ViewController, true);
        // The push is allowed to finish before whileAway runs.
        advance(1);
        if (whileAway)
            whileAway();
        nav->popViewControllerAnimated(true);
        // The default of one second covers the slide. The new-photo test passes kSlideDuration +
        // 0.1 to look before the roll that comes half a second after the pop.
        advance(returnTime);
    }

    double gridY() const { return home->library()->gridView()->contentOffset().y(); }

    std::unique_ptr<ui::AppWindow> window;
    ui::NavigationController *nav = nullptr;
    VelmHomeViewController *home = nullptr;
    FakeMoreApps *moreApps = nullptr;
    int reviews = 0;
    int updateChecks = 0;
};

TEST_F(HomeScreenTest, FirstAppearanceRollsToTheNewestPhotoHalfASecondLater)
{
    savePhotos(5);
    launch(DeviceProfile::phone());
    ASSERT_NE(home->library(), nullptr);
    // This is the 244 x 298 grid that the 875-point content (C) is scrolled in.
    EXPECT_EQ(home->library()->gridView()->size(), QSize(244, 298));
    // C = 875: shown two rows above the bottom, then rolled to the bottom.
    EXPECT_DOUBLE_EQ(gridY(), 875 - 2 * 175 - 298);
    EXPECT_TRUE(ChoicesManager::sharedManager().firstScreenDidAppear());
    // At 0.49 s the grid has not moved. After 0.99 s in all, the roll has reached 875 - 298 = 577.
    advance(0.49);
    EXPECT_DOUBLE_EQ(gridY(), 875 - 2 * 175 - 298);
    advance(0.5);
    EXPECT_DOUBLE_EQ(gridY(), 875 - 298);
    // The update alert and the more-apps check each ran once, at launch.
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(moreApps->checks, 1);
}

TEST_F(HomeScreenTest, EmptyLibraryStillRolls)
{
    launch(DeviceProfile::phone());
    // Even with no photos the grid has four items in two rows of 175, so C = 350 and the roll ends
    // at 350 - 298 = 52.
    EXPECT_EQ(home->library()->gridView()->numberOfItems(), 4);
    EXPECT_DOUBLE_EQ(gridY(), -12);  // the top, inside the inset
    advance(1);
    EXPECT_DOUBLE_EQ(gridY(), 350 - 298);
}

TEST_F(HomeScreenTest, StartingWithinHalfASecondCancelsThePendingRoll)
{
    savePhotos(5);
    launch(DeviceProfile::phone());
    ChoicesManager::sharedManager().setPhotoName(QStringLiteral("123"));
    advance(0.2);
    // Tapping start at 0.2 s clears the photo name and pushes the next screen. The offset stays at
    // 227 and is stored as galleryOffset.
    home->startButton()->click();
    EXPECT_TRUE(ChoicesManager::sharedManager().photoName().isNull());
    advance(2);
    EXPECT_EQ(nav->viewControllers().size(), 2);
    EXPECT_DOUBLE_EQ(gridY(), 875 - 2 * 175 - 298);
    EXPECT_DOUBLE_EQ(ChoicesManager::sharedManager().galleryOffset().y(), 875 - 2 * 175 - 298);
}

TEST_F(HomeScreenTest, ReturningRestoresTheOffsetOrPullsItBackAfterDeletions)
{
    savePhotos(5);
    launch(DeviceProfile::phone());
    advance(1);
    ASSERT_DOUBLE_EQ(gridY(), 577);
    // The offset is set without animation. Returning restores it because 400 is within the 577
    // limit.
    home->library()->gridView()->setContentOffset(QPointF(0, 400), false);
    visitAnotherScreen();
    EXPECT_DOUBLE_EQ(gridY(), 400);

    visitAnotherScreen([] {
        auto &library = LibraryManager::sharedManager();
        const QStringList files = *library.getPhotosList();
        for (int i = 0; i < 3; ++i)
            library.deleteAllForName(files[i].chopped(4));
    });
    // Two photos left: four items, C = 350; the last row ends at the grid's bottom.
    EXPECT_DOUBLE_EQ(gridY(), 350 - 298);
}

TEST_F(HomeScreenTest, AReviewIsAskedOnlyOnTheAppearanceAfterANewPhoto)
{
    savePhotos(5);
    // Both flags are set before launch. The first appearance wins over them, so no review is asked
    // yet.
    ChoicesManager::sharedManager().setRollHasNewPhoto(true);
    ChoicesManager::sharedManager().setShouldAskForReview(true);
    launch(DeviceProfile::phone());
    advance(1);
    EXPECT_EQ(reviews, 0);

    visitAnotherScreen();
    EXPECT_EQ(reviews, 1);
    // The second appearance asks for the review and clears the new-photo flag, so the third
    // appearance does not ask again.
    EXPECT_FALSE(ChoicesManager::sharedManager().rollHasNewPhoto());
    visitAnotherScreen();
    EXPECT_EQ(reviews, 1);
}

TEST_F(HomeScreenTest, ANewPhotoIsShownOneRowAboveTheBottomThenRolledTo)
{
    savePhotos(5);
    launch(DeviceProfile::phone());
    advance(1);
    visitAnotherScreen(
        [&] {
            savePhotos(1);
            ChoicesManager::sharedManager().setRollHasNewPhoto(true);
        },
        ui::NavigationController::kSlideDuration + 0.1);
    // Six photos: C = 1050, one row above the bottom until the roll 0.5 s after the pop.
    EXPECT_DOUBLE_EQ(gridY(), 1050 - 175 - 298);
    advance(1);
    // After the roll, the grid sits at 1050 - 298 = 752.
    EXPECT_DOUBLE_EQ(gridY(), 1050 - 298);
}

TEST_F(HomeScreenTest, BannerChecksOnlyWithThreePhotosAndSlidesInWhenAvailable)
{
    FakeBanner *banner = nullptr;
    HomeScreenServices::shared().makeBanner = [&](HomeBannerDelegate *) {
        auto b = std::make_unique<FakeBanner>();
        banner = b.get();
        return b;
    };
    savePhotos(2);
    launch(DeviceProfile::phone());
    ASSERT_NE(banner, nullptr);
    // With only two photos, neither launch nor checkAdBanner calls check. It takes three photos.
    EXPECT_EQ(banner->checks, 0);
    home->checkAdBanner();
    EXPECT_EQ(banner->checks, 0);

    visitAnotherScreen([&] { savePhotos(1); });
    home->checkAdBanner();
    EXPECT_EQ(banner->checks, 1);
    // The banner stays hidden until it reports that it is available.
    EXPECT_TRUE(banner->view()->isHidden());

    // The banner is placed in the photo frame at y = -50, its own height above the top. It is
    // still moving at 0.5 s and rests at 0 after 1.1 s.
    home->adBannerIsAvailable(banner);
    EXPECT_EQ(banner->view()->parentWidget(), home->photoFrame());
    EXPECT_EQ(banner->view()->y(), -50);
    advance(0.5);
    EXPECT_LT(banner->view()->y(), 0);
    advance(0.6);
    EXPECT_EQ(banner->view()->pos(), QPoint(0, 0));
    EXPECT_TRUE(banner->view()->isVisibleTo(home->photoFrame()));

    // Closing slides the banner back above the frame but leaves it shown. Only a touch hides it.
    home->adBannerShouldClose(banner);
    advance(0.6);
    EXPECT_EQ(banner->view()->y(), -50);
    EXPECT_FALSE(banner->view()->isHidden());
    home->adBannerDidTouch(banner);
    EXPECT_TRUE(banner->view()->isHidden());
}

TEST_F(HomeScreenTest, MoreAppsButtonSitsInTheFramesCornerAndChecksOnActivation)
{
    launch(DeviceProfile::phone());
    ASSERT_NE(moreApps, nullptr);
    const QRect hole = home->holeView()->geometry();
    // The button's bottom-right corner matches the frame hole's. It checks once at launch and
    // again on each did-become-active event.
    EXPECT_EQ(moreApps->view()->geometry().bottomRight(), hole.bottomRight());
    EXPECT_EQ(moreApps->checks, 1);
    ui::AppEvents::instance().postDidBecomeActive();
    EXPECT_EQ(moreApps->checks, 2);
}

TEST_F(HomeScreenTest, LayoutOnEveryProfile)
{
    // Long phones centre the frame at H / 2 + 15, the logo in the space above it and the start
    // button in the space below.
    launch(DeviceProfile::phoneLong());
    const QRect hole = home->holeView()->geometry();
    // QRect::center rounds down for even sizes, hence the +0.5. For a 568-point-high screen the
    // hole is centred at 299.
    EXPECT_NEAR(hole.center().y() + 0.5, 568 * 0.5 + 15, 0.5);
    EXPECT_NEAR(home->logo()->geometry().center().y() + 0.5, hole.top() * 0.5, 1.0);
    const double bottom = hole.top() + hole.height();
    EXPECT_NEAR(home->startButton()->geometry().center().y() + 0.5, bottom + (568 - bottom) / 2, 1.0);
    EXPECT_EQ(home->cameraButton(), nullptr);

    // Every element lies inside the screen on every profile.
    for (const DeviceProfile &device : {DeviceProfile::phone(), DeviceProfile::phoneLong(), DeviceProfile::tablet()}) {
        launch(device);
        const QRect screen(QPoint(0, 0), device.screenPoints.toSize());
        for (QWidget *w : {home->holeView(), home->logo(), static_cast<QWidget *>(home->infoButton())})
            EXPECT_TRUE(screen.contains(w->geometry())) << w->metaObject()->className();
        // The photo frame is 336 points wide on a tablet and 254 elsewhere, and every profile uses
        // two columns.
        EXPECT_EQ(home->photoFrame()->width(), device.isTablet() ? 336 : 254);
        EXPECT_EQ(home->library()->gridView()->numberOfColumns(), 2);
    }
}

TEST_F(HomeScreenTest, TabletShowsOnlyTheSourcesThatWorkCentred)
{
    // Centres 130 points apart, the row centred on the screen's middle (384).
    const struct {
        bool camera, socialNetwork;
        // Visible buttons sit 130 apart around 384: one at 384, two at 384 ± 65, three at 254, 384
        // and 514.
        double cameraX, libraryX, socialX;  // 0: hidden
    } rows[] = {
        {false, false, 0, 384, 0},
        {false, true, 0, 384 - 65, 384 + 65},
        {true, false, 384 - 65, 384 + 65, 0},
        {true, true, 384 - 130, 384, 384 + 130},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "camera " << r.camera << ", social network " << r.socialNetwork);
        // Both services are set before launch. The picker factory captures the row by reference.
        PhotoFlowServices::shared().socialNetworkAvailable = r.socialNetwork;
        HomeScreenServices::shared().makePhotoPicker = [&](ui::ViewController *) {
            return std::make_unique<FakePicker>(r.camera);
        };
        launch(DeviceProfile::tablet());
        const struct {
            QWidget *button;
            double x;
        } expected[] = {{home->cameraButton(), r.cameraX}, {home->libraryButton(), r.libraryX}, {home->facebookButton(), r.socialX}};
        for (const auto &e : expected) {
            EXPECT_EQ(e.button->isHidden(), e.x == 0) << e.button->objectName().toStdString();
            if (e.x != 0) {
                EXPECT_NEAR(e.button->geometry().center().x() + 0.5, e.x, 0.5);
            }
        }
        // Only camera availability picks the message.
        EXPECT_EQ(home->messageLabel()->text(),
                  ui::StringTable::text(r.camera ? QStringLiteral("choose message with camera") : QStringLiteral("choose message without camera")));
    }
    // This fixture's TearDown does not reset PhotoFlowServices, so the flag is cleared here.
    PhotoFlowServices::shared().socialNetworkAvailable = false;
}

TEST_F(HomeScreenTest, TabletWithCameraHandsTheSourcesToItsPicker)
{
    FakePicker *picker = nullptr;
    HomeScreenServices::shared().makePhotoPicker = [&](ui::ViewController *) {
        auto p = std::make_unique<FakePicker>(true);
        picker = p.get();
        return p;
    };
    PhotoFlowServices::shared().socialNetworkAvailable = true;
    launch(DeviceProfile::tablet());
    // The flag is cleared right after launch, yet the social-network button stays usable below.
    PhotoFlowServices::shared().socialNetworkAvailable = false;
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(home->cameraButton()->isHidden());
    EXPECT_EQ(home->messageLabel()->text(), ui::StringTable::text(QStringLiteral("choose message with camera")));
    EXPECT_NEAR(home->cameraButton()->geometry().center().x() + 0.5, 384 - 130, 0.5);
    // A name set here shows that the source taps clear it.
    ChoicesManager::sharedManager().setPhotoName(QStringLiteral("1"));
    home->cameraButton()->click();
    home->libraryButton()->click();
    home->facebookButton()->click();
    EXPECT_EQ(picker->calls, (QStringList{QStringLiteral("camera"), QStringLiteral("library"), QStringLiteral("facebook")}));
    EXPECT_TRUE(ChoicesManager::sharedManager().photoName().isNull());
}

TEST_F(HomeScreenTest, EveryWayOntoThePhotoRoadAnnouncesIt)
{
    // The face model loads on this announcement: the start button on a phone, each photo
    // source on a tablet; launching alone announces nothing.
    int started = 0;
    HomeScreenServices::shared().photoRoadStarted = [&] { ++started; };
    launch(DeviceProfile::phone());
    // Five seconds of rolling and timers announce nothing.
    advance(5);
    EXPECT_EQ(started, 0);
    home->startButton()->click();
    EXPECT_EQ(started, 1);

    HomeScreenServices::shared().makePhotoPicker = [](ui::ViewController *) { return std::make_unique<FakePicker>(true); };
    PhotoFlowServices::shared().socialNetworkAvailable = true;
    launch(DeviceProfile::tablet());
    PhotoFlowServices::shared().socialNetworkAvailable = false;
    advance(5);
    EXPECT_EQ(started, 1);
    home->cameraButton()->click();
    home->libraryButton()->click();
    home->facebookButton()->click();
    // Each of the three tablet sources adds one announcement.
    EXPECT_EQ(started, 4);
}

TEST_F(HomeScreenTest, TouchingASavedPhotoPushesTheResultScreenAsTheNavigationDelegate)
{
    FakeResult *result = nullptr;
    HomeScreenServices::shared().makeResultScreen = [&](const QString &name, bool original) {
        result = new FakeResult(name, original);
        return result;
    };
    savePhotos(1);
    launch(DeviceProfile::phone());
    const QString name = LibraryManager::sharedManager().getPhotosList()->first().chopped(4);
    home->library()->didSelectItemAtIndex(3);  // the photo's result
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->name, name);
    EXPECT_FALSE(result->original);
    // The result becomes the delegate before its push ends, and it hears the end only once the
    // slide has run.
    EXPECT_EQ(nav->delegate(), result);
    EXPECT_FALSE(result->shown);
    advance(1);
    EXPECT_TRUE(result->shown);
    EXPECT_EQ(nav->topViewController(), result);

    // Coming back by the start-over road: the home screen is the delegate and lets go once shown.
    nav->setDelegate(home);
    nav->popToRootViewControllerAnimated(true);
    advance(1);
    EXPECT_EQ(nav->delegate(), nullptr);
}

} // namespace
