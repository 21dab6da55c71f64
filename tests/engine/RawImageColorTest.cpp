#include "RawImage.h"

#include "Log.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// A one-row buffer of opaque pixels (scale 1).
RawImage row(std::initializer_list<RGBColor> pixels, int alpha = 255)
{
    QImage img(int(pixels.size()), 1, QImage::Format_ARGB32_Premultiplied);
    int x = 0;
    for (const RGBColor &c : pixels)
        img.setPixel(x++, 0, qPremultiply(qRgba(c.red, c.green, c.blue, alpha)));
    return RawImage(Image(img));
}

RGBColor pixelAt(const RawImage &raw, int x, int y = 0)
{
    const uchar *p = raw.getPixelsData() + (x + y * raw.width()) * 4;
    const int a = p[0];
    return {quint8(RawImage::unpremultiply(p[1], a)), quint8(RawImage::unpremultiply(p[2], a)),
            quint8(RawImage::unpremultiply(p[3], a))};
}

RawImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return RawImage(Image(img));
}

// A mask whose pixels have the given alphas, one row.
Image maskRow(std::initializer_list<int> alphas)
{
    QImage img(int(alphas.size()), 1, QImage::Format_ARGB32_Premultiplied);
    int x = 0;
    for (int a : alphas)
        img.setPixel(x++, 0, qRgba(a, a, a, a));
    return Image(img);
}

const QRectF kAll(0, 0, 1000, 1000);

} // namespace

// ---- Statistics

TEST(RawImageStatistics, RectangleOutsideOrTransparent)
{
    const RawImage raw = solid(10, 10, QColor(50, 60, 70));
    const QRectF outside(20, 20, 5, 5);
    EXPECT_EQ(raw.getAverageLuminosityInRect(outside), -1);
    EXPECT_EQ(raw.getMedianLuminosityInRect(outside), -1);
    EXPECT_EQ(raw.getContrastInRect(outside), -1);
    EXPECT_EQ(raw.getAverageSaturationInRect(outside), -1);
    EXPECT_EQ(raw.getMedianHueInRect(outside), RGBColor{});
    EXPECT_EQ(raw.getAverageHueInRect(outside), RGBColor{});
    EXPECT_FALSE(raw.getLuminositiesInRect(outside, 0.05f).has_value());

    const RawImage clear = solid(10, 10, Qt::transparent);
    EXPECT_EQ(clear.getAverageLuminosityInRect(kAll), 0);
    EXPECT_EQ(clear.getMedianLuminosityInRect(kAll), 0);
    EXPECT_EQ(clear.getAverageSaturationInRect(kAll), 0);
    EXPECT_EQ(clear.getMedianHueInRect(kAll), RGBColor{});
    EXPECT_FALSE(clear.getLuminositiesInRect(kAll, 0.05f).has_value());
}

TEST(RawImageStatistics, MedianLuminosityIsTheUpperMedianAndCountsTransparentAsZero)
{
    EXPECT_EQ(row({{10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {40, 40, 40}}).getMedianLuminosityInRect(kAll), 30);

    // Two transparent pixels join as grey 0: 0, 0, 90, 90, 90 -> 90; skipped by the mean.
    QImage img(5, 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(qRgb(90, 90, 90));
    img.setPixel(0, 0, 0);
    img.setPixel(1, 0, 0);
    RawImage raw{Image(img)};
    EXPECT_EQ(raw.getMedianLuminosityInRect(kAll), 90);
    EXPECT_EQ(raw.getAverageLuminosityInRect(kAll), 90);
    img.setPixel(2, 0, 0);  // now 0, 0, 0, 90, 90
    EXPECT_EQ(RawImage(Image(img)).getMedianLuminosityInRect(kAll), 0);
}

TEST(RawImageStatistics, MedianHueIsPerChannel)
{
    EXPECT_EQ(row({{200, 10, 10}, {10, 200, 10}}).getMedianHueInRect(kAll), (RGBColor{200, 200, 10}));
    // Pick 0.01 of 100 pixels: element 1 of each sorted channel.
    QImage img(100, 1, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 100; ++x)
        img.setPixel(x, 0, qRgb(x, 99 - x, 50));
    EXPECT_EQ(RawImage(Image(img)).getMedianHueInRect(kAll, 0.01f), (RGBColor{1, 1, 50}));
    // A pick of 1 or more is held to the last element instead of reading past the list.
    EXPECT_EQ(RawImage(Image(img)).getMedianHueInRect(kAll, 1.0f), (RGBColor{99, 99, 50}));
}

TEST(RawImageStatistics, MaskZeroSkipsPixelsForAllButSaturationAndContrast)
{
    RawImage raw = row({{10, 10, 10}, {200, 200, 200}, {0, 100, 0}});
    raw.setMask(maskRow({255, 1, 0}));
    // Counted: the first two pixels (any mask alpha above 0, unweighted).
    EXPECT_EQ(raw.getAverageLuminosityInRect(kAll), 105);
    EXPECT_EQ(raw.getAverageHueInRect(kAll), (RGBColor{105, 105, 105}));
    EXPECT_EQ(raw.getMedianHueInRect(kAll), (RGBColor{200, 200, 200}));
    // The saturation ignores the mask: the green pixel counts (s = 1 -> 255) beside two greys.
    EXPECT_EQ(raw.getAverageSaturationInRect(kAll), 85);
}

TEST(RawImageStatistics, ContrastFromTheHistogram)
{
    // 100 x 100, threshold 10; greys 40 and 200 each cover half.
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(qRgb(40, 40, 40));
    QPainter(&img).fillRect(50, 0, 50, 100, QColor(200, 200, 200));
    // A few stray pixels (no more than the threshold) do not move the ends.
    for (int i = 0; i < 10; ++i)
        img.setPixel(i, 0, qRgb(255, 255, 255));
    EXPECT_EQ(RawImage(Image(img)).getContrastInRect(kAll), 160);

    // Stored bytes, no alpha test: a transparent buffer is grey 0 everywhere.
    EXPECT_EQ(solid(10, 10, Qt::transparent).getContrastInRect(kAll), 0);
    // 1 x 1 (threshold 0): the one bin passes.
    EXPECT_EQ(row({{90, 90, 90}}).getContrastInRect(kAll), 0);
}

TEST(RawImageStatistics, AverageSaturationSwitchesFormulaAbove253)
{
    struct Row {
        RGBColor c;
        int expected;
    };
    const Row rows[] = {
        {{100, 50, 50}, 85},    // M + m = 150: 50 / 150
        {{200, 53, 53}, 148},   // M + m = 253: 147 / 253
        {{200, 54, 54}, 145},   // M + m = 254: 146 / (510 - 254)
        {{255, 255, 255}, 0},   // no spread
    };
    for (const Row &r : rows)
        EXPECT_EQ(row({r.c}).getAverageSaturationInRect(kAll), r.expected);
}

TEST(RawImageStatistics, LuminositySpreadDropsTheTails)
{
    QImage img(100, 1, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 100; ++x)
        img.setPixel(x, 0, qRgb(x, x, x));
    const auto s = RawImage(Image(img)).getLuminositiesInRect(kAll, 0.05f);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->min, 5);
    EXPECT_EQ(s->median, 50);
    EXPECT_EQ(s->max, 94);
    // A tolerance past one half keeps the indexes inside the list.
    const auto wide = RawImage(Image(img)).getLuminositiesInRect(kAll, 2.0f);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->min, 99);
    EXPECT_EQ(wide->max, 0);
}

// ---- Recolouring

TEST(RawImageColour, RatioRecolouring)
{
    // Left = right = the measured median leaves every pixel as it was.
    RawImage same = row({{100, 80, 60}, {120, 90, 70}, {110, 85, 65}, {130, 95, 75}});
    const RawImage before = same;
    const RGBColor left = same.getMedianHueInRect(QRectF(0, 0, 2, 1));
    const RGBColor right = same.getMedianHueInRect(QRectF(2, 0, 2, 1));
    same.setHueLeft(left, right);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pixelAt(same, x), pixelAt(before, x)) << x;

    // A target twice the reference: 200 becomes 255 (400 clamped), 50 becomes 100.
    RawImage doubled = row({{200, 50, 10}, {200, 50, 10}});
    doubled.setUseHardEncodedAverage(true);
    doubled.setAverageLeft({100, 25, 5});
    doubled.setAverageRight({100, 25, 5});
    doubled.setHue({200, 50, 10});
    EXPECT_EQ(pixelAt(doubled, 1), (RGBColor{255, 100, 20}));

    // A reference channel of 0 gives 0 instead of a division by zero.
    RawImage zero = row({{0, 100, 100}, {0, 100, 100}});
    zero.setHue({90, 90, 90});
    EXPECT_EQ(pixelAt(zero, 0), (RGBColor{0, 90, 90}));
}

TEST(RawImageColour, RatioRecolouringRunsFromLeftToRight)
{
    QImage img(101, 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(qRgb(100, 100, 100));
    RawImage raw{Image(img)};
    raw.setHueLeft({50, 50, 50}, QPointF(0, 0), {150, 150, 150}, QPointF(100, 0));
    EXPECT_EQ(pixelAt(raw, 0), (RGBColor{50, 50, 50}));
    EXPECT_EQ(pixelAt(raw, 50), (RGBColor{100, 100, 100}));
    EXPECT_EQ(pixelAt(raw, 100), (RGBColor{150, 150, 150}));
    EXPECT_EQ(raw.averageLeft(), (RGBColor{100, 100, 100}));  // measured and stored
}

TEST(RawImageColour, RecolouringWithLuminosity)
{
    // A negative offset larger than a dark pixel's channels stores 0.
    RawImage dark = row({{20, 20, 20}, {20, 20, 20}});
    dark.setUseHardEncodedAverage(true);
    dark.setAverageLuminosityLeft(100);
    dark.setAverageLuminosityRight(100);
    dark.setHueWithLuminosity({128, 128, 128}, {128, 128, 128}, 1.0f, 0, 0);  // offset -100
    EXPECT_EQ(pixelAt(dark, 0), (RGBColor{0, 0, 0}));

    // Grey pixels toward a tinted target: spread ratio 0 leaves the tint out; the offset moves
    // the luminosity from the half's reference (stored 100) to 120.
    RawImage grey = row({{100, 100, 100}, {100, 100, 100}});
    grey.setUseHardEncodedAverage(true);
    grey.setAverageLuminosityLeft(100);
    grey.setAverageLuminosityRight(100);
    grey.setHueWithLuminosity({200, 100, 0}, {200, 100, 0}, 1.0f, 120, 120);
    EXPECT_EQ(pixelAt(grey, 0), (RGBColor{120, 120, 120}));

    // Same spread as the target (ratio 1): each channel moves by (target - grey) x strength.
    RawImage tinted = row({{150, 100, 50}});
    tinted.setHueWithoutLuminosity({200, 100, 0}, {200, 100, 0}, 1.0f);  // ratio 100 / 200
    EXPECT_EQ(pixelAt(tinted, 0), (RGBColor{200, 100, 0}));
}

TEST(RawImageColour, ContrastAndSaturation)
{
    struct Row {
        const char *what;
        RGBColor in;
        std::function<void(RawImage &)> op;
        RGBColor out;
    };
    const Row rows[] = {
        {"contrast 0", {100, 150, 200}, [](RawImage &r) { r.setContrast(0.0f, 128); }, {100, 150, 200}},
        {"contrast 1 around 128", {100, 128, 200}, [](RawImage &r) { r.setContrast(1.0f, 128); }, {72, 128, 255}},
        {"saturation 255", {200, 100, 0}, [](RawImage &r) { r.setSaturation(255); }, {100, 100, 100}},
        {"saturation 0", {200, 100, 0}, [](RawImage &r) { r.setSaturation(0); }, {200, 100, 0}},
        {"saturation -255", {150, 100, 50}, [](RawImage &r) { r.setSaturation(-255); }, {200, 100, 0}},
        {"add luminosity", {10, 100, 250}, [](RawImage &r) { r.addLuminosity(20); }, {30, 120, 255}},
        // Attenuated (lo 40, hi 200: q 40, lowK 80, highK 160): grey 60 gets a = 0.75.
        {"attenuated contrast", {60, 60, 60}, [](RawImage &r) { r.setContrast(1.0f, 100, 40, 200); }, {30, 30, 30}},
    };
    for (const Row &r : rows) {
        RawImage raw = row({r.in});
        r.op(raw);
        EXPECT_EQ(pixelAt(raw, 0), r.out) << r.what;
    }
}

TEST(RawImageColour, MaskWeightsTheToneOperations)
{
    RawImage raw = row({{100, 100, 100}, {100, 100, 100}, {100, 100, 100}});
    raw.setMask(maskRow({255, 51, 0}));
    raw.addLuminosity(50);
    EXPECT_EQ(pixelAt(raw, 0), (RGBColor{150, 150, 150}));
    EXPECT_EQ(pixelAt(raw, 1), (RGBColor{110, 110, 110}));  // w = 0.2
    EXPECT_EQ(pixelAt(raw, 2), (RGBColor{100, 100, 100}));  // skipped

    // The recolouring ignores the mask.
    raw.setUseHardEncodedAverage(true);
    raw.setAverageLeft({100, 100, 100});
    raw.setAverageRight({100, 100, 100});
    raw.setHue({50, 50, 50});
    EXPECT_EQ(pixelAt(raw, 2), (RGBColor{50, 50, 50}));
}

TEST(RawImageColour, LuminosityShiftAndMinLuminosity)
{
    RawImage raw = row({{80, 80, 80}, {120, 120, 120}});  // halves' lightness 80 and 120
    raw.setLuminosity(100, 100);                          // equal targets: offset of the left half
    EXPECT_EQ(pixelAt(raw, 0), (RGBColor{100, 100, 100}));
    EXPECT_EQ(pixelAt(raw, 1), (RGBColor{140, 140, 140}));

    std::vector<QString> lines;
    const Log::Sink previous = Log::setSink([&](const QString &l) { lines.push_back(l); });
    RawImage stretch = row({{50, 100, 200}});
    stretch.setMinLuminosity(0, 50, 200);  // 50..200 -> 0..200
    Log::setSink(previous);
    EXPECT_EQ(pixelAt(stretch, 0), (RGBColor{0, 66, 200}));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], QStringLiteral("Set min luminosity 0"));
    EXPECT_EQ(lines[3], QStringLiteral("diff -50"));
}

TEST(RawImageColour, PartlyTransparentPixelsKeepTheirAlpha)
{
    RawImage raw = row({{200, 100, 0}}, 128);
    raw.setSaturation(255);
    const uchar *p = raw.getPixelsData();
    EXPECT_EQ(p[0], 128);
    // Un-premultiplied (199, 99, 0) -> grey 99 -> stored 128 / 255 x 99 = 49.
    EXPECT_EQ(p[1], 49);
    EXPECT_EQ(p[2], 49);
    EXPECT_EQ(p[3], 49);
}
