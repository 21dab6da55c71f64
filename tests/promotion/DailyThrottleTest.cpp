// The once-a-day rule with the fake clock.
#include "Clock.h"
#include "DailyThrottle.h"
#include "Settings.h"

#include <gtest/gtest.h>
#include <limits>

using namespace velm;

namespace {

TEST(DailyThrottle, RuleTable)
{
    const double day = 86400.0;
    const double now = 800'000'000.0;
    struct Case {
        double stored;
        bool due;
    };
    const Case cases[] = {
        {0.0, true},                 // never downloaded
        {now, false},                // just started
        {now - day, false},          // exactly a day ago: not more than a day
        {now - day - 0.1, true},     // a day and a bit
        {now + 3600.0, false},       // an hour ahead still defers
        {now + day, false},          // up to a day ahead defers
        {now + 2 * day, true},       // further ahead counts as due
        {std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DailyThrottle::isDue(c.stored, now), c.due) << c.stored;
}

TEST(DailyThrottle, StoresTheStartTimeAndReadsItBack)
{
    Settings::clear();
    auto clock = std::make_shared<FakeClock>(700'000'000.0);
    Clock::setCurrent(clock);
    const DailyThrottle throttle(QStringLiteral("lastThrottleTest"));
    EXPECT_TRUE(throttle.isDue());
    throttle.markStarted();
    EXPECT_DOUBLE_EQ(Settings::value(QStringLiteral("lastThrottleTest")).toDouble(), 700'000'000.0);
    EXPECT_FALSE(throttle.isDue());
    clock->advance(86400.0);
    EXPECT_FALSE(throttle.isDue());
    clock->advance(0.1);
    EXPECT_TRUE(throttle.isDue());
    Settings::setValue(QStringLiteral("lastThrottleTest"), QStringLiteral("garbage"));
    EXPECT_TRUE(throttle.isDue());
    Settings::clear();
}

} // namespace
