/*
 * Pins the behaviour of the SafeMath helpers. safeDiv and safeMod give 0 for a zero divisor and
 * truncate quotients toward zero; the one overflowing quotient, int min over -1, clamps to int
 * max. toInt truncates floats toward zero, saturates at the target type's limits and maps NaN to
 * 0.
 */
#include "SafeMath.h"

#include <gtest/gtest.h>
#include <limits>

using namespace velm;

TEST(SafeMath, DivisionByZeroGivesZero)
{
    EXPECT_EQ(safeDiv(7, 0), 0);
    EXPECT_EQ(safeDiv<long long>(-7, 0), 0);
    EXPECT_EQ(safeDiv(7, 2), 3);
    // Truncation toward zero: -3.5 becomes -3, not -4.
    EXPECT_EQ(safeDiv(-7, 2), -3);
    EXPECT_EQ(safeDiv(std::numeric_limits<int>::min(), -1), std::numeric_limits<int>::max());
    EXPECT_EQ(safeMod(7, 0), 0);
}

TEST(SafeMath, FloatToIntTruncatesSaturatesAndMapsNaNToZero)
{
    struct Row {
        double in;
        int expected;
    };
    const Row rows[] = {
        {2.9, 2},
        {-2.9, -2},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<int>::min()},
        {1e20, std::numeric_limits<int>::max()},
        {-1e20, std::numeric_limits<int>::min()},
    };
    // Each row streams its input on failure so the failing case is named.
    for (const Row &r : rows)
        EXPECT_EQ(toInt<int>(r.in), r.expected) << r.in;
    // A byte target clamps to 0..255 in both directions.
    EXPECT_EQ(toInt<unsigned char>(300.0f), 255);
    EXPECT_EQ(toInt<unsigned char>(-3.0f), 0);
}

TEST(SafeMath, FloatToIntNextToTheLimits)
{
    // Just inside a limit truncates; at or past it saturates, from either side.
    EXPECT_EQ(toInt<int>(2147483646.9), 2147483646);
    // 2^31 - 1 is exact in a double, and it and anything past it give int max.
    EXPECT_EQ(toInt<int>(2147483647.0), std::numeric_limits<int>::max());
    EXPECT_EQ(toInt<int>(2147483647.5), std::numeric_limits<int>::max());
    EXPECT_EQ(toInt<int>(-2147483647.9), -2147483647);
    EXPECT_EQ(toInt<int>(-2147483648.0), std::numeric_limits<int>::min());
    EXPECT_EQ(toInt<int>(-2147483648.7), std::numeric_limits<int>::min());
    EXPECT_EQ(toInt<int>(-0.7f), 0);
    EXPECT_EQ(toInt<int>(2147483520.0f), 2147483520);  // the largest float below 2^31
    // 2^31 as a float is one past int max, so it saturates.
    EXPECT_EQ(toInt<int>(2147483648.0f), std::numeric_limits<int>::max());
    EXPECT_EQ(toInt<unsigned char>(0.7f), 0);
    EXPECT_EQ(toInt<unsigned char>(-0.7f), 0);
    EXPECT_EQ(toInt<unsigned char>(254.99f), 254);
    EXPECT_EQ(toInt<unsigned char>(255.5f), 255);
    // 4294967295.5 lies past unsigned max and saturates, while 4294967294.5 truncates.
    EXPECT_EQ(toInt<unsigned>(4294967295.5), std::numeric_limits<unsigned>::max());
    EXPECT_EQ(toInt<unsigned>(4294967294.5), 4294967294u);
    // 9.3e18 lies past 2^63 (about 9.22e18), so both signs saturate.
    EXPECT_EQ(toInt<long long>(9.3e18), std::numeric_limits<long long>::max());
    EXPECT_EQ(toInt<long long>(-9.3e18), std::numeric_limits<long long>::min());
    // -2^62 is exact in a double and inside the range, so it converts unchanged.
    EXPECT_EQ(toInt<long long>(-4611686018427387904.0), -4611686018427387904LL);
}
