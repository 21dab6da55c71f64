// Drawing a photo upright into part of a canvas, against the obvious way: turn the whole
// bitmap, scale the whole of it, paint it.
#include "FaceFixtures.h"
#include "PhotoDrawing.h"
#include "TestEnvironment.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// The slow reference: the whole upright photo, area-averaged to the target's size, painted.
QImage reference(const Image &photo, QSize canvas, QRect target)
{
    QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(target.topLeft(), photo.upright().scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return out;
}

// An asymmetric test card: every turn and mirror looks different.
QImage card()
{
    QImage img(90, 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, 30, 20, Qt::red);
    p.fillRect(60, 0, 30, 10, Qt::blue);
    p.fillRect(0, 50, 90, 10, Qt::green);
    return img;
}

} // namespace

TEST(PhotoDrawing, EveryOrientationMatchesTheTurnedBitmap)
{
    const QImage upright = card();
    for (int o = 0; o < 8; ++o) {
        const auto orientation = static_cast<Orientation>(o);
        const Image photo(test::storedFor(upright, orientation), orientation);
        ASSERT_EQ(photo.upright(), upright) << "fixture, orientation " << o;
        // The transform sends the stored bitmap's corners onto the upright photo's rectangle.
        EXPECT_EQ(PhotoDrawing::uprightTransform(photo).mapRect(QRectF(QPointF(), QSizeF(photo.bitmapSize()))),
                  QRectF(0, 0, 90, 60))
            << "orientation " << o;
        // At its own size the drawing is the turned bitmap, pixel for pixel.
        EXPECT_EQ(PhotoDrawing::drawUpright(photo, QSize(90, 60), QRectF(0, 0, 90, 60)), upright) << "orientation " << o;
    }
}

TEST(PhotoDrawing, PartlyVisibleAndReducedDrawingsMatchTheWholePicture)
{
    const QImage portrait = test::astronaut();
    struct Row {
        const char *what;
        Orientation orientation;
        QSize canvas;
        QRect target;
    };
    const Row rows[] = {
        {"reduced, whole", Orientation::Up, {128, 128}, {0, 0, 128, 128}},
        {"reduced, cut on every side", Orientation::Up, {100, 100}, {-20, -30, 160, 160}},
        {"enlarged, cut", Orientation::Up, {200, 200}, {-300, -100, 1024, 1024}},
        {"quarter turn, reduced and cut", Orientation::Right, {150, 120}, {-40, 10, 256, 256}},
        {"mirrored quarter turn, enlarged and cut", Orientation::RightMirrored, {160, 160}, {-500, -200, 768, 768}},
    };
    for (const Row &r : rows) {
        const Image photo(test::storedFor(portrait, r.orientation), r.orientation);
        const QImage drawn = PhotoDrawing::drawUpright(photo, r.canvas, QRectF(r.target));
        ASSERT_EQ(drawn.size(), r.canvas) << r.what;
        // Whole-pixel targets map exactly; enlargements differ only where the filters meet the
        // cut.
        EXPECT_LT(test::meanAbsDifference(drawn, reference(photo, r.canvas, r.target)), 1.0) << r.what;
    }
}

TEST(PhotoDrawing, NothingToDrawLeavesTheCanvasTransparent)
{
    const Image photo(card());
    struct Row {
        const char *what;
        QRectF target;
    };
    const Row rows[] = {
        {"outside the canvas", {200, 200, 50, 50}},
        {"no width", {0, 0, 0, 50}},
        {"not finite", {0, 0, qInf(), 50}},
        {"NaN position", {qQNaN(), 0, 50, 50}},
    };
    for (const Row &r : rows) {
        const QImage drawn = PhotoDrawing::drawUpright(photo, QSize(100, 100), r.target);
        ASSERT_EQ(drawn.size(), QSize(100, 100)) << r.what;
        EXPECT_EQ(test::regionMean(drawn, drawn.rect()).a, 0.0) << r.what;
    }
    EXPECT_EQ(test::regionMean(PhotoDrawing::drawUpright(Image(), QSize(10, 10), QRectF(0, 0, 10, 10)), QRect(0, 0, 10, 10)).a, 0.0);
    EXPECT_TRUE(PhotoDrawing::drawUpright(photo, QSize(0, 10), QRectF(0, 0, 10, 10)).isNull());
}
