#include "SafeMath.h"

#include <gtest/gtest.h>
#include <limits>

using namespace velm;

TEST(SafeMath, DivisionByZeroGivesZero)
{
    EXPECT_EQ(safeDiv(7, 0), 0);
    EXPECT_EQ(safeDiv<long long>(-7, 0), 0);
    EXPECT_EQ(safeDiv(7, 2), 3);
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
    for (const Row &r : rows)
        EXPECT_EQ(toInt<int>(r.in), r.expected) << r.in;
    EXPECT_EQ(toInt<unsigned char>(300.0f), 255);
    EXPECT_EQ(toInt<unsigned char>(-3.0f), 0);
}
