/*
 * Checks BitmapContext by drawing into small contexts and reading back pixels through image(). The
 * blend-mode test draws a backdrop with Copy and then a source in each mode. It compares every
 * channel with a reference built from the PDF compositing formula. The other tests pin down
 * behaviour at single pixels: user space has y up from the bottom-left, positive angles turn
 * counter-clockwise, and restoreGState ends transforms, alpha, blend mode and clips. They also
 * cover the two mask polarities and refusing bad sizes, rectangles, images and matrices.
 */
#include "BitmapContext.h"

#include <QColor>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace velm;

namespace {

// Eight-bit storage rounds each premultiplied channel, and Cairo's blend arithmetic rounds
// once more between the blend and the composite: two levels cover both.
constexpr double kTolerance = 2.0;

// Callers pass values already premultiplied by premul, the form this format stores.
QImage twoByTwo(QRgb a, QRgb b, QRgb c, QRgb d)
{
    QImage img(2, 2, QImage::Format_ARGB32_Premultiplied);
    img.setPixel(0, 0, a);
    img.setPixel(1, 0, b);
    img.setPixel(0, 1, c);
    img.setPixel(1, 1, d);
    return img;
}

// Un-premultiplied colour + alpha as premultiplied QRgb.
QRgb premul(int r, int g, int b, int a)
{
    // For example premul(40, 80, 220, 128) keeps alpha 128 and scales red 40 to about 20.
    return qPremultiply(qRgba(r, g, b, a));
}

// The PDF separable blend functions on 0..1 values.
double blend(BlendMode mode, double cb, double cs)
{
    // Normal and Copy both give the source colour, so the switch covers every mode the suite runs.
    switch (mode) {
    case BlendMode::Normal:
    case BlendMode::Copy:
        return cs;
    case BlendMode::Multiply:
        return cb * cs;
    case BlendMode::Screen:
        return cb + cs - cb * cs;
    case BlendMode::Darken:
        return std::min(cb, cs);
    case BlendMode::SoftLight: {
        if (cs <= 0.5)
            return cb - (1 - 2 * cs) * cb * (1 - cb);
        // The two branches meet at cb = 0.25: the polynomial gives ((4 - 12)·0.25 + 4)·0.25 = 0.5,
        // which equals sqrt(0.25).
        const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        return cb + (2 * cs - 1) * (d - cb);
    }
    }
    return cs;
}

// Reference result, premultiplied 0..255 doubles (r, g, b, a), by the PDF compositing
// formula: ar = as + ab(1 - as); cr·ar = (1 - ab)·cs·as + (1 - as)·cb·ab + as·ab·B(cb, cs).
// Copy replaces the backdrop.
std::array<double, 4> reference(BlendMode mode, QRgb backdrop, QRgb source)
{
    // Alphas in 0..1; Copy returns the source unchanged because it replaces the backdrop outright.
    const double ab = qAlpha(backdrop) / 255.0, as = qAlpha(source) / 255.0;
    if (mode == BlendMode::Copy)
        return {double(qRed(source)), double(qGreen(source)), double(qBlue(source)), double(qAlpha(source))};
    // The formula works on straight colours, so both pixels are unpremultiplied first; with ab =
    // 0, as at pixel (1, 1), only the (1 - ab)·cs·as term survives and the result is the
    // premultiplied source.
    const QRgb b = qUnpremultiply(backdrop), s = qUnpremultiply(source);
    auto channel = [&](int cb8, int cs8) {
        const double cb = cb8 / 255.0, cs = cs8 / 255.0;
        // Worked case, Multiply at pixel (0, 0): both alphas are 1, so only the blend term
        // remains: 255 · (200/255)·(50/255) ≈ 39.2 for red.
        return 255.0 * ((1 - ab) * cs * as + (1 - as) * cb * ab + as * ab * blend(mode, cb, cs));
    };
    // Alpha does not depend on the mode: at pixel (1, 1) ab = 0 gives 255 · as = 192.
    return {channel(qRed(b), qRed(s)), channel(qGreen(b), qGreen(s)), channel(qBlue(b), qBlue(s)),
            255.0 * (as + ab * (1 - as))};
}

class BlendModes : public ::testing::TestWithParam<BlendMode> {};

} // namespace

TEST_P(BlendModes, FollowThePdfFormulaOnPremultipliedPixels)
{
    const QImage backdrop = twoByTwo(premul(200, 100, 50, 255), premul(90, 180, 40, 255), premul(40, 80, 220, 128),
                                     premul(0, 0, 0, 0));
    const QImage source = twoByTwo(premul(50, 150, 250, 255), premul(230, 20, 60, 128), premul(240, 240, 200, 255),
                                   premul(20, 200, 90, 192));
    BitmapContext ctx(QSizeF(2, 2));
    // Copy lays the backdrop down exactly as given, transparent pixel included, so the second draw
    // blends against known pixels.
    ctx.setBlendMode(BlendMode::Copy);
    ctx.drawImage(QRectF(0, 0, 2, 2), backdrop);
    ctx.setBlendMode(GetParam());
    ctx.drawImage(QRectF(0, 0, 2, 2), source);
    const QImage out = ctx.image();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const auto want = reference(GetParam(), backdrop.pixel(x, y), source.pixel(x, y));
            const QRgb got = out.pixel(x, y);
            const double have[4] = {double(qRed(got)), double(qGreen(got)), double(qBlue(got)), double(qAlpha(got))};
            // Each channel may be off by kTolerance levels from the reference, for the rounding
            // described above.
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(have[c], want[c], kTolerance) << "pixel " << x << "," << y << " channel " << c;
        }
    }
}

// The name generator turns each mode into a readable test name; any value it does not list is
// named "Unknown".
INSTANTIATE_TEST_SUITE_P(Modes, BlendModes,
                         ::testing::Values(BlendMode::Normal, BlendMode::Multiply, BlendMode::Screen,
                                           BlendMode::Darken, BlendMode::SoftLight, BlendMode::Copy),
                         [](const ::testing::TestParamInfo<BlendMode> &info) {
                             switch (info.param) {
                             case BlendMode::Normal: return "Normal";
                             case BlendMode::Multiply: return "Multiply";
                             case BlendMode::Screen: return "Screen";
                             case BlendMode::Darken: return "Darken";
                             case BlendMode::SoftLight: return "SoftLight";
                             case BlendMode::Copy: return "Copy";
                             }
                             return "Unknown";
                         });

TEST(BitmapContext, DrawsImagesUprightWithTheOriginAtTheBottomLeft)
{
    // Top half red, bottom half blue.
    QImage src(4, 4, QImage::Format_ARGB32_Premultiplied);
    src.fill(Qt::blue);
    // Rows 0 and 1 of the source are red and rows 2 and 3 stay blue.
    QPainter(&src).fillRect(0, 0, 4, 2, Qt::red);

    BitmapContext ctx(QSizeF(8, 8));
    // The lower-left quarter in user space is the bottom-left of the picture.
    ctx.drawImage(QRectF(0, 0, 4, 4), src);
    const QImage out = ctx.image();
    EXPECT_EQ(out.pixel(1, 4), qRgb(255, 0, 0));  // row 4 (from the top) is the image's top row
    EXPECT_EQ(out.pixel(1, 7), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(out.pixel(1, 1)), 0);  // upper half of the context untouched
    EXPECT_EQ(qAlpha(out.pixel(6, 6)), 0);
}

TEST(BitmapContext, PositiveRotationTurnsCounterClockwise)
{
    // A marker in the image's top-left quadrant.
    QImage src(40, 40, QImage::Format_ARGB32_Premultiplied);
    src.fill(Qt::white);
    QPainter(&src).fillRect(0, 0, 20, 20, Qt::red);

    BitmapContext ctx(QSizeF(100, 100));
    // The origin moves to the centre and the image is drawn centred there, so the turn happens
    // about pixel (50, 50).
    ctx.translateCTM(50, 50);
    ctx.rotateCTM(std::numbers::pi / 2);
    ctx.drawImage(QRectF(-20, -20, 40, 40), src);
    const QImage out = ctx.image();
    // A quarter turn counter-clockwise carries the top-left quadrant to the bottom-left.
    EXPECT_EQ(out.pixel(40, 60), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(40, 40), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(60, 60), qRgb(255, 255, 255));
}

TEST(BitmapContext, SaveAndRestoreCoverTransformBlendModeAndAlpha)
{
    BitmapContext ctx(QSizeF(10, 10));
    ctx.saveGState();
    ctx.translateCTM(5, 0);
    ctx.setAlpha(0.5);
    ctx.setBlendMode(BlendMode::Multiply);
    // One restore undoes the translation, the alpha and the Multiply mode together; the second
    // restore has nothing saved and must leave the state alone.
    ctx.restoreGState();
    ctx.restoreGState();  // nothing saved: ignored
    ctx.fillRect(QRectF(0, 0, 5, 10), QColor(0, 255, 0));
    const QImage out = ctx.image();
    // Normal blend at full alpha, untranslated: opaque green on the left half only.
    EXPECT_EQ(out.pixel(2, 5), qRgb(0, 255, 0));
    EXPECT_EQ(qAlpha(out.pixel(7, 5)), 0);
}

TEST(BitmapContext, GlobalAlphaScalesTheSource)
{
    BitmapContext ctx(QSizeF(4, 4));
    ctx.setAlpha(0.5);
    ctx.fillRect(QRectF(0, 0, 4, 4), Qt::white);
    // Half of 255 is 127.5, so the stored alpha may round to 127 or 128.
    EXPECT_NEAR(qAlpha(ctx.image().pixel(1, 1)), 128, 1);
    // A NaN alpha must act as 0: the black fill then leaves the earlier alpha as it was.
    ctx.setAlpha(std::nan(""));
    ctx.fillRect(QRectF(0, 0, 4, 4), Qt::black);  // alpha 0: no change
    EXPECT_NEAR(qAlpha(ctx.image().pixel(1, 1)), 128, 1);
}

TEST(BitmapContext, MaskPolaritiesDiffer)
{
    // Left half black, right half white.
    QImage mask(10, 10, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::white);
    QPainter(&mask).fillRect(0, 0, 5, 10, Qt::black);

    struct Row {
        bool imageMask;
        QRgb left, right;
    };
    const QRgb red = qRgb(255, 0, 0);
    // An image mask lets paint through where the mask is black; a grey clip lets it through where
    // the mask is white.
    for (const Row &row : {Row{true, red, 0u}, Row{false, 0u, red}}) {
        BitmapContext ctx(QSizeF(10, 10));
        ctx.saveGState();
        if (row.imageMask)
            ctx.clipToImageMask(QRectF(0, 0, 10, 10), mask);
        else
            ctx.clipToGreyImage(QRectF(0, 0, 10, 10), mask);
        ctx.fillRect(QRectF(0, 0, 10, 10), Qt::red);
        // Restoring drops the clip, so the blue fill that follows reaches both halves.
        ctx.restoreGState();
        const QImage out = ctx.image();
        EXPECT_EQ(out.pixel(2, 5), row.left) << "image mask " << row.imageMask;
        EXPECT_EQ(out.pixel(7, 5), row.right) << "image mask " << row.imageMask;

        // The clip ends with the gstate.
        ctx.fillRect(QRectF(0, 0, 10, 10), Qt::blue);
        EXPECT_EQ(ctx.image().pixel(2, 5), qRgb(0, 0, 255));
        EXPECT_EQ(ctx.image().pixel(7, 5), qRgb(0, 0, 255));
    }
}

TEST(BitmapContext, MaskClipsNarrowEachOtherAndHoldOutsideTheirRectangle)
{
    QImage white(1, 1, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    BitmapContext ctx(QSizeF(10, 10));
    // The 1 x 1 white mask is stretched over each rectangle, and outside its rectangle a clip
    // shuts paint out. The two clips therefore leave only x 4..6 open.
    ctx.clipToGreyImage(QRectF(0, 0, 6, 10), white);  // x 0..6 open
    ctx.clipToGreyImage(QRectF(4, 0, 6, 10), white);  // x 4..10 open
    ctx.drawImage(QRectF(0, 0, 10, 10), white);
    const QImage out = ctx.image();
    EXPECT_EQ(qAlpha(out.pixel(2, 5)), 0);
    EXPECT_EQ(out.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(out.pixel(8, 5)), 0);

    // A null mask shuts everything out.
    BitmapContext shut(QSizeF(4, 4));
    // A null mask opens nothing at all.
    shut.clipToImageMask(QRectF(0, 0, 4, 4), QImage());
    shut.fillRect(QRectF(0, 0, 4, 4), Qt::red);
    EXPECT_EQ(qAlpha(shut.image().pixel(1, 1)), 0);
}

TEST(BitmapContext, ClipWorksWithCopyAndWithSourcesSmallerThanTheClip)
{
    // A Grayscale8 mask filled with 255 opens every pixel; the test checks that this format works
    // as a clip too.
    QImage mask(10, 10, QImage::Format_Grayscale8);
    mask.fill(255);
    BitmapContext ctx(QSizeF(10, 10));
    ctx.fillRect(QRectF(0, 0, 10, 10), Qt::blue);
    ctx.clipToGreyImage(QRectF(0, 0, 10, 10), mask);
    ctx.setBlendMode(BlendMode::Copy);
    // Copy writes transparent over the blue only inside the filled rectangle, so the clip does not
    // carry Copy's clearing into the right half.
    ctx.fillRect(QRectF(0, 0, 5, 10), QColor(255, 0, 0, 0));  // copy transparent into the left half
    const QImage out = ctx.image();
    EXPECT_EQ(qAlpha(out.pixel(2, 5)), 0);
    EXPECT_EQ(out.pixel(7, 5), qRgb(0, 0, 255));  // copy stays inside the drawn rectangle
}

TEST(BitmapContext, BadInputDrawsNothing)
{
    // Zero, negative and NaN widths are refused, and so is a size as large as 1e6 x 1e6.
    EXPECT_TRUE(BitmapContext(QSizeF(0, 10)).isNull());
    EXPECT_TRUE(BitmapContext(QSizeF(-3, 10)).isNull());
    EXPECT_TRUE(BitmapContext(QSizeF(std::nan(""), 10)).isNull());
    EXPECT_TRUE(BitmapContext(QSizeF(1e6, 1e6)).isNull());
    // A width of 0.9 rounds down to 0 pixels, so the context is null and drawing into it leaves
    // its image null.
    BitmapContext none(QSizeF(0.9, 4));
    none.fillRect(QRectF(0, 0, 1, 1), Qt::red);
    EXPECT_TRUE(none.image().isNull());

    QImage src(2, 2, QImage::Format_ARGB32_Premultiplied);
    src.fill(Qt::red);
    // Fractional sizes are cut down: 4.7 x 4.2 gives 4 x 4.
    BitmapContext ctx(QSizeF(4.7, 4.2));
    EXPECT_EQ(ctx.size(), QSize(4, 4));
    // A zero width, a NaN width and a null image each draw nothing. The refused scale keeps the
    // matrix as it was, so only the last draw fills pixel (0, 0) with red.
    ctx.drawImage(QRectF(0, 0, 0, 4), src);
    ctx.drawImage(QRectF(0, 0, std::nan(""), 4), src);
    ctx.drawImage(QRectF(0, 0, 4, 4), QImage());
    ctx.scaleCTM(0, 1);  // refused: a singular matrix would spoil the context
    ctx.drawImage(QRectF(0, 0, 4, 4), src);
    EXPECT_EQ(ctx.image().pixel(0, 0), qRgb(255, 0, 0));
    // takeImage hands over the 4 x 4 picture and leaves the context null.
    EXPECT_EQ(ctx.takeImage().size(), QSize(4, 4));
    EXPECT_TRUE(ctx.isNull());
}
