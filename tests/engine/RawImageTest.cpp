/*
 * Tests the RawImage byte buffer built from an Image and its static colour helpers. Each buffer
 * test draws a small Qt image, builds the buffer and reads its bytes, size, rectangles or mask
 * back against worked numbers. The buffer tests cover pixel layout, scaled size, rectangle
 * conversion, orientation, empty buffers and mask stretching. The helper tests cover
 * interpolation, HSV round trips, packing a colour into one integer, and premultiplying.
 */
#include "RawImage.h"

#include "TestEnvironment.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// Fills a whole premultiplied image with one colour; tests that use it only need its size.
QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

} // namespace

TEST(RawImage, StoresAlphaRedGreenBluePremultipliedRowsTopFirst)
{
    QImage img(2, 2, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setPixel(1, 0, qRgba(10, 20, 30, 255));
    img.setPixel(0, 1, qPremultiply(qRgba(200, 100, 50, 128)));
    const RawImage raw{Image(img)};
    ASSERT_EQ(raw.width(), 2);
    // Two pixels of four bytes give 8 bytes per row, and two rows give 16 bytes, so rows carry no
    // padding.
    ASSERT_EQ(raw.bytesPerRow(), 8);
    ASSERT_EQ(raw.byteCount(), 16);
    const uchar *p = raw.getPixelsData();
    // Pixel (1, 0) starts at byte 4, pixel (0, 1) at byte 8.
    EXPECT_EQ(std::vector<int>(p + 4, p + 8), (std::vector<int>{255, 10, 20, 30}));
    // The colour is premultiplied before it is stored, so the buffer holds the premultiplied
    // channels, not 200, 100, 50.
    const QRgb half = qPremultiply(qRgba(200, 100, 50, 128));
    EXPECT_EQ(std::vector<int>(p + 8, p + 12), (std::vector<int>{128, qRed(half), qGreen(half), qBlue(half)}));
    // Transparent areas stay alpha 0 and colour 0.
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0, 0, 0, 0}));

    // The image read back from the buffer equals the source bitmap.
    EXPECT_EQ(raw.getImage().bitmap(), img);
}

TEST(RawImage, HalfScaleBufferAndRectangleConversion)
{
    // Scale 0.5 halves 640 x 960 to 320 x 480.
    const RawImage raw(Image(solid(640, 960, Qt::gray)), 0.5f);
    EXPECT_EQ(raw.width(), 320);
    EXPECT_EQ(raw.height(), 480);
    // Worked: the origin (10, 11) scales to (5, 5.5) and the size to (10.5, 16.5); the expected
    // rectangle (5, 5, 10, 16) drops every fraction.
    EXPECT_EQ(raw.convertRect(QRectF(10, 11, 21, 33)), QRect(5, 5, 10, 16));
    // Partly outside: cut to the buffer; wholly outside: width and height 0.
    EXPECT_EQ(raw.convertRect(QRectF(-20, 900, 100, 100)), QRect(0, 450, 40, 30));
    // At scale 0.5, x = 700 maps to 350, past the 320-pixel width.
    const QRect outside = raw.convertRect(QRectF(700, 0, 50, 50));
    EXPECT_EQ(outside.width(), 0);
    EXPECT_EQ(outside.height(), 0);
    // A NaN coordinate also gives an empty rectangle.
    EXPECT_EQ(raw.convertRect(QRectF(std::nan(""), 0, 5, 5)).width(), 0);
}

TEST(RawImage, SizeFollowsOrientationButTheBitmapIsDrawnAsStored)
{
    // Orientation::Right swaps the sides, so a 40 x 20 image reads 20 wide and 40 high.
    const RawImage turned(Image(solid(40, 20, Qt::red), Orientation::Right));
    EXPECT_EQ(turned.width(), 20);
    EXPECT_EQ(turned.height(), 40);
    // UpMirrored only mirrors, so the width stays 40.
    const RawImage mirrored(Image(solid(40, 20, Qt::red), Orientation::UpMirrored));
    EXPECT_EQ(mirrored.width(), 40);
}

TEST(RawImage, EmptyAndUndrawnBuffers)
{
    // A buffer made from a size alone drops fractions (3.9 x 2.2 gives 3 x 2) and has scale 0.
    const RawImage fresh(QSizeF(3.9, 2.2));
    EXPECT_EQ(fresh.width(), 3);
    EXPECT_EQ(fresh.height(), 2);
    EXPECT_EQ(fresh.scale(), 0.0f);
    const QImage img = fresh.getImage().bitmap();
    EXPECT_EQ(img.size(), QSize(3, 2));
    // An undrawn buffer is fully transparent: mean alpha 0.
    EXPECT_EQ(test::regionMean(img, img.rect()).a, 0.0);
    // Scale 0: every rectangle is empty.
    EXPECT_EQ(fresh.getAverageLuminosityInRect(QRectF(0, 0, 3, 2)), -1);

    // An empty Image, a negative size and a huge size all end as an empty buffer with no image and
    // no pixel data.
    for (const RawImage &none : {RawImage(Image()), RawImage(QSizeF(-5, 5)), RawImage(QSizeF(1e6, 1e6))}) {
        EXPECT_TRUE(none.isEmpty());
        EXPECT_TRUE(none.getImage().isNull());
        EXPECT_EQ(none.getPixelsData(), nullptr);
    }
    // Setters on an empty buffer must not fail, and the median colour falls back to the default
    // RGBColor.
    RawImage none{Image()};
    none.setHueLeft({1, 2, 3}, {4, 5, 6});
    none.setContrast(1.0f);
    none.setSaturation(255);
    EXPECT_EQ(none.getMedianHueInRect(QRectF(0, 0, 10, 10)), RGBColor{});
}

TEST(RawImage, MaskOfAnotherSizeIsStretchedOverTheBuffer)
{
    // The 2 x 1 mask is stretched over the 8 x 8 buffer; the checks below read the alpha byte
    // (byte 0 of each pixel) at both ends of row 4.
    RawImage raw(Image(solid(8, 8, Qt::white)));
    QImage mask(2, 1, QImage::Format_ARGB32_Premultiplied);
    mask.setPixel(0, 0, qRgba(0, 0, 0, 0));
    mask.setPixel(1, 0, qRgba(255, 255, 255, 255));
    raw.setMask(Image(mask));
    ASSERT_TRUE(raw.hasMask());
    const uchar *m = raw.getMaskData();
    EXPECT_EQ(m[(0 + 4 * 8) * 4], 0);    // left edge: transparent
    EXPECT_EQ(m[(7 + 4 * 8) * 4], 255);  // right edge: opaque
    raw.setMask(Image());
    EXPECT_FALSE(raw.hasMask());
    EXPECT_EQ(raw.getMaskData(), nullptr);
}

TEST(RawImage, InterpolatedColour)
{
    const RGBColor from{10, 20, 30}, to{110, 220, 130};
    // The fraction is clamped: above 1 gives the end colour, below 0 the start, and NaN the end.
    EXPECT_EQ(RawImage::interpolatedColorFrom(from, to, 1.5f), to);
    EXPECT_EQ(RawImage::interpolatedColorFrom(from, to, -0.2f), from);
    EXPECT_EQ(RawImage::interpolatedColorFrom(from, to, std::nanf("")), to);
    // Halfway from 0 to 255 is 127.5, truncated to 127.
    EXPECT_EQ(RawImage::interpolatedColorFrom({0, 0, 0}, {255, 255, 255}, 0.5f), (RGBColor{127, 127, 127}));
    EXPECT_EQ(RawImage::interpolateValueFrom(-10, 10, 0.25f), -5);
}

TEST(RawImage, HsvConversions)
{
    struct Row {
        RGBColor rgb;
        RawImage::HSV hsv;
    };
    // Hue runs on a 256-step circle, with magenta at -43 rather than wrapped into 0..255; grey and
    // black get hue 0 and saturation 0.
    const Row rows[] = {
        {{255, 0, 255}, {-43, 255, 255}},
        {{0, 0, 255}, {171, 255, 255}},
        {{10, 10, 10}, {0, 0, 10}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 200, 0}, {85, 255, 200}},
    };
    for (const Row &row : rows) {
        const RawImage::HSV got = RawImage::rgbToHsv(row.rgb);
        EXPECT_EQ(got.hue, row.hsv.hue);
        EXPECT_EQ(got.saturation, row.hsv.saturation);
        EXPECT_EQ(got.value, row.hsv.value);
        // The inverse reads the same 256-step circle; the truncated hue costs up to two levels.
        const RGBColor back = RawImage::hsvToRgb(got);
        EXPECT_NEAR(back.red, row.rgb.red, 2);
        EXPECT_NEAR(back.green, row.rgb.green, 2);
        EXPECT_NEAR(back.blue, row.rgb.blue, 2);
    }
}

TEST(RawImage, ColourAsOneIntegerHasRedInTheLowestByte)
{
    // Red 0x11 is the lowest byte, so the packed value is 0x332211.
    EXPECT_EQ((RGBColor{0x11, 0x22, 0x33}).toInt(), 0x332211u);
    EXPECT_EQ(RGBColor::fromInt(0x332211u), (RGBColor{0x11, 0x22, 0x33}));
}

TEST(RawImage, PerPixelRulesTruncateAndClamp)
{
    EXPECT_EQ(RawImage::unpremultiply(64, 128), 127);  // 127.5 truncated
    EXPECT_EQ(RawImage::unpremultiply(200, 255), 200);
    EXPECT_EQ(RawImage::unpremultiply(0, 0), 0);       // no trap for alpha 0
    EXPECT_EQ(RawImage::premultiply(300, 128), 128);   // clamped to 255 first
    EXPECT_EQ(RawImage::premultiply(-4, 255), 0);
    EXPECT_EQ(RawImage::premultiply(255, 128), 128);
}
