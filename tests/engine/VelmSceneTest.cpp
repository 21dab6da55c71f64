/*
 * Tests the texture wrapper that rounds a photo's sides up to powers of two and flips its rows,
 * and the scene that builds a warp grid from its viewport and cell size. The scene tests compare
 * the scene's grid with a VelmGrid built directly from the same cell and mesh sizes, so each calls
 * setViewportRect before setGridSize and before any warp. A scene that never got a grid must
 * accept warp calls without making one.
 */
#include "VelmScene.h"

#include "Image.h"
#include "VelmTexture.h"

#include <gtest/gtest.h>

using namespace velm;

namespace {
// Displacement of node (i, j) from its undeformed pixel place (cell i, cell j); zero for any node
// no warp reached.
QPointF moved(VelmGrid &g, int i, int j, double cell)
{
    return g.getGrid2DPointPosition(g.getGrid2DPoint(i, j)) - QPointF(cell * i, cell * j);
}
} // namespace

TEST(VelmTexture, SidesGoUpToPowersOfTwo)
{
    struct Row {
        QSize photo;
        quint64 w, h;
    };
    // Each side rounds up on its own to the next power of two: 640 and 960 both become 1024, an
    // exact power such as 512 or 2048 is kept, and a side of 1 becomes 2.
    const Row rows[] = {
        {{640, 960}, 1024, 1024},
        {{768, 1024}, 1024, 1024},
        {{1024, 512}, 1024, 512},
        {{1, 1}, 2, 2},
        {{2048, 2048}, 2048, 2048},
    };
    for (const Row &r : rows) {
        QImage img(r.photo, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        const VelmTexture t{Image(img)};
        EXPECT_TRUE(t.tag());
        EXPECT_EQ(t.width(), r.w) << r.photo.width();
        EXPECT_EQ(t.height(), r.h) << r.photo.height();
    }
    EXPECT_EQ(VelmTexture::findNearestAutorizedSize(2048), 0);
    EXPECT_EQ(VelmTexture::findNearestAutorizedSize(3000), 0);
    EXPECT_EQ(VelmTexture::findNearestAutorizedSize(0), 2);
    EXPECT_TRUE(VelmTexture::isAutorizedSize(64));
    EXPECT_FALSE(VelmTexture::isAutorizedSize(1));
}

TEST(VelmTexture, TooLargeOrEmptyPhotoGivesNoTexture)
{
    QImage big(2049, 16, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::white);
    // 2049 is past the largest allowed side, so no texture is made; an empty image makes none
    // either.
    EXPECT_FALSE(VelmTexture(Image(big)).tag());
    EXPECT_FALSE(VelmTexture(Image()).tag());
}

TEST(VelmTexture, FirstRowInMemoryIsThePhotosBottomRow)
{
    QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    for (int x = 0; x < 4; ++x)
        img.setPixel(x, 3, qRgb(0, 0, 255));
    const VelmTexture t{Image(img)};
    // Only the photo's last row (y = 3) is blue, so blue at memory row 0 shows the rows are stored
    // bottom-up.
    EXPECT_EQ(t.data().pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(t.data().pixel(0, 3), qRgb(255, 0, 0));
}

TEST(VelmScene, GridFollowsViewportAndCellSize)
{
    VelmScene scene;
    scene.setViewportRect(QRectF(0, 0, 640, 960));
    scene.setGridSize(QSizeF(8, 8));
    // 640 / 8 = 80 columns and 960 / 8 = 120 rows.
    EXPECT_EQ(scene.width(), 80u);
    EXPECT_EQ(scene.height(), 120u);
    ASSERT_NE(scene.grid(), nullptr);
    EXPECT_EQ(scene.grid()->width(), 80u);
    // A second viewport changes neither viewSize nor the grid.
    scene.setViewportRect(QRectF(0, 0, 100, 100));
    EXPECT_EQ(scene.viewSize(), QSizeF(640, 960));
    EXPECT_EQ(scene.grid()->height(), 120u);
}

TEST(VelmScene, SingleStepStretchStartsOneStepAfterTheStart)
{
    // With 1 step of length 1 the grid stretch runs from p1 to p1 + (p1 - p0).
    VelmScene scene;
    scene.setViewportRect(QRectF(0, 0, 100, 100));
    scene.setGridSize(QSizeF(10, 10));
    // The step is p1 - p0 = (20, 0), so the one grid stretch runs from (50, 50) to (70, 50).
    scene.stretchFromPoint({30, 50}, {50, 50}, 25);
    VelmGrid expected;
    expected.setGrid2D(QSizeF(10, 10), QSizeF(100, 100));
    expected.stretchFromPoint({50, 50}, {70, 50}, 25);
    EXPECT_EQ(scene.grid()->grid2D(), expected.grid2D());
}

TEST(VelmScene, ThreeStepsMakeThreeShorterStretches)
{
    VelmScene scene;
    scene.setViewportRect(QRectF(0, 0, 200, 100));
    scene.setGridSize(QSizeF(10, 10));
    scene.setNumSteps(3);
    scene.setStepLenght(0.8f);
    scene.stretchFromPoint({40, 50}, {100, 50}, 30);
    // Step 20, sub-stretch 16: from 60, 80 and 100, each 16 long.
    VelmGrid expected;
    expected.setGrid2D(QSizeF(10, 10), QSizeF(200, 100));
    expected.stretchFromPoint({60, 50}, {76, 50}, 30);
    expected.stretchFromPoint({80, 50}, {96, 50}, 30);
    expected.stretchFromPoint({100, 50}, {116, 50}, 30);
    const auto &a = scene.grid()->grid2D();
    const auto &b = expected.grid2D();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_NEAR(a[k], b[k], 1e-6) << k;
}

TEST(VelmScene, DegenerateStretchesDoNothing)
{
    VelmScene scene;
    scene.setViewportRect(QRectF(0, 0, 100, 100));
    scene.setGridSize(QSizeF(10, 10));
    const std::vector<float> before = scene.grid()->grid2D();
    // Equal points give a zero step, and zero steps give no stretch; neither may touch the grid.
    scene.stretchFromPoint({50, 50}, {50, 50}, 30);  // equal points
    scene.setNumSteps(0);
    scene.stretchFromPoint({20, 50}, {50, 50}, 30);  // no steps
    EXPECT_EQ(scene.grid()->grid2D(), before);
    scene.setNumSteps(1);
    scene.stretchFromPoint({20, 50}, {40, 50}, 30);
    EXPECT_NE(scene.grid()->grid2D(), before);
    // This stretch runs from (40, 50) to (60, 50), so node (4, 5) at pixel (40, 50) is the nearest
    // node and moves right.
    EXPECT_GT(moved(*scene.grid(), 4, 5, 10).x(), 0);
}

TEST(VelmScene, SceneWithoutGridIgnoresWarps)
{
    VelmScene scene;
    // No viewport or cell size was set, so there is no grid and every warp call must leave it
    // null.
    scene.stretchFromPoint({0, 0}, {10, 10}, 5);
    scene.dilateAtPoint({0, 0}, 5, 1);
    scene.startCircleSafeZoneAtPoint({0, 0}, 5);
    scene.stopCircleSafeZone();
    scene.setCurvePower(2);
    EXPECT_EQ(scene.grid(), nullptr);
}
