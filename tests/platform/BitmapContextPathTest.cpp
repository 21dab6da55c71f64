// Path filling and in-place pixel changes of the bitmap context.
#include "BitmapContext.h"

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>

using namespace velm;

namespace {

int alphaAt(const QImage &img, int x, int y)
{
    return qAlpha(img.pixel(x, y));
}

// A square path, clockwise or not, in the current user space.
void square(BitmapContext &ctx, double x, double y, double side, bool reversed)
{
    if (!reversed) {
        ctx.moveToPoint(x, y);
        ctx.addLineToPoint(x + side, y);
        ctx.addLineToPoint(x + side, y + side);
        ctx.addLineToPoint(x, y + side);
    } else {
        ctx.moveToPoint(x, y);
        ctx.addLineToPoint(x, y + side);
        ctx.addLineToPoint(x + side, y + side);
        ctx.addLineToPoint(x + side, y);
    }
    ctx.closePath();
}

} // namespace

TEST(BitmapContextPath, NonZeroWindingFillsOverlapsOfTheSameTurn)
{
    // Two overlapping squares: turning the same way the overlap winds twice and is filled;
    // turning opposite ways it winds zero times and stays empty.
    for (bool opposite : {false, true}) {
        BitmapContext ctx(QSizeF(30, 10));
        ctx.setFillColor(QColor(255, 255, 255));
        ctx.beginPath();
        square(ctx, 0, 0, 10, false);
        square(ctx, 5, 0, 10, opposite);
        ctx.fillPath();
        const QImage img = ctx.image();
        EXPECT_EQ(alphaAt(img, 2, 5), 255);
        EXPECT_EQ(alphaAt(img, 12, 5), 255);
        EXPECT_EQ(alphaAt(img, 7, 5), opposite ? 0 : 255) << opposite;
        EXPECT_EQ(alphaAt(img, 20, 5), 0);
    }
}

TEST(BitmapContextPath, YDownFrameAndPointsThatAreNotFinite)
{
    // Flipped so y runs down from the top-left corner: a band at y 0 .. 4 lands on the image's
    // top rows. The NaN point is left out and the fill still happens.
    BitmapContext ctx(QSizeF(20, 20));
    ctx.translateCTM(0, 20);
    ctx.scaleCTM(1, -1);
    ctx.setFillColor(QColor(255, 0, 0));
    ctx.beginPath();
    ctx.moveToPoint(0, 0);
    ctx.addLineToPoint(20, 0);
    ctx.addLineToPoint(std::nan(""), 3);
    ctx.addLineToPoint(20, 4);
    ctx.addLineToPoint(0, 4);
    ctx.closePath();
    ctx.fillPath();
    const QImage img = ctx.image();
    EXPECT_EQ(img.pixel(10, 1), qRgba(255, 0, 0, 255));
    EXPECT_EQ(alphaAt(img, 10, 15), 0);
    // The context still draws afterwards.
    ctx.fillRect(QRectF(0, 10, 20, 10), QColor(0, 0, 255));
    EXPECT_EQ(ctx.image().pixel(10, 15), qRgba(0, 0, 255, 255));
}

TEST(BitmapContextPixels, ChangedInPlaceAndDrawnOver)
{
    BitmapContext ctx(QSizeF(4, 2));
    ctx.fillRect(QRectF(0, 0, 4, 2), QColor(200, 100, 0));
    ctx.editPixels([](const BitmapContext::Pixels &px) {
        ASSERT_EQ(px.width, 4);
        ASSERT_EQ(px.height, 2);
        QRgb *row = reinterpret_cast<QRgb *>(px.bits);
        row[0] = qRgba(10, 20, 30, 255);
    });
    EXPECT_EQ(ctx.image().pixel(0, 0), qRgba(10, 20, 30, 255));
    // Later drawing composes over the changed pixels (half-transparent black over 10, 20, 30).
    ctx.fillRect(QRectF(0, 0, 4, 2), QColor(0, 0, 0, 128));
    EXPECT_LE(qRed(ctx.image().pixel(0, 0)), 6);
    BitmapContext none(QSizeF(0, 0));
    bool called = false;
    none.editPixels([&](const BitmapContext::Pixels &) { called = true; });
    EXPECT_FALSE(called);
}
