#include "VelmGrid.h"

#include "VelmGeometry.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace velm;

namespace {

// A 100 x 100 pixel mesh of 10 x 10 cells: node (i, j) sits at pixel (10 i, 10 j).
VelmGrid makeGrid()
{
    VelmGrid g;
    g.setGrid2D(QSizeF(10, 10), QSizeF(100, 100));
    return g;
}

QPointF pixel(const VelmGrid &g, int i, int j)
{
    return g.getGrid2DPointPosition(g.getGrid2DPoint(i, j));
}

QPointF moved(const VelmGrid &g, int i, int j)
{
    return pixel(g, i, j) - QPointF(10 * i, 10 * j);
}

constexpr double kTol = 1e-3;

// Undeformed nodes come back through float normalised coordinates, so "did not move" allows
// float rounding.
bool still(const VelmGrid &g, int i, int j)
{
    const QPointF m = moved(g, i, j);
    return std::abs(m.x()) < 1e-4 && std::abs(m.y()) < 1e-4;
}

} // namespace

TEST(VelmGrid, LatticeLayout)
{
    const VelmGrid g = makeGrid();
    EXPECT_EQ(g.width(), 10u);
    EXPECT_EQ(g.height(), 10u);
    EXPECT_EQ(g.grid2D().size(), 2u * 11 * 11);
    EXPECT_EQ(g.getGrid2DPoint(0, 0), QPointF(-1, -1)) << "j = 0 is the bottom edge";
    EXPECT_EQ(g.getGrid2DPoint(10, 10), QPointF(1, 1));
    EXPECT_EQ(g.getGrid2DImage(5, 2), QPointF(0.5, 0.2));
    // Pair index i + j (W + 1).
    EXPECT_FLOAT_EQ(g.grid2D()[2 * (3 + 4 * 11)], 2.0f * 3 / 10 - 1);
    EXPECT_FLOAT_EQ(g.grid2D()[2 * (3 + 4 * 11) + 1], 2.0f * 4 / 10 - 1);
}

TEST(VelmGrid, LinearFalloffMovesNearestNodeFullyAndHalfwayNodeByHalf)
{
    VelmGrid g = makeGrid();
    g.stretchFromPoint({50, 50}, {54, 50}, 40);  // R = 4 cells
    EXPECT_NEAR(moved(g, 5, 5).x(), 4.0, kTol);
    EXPECT_NEAR(moved(g, 7, 5).x(), 2.0, kTol) << "half the radius";
    EXPECT_NEAR(moved(g, 9 - 1, 5).x(), 1.0, kTol);
    EXPECT_NEAR(moved(g, 5, 9 - 1).y(), 0.0, kTol);
    EXPECT_TRUE(still(g, 5, 1)) << "exactly at R: no move";
}

TEST(VelmGrid, CurveTypeOneWithPowerTwo)
{
    VelmGrid g = makeGrid();
    g.setCurveType(1);
    g.setCurvePower(2);
    g.stretchFromPoint({50, 50}, {50, 54}, 40);
    EXPECT_NEAR(moved(g, 7, 5).y(), 0.75 * 4, kTol);
}

TEST(VelmGrid, OuterRingAndLastInteriorColumnAndRowNeverMoveInAStretch)
{
    VelmGrid g = makeGrid();
    g.stretchFromPoint({80, 80}, {85, 85}, 200);
    for (int k = 0; k <= 10; ++k) {
        EXPECT_TRUE(still(g, 0, k));
        EXPECT_TRUE(still(g, 10, k));
        EXPECT_TRUE(still(g, 9, k)) << "column W - 1";
        EXPECT_TRUE(still(g, k, 9)) << "row H - 1";
    }
    EXPECT_GT(moved(g, 8, 8).x(), 4.9);
}

TEST(VelmGrid, DilationAlsoMovesColumnAndRowWMinusOne)
{
    VelmGrid g = makeGrid();
    g.dilateAtPoint({85, 85}, 30, 0.5f);
    EXPECT_GT(moved(g, 9, 9).x(), 0.0);
    EXPECT_TRUE(still(g, 10, 9));
    // w = 1 - d / r, a = k w^2: node (8, 8) is 7.07 from the centre.
    const double d = std::sqrt(50.0);
    const double a = 0.5 * std::pow(1 - d / 30, 2);
    EXPECT_NEAR(moved(g, 8, 8).x(), -5 * a, kTol) << "pushed away from the centre";
}

TEST(VelmGrid, SafeZoneShieldsItsCircle)
{
    // Zone of radius 50 around c = (50, 150) on a taller mesh; the stretch starts 150 from c.
    VelmGrid g;
    g.setGrid2D(QSizeF(10, 10), QSizeF(100, 400));
    g.startCircleSafeZoneAtPoint({50, 150}, 50);
    g.stretchFromPoint({50, 300}, {50, 310}, 400);  // R = 40 cells: the whole mesh
    // Inside the zone (30 from c): 0.05 of the move.
    const double fInside = 1 - pointDistance({5, 12}, {5, 30}) / 40;
    EXPECT_NEAR(moved(g, 5, 12).y(), 0.05 * fInside * 10, kTol);
    // On the edge (distance 50): nothing.
    EXPECT_NEAR(moved(g, 5, 20).y(), 0.0, kTol);
    // 100 or more beyond the edge: the full move.
    const double fFar = 1 - pointDistance({5, 30}, {5, 30}) / 40;
    EXPECT_NEAR(moved(g, 5, 30).y(), fFar * 10, kTol);
    g.stopCircleSafeZone();
    EXPECT_FALSE(g.isCircleSafeZone());
}

TEST(VelmGrid, UnknownStretchTypeAndNonFiniteArgumentsChangeNothing)
{
    VelmGrid g = makeGrid();
    const std::vector<float> before = g.grid2D();
    g.setStretchType(5);
    g.stretchFromPoint({50, 50}, {60, 60}, 40);
    EXPECT_EQ(g.grid2D(), before);
    g.setStretchType(2);
    const double nan = std::nan("");
    g.stretchFromPoint({nan, 50}, {60, 60}, 40);
    g.stretchFromPoint({50, 50}, {nan, nan}, 40);
    g.stretchFromPoint({50, 50}, {60, 60}, float(nan));
    g.dilateAtPoint({nan, 0}, 40, 1);
    g.dilateAtPoint({50, 50}, INFINITY, 1);
    EXPECT_EQ(g.grid2D(), before);
}

TEST(VelmGrid, TieBetweenNearestNodesTakesSmallerColumnThenRow)
{
    VelmGrid g = makeGrid();
    // (45, 45) is equally near (4,4), (4,5), (5,4), (5,5): the nearest is (4, 4).
    g.stretchFromPoint({45, 45}, {47, 45}, 15);  // R = 1.5 cells
    EXPECT_NEAR(moved(g, 4, 4).x(), 2.0, kTol);
    EXPECT_LT(moved(g, 5, 5).x(), 2.0 - kTol);
}

TEST(VelmGrid, StretchThreeMeasuresInPixelsAndSkipsTheZone)
{
    VelmGrid g = makeGrid();
    g.setStretchType(3);
    g.stretchFromPoint({50, 50}, {50, 54}, 20);
    EXPECT_NEAR(moved(g, 5, 5).y(), 4.0, kTol);
    EXPECT_NEAR(moved(g, 6, 5).y(), 2.0, kTol);
    EXPECT_TRUE(still(g, 7, 5));

    VelmGrid z = makeGrid();
    z.setStretchType(3);
    z.startCircleSafeZoneAtPoint({50, 50}, 5);
    z.stretchFromPoint({50, 50}, {50, 54}, 20);
    EXPECT_TRUE(still(z, 5, 5)) << "inside the zone: skipped";
}

// The whole lattice after a stretch against a slow, obvious reading of the rule.
TEST(VelmGrid, StretchTwoMatchesAReferenceImplementation)
{
    VelmGrid g;
    g.setGrid2D(QSizeF(8, 8), QSizeF(160, 240));
    g.setCurvePower(0.7f);
    const QPointF s(63, 101), e(70, 96);
    g.stretchFromPoint(s, e, 37);
    const int W = 20, H = 30;
    // Nearest undeformed interior node to s.
    int i0 = 0, j0 = 0;
    double best = 1e9;
    for (int i = 1; i <= W - 2; ++i)
        for (int j = 1; j <= H - 2; ++j) {
            const double d = std::hypot(8.0 * i - s.x(), 8.0 * j - s.y());
            if (d < best - 1e-9) {
                best = d;
                i0 = i;
                j0 = j;
            }
        }
    const double R = 37.0 / 8.0;
    for (int i = 0; i <= W; ++i)
        for (int j = 0; j <= H; ++j) {
            QPointF expected(0, 0);
            const double d = std::hypot(i - i0, j - j0);
            if (i >= 1 && i <= W - 2 && j >= 1 && j <= H - 2 && d < R)
                expected = std::pow(1 - d / R, 0.7) * (e - s);
            const QPointF m = pixel(g, i, j) - QPointF(8.0 * i, 8.0 * j);
            EXPECT_NEAR(m.x(), expected.x(), 2e-3) << i << "," << j;
            EXPECT_NEAR(m.y(), expected.y(), 2e-3) << i << "," << j;
        }
}
