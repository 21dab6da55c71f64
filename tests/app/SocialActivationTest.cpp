// The application's activation reaches the social-network login: the window takes the focus
// back while the user is still in the browser, and the login keeps waiting for its answer.
#include "../screens/ScreensTestSupport.h"
#include "AppWindow.h"
#include "HomeViewController.h"
#include "Log.h"
#include "NavigationController.h"
#include "PhotoFlow.h"
#include "SocialLogin.h"
#include "SocialSession.h"
#include "SocialTestService.h"
#include "VelmAppDelegate.h"

using namespace velm;
using namespace velm::test;

namespace {

class SocialActivationTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        VelmAppDelegate::services() = VelmAppDelegate::Services{};
        SocialSession::close();
        service.install();
        // A browser that opens the page and leaves the user there until the test answers.
        SocialLogin::setOpener([this](const QUrl &authorise) {
            opened = authorise;
            return true;
        });
        previousSink = Log::setSink([this](const QString &line) { lines << line; });
    }
    void TearDown() override
    {
        Log::setSink(previousSink);
        SocialLogin::setOpener(nullptr);
        SocialSession::close();
        VelmAppDelegate::services() = VelmAppDelegate::Services{};
    }

    SocialTestService service;
    QUrl opened;
    QStringList lines;
    Log::Sink previousSink;
};

TEST_F(SocialActivationTest, ActivationDuringALoginLeavesItWaitingForTheBrowser)
{
    installPhotoFlow();
    auto &hook = VelmAppDelegate::services().socialNetworkDidBecomeActive;
    ASSERT_TRUE(hook);
    int calls = 0;
    hook = [wired = hook, &calls] {
        ++calls;
        wired();
    };
    auto *home = new HomeViewController;
    auto *nav = new ui::NavigationController(home);
    VelmAppDelegate app(new ui::AppWindow(DeviceProfile::current()), nav, home);
    app.applicationDidFinishLaunching();

    // Without a login, activation says nothing of one.
    app.applicationDidBecomeActive();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("still waits")));

    bool ended = false;
    SocialLogin::Outcome outcome;
    SocialLogin login(SocialConfig::current(), {QStringLiteral("user_photos")});
    login.start([&](const SocialLogin::Outcome &o) {
        ended = true;
        outcome = o;
    });
    ASSERT_TRUE(opened.isValid());
    ASSERT_TRUE(login.isPending());

    app.applicationWillResignActive();  // the user goes to the browser
    app.applicationDidBecomeActive();   // and comes back before answering there
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("still waits for the browser")));
    waitUntil([] { return false; }, 0.2);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(login.isPending());
    EXPECT_EQ(SocialLogin::pending(), &login);

    // The browser answers afterwards: the login ends with the session open.
    SocialTestService::testBrowser(opened);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(SocialSession::load().isOpen());
    for (const QString &line : std::as_const(lines))
        EXPECT_FALSE(line.contains(QLatin1String(SocialTestService::kToken))) << line.toStdString();
}

} // namespace
