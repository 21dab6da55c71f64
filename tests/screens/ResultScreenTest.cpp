// The result screen's flow: the curtain's timeline, reopening a saved photo, the saves, the
// before/after toggle, the way back to the markers and the faults it must not have.
#include "AlertView.h"
#include "AtomicFile.h"
#include "CustomActivityIndicator2.h"
#include "FileSizeLimit.h"
#include "ImageButton.h"
#include "LibraryManager.h"
#include "MotionEvents.h"
#include "PhotoFlowServices.h"
#include "ResultTestSupport.h"
#include "EarlyScheduler.h"
#include "Rideau.h"
#include "SavedPhotoWaitView.h"
#include "Settings.h"
#include "StringTable.h"
#include "UserInteraction.h"
#include "VelmMarksViewController.h"

#include <QAction>
#include <QDirIterator>
#include <QKeyEvent>
#include <QProcess>
#include <atomic>
#include <cerrno>
#include <future>

using namespace velm;
using namespace velm::test;

namespace {

// Reads the colour at the middle of the upright bitmap, or 0 when there is no bitmap. The photos
// here are solid colours, so one pixel stands for the whole image. A Qt colour's rgb() carries
// full alpha, so the 0 of a null image never matches one.
QRgb centrePixel(const Image &image)
{
    const QImage up = image.upright();
    return up.isNull() ? 0 : up.pixel(up.width() / 2, up.height() / 2);
}

// Compares cache keys, so it holds only when both images share the very same bitmap, not merely
// equal pixels. A null first image is never the same as anything.
bool sameImage(const Image &a, const Image &b)
{
    return !a.isNull() && a.bitmap().cacheKey() == b.bitmap().cacheKey();
}

// Fixture for the result screen's flow. It drives the fixture clock by hand, so every timing check
// below is an exact step of that clock and not wall time.
class ResultFlowTest : public ResultScreenTest {
protected:
    // Turns an absolute clock time into a step from now. For example, with the clock at 10.2,
    // advanceTo(11.0) advances by 0.8.
    void advanceTo(double t) { advance(t - clock->now()); }

    // A computation whose run takes `seconds`, counted from the end of the push; returns the
    // time the result arrived.
    double runFor(ProbeResultScreen *screen, double seconds)
    {
        // The target is the screen's start date plus `seconds`, so a 0.5 s run ends 0.5 s after
        // the start. The clock reading after the result has arrived is what later checks treat as
        // the run's end.
        advanceTo(screen->transformationStartDate() + seconds);
        EXPECT_TRUE(waitForResult(screen));
        return clock->now();
    }

    // A saved entry: a red working photo, a blue result; with or without its markers file.
    QString saveEntry(bool withMarkers = true, qint32 filterId = 0)
    {
        // Moves the clock on by a second before saving, so each saved entry is written at a later
        // clock time than the one before it.
        const PhotoState state = markedEntryState(filterId);
        clock->advance(1);
        // Only the entry's name is returned; callers reopen it through reopen() or read it back
        // through the library.
        return LibraryManager::sharedManager().saveState(state, DeviceProfile::current(), withMarkers).name;
    }

    // The shared choices are reset first, so whatever the screen shows must come from reading the
    // saved entry and not from state left by an earlier push.
    ProbeResultScreen *reopen(const QString &name, bool showOriginal)
    {
        ChoicesManager::sharedManager().reset();
        return push<ProbeResultScreen>([&](ProbeResultScreen *s) {
            s->setPhotoName(name);
            s->setShowOriginal(showOriginal);
        });
    }

    // Reopens `name` with the library's worker held inside another save (a green photo's), so
    // the entry can only be read once `release` is set; returns the screen when its push has
    // ended, or null (with the failure reported) if the worker never reached the save.
    ProbeResultScreen *reopenWhileTheLibraryIsHeld(const QString &name, std::promise<void> &release)
    {
        // The hook may run for every rename the worker makes. Each copy of the lambda waits on the
        // same shared future, so one set_value on `release` frees them all.
        const std::shared_future<void> released = release.get_future().share();
        // Held through a shared pointer because the hook can still run on the worker after this
        // function has returned.
        const auto holding = std::make_shared<std::atomic<bool>>(false);
        // The hook stays installed after this returns; each caller clears it once the screen has
        // finished loading.
        AtomicFile::setBeforeRenameHookForTesting([released, holding](const QString &) {
            *holding = true;
            released.wait();
        });
        // A green photo's background save is what occupies the worker. The reopened entry is
        // queued behind it and cannot be read before the hook lets go.
        prepareNewPhoto(solidImage(64, 96, Qt::green));
        LibraryManager::sharedManager().saveCurrentChoiceManagerInBackground([](const LibraryManager::SaveResult &) {});
        // Polls until the worker is inside the hook. Without this, the push below could reach the
        // library before the worker was held, and the read would not wait.
        if (!waitFor([holding] { return holding->load(); })) {
            ADD_FAILURE() << "the library's worker never reached the held save";
            return nullptr;
        }

        // The push is done by hand and not through push(). The function then returns while the
        // entry is still unread.
        ChoicesManager::sharedManager().reset();
        auto *screen = new ProbeResultScreen;
        screen->setPhotoName(name);
        nav->setDelegate(screen);
        nav->pushViewController(screen, true);
        // Lets the slide finish, with 0.05 s to spare, so the push has ended on the main thread
        // before the caller checks anything.
        advance(ui::NavigationController::kSlideDuration + 0.05);
        return screen;
    }
};

// The curtain's 2 s hold by the clock when the timers fire early, as coarse Qt timers may.
TEST_F(ResultFlowTest, CurtainDoesNotLiftEarlyWhenTimersFireEarly)
{
    // From here every timer fires ahead of its due time, by the amount given to the scheduler. The
    // curtain must still keep to the clock.
    scheduler = std::make_shared<EarlyScheduler>(clock, 0.05);
    Scheduler::setCurrent(scheduler);
    launch();
    prepareNewPhoto(solidImage(64, 96, Qt::gray));
    ProbeResultScreen *screen = pushComputation(solidImage(64, 96, Qt::red));
    const double start = screen->transformationStartDate();
    // A 0.5 s run, so the curtain's own hold decides when it lifts. The checks below are measured
    // from the start date, not from the run's end.
    runFor(screen, 0.5);
    ASSERT_NE(screen->rideau(), nullptr);
    // At 5 ms before the 2 s mark, an early timer may already have fired. The curtain must still
    // be fully closed at x 0.
    advanceTo(start + 2.0 - 0.005);
    ASSERT_NE(screen->rideau(), nullptr);
    EXPECT_EQ(screen->rideau()->x(), 0) << "lifted before 2 s";
    // At 0.1 s past the mark, the curtain has begun to slide left.
    advanceTo(start + 2.1);
    ASSERT_NE(screen->rideau(), nullptr);
    EXPECT_LT(screen->rideau()->x(), 0);
}

// Traces the whole timeline of a 0.5 s run. The delay left after the run is 2.0 - 0.5 = 1.5 s. The
// curtain moves from end+1.5 and is gone at end+3.5. The hint appears at end+5.0 and the bars at
// end+5.5, which is the delay plus 4 s.
TEST_F(ResultFlowTest, HalfSecondRunCountedFromItsEnd)
{
    launch();
    prepareNewPhoto(solidImage(64, 96, Qt::gray));
    const Image result = solidImage(64, 96, Qt::red);
    ProbeResultScreen *screen = pushComputation(result);
    ASSERT_NE(screen->rideau(), nullptr);
    // The push started exactly one main computation.
    EXPECT_EQ(screen->mainRuns, 1);
    // Touches are off from the push until the result arrives.
    EXPECT_FALSE(ui::UserInteraction::isEnabled(screen->view()));

    const double end = runFor(screen, 0.5);
    // The result is shown at once, under the curtain, and touches come back.
    EXPECT_TRUE(sameImage(screen->previewImage(), result));
    EXPECT_TRUE(ui::UserInteraction::isEnabled(screen->view()));
    // 2.0 s minus the 0.5 s run gives 1.5.
    EXPECT_FLOAT_EQ(screen->animationDelay(), 1.5f);
    ASSERT_NE(screen->rideau(), nullptr);
    EXPECT_EQ(screen->rideau()->x(), 0);

    // stopRideau must come no sooner than 1 s after the end. One millisecond before that it has
    // not been called.
    advanceTo(end + 0.999);
    EXPECT_TRUE(screen->stopRideauTimes.isEmpty());
    advanceTo(end + 1.0);
    ASSERT_EQ(screen->stopRideauTimes.size(), 1);
    // A single stopRideau call, landing 1.0 s after the end to within a microsecond.
    EXPECT_NEAR(screen->stopRideauTimes.first() - end, 1.0, 1e-6);

    // The curtain does not move between stopRideau and the 1.5 s delay. It first leaves x 0
    // between end+1.5 and end+1.6.
    advanceTo(end + 1.5);
    EXPECT_EQ(screen->rideau()->x(), 0);
    advanceTo(end + 1.6);
    EXPECT_LT(screen->rideau()->x(), 0);
    // The curtain still exists at end+3.49. Two animator frames past end+3.5 leave room for the
    // last frame, after which it is removed.
    advanceTo(end + 3.49);
    EXPECT_NE(screen->rideau(), nullptr);
    advanceTo(end + 3.5 + 2.0 / ui::Animator::kFrameRate);
    EXPECT_EQ(screen->rideau(), nullptr);

    // Phones: the shake hint at 5.0 s, the bars at 5.5 s.
    ASSERT_NE(screen->shakeView(), nullptr);
    advanceTo(end + 4.99);
    EXPECT_TRUE(screen->shakeView()->isHidden());
    advanceTo(end + 5.0);
    EXPECT_FALSE(screen->shakeView()->isHidden());
    advanceTo(end + 5.49);
    EXPECT_FALSE(screen->barsVisible());
    advanceTo(end + 5.5);
    EXPECT_TRUE(screen->barsVisible());
    // One more second lets the bars finish moving. The bottom bar then sits flush with the foot of
    // the 480-point phone screen.
    advance(1.0);
    EXPECT_EQ(screen->topBar()->y(), 0);
    EXPECT_EQ(screen->bottomBar()->y(), 480 - screen->bottomBar()->height());
    // Showing the hint records that it has been seen.
    EXPECT_TRUE(ChoicesManager::sharedManager().shakeMessageShown());
}

// A run longer than 2 s leaves no delay: 2.0 - 3.0 is below zero, and the checks expect 0. The
// curtain starts lifting at once, and the bars come in at end+4.0.
TEST_F(ResultFlowTest, ThreeSecondRunUncoversAtOnce)
{
    launch();
    prepareNewPhoto(solidImage(64, 96, Qt::gray));
    ProbeResultScreen *screen = pushComputation(solidImage(64, 96, Qt::red));
    const double end = runFor(screen, 3.0);
    EXPECT_FLOAT_EQ(screen->animationDelay(), 0.0f);

    // A zero step only fires timers that are already due. stopRideau is one of them, stamped with
    // the end time itself.
    advance(0);
    ASSERT_EQ(screen->stopRideauTimes.size(), 1);
    EXPECT_NEAR(screen->stopRideauTimes.first(), end, 1e-6);
    advance(0.1);
    ASSERT_NE(screen->rideau(), nullptr);
    EXPECT_LT(screen->rideau()->x(), 0);
    // With no delay, the curtain is gone before end+4. The bars follow the 4 s rule: they are
    // still out at 3.99 and in at 4.0.
    advanceTo(end + 3.99);
    EXPECT_EQ(screen->rideau(), nullptr);
    EXPECT_FALSE(screen->barsVisible());
    advanceTo(end + 4.0);
    EXPECT_TRUE(screen->barsVisible());
}

// A tap on start over during the run must be ignored. After a second the screen is still the top
// one, and the button answers again only once the result is in.
TEST_F(ResultFlowTest, TouchesAreOffWhileTheResultIsComputed)
{
    launch();
    prepareNewPhoto(solidImage(64, 96, Qt::gray));
    ProbeResultScreen *screen = pushComputation(solidImage(64, 96, Qt::red));
    // The buttons do not answer while the run is going on.
    tap(screen->views().startOverButton, QPoint(5, 5));
    advance(1);
    EXPECT_EQ(nav->topViewController(), screen);
    runFor(screen, 1.5);
    EXPECT_TRUE(ui::UserInteraction::isEnabled(screen->views().startOverButton));
}

// Each row reopens a saved entry in a fresh window, either as its red photo or as its blue result.
// It checks the hint against whether it was seen before. The hint comes back whenever the photo is
// shown, because showing the photo clears the seen flag.
TEST_F(ResultFlowTest, ReopeningShowsThePhotoOrTheResult)
{
    const struct {
        const char *what;
        bool showOriginal, hintShownBefore;
        QColor shown;
        bool hintAgain;
    } rows[] = {
        {"as the photo: the hint may come again", true, true, Qt::red, true},
        {"as the result, hint seen before: no hint", false, true, Qt::blue, false},
        {"as the result, hint never seen: the hint", false, false, Qt::blue, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        launch();
        const QString name = saveEntry();
        int reviews = 0;
        // This always answers yes and counts its calls, so any review request would show up as
        // reviews > 0.
        ResultScreenServices::shared().shouldAskForReview = [&] { return ++reviews > 0; };
        ChoicesManager::sharedManager().setShakeMessageShown(r.hintShownBefore);
        ProbeResultScreen *screen = reopen(name, r.showOriginal);

        // A reopened entry has no curtain and starts no computation.
        EXPECT_EQ(screen->rideau(), nullptr);
        EXPECT_EQ(screen->mainRuns, 0);
        EXPECT_EQ(centrePixel(screen->previewImage()), r.shown.rgb());
        EXPECT_EQ(ChoicesManager::sharedManager().photoName(), name);
        // It fades in.
        EXPECT_LT(screen->preview()->alpha(), 0.5);
        advance(0.25);
        EXPECT_DOUBLE_EQ(screen->preview()->alpha(), 1.0);
        if (r.showOriginal) {
            // Only the photo rows clear the seen flag, which is why the first row expects the hint
            // again.
            EXPECT_FALSE(ChoicesManager::sharedManager().shakeMessageShown());
        }
        advance(5.0);
        // A screen with no shake view counts as showing no hint.
        EXPECT_EQ(screen->shakeView() && !screen->shakeView()->isHidden(), r.hintAgain);
        // The bars came in 4 s after it appeared; opening a saved photo asks no review.
        EXPECT_TRUE(screen->barsVisible());
        EXPECT_EQ(reviews, 0);
        // Dropping the window ends this row, so the next launch() starts from a new window.
        window.reset();
    }
}

// Both a computed push and a reopened push add to the count. The key is absent before the first
// push, 1 after the computation, and 2 after the reopen.
TEST_F(ResultFlowTest, EveryPushCountsInResultViewCount)
{
    launch();
    EXPECT_FALSE(Settings::contains(QStringLiteral("resultViewCount")));
    prepareNewPhoto(solidImage(64, 96, Qt::gray));
    ProbeResultScreen *computed = pushComputation(solidImage(64, 96, Qt::red));
    EXPECT_EQ(Settings::value(QStringLiteral("resultViewCount")).toInt(), 1);
    runFor(computed, 1);
    // Back to the root without animation, so the next push starts from the home screen.
    nav->popToRootViewControllerAnimated(false);
    advance(0.1);
    reopen(saveEntry(), false);
    EXPECT_EQ(Settings::value(QStringLiteral("resultViewCount")).toInt(), 2);
}

TEST_F(ResultFlowTest, NewResultIsSavedFromTheStateWhenTheSaveStartsAndButtonsWaitForIt)
{
    launch();
    prepareNewPhoto(solidImage(64, 96, Qt::gray));
    // A filter id left from an earlier photo. A new computation resets it to 0.
    ChoicesManager::sharedManager().setFilterId(12);  // left over from an earlier photo
    ProbeResultScreen *screen = pushComputation(solidImage(64, 96, Qt::red));
    runFor(screen, 1.0);
    ChoicesManager &cm = ChoicesManager::sharedManager();
    EXPECT_TRUE(cm.rollHasNewPhoto());
    EXPECT_EQ(cm.filterId(), 0);
    // Written while the save may still run: the entry keeps what was shown when it started.
    cm.setOldImage(solidImage(64, 96, Qt::green));
    // The three buttons come back only when the save has ended, so this waits on the worker.
    ASSERT_TRUE(waitFor([&] { return screen->views().startOverButton->isEnabled(); }));
    EXPECT_TRUE(screen->views().filtersButton->isEnabled());
    EXPECT_TRUE(screen->views().deleteButton->isEnabled());

    const QString name = screen->photoName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(cm.photoName(), name);
    EXPECT_TRUE(cm.haveMetadata());
    LibraryManager &library = LibraryManager::sharedManager();
    // The entry's old photo is the run's red result, not the green written later. Its original is
    // the gray prepared photo.
    EXPECT_EQ(centrePixel(library.getOldPhotoForName(name)), QColor(Qt::red).rgb());
    EXPECT_EQ(centrePixel(library.getOriginalPhotoForName(name)), QColor(Qt::gray).rgb());
}

// Pumps only until the transformation's report has run, then checks the buttons before the save
// reports. The check is made only while the name is empty, because a fast worker may already have
// finished the save.
TEST_F(ResultFlowTest, ButtonsStayOffUntilTheSaveHasEnded)
{
    launch();
    prepareNewPhoto(solidImage(64, 96, Qt::gray));
    ProbeResultScreen *screen = pushComputation(solidImage(64, 96, Qt::red));
    advanceTo(screen->transformationStartDate() + 1.0);
    // Only the transformation's report: the save's report is not run yet.
    ASSERT_TRUE(dispatcher()->pumpUntil([&] { return !screen->transformation(); }, 20));
    if (screen->photoName().isEmpty()) {
        EXPECT_FALSE(screen->views().startOverButton->isEnabled());
        EXPECT_FALSE(screen->views().filtersButton->isEnabled());
        EXPECT_FALSE(screen->views().deleteButton->isEnabled());
    }
    // Once the save reports, the entry name is set and the buttons answer again.
    ASSERT_TRUE(waitFor([&] { return !screen->photoName().isEmpty(); }));
    EXPECT_TRUE(screen->views().startOverButton->isEnabled());
}

// A filter on a reopened entry. The run disables touches and buttons, and the preview flashes to
// the new image 0.8 s after the result. The entry then holds the green filter result, and the blue
// result it replaced is cached as filter 0's image.
TEST_F(ResultFlowTest, FilterResultUpdatesTheEntryAndCachesTheResultItReplaces)
{
    launch();
    const QString name = saveEntry();
    ProbeResultScreen *screen = reopen(name, false);
    advance(0.5);
    screen->filterRun = std::make_shared<FakeTransformation>(solidImage(64, 96, Qt::green), true);
    // Each selection is recorded in filterRuns, whether or not a run follows.
    screen->didSelectFilterWithId(12);
    EXPECT_EQ(screen->filterRuns, QList<int>{12});
    EXPECT_FALSE(ui::UserInteraction::isEnabled(screen->view()));
    EXPECT_FALSE(screen->views().startOverButton->isEnabled());
    ASSERT_TRUE(waitForResult(screen));
    EXPECT_TRUE(ui::UserInteraction::isEnabled(screen->view()));
    // The flash: 0.8 s later the preview goes dark for 0.05 s and comes back with the filter.
    advance(0.79);
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::blue).rgb());
    advance(0.3);
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::green).rgb());
    ASSERT_TRUE(waitFor([&] { return screen->views().startOverButton->isEnabled(); }));

    LibraryManager &library = LibraryManager::sharedManager();
    EXPECT_EQ(centrePixel(library.getOldPhotoForName(name)), QColor(Qt::green).rgb());
    QString error;
    // Slot 0 of the entry's filter cache holds the result the filter replaced. The load error, if
    // any, is printed with a failure.
    const Image cached = Image::load(library.getCachesPathForImageName(name, 0), &error);
    EXPECT_EQ(centrePixel(cached), QColor(Qt::blue).rgb()) << error.toStdString();
    EXPECT_EQ(ChoicesManager::sharedManager().filterId(), 12);

    // Choosing the plain result again shows the cached image without computing.
    screen->didSelectFilterWithId(0);
    EXPECT_EQ(screen->filterRuns, QList<int>{12});
    EXPECT_TRUE(ui::UserInteraction::isEnabled(screen->view()));
    advance(1.2);
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::blue).rgb());
    ASSERT_TRUE(waitFor([&] { return screen->views().startOverButton->isEnabled(); }));
}

TEST_F(ResultFlowTest, AFilterThatComputesNothingLeavesTheScreenAsItWas)
{
    launch();
    const QString name = saveEntry();
    ProbeResultScreen *screen = reopen(name, false);
    advance(0.5);
    // No filterRun is set, so nothing is computed. The screen keeps its touches, buttons, filter
    // id 0 and blue preview.
    screen->didSelectFilterWithId(6);  // no run starts for it
    EXPECT_EQ(screen->filterRuns, QList<int>{6});
    EXPECT_TRUE(ui::UserInteraction::isEnabled(screen->view()));
    EXPECT_TRUE(screen->views().startOverButton->isEnabled());
    EXPECT_EQ(ChoicesManager::sharedManager().filterId(), 0);
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::blue).rgb());
}

// Reopening while the library's worker is held. The screen must show nothing and take no touch
// until the read is done. The shared choices stay untouched until then, and afterwards they carry
// the entry's name and markers.
TEST_F(ResultFlowTest, ASavedPhotoIsReadOnTheLibrarysWorkerWhileTheScreenWaits)
{
    launch();
    const QString name = saveEntry();
    std::promise<void> release;
    ProbeResultScreen *screen = reopenWhileTheLibraryIsHeld(name, release);
    ASSERT_NE(screen, nullptr);
    // The push has ended on the main thread while the worker is held: nothing shown yet, no
    // touch taken, the photo state untouched.
    EXPECT_TRUE(screen->isLoadingSavedPhoto());
    EXPECT_TRUE(screen->previewImage().isNull());
    EXPECT_FALSE(ui::UserInteraction::isEnabled(screen->view()));
    EXPECT_TRUE(ChoicesManager::sharedManager().photoName().isEmpty());

    // Freeing the worker lets the green save finish and the queued read run.
    release.set_value();
    ASSERT_TRUE(waitFor([screen] { return !screen->isLoadingSavedPhoto(); }));
    // Clears the hook so later renames on the worker no longer wait.
    AtomicFile::setBeforeRenameHookForTesting({});
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::blue).rgb());
    EXPECT_TRUE(ui::UserInteraction::isEnabled(screen->view()));
    EXPECT_EQ(ChoicesManager::sharedManager().photoName(), name);
    // The saved markers put the left eye at (20, 30). They are in the shared choices only once the
    // read is done.
    EXPECT_EQ(ChoicesManager::sharedManager().eyeLPos(), QPointF(20, 30));
}

// While a saved photo is read (a large one takes seconds), the screen is never a black window:
// the home screen's backdrop with a turning spinner slides in with the push and stays until the
// photo is there; then the photo fades in over it and the wait goes.
TEST_F(ResultFlowTest, AReopenedPhotoShowsAWaitUntilItHasBeenRead)
{
    // The same wait is checked on three screen shapes: phone, long phone and tablet.
    const struct {
        const char *what;
        DeviceProfile device;
    } rows[] = {{"phone", DeviceProfile::phone()}, {"long phone", DeviceProfile::phoneLong()}, {"tablet", DeviceProfile::tablet()}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        launch(r.device);
        const QString name = saveEntry();
        std::promise<void> release;
        ProbeResultScreen *screen = reopenWhileTheLibraryIsHeld(name, release);
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(nav->topViewController(), screen);
        ASSERT_TRUE(screen->isLoadingSavedPhoto());

        // The window, a second later: mostly the backdrop's warm brown, hardly any black.
        advance(1.0);
        // Converted to 32-bit RGB so every pixel read below has its alpha dropped.
        const QImage waiting = window->snapshot().convertToFormat(QImage::Format_RGB32);
        // Screenshots are written only when this environment variable names a folder. The name is
        // the row's label with spaces turned into dashes.
        const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            waiting.save(dir + QStringLiteral("/reopen-wait-%1.png").arg(QString::fromLatin1(r.what).replace(QLatin1Char(' '), QLatin1Char('-'))));
        qint64 black = 0, red = 0, blue = 0;
        for (int y = 0; y < waiting.height(); ++y) {
            for (int x = 0; x < waiting.width(); ++x) {
                const QColor c = QColor::fromRgb(waiting.pixel(x, y));
                // A pixel counts as black when none of its channels reaches 24.
                black += std::max({c.red(), c.green(), c.blue()}) < 24;
                red += c.red();
                blue += c.blue();
            }
        }
        // Counts are kept in 64 bits. The sums of channel values over a full window could pass an
        // int's range.
        const qint64 pixels = qint64(waiting.width()) * waiting.height();
        EXPECT_LT(double(black) / double(pixels), 0.05) << "black pixels: " << black << " of " << pixels;
        // The average red channel must exceed 40 and the total red must beat the total blue: a
        // mostly dark, warm window.
        EXPECT_GT(double(red) / double(pixels), 40.0);
        EXPECT_GT(red, blue) << "the backdrop is warm";
        // The spinner turns in the middle of the screen, with the clock.
        SavedPhotoWaitView *wait = screen->savedPhotoWaitView();
        ASSERT_NE(wait, nullptr);
        CustomActivityIndicator2 *spinner = wait->spinner();
        EXPECT_TRUE(spinner->isVisible());
        // (An odd size centres to within half a point.)
        const QPointF off = QRectF(spinner->mapTo(window.get(), QPoint(0, 0)), QSizeF(spinner->size())).center() -
                            QRectF(window->rect()).center();
        EXPECT_LE(off.manhattanLength(), 1.0) << off.x() << ", " << off.y();
        const int frame = spinner->currentFrame();
        advance(CustomActivityIndicator2::kFrameInterval * 3);
        // Three frame intervals move the spinner three frames, wrapping at the frame count. For
        // example, the last frame plus 3 gives frame 2.
        EXPECT_EQ(spinner->currentFrame(), (frame + 3) % CustomActivityIndicator2::kFrameCount);
        // The window must look different after the spinner has turned.
        EXPECT_NE(window->snapshot().convertToFormat(QImage::Format_RGB32), waiting.convertToFormat(QImage::Format_RGB32));
        EXPECT_FALSE(ui::UserInteraction::isEnabled(screen->view()));

        release.set_value();
        ASSERT_TRUE(waitFor([screen] { return !screen->isLoadingSavedPhoto(); }));
        AtomicFile::setBeforeRenameHookForTesting({});
        // Half a second covers the fade-in of the photo.
        advance(0.5);
        // The result, blue, fills the preview's middle; the wait is gone.
        const QImage shown = window->snapshot().convertToFormat(QImage::Format_RGB32);
        if (!dir.isEmpty())
            shown.save(dir + QStringLiteral("/reopen-shown-%1.png").arg(QString::fromLatin1(r.what).replace(QLatin1Char(' '), QLatin1Char('-'))));
        const QPoint middle = screen->preview()->mapTo(window.get(), screen->preview()->rect().center());
        // The snapshot may have more pixels than the window has points. For example, a 640-pixel
        // snapshot of a 320-point window gives a zoom of 2, which scales the preview's middle into
        // snapshot pixels.
        const double zoom = double(shown.width()) / window->width();
        EXPECT_EQ(shown.pixel(int(middle.x() * zoom), int(middle.y() * zoom)), QColor(Qt::blue).rgb());
        // The wait view is gone both from the screen's accessor and from its children.
        EXPECT_EQ(screen->savedPhotoWaitView(), nullptr);
        EXPECT_EQ(screen->view()->findChild<SavedPhotoWaitView *>(), nullptr);
        EXPECT_TRUE(ui::UserInteraction::isEnabled(screen->view()));
        // Lets the worker finish before the window is dropped for the next row.
        drainLibrary();
        window.reset();
    }
}

// The entry is loaded into the shared choices before the push. A push asked to process and filter
// then applies filter 0 during the push: the blue result is shown with touches and buttons on. The
// curtain still keeps its 2 s hold.
TEST_F(ResultFlowTest, PreparingFilterZeroEndsWithTheResultShownAndTouchesOn)
{
    launch();
    const QString name = saveEntry(true, 0);
    LibraryManager::sharedManager().loadCurrentChoiceManagerWithName(name);
    ProbeResultScreen *screen = push<ProbeResultScreen>([&](ProbeResultScreen *s) {
        s->setShouldDoProcess(true);
        s->setShouldDoFilter(true);
        s->setPhotoName(name);
    });
    EXPECT_EQ(screen->filterRuns, QList<int>{0});
    EXPECT_TRUE(ui::UserInteraction::isEnabled(screen->view()));
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::blue).rgb());
    EXPECT_TRUE(screen->views().startOverButton->isEnabled());
    // The curtain still lifts no sooner than 2 s after the start.
    advance(1.9);
    ASSERT_NE(screen->rideau(), nullptr);
    EXPECT_EQ(screen->rideau()->x(), 0);
    advance(2.2);
    EXPECT_EQ(screen->rideau(), nullptr);
    // The push clears its own process request.
    EXPECT_FALSE(screen->shouldDoProcess());
}

// A run that yields a null image. One alert with the string table's failure title appears, nothing
// is marked new, the gray photo stays, and the library is never written.
TEST_F(ResultFlowTest, ARunWithoutAnImageSavesNothingAndSaysSo)
{
    launch();
    prepareNewPhoto(solidImage(64, 96, Qt::gray));
    ProbeResultScreen *screen = pushComputation(Image());
    runFor(screen, 0.5);
    ASSERT_EQ(prompts().size(), 1);
    EXPECT_EQ(prompts().first()->title(), ui::StringTable::text(QStringLiteral("result failed title")));
    EXPECT_FALSE(ChoicesManager::sharedManager().rollHasNewPhoto());
    EXPECT_TRUE(screen->views().startOverButton->isEnabled());
    EXPECT_TRUE(ui::UserInteraction::isEnabled(screen->view()));
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::gray).rgb());
    advance(4);
    EXPECT_EQ(screen->rideau(), nullptr);
    // Runs any queued work, so a save, if one had been queued, would have reached the library
    // before the list is read.
    dispatcher()->runPending();
    // With no entry ever written, the library returns no list at all.
    EXPECT_FALSE(LibraryManager::sharedManager().getPhotosList().has_value());
}

// Detection that never answers. Starting it only keeps the delegate, as a weak pointer. After the
// timeout the markers screen is still built from the default face square, with no marker
// positions. It replaces this screen, which is destroyed.
TEST_F(ResultFlowTest, ADetectionThatNeverAnswersStillLeadsToTheMarkers)
{
    launch();
    const QString name = saveEntry(false);  // no markers: the filters need them
    std::weak_ptr<FaceDetectorDelegate> waiting;
    ResultScreenServices &services = ResultScreenServices::shared();
    services.startDetection = [&](const Image &, std::weak_ptr<FaceDetectorDelegate> d) { waiting = d; };
    QStringList groups;
    bool doFilter = false;
    ui::ViewController *marks = nullptr;
    // Records the marker groups and the filter flag the screen asks for, and hands back a bare
    // controller to stand for the markers screen.
    services.makeMarksScreen = [&](const QStringList &g, bool f) {
        groups = g;
        doFilter = f;
        return marks = new ui::ViewController;
    };
    ProbeResultScreen *screen = reopen(name, false);
    QPointer<ProbeResultScreen> guard(screen);
    // The entry has no markers, so asking for filters raises the no-markers alert. Its first
    // button starts detection, and touches stay off while it runs.
    screen->toggleFiltersView();
    ASSERT_EQ(prompts().size(), 1);
    EXPECT_EQ(prompts().first()->tag(), int(VelmResultViewController::kNoMarkersAlertTag));
    prompts().first()->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(ui::UserInteraction::isEnabled(screen->view()));
    EXPECT_FALSE(waiting.expired());

    // Nothing happens 0.1 s before the timeout. At 0.1 s after it, the delegate has been released
    // and the markers screen has been built.
    advance(VelmResultViewController::kDetectionTimeout - 0.1);
    EXPECT_EQ(marks, nullptr);
    advance(0.2);
    // No face: the default square, no markers, then the markers screen below this one.
    EXPECT_TRUE(waiting.expired());
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(groups, (QStringList{QStringLiteral("eyes"), QStringLiteral("mouth"), QStringLiteral("chin")}));
    EXPECT_TRUE(doFilter);
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    EXPECT_EQ(cm.eyeLPos(), QPointF());
    EXPECT_EQ(cm.mouthPos(), QPointF());
    // With no face, the face rect is the default square for a 64 x 96 photo on a phone.
    EXPECT_EQ(cm.faceRect(), VelmResultViewController::defaultFaceSquare(QSizeF(64, 96), DeviceProfile::phone()));
    advance(1);
    EXPECT_EQ(nav->topViewController(), marks);
    // The stack is the home screen and the markers screen. The result screen left the stack and
    // was deleted, which the QPointer shows as null.
    EXPECT_EQ(nav->viewControllers().size(), 2);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ResultFlowTest, WithoutAMarkersScreenTouchesComeBack)
{
    launch();
    // Detection that never answers. This time the test sets no markers-screen factory, and after
    // the timeout touches come back on the same screen.
    ResultScreenServices::shared().startDetection = [](const Image &, std::weak_ptr<FaceDetectorDelegate>) {};
    ProbeResultScreen *screen = reopen(saveEntry(false), false);
    screen->backToMarks();
    EXPECT_FALSE(ui::UserInteraction::isEnabled(screen->view()));
    advance(VelmResultViewController::kDetectionTimeout + 0.1);
    EXPECT_TRUE(ui::UserInteraction::isEnabled(screen->view()));
    EXPECT_EQ(nav->topViewController(), screen);
}

// Detection that answers inside the start call, through the delegate if it is still alive. The
// face's rectangle and its fractional eye and mouth positions reach the shared choices unchanged.
// The screen is no longer waiting as soon as backToMarks returns.
TEST_F(ResultFlowTest, ADetectedFaceGoesToTheMarkersAsFractionsOfItsRectangle)
{
    launch();
    FaceInfo face;
    face.bounds = QRectF(10, 20, 40, 40);
    face.leftEyePos = QPointF(0.3, 0.4);
    face.rightEyePos = QPointF(0.7, 0.4);
    face.mouthPos = QPointF(0.5, 0.8);
    ResultScreenServices &services = ResultScreenServices::shared();
    services.startDetection = [face](const Image &, std::weak_ptr<FaceDetectorDelegate> d) {
        FaceDetectionResult result;
        result.faces = {face.bounds};
        result.faceDetector = std::make_shared<FaceDetector>();
        result.faceDetector->setFacesInfos({face});
        if (auto delegate = d.lock())
            delegate->faceDetectorDidFindFaces(result);
    };
    ui::ViewController *marks = nullptr;
    services.makeMarksScreen = [&](const QStringList &, bool) { return marks = new ui::ViewController; };
    ProbeResultScreen *screen = reopen(saveEntry(false), false);
    // Set beforehand, so the check below shows that a found face clears it.
    ChoicesManager::sharedManager().setNoFaceDetected(true);
    screen->backToMarks();
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    EXPECT_FALSE(cm.noFaceDetected());
    EXPECT_EQ(cm.faceRect(), face.bounds);
    EXPECT_EQ(cm.eyeLPos(), face.leftEyePos);
    EXPECT_EQ(cm.mouthPos(), face.mouthPos);
    EXPECT_FALSE(screen->isWaitingForDetection());
    advance(1);
    EXPECT_EQ(nav->topViewController(), marks);
}

// Tablets ask whether to request a review after each computation and show no shake hint. This
// factory answers yes only to the first question.
TEST_F(ResultFlowTest, TabletsShowNoShakeHintAndEveryComputationAsksForAReview)
{
    launch(DeviceProfile::tablet());
    int questions = 0;
    // Answers yes only on its first call, so questions == 1 below means exactly one question was
    // asked.
    ResultScreenServices::shared().shouldAskForReview = [&] { return ++questions == 1; };
    prepareNewPhoto(solidImage(64, 96, Qt::gray));
    ProbeResultScreen *screen = pushComputation(solidImage(64, 96, Qt::red));
    runFor(screen, 0.5);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(ChoicesManager::sharedManager().shouldAskForReview());
    advance(6);
    EXPECT_EQ(screen->shakeView(), nullptr);
    EXPECT_TRUE(screen->barsVisible());
}

// A shake toggles between the red photo and the blue result. Without the fade it switches at once.
// With the fade, the switch button is off for the 0.05 s dark step, then the new image fades back
// to full opacity.
TEST_F(ResultFlowTest, AShakeSwitchesBetweenPhotoAndResult)
{
    launch();
    ProbeResultScreen *screen = reopen(saveEntry(), false);
    advance(0.5);
    // The screen must be the first responder for shakes to reach it.
    ASSERT_EQ(ui::MotionEvents::instance().firstResponder(), screen);

    // Without the fade: at once.
    ui::MotionEvents::instance().shake();
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::red).rgb());
    ui::MotionEvents::instance().shake();
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::blue).rgb());

    // With it: the switch button waits for the 0.05 s fade, then the image changes.
    screen->fadeSwitch = true;
    ui::MotionEvents::instance().shake();
    EXPECT_FALSE(screen->views().switchButton->isEnabled());
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::blue).rgb());
    advance(0.1);
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::red).rgb());
    EXPECT_TRUE(screen->views().switchButton->isEnabled());
    advance(0.3);
    EXPECT_DOUBLE_EQ(screen->preview()->alpha(), 1.0);
    // Shaking counts as having seen the hint.
    EXPECT_TRUE(ChoicesManager::sharedManager().shakeMessageShown());
}

// The hint's accessible text must name the window action's shortcut, in portable form, the
// action's text, and right-click. The loop keeps the last action bound to Ctrl+Shift+S.
TEST_F(ResultFlowTest, TheShakeHintNamesTheWindowsShortcutAndMenuEntry)
{
    launch();
    ChoicesManager::sharedManager().setShakeMessageShown(false);
    ProbeResultScreen *screen = reopen(saveEntry(), false);
    advance(5.1);
    ASSERT_NE(screen->shakeView(), nullptr);
    QAction *shake = nullptr;
    for (QAction *a : window->actions()) {
        if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S))
            shake = a;
    }
    ASSERT_NE(shake, nullptr);
    const QString hint = screen->shakeView()->accessibleName();
    EXPECT_TRUE(hint.contains(shake->shortcut().toString(QKeySequence::PortableText))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(shake->text())) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("right-click"))) << hint.toStdString();
}

TEST_F(ResultFlowTest, TheWindowsShakeEntryAndShortcutShakeTheScreenShown)
{
    launch();
    ProbeResultScreen *screen = reopen(saveEntry(), false);
    advance(0.5);
    QAction *shake = nullptr;
    for (QAction *a : window->actions()) {
        if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S))
            shake = a;
    }
    ASSERT_NE(shake, nullptr);
    // The window's context menu lists its actions, which is how a right-click reaches the shake
    // entry.
    EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);
    shake->trigger();
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::red).rgb());
    // Once the screen is gone, a shake reaches nobody.
    nav->popToRootViewControllerAnimated(false);
    advance(0.1);
    // After the pop nothing is first responder. The second trigger must do nothing and must not
    // touch the deleted screen.
    EXPECT_EQ(ui::MotionEvents::instance().firstResponder(), nullptr);
    shake->trigger();
}

// Each tap on the preview toggles the bars. 0.6 s covers the 0.5 s move. Hidden bars sit just off
// each edge: the top bar at minus its height, the bottom bar at 480.
TEST_F(ResultFlowTest, ATapOnThePreviewBringsTheBarsInAndTakesThemAway)
{
    launch();
    ProbeResultScreen *screen = reopen(saveEntry(), false);
    advance(0.5);
    EXPECT_FALSE(screen->barsVisible());
    tap(screen->preview(), QPoint(100, 200));
    advance(0.6);
    EXPECT_TRUE(screen->barsVisible());
    EXPECT_EQ(screen->topBar()->y(), 0);
    tap(screen->preview(), QPoint(100, 200));
    advance(0.6);
    EXPECT_EQ(screen->topBar()->y(), -screen->topBar()->height());
    EXPECT_EQ(screen->bottomBar()->y(), 480);
}

// On the 568-point screen the bars stay put. The preview is 320 x 480 below the top bar, and a tap
// only flips the visible flag.
TEST_F(ResultFlowTest, LongPhonesKeepTheBarsOnScreen)
{
    launch(DeviceProfile::phoneLong());
    ProbeResultScreen *screen = reopen(saveEntry(), false);
    advance(0.5);
    EXPECT_EQ(screen->topBar()->y(), 0);
    EXPECT_EQ(screen->bottomBar()->y(), 568 - screen->bottomBar()->height());
    EXPECT_EQ(screen->preview()->geometry(), QRect(0, screen->topBar()->height(), 320, 480));
    tap(screen->preview(), QPoint(100, 200));
    advance(0.6);
    EXPECT_FALSE(screen->barsVisible());
    EXPECT_EQ(screen->topBar()->y(), 0);
    EXPECT_EQ(screen->bottomBar()->y(), 568 - screen->bottomBar()->height());
}

// A result banner that the test hands to the screen at a moment of its choosing.
class FakeResultBanner : public ResultBanner {
public:
    // The 320 x 48 size matches the banner height the table test checks.
    explicit FakeResultBanner(bool network) : m_view(new QWidget), m_network(network) { m_view->resize(320, 48); }
    // QPointer becomes null if the view was already deleted, for instance by a parent it was moved
    // into, and deleting null does nothing.
    ~FakeResultBanner() override { delete m_view.data(); }
    QWidget *view() override { return m_view; }
    void check() override {}
    bool isAdNetwork() const override { return m_network; }

private:
    QPointer<QWidget> m_view;
    bool m_network;
};

// Hands the screen a banner while the bars are shown, hidden, moving, waiting on a delayed hide,
// or under the curtain. Each row's bars must end in one steady state. The banner must sit in the
// top bar, and the bars must still toggle together twice.
TEST_F(ResultFlowTest, ABannerThatArrivesAtAnyMomentEndsWithTheBarsInOneState)
{
    enum class Moment { Shown, Hidden, Showing, Hiding, BeforeADelayedHide, UnderTheCurtain };
    const struct {
        const char *what;
        bool longScreen;
        Moment moment;
        bool network;
        bool visibleAtEnd;
    } rows[] = {
        {"bars shown", false, Moment::Shown, false, true},
        {"bars shown, a network's banner", false, Moment::Shown, true, true},
        {"bars hidden", false, Moment::Hidden, false, false},
        {"bars showing", false, Moment::Showing, false, true},
        {"bars hiding", false, Moment::Hiding, false, false},
        {"bars about to hide after a filter's delay", false, Moment::BeforeADelayedHide, false, false},
        {"under the curtain", false, Moment::UnderTheCurtain, false, true},
        {"long screen, bars shown", true, Moment::Shown, false, true},
        {"long screen, bars hiding", true, Moment::Hiding, false, false},
        {"long screen, under the curtain", true, Moment::UnderTheCurtain, false, true},
    };
    constexpr int kBanner = 48;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const DeviceProfile device = row.longScreen ? DeviceProfile::phoneLong() : DeviceProfile::phone();
        const int screenH = int(device.screenPoints.height());
        const int topH = ResultView::topBarHeight(device);
        FakeResultBanner *banner = nullptr;
        // The screen owns the banner through the unique pointer. The raw pointer is kept only to
        // hand it back and read its view.
        ResultScreenServices::shared().makeBanner = [&](ResultBannerDelegate *, bool) {
            auto b = std::make_unique<FakeResultBanner>(row.network);
            banner = b.get();
            return b;
        };
        launch(device);
        ProbeResultScreen *screen = nullptr;
        // A 1 s computation under way for 0.3 s, with the curtain still down when the banner
        // arrives.
        if (row.moment == Moment::UnderTheCurtain) {
            prepareNewPhoto(solidImage(64, 96, Qt::gray));
            screen = pushComputation(solidImage(64, 96, Qt::red));
            advance(0.3);
            ASSERT_NE(screen->rideau(), nullptr);
        } else {
            screen = reopen(saveEntry(), false);
            advance(0.5);
            // Bars shown (or hidden) and at rest; the short phone starts hidden, the long one shown.
            const bool wantShown = row.moment == Moment::Shown || row.moment == Moment::Hiding ||
                                   row.moment == Moment::BeforeADelayedHide;
            if (screen->barsVisible() != wantShown) {
                tap(screen->preview(), QPoint(100, 200));
                advance(0.6);
            }
            ASSERT_EQ(screen->barsVisible(), wantShown);
            // A further tap starts the 0.5 s move; 0.25 s lands in its middle.
            if (row.moment == Moment::Showing || row.moment == Moment::Hiding) {
                tap(screen->preview(), QPoint(100, 200));
                advance(0.25);  // halfway through the 0.5 s move
            } else if (row.moment == Moment::BeforeADelayedHide) {
                // Schedules a hide after the filter delay. 0.2 s in, the hide has not happened yet
                // when the banner arrives.
                screen->hideBarsAnimated(true, VelmResultViewController::kFilterBarsHideDelay);
                advance(0.2);
            }
        }
        ASSERT_NE(banner, nullptr);
        screen->adBannerIsAvailable(banner);
        if (row.moment == Moment::UnderTheCurtain) {
            // With a 1.0 s run, the delay is 1.0 s, the curtain is gone at 3 s, and the bars
            // arrive at 5 s. 0.6 s more lets them settle.
            runFor(screen, 1.0);
            // The curtain lifts at 1 s and is gone at 3 s; the bars come in at 5 s.
            advance(5.0 + 0.6);
            EXPECT_EQ(screen->rideau(), nullptr);
        } else {
            advance(1.0);
        }

        QWidget *top = screen->topBar();
        QWidget *bottom = screen->bottomBar();
        QWidget *view = screen->view();
        QWidget *bannerView = banner->view();
        auto expectBars = [&](bool visible) {
            EXPECT_EQ(screen->barsVisible(), visible);
            // The banner view is moved into the top bar, which grows by the 48-point strip.
            ASSERT_EQ(bannerView->parentWidget(), top);
            EXPECT_EQ(top->height(), topH + kBanner);
            const QRect startOver(screen->views().startOverButton->mapTo(view, QPoint(0, 0)),
                                  screen->views().startOverButton->size());
            // The bottom bar is on screen when the bars are visible or on a long screen. Otherwise
            // it sits just below the screen edge.
            if (visible || row.longScreen)
                EXPECT_EQ(bottom->y(), screenH - bottom->height());
            else
                EXPECT_EQ(bottom->y(), screenH);
            if (visible) {
                // The banner at the top of the screen, the buttons under it.
                EXPECT_EQ(top->y(), 0);
                EXPECT_EQ(bannerView->mapTo(view, QPoint(0, 0)), QPoint(0, 0));
                EXPECT_TRUE(bannerView->isVisibleTo(view));
                EXPECT_GE(startOver.top(), kBanner);
            } else if (row.longScreen) {
                // Only the banner strip goes; the buttons stay where they were.
                EXPECT_EQ(top->y(), -kBanner);
                EXPECT_GE(startOver.top(), 0);
            } else {
                // All of the bar above the screen, as the bottom bar is below it.
                EXPECT_EQ(top->y(), -top->height());
                EXPECT_LE(startOver.bottom(), 0);
            }
        };
        expectBars(row.visibleAtEnd);
        // And the bars keep going in and out together.
        tap(screen->preview(), QPoint(100, 200));
        advance(0.6);
        expectBars(!row.visibleAtEnd);
        tap(screen->preview(), QPoint(100, 200));
        advance(0.6);
        expectBars(row.visibleAtEnd);

        drainLibrary();
        closePrompts();
        window.reset();
        // Cleared so nothing after the loop gets a fake banner.
        ResultScreenServices::shared().makeBanner = nullptr;
    }
}

// Start over hands the navigation delegate to the home screen before the pop. A second later only
// home is left, the result screen has been deleted, and home has stopped being the delegate.
TEST_F(ResultFlowTest, StartOverReturnsToTheHomeScreen)
{
    launch();
    ProbeResultScreen *screen = reopen(saveEntry(), false);
    QPointer<ProbeResultScreen> guard(screen);
    advance(0.5);
    tap(screen->views().startOverButton, QPoint(5, 5));
    EXPECT_EQ(nav->delegate(), static_cast<ui::NavigationControllerDelegate *>(home));
    advance(1);
    EXPECT_EQ(nav->viewControllers(), QList<ui::ViewController *>{home});
    EXPECT_TRUE(guard.isNull());
    // The home screen stops being the delegate once it has been shown.
    EXPECT_EQ(nav->delegate(), nullptr);
}

} // namespace

// Filter 7 sends the user to the ear and eyebrow markers. Escape there pushes the saved entry
// again, read on the worker. It shows the blue result with filter 6 and the same name, computes
// nothing, and leaves the ear marker as it was.
TEST_F(ResultFlowTest, EscapeOnTheEarsAndEyebrowsScreenGoesBackToTheResultShownBefore)
{
    launch();
    // A saved photo whose result is filter 6's, without ear and eyebrow markers.
    const QString name = saveEntry(true, 6);
    // A real markers screen, so Escape goes through its own handling.
    ResultScreenServices::shared().makeMarksScreen = [](const QStringList &groups, bool doFilter) {
        auto *m = new VelmMarksViewController;
        m->setMarkersType(groups);
        m->setShouldDoFilter(doFilter);
        return m;
    };
    ProbeResultScreen *again = nullptr;
    // Keeps the screen pushed after Escape so the checks can reach it. The lambda holds `again` by
    // reference, which is why the services are reset at the end.
    PhotoFlowServices::shared().makeSavedResultScreen = [&](const QString &photoName) {
        again = new ProbeResultScreen;
        again->setPhotoName(photoName);
        return again;
    };
    // The product's hook: the bald head without its markers sends the user for them.
    class BaldHeadProbe : public ProbeResultScreen {
    public:
        // Runs the base filter step first. Only filter 7 then asks for the ear and eyebrow
        // markers.
        void doTransformationWithFilter(int filterId) override
        {
            ProbeResultScreen::doTransformationWithFilter(filterId);
            if (filterId == 7)
                goToMarkers({QStringLiteral("ears"), QStringLiteral("eyebrows")});
        }
    };
    ChoicesManager::sharedManager().reset();
    BaldHeadProbe *screen = push<BaldHeadProbe>([&](BaldHeadProbe *s) {
        s->setPhotoName(name);
        s->setShowOriginal(false);
    });
    screen->didSelectFilterWithId(7);
    // The filter id is already 7 while the markers are shown. Going back must restore the entry's
    // 6.
    EXPECT_EQ(ChoicesManager::sharedManager().filterId(), 7);
    advance(1);
    auto *marks = dynamic_cast<VelmMarksViewController *>(nav->topViewController());
    ASSERT_NE(marks, nullptr);
    // The markers screen shows no back button, so Escape is the only way back here.
    EXPECT_EQ(marks->backButton(), nullptr);
    const QPointF earL = ChoicesManager::sharedManager().earLPos();

    QWindow *w = window->windowHandle();
    ASSERT_NE(w, nullptr);
    // Press and release go to the window's platform handle, as a real key would.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QGuiApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QGuiApplication::sendEvent(w, &up);
    advance(1);

    ASSERT_NE(again, nullptr);
    // The saved photo is read on the library's worker.
    ASSERT_TRUE(waitFor([&] { return !again->isLoadingSavedPhoto(); }));
    EXPECT_EQ(nav->topViewController(), again);
    // The stack is home and the reopened screen. The markers screen and the earlier result screen
    // are both gone.
    EXPECT_EQ(nav->viewControllers().size(), 2);
    // The result shown before (blue), its filter id, nothing computed, no marker written.
    EXPECT_EQ(centrePixel(again->previewImage()), QColor(Qt::blue).rgb());
    EXPECT_EQ(ChoicesManager::sharedManager().filterId(), 6);
    EXPECT_EQ(ChoicesManager::sharedManager().photoName(), name);
    EXPECT_EQ(again->mainRuns, 0);
    EXPECT_TRUE(again->filterRuns.isEmpty());
    EXPECT_EQ(again->rideau(), nullptr);
    EXPECT_EQ(ChoicesManager::sharedManager().earLPos(), earL);
    // Puts the flow services back to their defaults, so no later test calls a lambda that refers
    // to this test's locals.
    PhotoFlowServices::shared() = PhotoFlowServices{};
}

// A second process deletes the entry from the same library folders. A filter applied in this
// window must then raise the deleted-elsewhere alert, leave no file bearing the entry's name, and
// lead home.
TEST_F(ResultFlowTest, AFilterForAPhotoDeletedInAnotherWindowSaysSoAndWritesNothing)
{
    launch();
    const QString name = saveEntry(true, 0);
    ProbeResultScreen *screen = reopen(name, false);
    QPointer<ProbeResultScreen> guard(screen);
    advance(0.5);

    // The other window, a second instance of the app on the same library, deletes the photo.
    QProcess other;
    // The driver gets the library's two roots, the delete option and the entry name. It has 30 s
    // to finish, and its standard error is shown if it fails.
    other.start(QStringLiteral(VELM_LIBRARY_DRIVER), {documents, caches, QStringLiteral("--delete"), name});
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    // The entry's original PNG must really be gone before this window acts.
    ASSERT_FALSE(QFile::exists(documents + QStringLiteral("/original/") + name + QStringLiteral(".png")));

    // This window still shows it and applies a filter.
    screen->filterRun = std::make_shared<FakeTransformation>(solidImage(64, 96, Qt::green), true, 12);
    screen->didSelectFilterWithId(12);
    ASSERT_TRUE(waitForResult(screen));
    // The log lines are printed if no alert comes.
    ASSERT_TRUE(waitFor([&] { return !prompts().isEmpty(); })) << logLines.join(QLatin1Char('\n')).toStdString();
    ui::PromptView *alert = prompts().first();
    EXPECT_EQ(alert->title(), QStringLiteral("This photo was deleted in another window"));
    // Waits for the worker so any write it would make has happened before the folders are listed.
    drainLibrary();

    // Nothing of the entry was written back, in the library or its filter cache.
    QStringList left;
    for (const QString &root : {documents, caches}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Any file, hidden ones included, whose name contains the entry's name counts as
            // written back.
            if (QFileInfo(path).fileName().contains(name))
                left << path;
        }
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();

    // Its button leads back to the home screen.
    alert->dismissWithClickedButtonIndex(0, false);
    advance(1);
    EXPECT_EQ(nav->topViewController(), home);
}

// Every file of the library and of the filter cache.
static QStringList everyFile(const QStringList &roots)
{
    // Sorted so two listings of the same files compare equal whatever order the iterator walks in.
    QStringList files;
    for (const QString &root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    return files;
}

static QString messageOf(ui::PromptView *prompt)
{
    // Only an alert view has a message. Any other prompt gives an empty string, which fails a
    // comparison with a non-empty text.
    auto *alert = qobject_cast<ui::AlertView *>(prompt);
    return alert ? alert->message() : QString();
}

// The library's disk is full when a new caricature is saved: an alert names the cause, the
// screen holds no entry name, nothing is added to the library and nothing saved is lost. A
// filter chosen while the disk is still full says so again; one chosen once there is room saves
// the photo with the filter's result.
TEST_F(ResultFlowTest, ANewPhotoOnAFullDiskIsNotClaimedSavedAndAFilterLaterSavesIt)
{
    // A disk that is full from the start: the new photo and a filter on it write nothing. Once the
    // limit ends, the next filter saves the photo with its original, its markers and the filter's
    // yellow result, and the earlier entry keeps its blue.
    launch();
    const QString earlier = saveEntry();
    // Every file before the full disk, compared later to show that the two failed writes added and
    // removed nothing.
    const QStringList before = everyFile({documents, caches});
    LibraryManager &library = LibraryManager::sharedManager();
    ChoicesManager &cm = ChoicesManager::sharedManager();

    // The limit holds while `full` holds a FileSizeLimit made with 0. reset() below ends it, after
    // which writes succeed.
    std::optional<FileSizeLimit> full(std::in_place, 0);
    prepareNewPhoto(solidImage(64, 96, Qt::gray));
    ProbeResultScreen *screen = pushComputation(solidImage(64, 96, Qt::red));
    runFor(screen, 1.0);
    ASSERT_TRUE(waitFor([&] { return !prompts().isEmpty(); }));
    EXPECT_EQ(prompts().first()->title(), QStringLiteral("This photo was not saved"));
    EXPECT_EQ(messageOf(prompts().first()), QStringLiteral("There is no space left on the disk that holds your library."));
    // The screen and the shared choices hold no entry name, and the photo is not counted as new.
    EXPECT_TRUE(screen->photoName().isEmpty());
    EXPECT_TRUE(cm.photoName().isEmpty());
    EXPECT_FALSE(cm.rollHasNewPhoto());
    EXPECT_TRUE(screen->views().startOverButton->isEnabled());
    EXPECT_TRUE(screen->views().filtersButton->isEnabled());
    // The red result stays on screen although it was not saved.
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::red).rgb());
    closePrompts();

    // A filter while the disk is still full.
    screen->filterRun = std::make_shared<FakeTransformation>(solidImage(64, 96, Qt::green), true, 12);
    screen->didSelectFilterWithId(12);
    ASSERT_TRUE(waitForResult(screen));
    ASSERT_TRUE(waitFor([&] { return !prompts().isEmpty(); }));
    EXPECT_EQ(prompts().first()->title(), QStringLiteral("This photo was not saved"));
    EXPECT_TRUE(screen->photoName().isEmpty());
    drainLibrary();
    closePrompts();
    // After the second failed write the library and cache folders list exactly the files they had
    // before.
    EXPECT_EQ(everyFile({documents, caches}), before);

    // Room again: the next filter saves the photo, its markers and the filter's result.
    full.reset();
    screen->filterRun = std::make_shared<FakeTransformation>(solidImage(64, 96, Qt::yellow), true, 6);
    screen->didSelectFilterWithId(6);
    ASSERT_TRUE(waitForResult(screen));
    ASSERT_TRUE(waitFor([&] { return !screen->photoName().isEmpty(); }));
    drainLibrary();
    EXPECT_TRUE(prompts().isEmpty());
    const QString name = screen->photoName();
    EXPECT_EQ(cm.photoName(), name);
    EXPECT_TRUE(cm.rollHasNewPhoto());
    // The new entry is listed before the earlier one, each name with its .png suffix.
    EXPECT_EQ(*library.getPhotosList(), (QStringList{name + QStringLiteral(".png"), earlier + QStringLiteral(".png")}));
    cm.reset();
    library.loadCurrentChoiceManagerWithName(name);
    EXPECT_EQ(centrePixel(cm.originalImage()), QColor(Qt::gray).rgb());
    EXPECT_EQ(centrePixel(cm.oldImage()), QColor(Qt::yellow).rgb());
    EXPECT_EQ(cm.filterId(), 6);
    EXPECT_TRUE(cm.haveMetadata());
    // The chin marker the photo had, read back from the saved entry.
    EXPECT_EQ(cm.chinPos(), QPointF(32, 80));
    library.loadCurrentChoiceManagerWithName(earlier);
    // Loading the earlier entry shows that its blue result was not lost.
    EXPECT_EQ(centrePixel(cm.oldImage()), QColor(Qt::blue).rgb());
}

// A filter result that the full disk cannot take: the alert names the cause and no other
// window, and the screen stays; the entry keeps the result it had. The next filter, once there
// is room, is kept, and the result it replaces is the one the entry held.
TEST_F(ResultFlowTest, AFilterOnAFullDiskSaysSoAndTheEntryKeepsItsResult)
{
    // A full disk while a reopened entry takes a filter. The filter-not-saved alert appears, the
    // screen and its name stay, and the entry keeps its blue result. Once there is room, filter
    // 6's yellow is saved, and cache slot 0 holds the blue the entry had, not the green that was
    // never saved.
    launch();
    const QString name = saveEntry();
    ProbeResultScreen *screen = reopen(name, false);
    advance(0.5);
    LibraryManager &library = LibraryManager::sharedManager();

    std::optional<FileSizeLimit> full(std::in_place, 0);
    screen->filterRun = std::make_shared<FakeTransformation>(solidImage(64, 96, Qt::green), true, 12);
    screen->didSelectFilterWithId(12);
    ASSERT_TRUE(waitForResult(screen));
    ASSERT_TRUE(waitFor([&] { return !prompts().isEmpty(); }));
    EXPECT_EQ(prompts().first()->title(), QStringLiteral("This filter was not saved"));
    EXPECT_EQ(messageOf(prompts().first()), QStringLiteral("There is no space left on the disk that holds your library."));
    drainLibrary();
    closePrompts();
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(screen->photoName(), name);
    full.reset();
    EXPECT_EQ(centrePixel(library.getOldPhotoForName(name)), QColor(Qt::blue).rgb());
    // The journal folder must be empty: the failed write leaves nothing behind to replay.
    EXPECT_TRUE(QDir(documents + QStringLiteral("/journal")).isEmpty());

    screen->filterRun = std::make_shared<FakeTransformation>(solidImage(64, 96, Qt::yellow), true, 6);
    screen->didSelectFilterWithId(6);
    ASSERT_TRUE(waitForResult(screen));
    drainLibrary();
    EXPECT_TRUE(prompts().isEmpty());
    ChoicesManager &cm = ChoicesManager::sharedManager();
    cm.reset();
    library.loadCurrentChoiceManagerWithName(name);
    EXPECT_EQ(centrePixel(cm.oldImage()), QColor(Qt::yellow).rgb());
    EXPECT_EQ(cm.filterId(), 6);
    QString error;
    // Slot 0 of the filter cache holds the result replaced by the saved filter, which is the
    // entry's blue.
    EXPECT_EQ(centrePixel(Image::load(library.getCachesPathForImageName(name, 0), &error)), QColor(Qt::blue).rgb())
        << error.toStdString();
}

// The folder of working photos is empty (a disk not mounted yet) while a photo is shown: its
// filter result cannot be kept, and no other window is blamed for it.
TEST_F(ResultFlowTest, AFilterWithItsWorkingPhotoOutOfReachBlamesNoOtherWindow)
{
    // The working photos folder is moved aside and replaced by an empty one. The filter's write
    // then fails with no such file. The alert gives that cause and does not blame another window,
    // and the entry keeps its blue result.
    launch();
    const QString name = saveEntry();
    ProbeResultScreen *screen = reopen(name, false);
    advance(0.5);
    const QString original = documents + QStringLiteral("/original");
    // Both steps must succeed, or the missing folder this case relies on would not be set up.
    ASSERT_TRUE(QDir().rename(original, original + QStringLiteral(".aside")));
    ASSERT_TRUE(QDir().mkdir(original));

    screen->filterRun = std::make_shared<FakeTransformation>(solidImage(64, 96, Qt::green), true, 12);
    screen->didSelectFilterWithId(12);
    ASSERT_TRUE(waitForResult(screen));
    ASSERT_TRUE(waitFor([&] { return !prompts().isEmpty(); }));
    EXPECT_EQ(prompts().first()->title(), QStringLiteral("This filter was not saved"));
    EXPECT_EQ(messageOf(prompts().first()), QStringLiteral("The library could not be written: No such file or directory."));
    drainLibrary();
    closePrompts();
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(centrePixel(LibraryManager::sharedManager().getOldPhotoForName(name)), QColor(Qt::blue).rgb());
}

// errno codes for a full disk (ENOSPC, EDQUOT, EFBIG) share one sentence, and denied writes
// (EACCES, EPERM, EROFS) share another. Any other code, such as EIO, gets the general sentence
// with a description of the code. The code is printed with any failure.
TEST(ResultLibraryAlertTest, TheAlertOfAWriteThatFailedNamesItsCause)
{
    const QString full = QStringLiteral("There is no space left on the disk that holds your library.");
    const QString denied = QStringLiteral("The app is not allowed to write in its library folder.");
    const struct {
        int error;
        QString text;
    } rows[] = {
        {ENOSPC, full},
        {EDQUOT, full},
        {EFBIG, full},
        {EACCES, denied},
        {EPERM, denied},
        {EROFS, denied},
        {EIO, QStringLiteral("The library could not be written: Input/output error.")},
    };
    for (const auto &r : rows)
        EXPECT_EQ(VelmResultViewController::libraryWriteFailureText(r.error), r.text) << r.error;
}
