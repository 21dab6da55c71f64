/*
 * Checks how the navigation controller pushes, pops and presents screens. LoggingScreen and
 * LoggingDelegate both append to one QStringList owned by the fixture, so a test can compare the
 * exact order of screen and delegate callbacks. The fixture shows a root LoggingScreen inside a
 * controller in a phone window, then empties the log so only the test's own calls are recorded.
 * Animated changes are driven by advance, and posted work is run by the scheduler.
 */
#include "AppWindow.h"
#include "NavigationController.h"
#include "ScreensTestSupport.h"

using namespace velm;
using namespace velm::test;

namespace {

// Writes every appearance message to a shared log.
class LoggingScreen : public ui::ViewController {
public:
    // The log belongs to the fixture; each screen appends its name with the callback, so order
    // across screens and the delegate can be compared.
    LoggingScreen(QString name, QStringList *log) : name(std::move(name)), log(log) {}
    void viewWillAppear(bool) override { *log << name + QStringLiteral(" willAppear"); }
    void viewDidAppear(bool) override { *log << name + QStringLiteral(" didAppear"); }
    void viewWillDisappear(bool) override { *log << name + QStringLiteral(" willDisappear"); }
    void viewDidDisappear(bool) override { *log << name + QStringLiteral(" didDisappear"); }
    QString name;
    QStringList *log;
};

class LoggingDelegate : public ui::NavigationControllerDelegate {
public:
    explicit LoggingDelegate(QStringList *log) : log(log) {}
    // Casts the shown screen to LoggingScreen, so this delegate is set only in tests whose every
    // pushed screen is one.
    void navigationControllerWillShow(ui::NavigationController *, ui::ViewController *c, bool) override
    {
        *log << QStringLiteral("delegate willShow ") + static_cast<LoggingScreen *>(c)->name;
    }
    void navigationControllerDidShow(ui::NavigationController *, ui::ViewController *c, bool) override
    {
        *log << QStringLiteral("delegate didShow ") + static_cast<LoggingScreen *>(c)->name;
    }
    QStringList *log;
};

class NavigationControllerTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        // A phone window of 320 × 480 points, which the slide positions and final geometry are
        // checked against.
        window = std::make_unique<ui::AppWindow>(DeviceProfile::phone());
        root = new LoggingScreen(QStringLiteral("root"), &log);
        nav = new ui::NavigationController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // Drops the root's appearance messages from showing the window, so each test's log starts
        // with its own calls.
        log.clear();
    }

    QStringList log;
    std::unique_ptr<ui::AppWindow> window;
    ui::NavigationController *nav = nullptr;
    LoggingScreen *root = nullptr;
};

TEST_F(NavigationControllerTest, PushSlidesInAndTellsTheDelegateAfterTheAnimation)
{
    LoggingDelegate delegate(&log);
    nav->setDelegate(&delegate);
    auto *next = new LoggingScreen(QStringLiteral("next"), &log);
    nav->pushViewController(next, true);
    // All three will-messages arrive during push: the new screen first, then the one it covers,
    // then the delegate.
    EXPECT_EQ(log, (QStringList{QStringLiteral("next willAppear"), QStringLiteral("root willDisappear"),
                                QStringLiteral("delegate willShow next")}));
    EXPECT_TRUE(nav->isTransitioning());
    // Halfway through the slide the new screen lies between 0 and 320, the root has moved left of
    // 0, and no did-message has come yet.
    advance(ui::NavigationController::kSlideDuration / 2);
    EXPECT_GT(next->view()->x(), 0);
    EXPECT_LT(next->view()->x(), 320);
    EXPECT_LT(root->view()->x(), 0);  // the screen below moves behind it
    EXPECT_EQ(log.size(), 3);
    // Another full duration is past the end, so the did-messages follow in order and the root's
    // view is hidden.
    advance(ui::NavigationController::kSlideDuration);
    EXPECT_EQ(log.mid(3), (QStringList{QStringLiteral("root didDisappear"), QStringLiteral("next didAppear"),
                                       QStringLiteral("delegate didShow next")}));
    EXPECT_EQ(next->view()->geometry(), QRect(0, 0, 320, 480));
    EXPECT_FALSE(root->view()->isVisible());
    EXPECT_FALSE(nav->isTransitioning());
}

TEST_F(NavigationControllerTest, PopToRootDeletesThePoppedScreensOnceTheSlideHasEnded)
{
    auto *a = new LoggingScreen(QStringLiteral("a"), &log);
    auto *b = new LoggingScreen(QStringLiteral("b"), &log);
    nav->pushViewController(a, false);
    // The unanimated push of b completes a's push, so the stack holds root, a and b.
    nav->pushViewController(b, false);  // finishes the first push at once
    advance(0.01);
    EXPECT_EQ(nav->viewControllers().size(), 3);
    // A QPointer becomes null when its object is deleted, which shows when the popped screens go.
    QPointer<ui::ViewController> ga(a), gb(b);
    log.clear();
    nav->popToRootViewControllerAnimated(true);
    // Right after the pop both screens still exist; they are deleted once the slide has ended. a,
    // covered by b, logs nothing.
    EXPECT_TRUE(ga && gb);
    advance(1);
    EXPECT_FALSE(ga);
    EXPECT_FALSE(gb);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(root->view()->isVisible());
    EXPECT_EQ(log, (QStringList{QStringLiteral("root willAppear"), QStringLiteral("b willDisappear"),
                                QStringLiteral("b didDisappear"), QStringLiteral("root didAppear")}));
}

TEST_F(NavigationControllerTest, WithoutAnimationTheDelegateHearsOnTheNextTurn)
{
    LoggingDelegate delegate(&log);
    nav->setDelegate(&delegate);
    nav->pushViewController(new LoggingScreen(QStringLiteral("next"), &log), false);
    // Without animation the did-show message is posted to the scheduler instead of being sent
    // during push; runDue delivers it.
    EXPECT_FALSE(log.contains(QStringLiteral("delegate didShow next")));
    scheduler->runDue();
    EXPECT_TRUE(log.contains(QStringLiteral("delegate didShow next")));
}

TEST_F(NavigationControllerTest, ADeletedDelegateScreenCountsAsNone)
{
    class DelegateScreen : public ui::ViewController, public ui::NavigationControllerDelegate {};
    auto *screen = new DelegateScreen;
    nav->pushViewController(screen, false);
    advance(0.01);
    nav->setDelegate(screen);
    // The screen is both on the stack and the delegate; once the pop has deleted it, the
    // controller reports no delegate rather than the deleted object.
    nav->popViewControllerAnimated(false);  // the screen goes, and is deleted at the pop's end
    advance(0.01);
    EXPECT_EQ(nav->delegate(), nullptr);
}

TEST_F(NavigationControllerTest, PresentingAScreenCoversTheStackUntilDismissed)
{
    auto *info = new LoggingScreen(QStringLiteral("info"), &log);
    // Presenting sends info willAppear first; a second later info covers the whole navigation view
    // and the root has disappeared.
    root->presentViewController(info, true, true);
    EXPECT_EQ(log.first(), QStringLiteral("info willAppear"));
    advance(1);
    EXPECT_TRUE(info->view()->isVisible());
    EXPECT_EQ(info->view()->geometry(), nav->view()->rect());
    EXPECT_TRUE(log.contains(QStringLiteral("root didDisappear")));
    QPointer<ui::ViewController> guard(info);
    // Dismissing deletes info once its animation ends and brings the root back, so the log ends
    // with root didAppear.
    info->dismissViewController(true);
    advance(1);
    EXPECT_FALSE(guard);
    EXPECT_TRUE(root->view()->isVisible());
    EXPECT_EQ(log.last(), QStringLiteral("root didAppear"));
}

} // namespace
