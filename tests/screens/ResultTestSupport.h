#pragma once
// Set-up shared by the result screen's tests: a window with the home screen at the root of the
// navigation stack, a result screen whose transformations are fakes that the test finishes at
// a time of its choosing, and the prompts on screen.
#include "AppWindow.h"
#include "ChoicesManager.h"
#include "HomeScreenServices.h"
#include "Log.h"
#include "NavigationController.h"
#include "PromptView.h"
#include "ResultScreenServices.h"
#include "ScreensTestSupport.h"
#include "VelmHomeViewController.h"
#include "VelmResultViewController.h"

namespace velm::test {

// A transformation that renders nothing and gives a chosen image (null: a failed run).
class FakeTransformation : public VelmTransformation {
public:
    FakeTransformation(const Image &result, bool filterRun, int option = 12) : m_result(result)
    {
        useOption = filterRun;
        this->option = filterRun ? option : -1;
    }
    Image doImageTransformOnImage(const Image &) override { return m_result; }

private:
    Image m_result;
};

// The core screen with the product's hooks replaced by fakes.
class ProbeResultScreen : public VelmResultViewController {
public:
    using VelmResultViewController::VelmResultViewController;

    void doMainTransformation() override
    {
        ++mainRuns;
        if (mainRun)
            startTransformation(mainRun);
    }
    void doTransformationWithFilter(int filterId) override
    {
        filterRuns.append(filterId);
        if (filterRun)
            startTransformation(filterRun);
    }
    void shouldStopRideau() override { stopRideauTimes.append(Clock::current()->now()); }

    std::shared_ptr<VelmTransformation> mainRun, filterRun;
    int mainRuns = 0;
    QList<int> filterRuns;
    QList<double> stopRideauTimes;
};

class ResultScreenTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        HomeScreenServices::shared() = HomeScreenServices{};
        ResultScreenServices::shared() = ResultScreenServices{};
        // The fakes' empty mesh phase logs why it rendered nothing.
        previousSink = Log::setSink([this](const QString &line) { logLines.append(line); });
    }
    void TearDown() override
    {
        drainLibrary();
        closePrompts();
        window.reset();
        Log::setSink(previousSink);
        ResultScreenServices::shared() = ResultScreenServices{};
    }

    void launch(const DeviceProfile &device = DeviceProfile::phone())
    {
        DeviceProfile::setCurrent(device);
        window = std::make_unique<ui::AppWindow>(device);
        home = new VelmHomeViewController;
        nav = new ui::NavigationController(home);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        advance(0.1);
    }

    // The working photo and markers of a photo fresh from the markers screen.
    void prepareNewPhoto(const Image &photo)
    {
        ChoicesManager &cm = ChoicesManager::sharedManager();
        cm.reset();
        cm.setOriginalImage(photo);
        cm.setEyeLPos(QPointF(20, 30));
        cm.setEyeRPos(QPointF(44, 30));
        cm.setMouthPos(QPointF(32, 60));
        cm.setChinPos(QPointF(32, 80));
    }

    // Pushes the screen as the markers screen or the home screen do; returns once the push has
    // ended (the screen then starts its work).
    template <typename Screen = ProbeResultScreen>
    Screen *push(std::function<void(Screen *)> configure)
    {
        auto *screen = new Screen;
        configure(screen);
        nav->setDelegate(screen);
        nav->pushViewController(screen, true);
        // A saved photo is read on the library's worker: it is awaited before the clock moves,
        // so that the push ends on it, as on a photo read at once.
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoadingSavedPhoto(); }));
        advance(ui::NavigationController::kSlideDuration + 0.05);
        return screen;
    }

    ProbeResultScreen *pushComputation(const Image &result, bool filter = false)
    {
        return push<ProbeResultScreen>([&](ProbeResultScreen *s) {
            s->setShouldDoProcess(true);
            s->setShouldDoFilter(filter);
            s->setPhotoName(ChoicesManager::sharedManager().photoName());
            auto run = std::make_shared<FakeTransformation>(result, filter);
            if (filter)
                s->filterRun = run;
            else
                s->mainRun = run;
        });
    }

    // Lets the fake transformation report (its thread waits for the main thread).
    static bool waitForResult(VelmResultViewController *screen)
    {
        return dispatcher()->pumpUntil([screen] { return !screen->transformation(); }, 20);
    }
    // Runs the library's queued saves and their reports.
    static bool waitFor(const std::function<bool()> &pred) { return dispatcher()->pumpUntil(pred, 20); }

    // Waits for every library save asked for so far: a job behind them on the library's one
    // worker, an update of no entry (an empty name writes nothing), marks their end.
    static void drainLibrary()
    {
        ChoicesManager &cm = ChoicesManager::sharedManager();
        const QString name = cm.photoName();
        cm.setPhotoName(QString());
        bool drained = false;
        LibraryManager::sharedManager().updateCurrentChoiceManagerAndCacheFilterInBackground(false, [&] { drained = true; });
        cm.setPhotoName(name);
        EXPECT_TRUE(waitFor([&] { return drained; }));
    }

    static QList<ui::PromptView *> prompts() { return ui::PromptView::visiblePrompts(); }
    void closePrompts()
    {
        for (auto *p : prompts())
            p->dismissWithClickedButtonIndex(p->cancelButtonIndex() >= 0 ? p->cancelButtonIndex() : 0, false);
        advance(0.5);
    }

    std::unique_ptr<ui::AppWindow> window;
    ui::NavigationController *nav = nullptr;
    VelmHomeViewController *home = nullptr;
    QStringList logLines;
    Log::Sink previousSink;
};

} // namespace velm::test
