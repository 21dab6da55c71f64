// The pixel buffer's blurs, contrast stretch, histogram mapping, white hairs, threshold, main
// area, test pattern and area selection.
#include "RawImage.h"

#include "Log.h"

#include <array>
#include <climits>
#include <gtest/gtest.h>
#include <random>

using namespace velm;

namespace {

using Bytes = std::array<int, 4>;  // alpha, red, green, blue as stored

// A w x h buffer (scale 1) whose pixel (x, y) has the stored bytes f(x, y) (premultiplied).
template <class F>
RawImage buffer(int w, int h, F f)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Bytes b = f(x, y);
            img.setPixel(x, y, qRgba(b[1], b[2], b[3], b[0]));
        }
    return RawImage(Image(img));
}

Bytes at(const RawImage &raw, int x, int y)
{
    const uchar *p = raw.getPixelsData() + (x + y * raw.width()) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::vector<uchar> bytesOf(const RawImage &raw)
{
    return std::vector<uchar>(raw.getPixelsData(), raw.getPixelsData() + raw.byteCount());
}

// Distinct opaque greys: pixel (x, y) = 10 + 20 x + 60 y on each channel.
RawImage ramp3x3()
{
    return buffer(3, 3, [](int x, int y) {
        const int v = 10 + 20 * x + 60 * y;
        return Bytes{255, v, v, v};
    });
}

Image maskOf(int w, int h, int alpha)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(qRgba(alpha, alpha, alpha, alpha));
    return Image(img);
}

class QuietLog : public ::testing::Test {
protected:
    void SetUp() override { m_previous = Log::setSink([](const QString &) {}); }
    void TearDown() override { Log::setSink(m_previous); }
    Log::Sink m_previous;
};

} // namespace

TEST(RawImageFastBlur, OnePixelTable)
{
    // Greys of ramp3x3: row 0: 10 30 50, row 1: 70 90 110, row 2: 130 150 170.
    const struct {
        const char *what;
        int x, y, level;
        bool backward;
        int expected;  // the pixel's new grey; -1: nothing changes anywhere
    } rows[] = {
        // Forward, level 1: column rows y .. y + 1 and row columns x .. x + 1: at the corner
        // the pixel twice, its right and its lower neighbour.
        {"corner, forward", 0, 0, 1, false, (10 + 10 + 30 + 70) / 4},
        // Backward, level 1: rows y - 1 .. y and columns x - 1 .. x: at the last pixel the
        // pixel twice, its left and its upper neighbour.
        {"last pixel, backward", 2, 2, 1, true, (170 + 170 + 150 + 110) / 4},
        // Level 2 forward from the middle: rows 0 .. 2 and columns 0 .. 2 of its cross.
        {"middle, level 2", 1, 1, 2, false, (30 + 90 + 150 + 70 + 90 + 110) / 6},
        // A level far beyond the buffer takes the whole row and column, no more.
        {"huge level", 0, 0, INT_MAX, false, (10 + 70 + 130 + 10 + 30 + 50) / 6},
        {"level 0", 1, 1, 0, false, -1},
        {"negative x", -1, 0, 1, false, -1},
        {"negative y", 0, -1, 1, true, -1},
        {"x at the width", 3, 0, 1, false, -1},
        {"most negative", INT_MIN, INT_MIN, INT_MAX, true, -1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        RawImage raw = ramp3x3();
        const std::vector<uchar> before = bytesOf(raw);
        raw.doFastBlurAt(r.x, r.y, r.level, r.backward);
        if (r.expected < 0) {
            EXPECT_EQ(bytesOf(raw), before);
        } else {
            EXPECT_EQ(at(raw, r.x, r.y), (Bytes{255, r.expected, r.expected, r.expected}));
        }
    }
}

TEST(RawImageFastBlur, PassesAndTheirScanOrder)
{
    for (auto [level, passes] : {std::pair{0, 3}, std::pair{2, 0}, std::pair{-1, 2}}) {
        RawImage raw = ramp3x3();
        const std::vector<uchar> before = bytesOf(raw);
        raw.setFastBlur(level, passes);
        EXPECT_EQ(bytesOf(raw), before) << level << " " << passes;
    }
    // One forward pass at level 2 works in place: (0, 0) becomes the mean of its column and
    // row (10 70 130, 10 30 50) = 50, and (1, 0) sees that new 50 in its row.
    RawImage raw = ramp3x3();
    raw.setFastBlur(2, 1);
    EXPECT_EQ(at(raw, 0, 0)[1], (10 + 70 + 130 + 10 + 30 + 50) / 6);
    EXPECT_EQ(at(raw, 1, 0)[1], (30 + 90 + 150 + 50 + 30 + 50) / 6);
    // A uniform buffer stays uniform through any number of passes, alpha included.
    RawImage flat = buffer(8, 5, [](int, int) { return Bytes{200, 100, 50, 25}; });
    flat.setFastBlur(3, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(at(flat, x, y), (Bytes{200, 100, 50, 25}));
}

TEST(RawImageFastBlur, WholePassesMatchPixelByPixel)
{
    // The whole-buffer blur against the obvious version: every pixel through doFastBlurAt in
    // the same scan order, on seeded random bytes (alpha included), for windows smaller than,
    // equal to and larger than the buffer and for odd and even numbers of passes.
    std::mt19937 random(1234);
    const struct {
        int w, h, level, passes;
    } cases[] = {{1, 1, 1, 1}, {7, 5, 1, 2}, {13, 9, 2, 3}, {9, 13, 4, 5}, {6, 4, 6, 2}, {5, 8, 40, 3}, {16, 3, 3, 7}, {4, 3, INT_MAX, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " level " << c.level << " passes " << c.passes);
        const RawImage original = buffer(c.w, c.h, [&](int, int) {
            const int a = int(random() % 256);
            auto channel = [&] { return a == 0 ? 0 : int(random() % uint(a + 1)); };
            return Bytes{a, channel(), channel(), channel()};
        });
        RawImage whole = original, slow = original;
        whole.setFastBlur(c.level, c.passes);
        for (int pass = 0; pass < c.passes; ++pass) {
            const bool backward = pass % 2 != 0;
            for (int i = 0; i < c.w * c.h; ++i) {
                const int k = backward ? c.w * c.h - 1 - i : i;
                slow.doFastBlurAt(k % c.w, k / c.w, c.level, backward);
            }
        }
        EXPECT_EQ(bytesOf(whole), bytesOf(slow));
    }
}

TEST(RawImageBoxBlur, WindowBeforeThePixelAndHugeRadius)
{
    RawImage raw = ramp3x3();
    raw.setBlur(1);
    // r = 1: rows y - 1 .. y, columns x - 1 .. x. (0, 0) keeps itself; (1, 1) averages the
    // already-written (0, 0), (1, 0) and (0, 1) with itself.
    EXPECT_EQ(at(raw, 0, 0)[1], 10);
    const int p10 = (10 + 30) / 2, p01 = (10 + 70) / 2;
    EXPECT_EQ(at(raw, 1, 0)[1], p10);
    EXPECT_EQ(at(raw, 0, 1)[1], p01);
    EXPECT_EQ(at(raw, 1, 1)[1], (10 + p10 + p01 + 90) / 4);

    RawImage same = ramp3x3();
    const std::vector<uchar> before = bytesOf(same);
    same.setBlur(0);
    EXPECT_EQ(bytesOf(same), before);
    // The window is cut to the buffer before it is walked: (0, 0) takes the mean of all nine.
    same.setBlur(INT_MAX);
    EXPECT_EQ(at(same, 0, 0)[1], 90);
}

TEST(RawImageContrastStretch, GreysFiftyToTwoHundredFillTheRange)
{
    // 16 x 16 = 256 pixels: threshold (int)(256 x 0.001) = 0, so every bin holding a pixel
    // counts. The rectangle (the first 8 rows) holds greys 50 .. 200; outside it sits a 20.
    RawImage raw = buffer(16, 16, [](int x, int y) {
        int v = 125;
        if (y < 8)
            v = x == 0 ? 50 : x == 1 ? 200 : 125;
        else if (x == 0 && y == 15)
            v = 20;
        return Bytes{255, v, v, v};
    });
    raw.autoContrastWithSrcRect(QRectF(0, 0, 16, 8));
    EXPECT_EQ(at(raw, 0, 0), (Bytes{255, 0, 0, 0}));
    EXPECT_EQ(at(raw, 1, 0), (Bytes{255, 255, 255, 255}));
    // (125 - 50) x 255 / 150 = 127.5, truncated.
    EXPECT_EQ(at(raw, 2, 0)[1], 127);
    EXPECT_EQ(at(raw, 0, 15), (Bytes{255, 0, 0, 0}));
}

TEST(RawImageContrastStretch, NothingToStretchLeavesTheBuffer)
{
    const struct {
        const char *what;
        QRectF rect;
        bool bySize;
    } rows[] = {
        // 100 x 100: threshold 10; a 3 x 3 rectangle has no bin above it.
        {"no bin above the threshold", QRectF(10, 10, 3, 3), false},
        {"rectangle outside", QRectF(200, 200, 10, 10), false},
        {"empty rectangle", QRectF(10, 10, 0, 5), false},
        {"autoContrast on a buffer made by size", QRectF(), true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        RawImage raw = r.bySize ? RawImage(QSizeF(100, 100))
                                : buffer(100, 100, [](int x, int y) { return Bytes{255, x, y, (x + y) / 2}; });
        const std::vector<uchar> before = bytesOf(raw);
        if (r.bySize)
            raw.autoContrast();
        else
            raw.autoContrastWithSrcRect(r.rect);
        EXPECT_EQ(bytesOf(raw), before);
    }
}

TEST(RawImageHistogram, EachPixelMovesToItsEqualisedGreyClamped)
{
    // Greys 100 and 200: cdf 1 and 2 of 2, so e = 127 and 255.
    RawImage raw = buffer(2, 1, [](int x, int) { return x == 0 ? Bytes{255, 100, 100, 100} : Bytes{255, 200, 240, 160}; });
    raw.histogrammeEqualization();
    EXPECT_EQ(at(raw, 0, 0), (Bytes{255, 127, 127, 127}));
    // Shifted by 55: 255, 295 held at 255, 215.
    EXPECT_EQ(at(raw, 1, 0), (Bytes{255, 255, 255, 215}));
    RawImage empty{QSizeF()};
    empty.histogrammeEqualization();
    EXPECT_TRUE(empty.isEmpty());
}

TEST(RawImageWhiteHairs, Table)
{
    // Opaque (100, 50, 30), L = 40, d = 1. Full mask: c1 = (140, 90, 70), grey 100, c2 = grey.
    // Mask alpha 128 (w = 128 / 255): c1 = (int)(20.08 + c) = (120, 70, 50), grey 80,
    // c2 = (int)(c1 - w (c1 - 80)) = (99.9, 75.0, 65.1) -> (99, 75, 65).
    const struct {
        const char *what;
        int maskAlpha;  // -1: no mask
        Bytes expected;
    } rows[] = {
        {"full mask", 255, {255, 100, 100, 100}},
        {"half mask", 128, {255, 99, 75, 65}},
        {"mask alpha 0", 0, {255, 100, 50, 30}},
        {"no mask", -1, {255, 100, 50, 30}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        RawImage raw = buffer(2, 1, [](int x, int) { return x == 0 ? Bytes{255, 100, 50, 30} : Bytes{0, 0, 0, 0}; });
        if (r.maskAlpha >= 0)
            raw.setMask(maskOf(2, 1, r.maskAlpha));
        raw.applyWhiteHairsEffect(40, 123.0f, 1.0f, 77);
        EXPECT_EQ(at(raw, 0, 0), r.expected);
        EXPECT_EQ(at(raw, 1, 0), (Bytes{0, 0, 0, 0}));
    }
}

TEST(RawImageThreshold, AboveTheThresholdBecomesOpaqueWhite)
{
    RawImage raw = buffer(3, 1, [](int x, int) {
        const int a = 127 + x;
        return Bytes{a, a / 2, a / 3, a};
    });
    raw.applyAlphaThreshold(128);
    EXPECT_EQ(at(raw, 0, 0), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(at(raw, 1, 0), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(at(raw, 2, 0), (Bytes{255, 255, 255, 255}));
}

TEST(RawImageTestPattern, QuartersSplitByPixel)
{
    // 5 pixels: pixel i takes quarter (4 i / 5): 0, 0, 1, 2, 3. No pixel mixes two colours.
    RawImage raw(QSizeF(5, 1));
    raw.testing();
    const Bytes expected[] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 0, 0}, {255, 0, 255, 0}, {255, 0, 0, 255}};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(at(raw, x, 0), expected[x]) << x;
}

TEST(RawImageMainArea, MarksPixelsNearTheMedianWeightedByTheMask)
{
    RawImage raw = buffer(5, 1, [](int x, int) { return x == 4 ? Bytes{255, 200, 30, 30} : Bytes{255, 100, 100, 100}; });
    const RawImage area = raw.getImageOfMainArea(10, false);
    EXPECT_EQ(at(area, 0, 0), (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(at(area, 4, 0), (Bytes{0, 0, 0, 0}));
    raw.setMask(maskOf(5, 1, 128));
    EXPECT_EQ(raw.getImageOfMainArea(10, false).getPixelsData()[0], 128);
    EXPECT_EQ(raw.getImageOfMainArea(10, true).getPixelsData()[0], 255);
}

TEST(RawImageMainArea, LuminosityOnMainArea)
{
    // Greys 20 and 200: average lightness A = 110, L = 30, lt = 0. The 20 is below A: f = 1,
    // c1 = (int)(20 - 0.6 (110 - 20)) = -34, c2 = -4, held at 0. The 200 is 90 above A:
    // f = (1 - 90 / 255)^10 = 0.0128, c1 = (int)(200 + 0.69) = 200, c2 = (int)(200.39) = 200.
    RawImage raw = buffer(2, 1, [](int x, int) { return x == 0 ? Bytes{255, 20, 20, 20} : Bytes{255, 200, 200, 200}; });
    raw.addLuminosityOnMainArea(30, 0, 0);
    EXPECT_EQ(at(raw, 0, 0), (Bytes{255, 0, 0, 0}));
    EXPECT_EQ(at(raw, 1, 0), (Bytes{255, 200, 200, 200}));

    // A buffer made by size has no average (-1): a white pixel then lies 256 above it, and a
    // tolerance of 255 leaves no range to fade over: the pixel is left alone, not divided by 0.
    RawImage bySize(QSizeF(1, 1));
    std::fill(bySize.getPixelsData(), bySize.getPixelsData() + 4, uchar(255));
    bySize.addLuminosityOnMainArea(30, 255, 0);
    EXPECT_EQ(at(bySize, 0, 0), (Bytes{255, 255, 255, 255}));
    bySize.setDrawAreas(true);
    bySize.addLuminosityOnMainArea(30, 255, 0);
    EXPECT_EQ(at(bySize, 0, 0), (Bytes{255, 0, 0, 0}));  // marked red with strength f = 0
}

TEST_F(QuietLog, AreaSelectionFloodFillsFourConnectedWithinTolerance)
{
    // 5 x 3. Region A (grey 100) is the left two columns and (2, 1); (3, 0) is grey 100 too
    // but touches A only by the corner of (2, 1). (0, 2) differs by exactly 10 (grey 110).
    RawImage raw = buffer(5, 3, [](int x, int y) {
        int v = 200;
        if (x < 2 || (x == 2 && y == 1) || (x == 3 && y == 0))
            v = 100;
        if (x == 0 && y == 2)
            v = 110;
        return Bytes{255, v, v, v};
    });
    EXPECT_EQ(raw.getMagickWandImage(), nullptr);
    EXPECT_FALSE(raw.compareColorAtPoint(QPoint(0, 0), {100, 100, 100}, 10));
    raw.addMagickWandAtPoint(QPointF(0, 0), 10, {100, 100, 100});  // no selection open: nothing

    raw.startMagickWand();
    raw.addMagickWandAtPoint(QPointF(0, 0), 10, {100, 100, 100});
    const RawImage *sel = raw.getMagickWandImage();
    ASSERT_NE(sel, nullptr);
    const Bytes white{255, 255, 255, 255}, none{0, 0, 0, 0};
    const struct {
        int x, y;
        bool selected;
    } cells[] = {{0, 0, true}, {1, 0, true}, {0, 1, true}, {1, 1, true}, {1, 2, true}, {2, 1, true},
                 {3, 0, false} /* diagonal only */, {0, 2, false} /* exactly 10 away */, {4, 2, false}};
    for (const auto &c : cells)
        EXPECT_EQ(at(*sel, c.x, c.y), c.selected ? white : none) << c.x << "," << c.y;

    // Starting on a pixel that already holds the target colour does nothing more.
    EXPECT_FALSE(raw.compareColorAtPoint(QPoint(0, 0), {100, 100, 100}, 10));
    // Subtracting writes the faint green target over the region.
    raw.subMagickWandAtPoint(QPointF(4, 0), 10, {200, 200, 200});
    EXPECT_EQ(at(*raw.getMagickWandImage(), 4, 0), (Bytes{40, 0, 40, 0}));
    EXPECT_EQ(at(*raw.getMagickWandImage(), 0, 0), white);

    raw.stopMagickWand();
    EXPECT_EQ(raw.getMagickWandImage(), nullptr);
    EXPECT_FALSE(raw.isMagickWand());
    raw.subMagickWandAtPoint(QPointF(2, 2), 10);  // closed: nothing, no crash
}

TEST_F(QuietLog, AreaSelectionCopiesWithTheBuffer)
{
    RawImage raw = buffer(2, 1, [](int, int) { return Bytes{255, 100, 100, 100}; });
    raw.startMagickWand();
    RawImage copy = raw;
    raw.addMagickWandAtPoint(QPointF(0, 0), 5, {100, 100, 100});
    ASSERT_NE(copy.getMagickWandImage(), nullptr);
    EXPECT_NE(copy.getMagickWandImage(), raw.getMagickWandImage());
    EXPECT_EQ(at(*copy.getMagickWandImage(), 0, 0), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(at(*raw.getMagickWandImage(), 0, 0), (Bytes{255, 255, 255, 255}));
}
