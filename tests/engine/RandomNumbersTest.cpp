// Random integers and numbers between two bounds, driven by a scripted source of 32 bits.
#include "Utils.h"

#include <gtest/gtest.h>
#include <climits>

using namespace velm;

namespace {
// Every call of the returned source yields the same 32 bits r, so a row's result depends only on r
// and its bounds.
Utils::RandomSource fixed(quint32 r)
{
    return [r] { return r; };
}
} // namespace

TEST(RandomNumbers, IntegerIsTheLowBoundPlusTheBitsModuloTheSpan)
{
    // Expected values are a + r mod (b - a + 1), worked out by hand; the whole 32-bit range is
    // the bits read as a signed number.
    struct Row {
        const char *what;
        qint32 a, b;
        quint32 r;
        qint32 expected;
    };
    // Worked rows: -5..5 spans 11 and 12 mod 11 = 1, giving -4; 10..1 becomes 1..10, span 10, 23
    // mod 10 = 3, giving 4; INT_MIN + 1..INT_MAX spans 2^32 - 1, which 0xFFFFFFFF divides exactly,
    // giving the low bound.
    const Row rows[] = {
        {"0..9", 0, 9, 25, 5},
        {"-5..5", -5, 5, 12, -4},
        {"one value", 5, 5, 0xFFFFFFFFu, 5},
        {"bounds the wrong way round are swapped", 10, 1, 23, 4},
        {"whole range, 0", INT_MIN, INT_MAX, 0, 0},
        {"whole range, all ones", INT_MIN, INT_MAX, 0xFFFFFFFFu, -1},
        {"whole range, top bit", INT_MIN, INT_MAX, 0x80000000u, INT_MIN},
        {"whole range, 0x7fffffff", INT_MIN, INT_MAX, 0x7FFFFFFFu, INT_MAX},
        {"span 2^32 - 1 from INT_MIN + 1", INT_MIN + 1, INT_MAX, 0xFFFFFFFFu, INT_MIN + 1},
        {"span 2^32 - 1 up to INT_MAX - 1", INT_MIN, INT_MAX - 1, 0xFFFFFFFEu, INT_MAX - 1},
        {"top value", INT_MAX, INT_MAX, 0x12345678u, INT_MAX},
        {"bottom pair", INT_MIN, INT_MIN + 1, 3, INT_MIN + 1},
        {"swapped whole-range bounds", INT_MAX, INT_MIN, 0x80000000u, INT_MIN},
    };
    for (const Row &r : rows)
        EXPECT_EQ(Utils::getRandomIntBetween(r.a, r.b, fixed(r.r)), r.expected) << r.what;
}

TEST(RandomNumbers, IntegerStaysWithinTheBoundsAtTheEdges)
{
    const qint32 edges[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
    const quint32 bits[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    // All 49 ordered pairs of edges are tried, so equal, swapped and whole-range bounds each meet
    // every bit pattern.
    for (qint32 a : edges) {
        for (qint32 b : edges) {
            const qint32 lo = std::min(a, b), hi = std::max(a, b);
            for (quint32 r : bits) {
                const qint32 v = Utils::getRandomIntBetween(a, b, fixed(r));
                EXPECT_TRUE(v >= lo && v <= hi) << a << ".." << b << " r " << r << " gave " << v;
            }
            // The system's generator too.
            const qint32 v = Utils::getRandomIntBetween(a, b);
            EXPECT_TRUE(v >= lo && v <= hi) << a << ".." << b << " gave " << v;
        }
    }
}

TEST(RandomNumbers, FloatWorksInHundredths)
{
    // 0.5..1.0 -> 50..100, 50 + 7 mod 51 = 57 -> 0.57. -1.239 truncates to -123:
    // -123 + 300 mod 224 = -47 -> -0.47. Huge bounds saturate instead of overflowing.
    EXPECT_FLOAT_EQ(Utils::getRandomFloatBetween(0.5f, 1.0f, fixed(7)), 0.57f);
    EXPECT_FLOAT_EQ(Utils::getRandomFloatBetween(-1.239f, 1.0f, fixed(300)), -0.47f);
    // Equal bounds leave a span of one hundredth, so any bits give the bound itself.
    EXPECT_FLOAT_EQ(Utils::getRandomFloatBetween(2.0f, 2.0f, fixed(99)), 2.0f);
    // Saturation widens the bounds to the whole 32-bit range, and bits 0 read as signed give 0
    // hundredths.
    const float v = Utils::getRandomFloatBetween(-1e30f, 1e30f, fixed(0));
    EXPECT_FLOAT_EQ(v, 0.0f) << "the whole range reads the bits as a signed number";
    // The default source gives no known value, so only the bounds are checked.
    const float w = Utils::getRandomFloatBetween(1.0f, 3.0f);
    EXPECT_TRUE(w >= 1.0f && w <= 3.0f);
}
