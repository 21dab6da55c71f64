// The Qt scheduler's delays read on the clock: a step never runs before its time, neither on
// the system clock nor when the timer fires before the clock says the time has come.
#include "Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

using namespace velm;

namespace {

// A clock that runs slower than the timers: read on it, every Qt timer fires early.
class SlowClock : public Clock {
public:
    explicit SlowClock(double rate) : m_rate(rate), m_start(std::chrono::steady_clock::now()) {}
    double now() const override
    {
        const std::chrono::duration<double> real = std::chrono::steady_clock::now() - m_start;
        return 800'000'000.0 + real.count() * m_rate;
    }

private:
    double m_rate;
    std::chrono::steady_clock::time_point m_start;
};

class QtSchedulerTest : public ::testing::Test {
protected:
    void TearDown() override { Clock::setCurrent(std::make_shared<SystemClock>()); }

    // Runs the event loop until a step asked for `seconds` has run; the clock's reading of the
    // wait.
    std::optional<double> measuredWait(QtScheduler &scheduler, double seconds)
    {
        QEventLoop loop;
        std::optional<double> waited;
        const double start = Clock::current()->now();
        scheduler.after(seconds, [&] {
            waited = Clock::current()->now() - start;
            loop.quit();
        });
        // Only a guard against a step that never comes; the wait itself is not judged by it.
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        loop.exec();
        return waited;
    }
};

TEST_F(QtSchedulerTest, AStepNeverRunsBeforeItsDelayOnTheClock)
{
    struct Case {
        const char *name;
        std::shared_ptr<Clock> clock;
        double delay;
    };
    const Case cases[] = {
        {"system clock, 50 ms", std::make_shared<SystemClock>(), 0.05},
        {"system clock, 300 ms", std::make_shared<SystemClock>(), 0.3},
        {"timer early by a fifth, 50 ms", std::make_shared<SlowClock>(0.8), 0.05},
        {"timer early by a fifth, 300 ms", std::make_shared<SlowClock>(0.8), 0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clock::setCurrent(c.clock);
        QtScheduler scheduler;
        const std::optional<double> waited = measuredWait(scheduler, c.delay);
        ASSERT_TRUE(waited.has_value());
        // Times are seconds since 2001 in doubles (steps of about 1e-7 s near now): a wait that
        // ends exactly on time may read a hair short.
        constexpr double kRounding = 1e-6;
        EXPECT_GE(*waited, c.delay - kRounding);
    }
}

} // namespace
