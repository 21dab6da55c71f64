/*
 * Checks ui::Animator against the test clock: a delayed ease-out move of a widget's position, and
 * a cancel that leaves the widget where it stopped and reports false. It also checks that a target
 * deleted mid-flight never gets its completion called, and that a delay holds by the clock when
 * the scheduler fires timers early.
 */
#include "Animator.h"
#include "EarlyScheduler.h"
#include "ScreensTestSupport.h"

using namespace velm;
using namespace velm::test;

namespace {

class AnimatorTest : public ScreensTest {};

TEST_F(AnimatorTest, FramesFollowTheInjectedClockAndTheCurve)
{
    QWidget w;
    w.move(0, 0);
    bool finished = false;
    ui::AnimationOptions o;
    o.duration = 1.0;
    o.delay = 0.5;
    o.curve = ui::Curve::EaseOut;
    ui::Animator::animate(&w, "pos", QPoint(100, 0), o, [&](bool f) { finished = f; });
    advance(0.5);
    EXPECT_EQ(w.x(), 0);  // still in its delay
    advance(0.25);
    // A quarter of the way in time: ease-out has covered 1 - 0.75^2 = 43.75 % of the way.
    EXPECT_NEAR(w.x(), 43.75, 2.0);
    advance(0.5);
    // Three quarters of the time in, ease-out has covered 1 - 0.25² = 93.75 % of the way.
    EXPECT_NEAR(w.x(), (1 - 0.25 * 0.25) * 100, 2.0);  // three quarters of the time
    // 1.55 s in total, past the 0.5 s delay plus the 1 s duration, so the end value is exact and
    // completion reports true.
    advance(0.3);
    EXPECT_EQ(w.x(), 100);
    EXPECT_TRUE(finished);
}

TEST_F(AnimatorTest, CancelStopsWhereItIsAndADeletedTargetStopsSilently)
{
    QWidget w;
    std::optional<bool> result;
    ui::AnimationOptions o;
    o.duration = 1.0;
    o.curve = ui::Curve::Linear;
    const auto id = ui::Animator::animate(&w, "pos", QPoint(0, 100), o, [&](bool f) { result = f; });
    advance(0.5);
    // Cancelling halfway through a linear move calls completion at once with false and leaves the
    // widget near 50.
    ui::Animator::cancel(id);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    const int y = w.y();
    EXPECT_NEAR(y, 50, 2);
    advance(1);
    EXPECT_EQ(w.y(), y);

    auto *gone = new QWidget;
    bool called = false;
    ui::Animator::animate(gone, "pos", QPoint(0, 100), o, [&](bool) { called = true; });
    advance(0.2);
    delete gone;
    // Deleting the target mid-flight must end the animation without calling completion.
    advance(2);
    EXPECT_FALSE(called);
}

TEST_F(AnimatorTest, ADelayHoldsByTheClockWhenTheTimerFiresEarly)
{
    scheduler = std::make_shared<EarlyScheduler>(clock, 0.1);
    Scheduler::setCurrent(scheduler);
    bool started = false;
    ui::AnimationOptions o;
    o.duration = 1.0;
    o.delay = 2.0;
    o.curve = ui::Curve::Linear;
    const double start = clock->now();
    double firstFrame = 0;
    ui::Animator::run(o, [&](double) {
        if (!started)
            firstFrame = clock->now();
        started = true;
    });
    advance(1.99);
    EXPECT_FALSE(started) << "started after " << clock->now() - start << " s";
    advance(0.02);
    ASSERT_TRUE(started);
    // The first frame may come only once 2 s have passed on the clock, however early the timer
    // fires.
    EXPECT_GE(firstFrame - start, 2.0);
}

} // namespace
