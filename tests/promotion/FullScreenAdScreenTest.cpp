// The full-screen advertisement screen with a scripted advertisement: the close button comes
// 2 seconds after the screen is made, closing returns to the root screen and has it check its
// banner, a failure after presentation is only logged, and the delayed button never reaches a
// screen that has gone. The desktop's own advertisement answers "no advertisement" at once.
#include "AdBannerCheckingScreen.h"
#include "Clock.h"
#include "DeviceProfile.h"
#include "FullScreenAd.h"
#include "Log.h"
#include "NavigationController.h"
#include "VelmInterstitialIADViewController.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// An advertisement that is always loaded and reports what the test tells it to.
class ScriptedAd : public ui::FullScreenAd {
public:
    void load() override {}
    bool isLoaded() const override { return true; }
    bool presentInView(QWidget *view) override
    {
        // Records the view it was given, so tests can check that the advertisement went into the
        // screen's own view.
        presentedIn = view;
        return true;
    }
    QWidget *presentedIn = nullptr;
};

class RootScreen : public ui::ViewController, public ui::NavigationControllerDelegate, public AdBannerCheckingScreen {
public:
    // Counts calls so that tests can check that closing asks the root to check its banner exactly
    // once.
    void checkAdBanner() override { ++bannerChecks; }
    int bannerChecks = 0;
};

class RecordingDelegate : public ui::FullScreenAdDelegate {
public:
    // Collects each failure message in order, for exact comparison.
    void interstitialAdDidFail(ui::FullScreenAd *, const QString &error) override { failures << error; }
    QStringList failures;
};

class FullScreenAdScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a fake clock and scheduler, timed steps such as the close button run only when a
        // test advances the scheduler.
        clock = std::make_shared<FakeClock>(400'000'000.0);
        scheduler = std::make_shared<FakeScheduler>(clock);
        Clock::setCurrent(clock);
        Scheduler::setCurrent(scheduler);
        m_sink = Log::setSink([this](const QString &line) { log << line; });
        root = new RootScreen;
        nav = std::make_unique<ui::NavigationController>(root);
        nav->view()->resize(320, 480);
        ad = std::make_shared<ScriptedAd>();
        // Each test gets a new screen holding the scripted advertisement, pushed onto a 320 x 480
        // navigation stack.
        screen = new VelmInterstitialIADViewController(ad, DeviceProfile::phone());
        nav->pushViewController(screen, false);
        // Advancing by zero runs the work that is already due, so presentation has happened before
        // any test body starts.
        scheduler->advance(0);
    }
    void TearDown() override
    {
        // Destroying the navigation stack first means that any log lines written during teardown
        // still reach this fixture's list before the old sink returns.
        nav.reset();
        Log::setSink(m_sink);
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeScheduler> scheduler;
    std::unique_ptr<ui::NavigationController> nav;
    RootScreen *root = nullptr;
    std::shared_ptr<ScriptedAd> ad;
    // A guarded pointer turns null once the screen is deleted, which lets the last test detect
    // that the screen has gone.
    QPointer<VelmInterstitialIADViewController> screen;
    QStringList log;
    Log::Sink m_sink;
};

} // namespace

TEST_F(FullScreenAdScreen, PresentsTheAdvertisementFullScreenAndShowsCloseAfterTwoSeconds)
{
    EXPECT_EQ(ad->presentedIn, screen->view());
    EXPECT_EQ(screen->view()->geometry(), QRect(0, 0, 320, 480));
    EXPECT_EQ(ad->delegate(), screen.data());
    EXPECT_TRUE(screen->prefersStatusBarHidden());
    EXPECT_FALSE(screen->shouldAutorotate());
    EXPECT_TRUE(screen->supportsOrientation(Qt::PortraitOrientation));
    EXPECT_FALSE(screen->supportsOrientation(Qt::LandscapeOrientation));

    // 1.99 + 0.01 lands exactly on 2 seconds, showing that the button appears at that moment and
    // not before.
    scheduler->advance(1.99);
    EXPECT_EQ(screen->closeButton(), nullptr);
    scheduler->advance(0.01);
    ASSERT_NE(screen->closeButton(), nullptr);
    EXPECT_EQ(screen->closeButton()->geometry(), QRect(28, 28, 44, 44));  // 44 x 44 centred at (50, 50)
    EXPECT_TRUE(screen->closeButton()->isVisibleTo(screen->view()));
}

TEST_F(FullScreenAdScreen, CloseReturnsToTheRootWhichChecksItsBanner)
{
    scheduler->advance(2.0);
    ASSERT_NE(screen->closeButton(), nullptr);
    screen->closeButton()->click();
    EXPECT_EQ(root->bannerChecks, 1);
    // Closing makes the root the navigation delegate before the pop animation finishes.
    EXPECT_EQ(nav->delegate(), static_cast<ui::NavigationControllerDelegate *>(root));
    // Waiting just past the slide duration lets the pop animation finish, leaving the root alone
    // on the stack.
    scheduler->advance(ui::NavigationController::kSlideDuration + 0.1);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(nav->viewControllers().size(), 1);
}

TEST_F(FullScreenAdScreen, FinishedActionClosesToo)
{
    // The advertisement finishing its action takes the same close path as the button.
    ad->delegate()->interstitialAdActionDidFinish(ad.get());
    EXPECT_EQ(root->bannerChecks, 1);
    scheduler->advance(ui::NavigationController::kSlideDuration + 0.1);
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(FullScreenAdScreen, FailureAfterPresentationIsLoggedAndTheScreenStays)
{
    scheduler->advance(2.0);
    // A failure after presentation is only logged with this prefix; the screen stays, its close
    // button remains and no banner check happens.
    ad->delegate()->interstitialAdDidFail(ad.get(), QStringLiteral("network gone"));
    EXPECT_TRUE(log.contains(QStringLiteral("iAd interstitial error network gone"))) << log.join('\n').toStdString();
    scheduler->advance(1.0);
    EXPECT_EQ(nav->topViewController(), screen.data());
    ASSERT_NE(screen->closeButton(), nullptr);
    EXPECT_EQ(root->bannerChecks, 0);
}

TEST_F(FullScreenAdScreen, UnloadReleasesOnlyTheHeldAdvertisement)
{
    ScriptedAd stranger;
    // An unload from another advertisement is ignored, and only the held one is released along
    // with its delegate link.
    screen->interstitialAdDidUnload(&stranger);
    EXPECT_EQ(screen->interstitial(), ad.get());
    screen->interstitialAdDidUnload(ad.get());
    EXPECT_EQ(screen->interstitial(), nullptr);
    EXPECT_EQ(ad->delegate(), nullptr);
}

TEST_F(FullScreenAdScreen, DelayedCloseButtonNeverReachesAScreenThatHasGone)
{
    // The pop is not animated, and half a second gives the removed screen time to be deleted.
    nav->popToRootViewControllerAnimated(false);
    scheduler->advance(0.5);
    EXPECT_TRUE(screen.isNull());
    scheduler->advance(2.0);  // the close step would have run now
    // Once the screen is gone the advertisement no longer points to it as its delegate, so the
    // pending close step has nothing to reach.
    EXPECT_EQ(ad->delegate(), nullptr);
}

TEST(FullScreenAdDesktop, AnswersNoAdvertisementAtOnce)
{
    ui::UnavailableFullScreenAd ad;
    RecordingDelegate delegate;
    ad.setDelegate(&delegate);
    // Load reports "no advertisement" to the delegate synchronously, before returning.
    ad.load();
    EXPECT_EQ(delegate.failures, QStringList{QStringLiteral("no advertisement")});
    EXPECT_FALSE(ad.isLoaded());
    EXPECT_FALSE(ad.presentInView(nullptr));
}
