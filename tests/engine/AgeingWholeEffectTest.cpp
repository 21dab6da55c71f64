// The ageing effect as a whole, on a drawn head: where the hair turns white, how the whitening
// fades in from the hairline, and that the backdrop beside and above the hair keeps its tone,
// also when it differs left and right.
// The expected figures come from the documented steps (hair rays, effect-mask widening, the
// fast blur of both masks, the whitening strengths), worked out in the test.
#include "OstrelTransformation.h"

#include "TempBundle.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace velm;

namespace {

// A 400 x 600 head: backdrop (196, 187, 183); grey hair 50 over x 40..360, y 108..192 (the
// hairline at y 192, 1.4 eye distances of hair); skin (214, 172, 146) below it over x 100..300.
// Eyes at (170, 252) and (230, 252): 60 apart, no eyes drawn.
const QColor kBackdrop(196, 187, 183), kSkin(214, 172, 146);
constexpr int kHair = 50;

// The backdrop may differ left and right of the middle (a flag on one side, the sky on the
// other).
QImage head(QColor left = kBackdrop, QColor right = kBackdrop)
{
    QImage img(400, 600, QImage::Format_ARGB32_Premultiplied);
    img.fill(left);
    QPainter p(&img);
    p.fillRect(QRect(200, 0, 200, 600), right);
    p.fillRect(QRect(40, 108, 320, 84), QColor(kHair, kHair, kHair));
    p.fillRect(QRect(100, 192, 200, 408), kSkin);
    return img;
}

// The final desaturation of the ageing alone: c - (c - mean) x 0.6.
QColor desaturated(QColor c)
{
    const int g = (c.red() + c.green() + c.blue()) / 3;
    auto one = [g](int v) { return int(v - (v - g) * 0.6); };
    return QColor(one(c.red()), one(c.green()), one(c.blue()));
}

PhotoState headMarkers()
{
    PhotoState s;
    s.eyeLPos = {170, 252};
    s.eyeRPos = {230, 252};
    s.mouthPos = {200, 312};
    s.chinPos = {200, 352};
    return s;
}

// The fast blur as documented: alternating in-place scans, each pixel the average of a
// cross of 2L column and 2L row samples (the centre once in each), over one channel.
void fastBlur(std::vector<int> &a, int w, int h, int level, int passes)
{
    auto at = [&](int x, int y) { return a[size_t(y) * size_t(w) + size_t(x)]; };
    auto one = [&](int x, int y, bool backward) {
        if (x >= w || y >= h)
            return;
        long sum = 0;
        int n = 0;
        const int from = backward ? -level : -level + 1, to = backward ? level - 1 : level;
        for (int d = from; d <= to; ++d) {
            if (y + d >= 0 && y + d < h) {
                sum += at(x, y + d);
                ++n;
            }
            if (x + d >= 0 && x + d < w) {
                sum += at(x + d, y);
                ++n;
            }
        }
        if (n)
            a[size_t(y) * size_t(w) + size_t(x)] = int(sum / n);
    };
    for (int pass = 0; pass < passes && level >= 1; ++pass) {
        if (pass % 2 == 0) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    one(x, y, false);
        } else {
            for (int y = h; y >= 0; --y)
                for (int x = w; x >= 0; --x)
                    one(x, y, true);
        }
    }
}

// A mask at the analysis size (half the photo) covering the rows top..bottom (fractions give
// partial rows) across columns 20..180, blurred as documented.
std::vector<int> bandMask(double top, double bottom, int level, int passes)
{
    const int w = 200, h = 300;
    std::vector<int> a(size_t(w * h), 0);
    for (int y = 0; y < h; ++y) {
        const double cover = std::clamp(std::min(bottom, y + 1.0) - std::max(top, double(y)), 0.0, 1.0);
        for (int x = 20; x < 180; ++x)
            a[size_t(y * w + x)] = int(std::lround(255 * cover));
    }
    fastBlur(a, w, h, level, passes);
    return a;
}

} // namespace

class AgeingWholeEffect : public test::TempBundleTest {
protected:
    // The image phase without an option on the drawn head, with a cloud that lets the whole
    // picture through and no wrinkle images (they draw nothing): what is left is the hair
    // whitening and the final desaturation.
    QImage run(const QImage &photo = head())
    {
        QImage cloud(32, 32, QImage::Format_Grayscale8);
        cloud.fill(0);
        writeImage(QStringLiteral("cloud.png"), cloud);
        OstrelTransformation t;
        t.framebufferWidth = 400;
        t.framebufferHeight = 600;
        t.setPhotoState(headMarkers());
        t.setDevice(DeviceProfile::tablet());  // scale 1: analysis and masks at half size
        return t.doImageTransformOnImage(Image(photo)).bitmap().convertToFormat(QImage::Format_ARGB32);
    }
};

TEST_F(AgeingWholeEffect, WhiteHairFadesInFromTheHairlineAndTheBackdropKeepsItsTone)
{
    const QImage out = run();
    ASSERT_EQ(out.size(), QSize(400, 600));

    // Strengths. The analysis copy's darkest and lightest large areas are the hair (grey 50)
    // and the backdrop (grey 188): C = 138, q = 117 / 255, A = (int)(100 - 50 q) = 77. The
    // hair is grey, at its own average lightness: the contrast step and the greying leave it
    // grey, and so does the final desaturation.
    const int A = int(100 - 50 * (255 - 138) / 255.0);
    ASSERT_EQ(A, 77);

    // Above x = 200 the hairline is where rays 11 and 23 (straight up from their starts
    // S = eye + 0.65 ed (cos -50 deg, sin -50 deg) and its mirror, y 222.13) first meet hair:
    // sample 4 at y 190.13; their last hair sample is 14, at y 110.13. The effect mask reaches
    // 2 ed = 120 above the hairline, to y 70.13. At the analysis size (half): the hair mask
    // covers rows 55.07..95.07, the effect mask 35.07..95.07. Blur level of the effect mask
    // (int)(60 x 0.07) = 4, over 5 passes. The hair is far from the backdrop's colour (the
    // photo's top corners), so its weight is the effect mask's wherever the rays reached.
    const double sy = 252 + 0.65 * 60 * std::sin(-50 * std::numbers::pi / 180);  // the rays' start
    const double step = 2 * 60 / 15.0;                                          // between samples
    const double hairline = sy - 4 * step, outer = sy - 14 * step;
    const std::vector<int> effect = bandMask((hairline - 120) / 2, hairline / 2, 4, 5);
    ASSERT_LT(outer, 120) << "the hair's top lies inside the effect mask";
    // The whitening's weight at a photo row of column 200: the effect mask stretched to the
    // photo (sample centres).
    auto weight = [&](double y) {
        const double ry = (y + 0.5) / 2 - 0.5;
        const int r0 = int(std::floor(ry));
        const double f = ry - r0;
        auto value = [&](const std::vector<int> &m) { return (1 - f) * m[size_t(r0 * 200 + 100)] + f * m[size_t((r0 + 1) * 200 + 100)]; };
        return value(effect) / 255.0;
    };
    auto expected = [&](double y) { return kHair + A * weight(y); };
    auto greyAt = [&](int x, int y) {
        const QRgb c = out.pixel(x, y);
        return (qRed(c) + qGreen(c) + qBlue(c)) / 3.0;
    };

    // White hair must appear: over the crown and up to the hair's top edge.
    for (int y : {120, 140, 160})
        EXPECT_NEAR(greyAt(200, y), expected(y), 4.0) << "y " << y;
    EXPECT_GT(greyAt(200, 120), kHair + 0.9 * A);
    // The whitening fades in over the first 20 pixels above the hairline: 8 pixels up it is
    // short of what it is 24 pixels up by what the two blurred masks give.
    const double ya = hairline - 8, yb = hairline - 24;
    EXPECT_NEAR(greyAt(200, int(ya)), expected(ya), 6.0);
    EXPECT_NEAR(greyAt(200, int(yb)) - greyAt(200, int(ya)), expected(yb) - expected(ya), 6.0);
    EXPECT_GT(expected(yb) - expected(ya), 12.0);

    // The backdrop must stay: beside the hair and above it, and the skin below the hairline,
    // each only desaturated by 60 % (c - (c - mean) x 0.6).
    const struct {
        const char *what;
        QPoint at;
        QColor colour;
    } stays[] = {
        {"backdrop beside the hair", {20, 150}, desaturated(kBackdrop)},
        {"backdrop beside the hair, lower", {30, 185}, desaturated(kBackdrop)},
        {"backdrop above the hair", {200, 90}, desaturated(kBackdrop)},
        {"backdrop beside the face", {60, 260}, desaturated(kBackdrop)},
        {"forehead", {200, 225}, desaturated(kSkin)},
    };
    for (const auto &s : stays) {
        const QColor got = out.pixelColor(s.at);
        EXPECT_NEAR(got.red(), s.colour.red(), 3) << s.what;
        EXPECT_NEAR(got.green(), s.colour.green(), 3) << s.what;
        EXPECT_NEAR(got.blue(), s.colour.blue(), 3) << s.what;
    }
}

TEST_F(AgeingWholeEffect, ABackdropThatDiffersLeftAndRightKeepsItsToneOnBothSides)
{
    // A dark navy flag behind the left half, a light sky behind the right: each side is
    // judged against its own corner's colour, so neither is whitened, and the hair still is.
    const struct {
        const char *what;
        QColor left, right;
    } cases[] = {
        {"navy flag left, sky right", QColor(21, 23, 71), QColor(170, 200, 235)},
        {"sky left, navy flag right", QColor(170, 200, 235), QColor(21, 23, 71)},
        {"dark green left, pale grey right", QColor(30, 70, 40), QColor(215, 215, 210)},
    };
    for (const auto &c : cases) {
        const QImage out = run(head(c.left, c.right));
        ASSERT_EQ(out.size(), QSize(400, 600)) << c.what;
        const struct {
            const char *where;
            QRect area;
            QColor colour;
        } sides[] = {
            {"left, beside the hair", QRect(5, 120, 25, 60), desaturated(c.left)},
            {"left, above the hair", QRect(60, 50, 120, 40), desaturated(c.left)},
            {"right, beside the hair", QRect(370, 120, 25, 60), desaturated(c.right)},
            {"right, above the hair", QRect(220, 50, 120, 40), desaturated(c.right)},
        };
        for (const auto &s : sides) {
            const test::ChannelMeans m = test::regionMean(out, s.area);
            EXPECT_NEAR(m.r, s.colour.red(), 4) << c.what << ": " << s.where;
            EXPECT_NEAR(m.g, s.colour.green(), 4) << c.what << ": " << s.where;
            EXPECT_NEAR(m.b, s.colour.blue(), 4) << c.what << ": " << s.where;
        }
        // The hair over the crown is still whitened.
        const test::ChannelMeans hair = test::regionMean(out, QRect(150, 120, 100, 30));
        EXPECT_GT((hair.r + hair.g + hair.b) / 3, kHair + 40) << c.what;
    }
}
