// Hair whitening: its strengths and blur levels, and what it does to a photo under its masks.
#include "VelmHairTransformation.h"

#include "RawImage.h"
#include "TestEnvironment.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace velm;

TEST(HairWhiteningStrengths, FromTheContrast)
{
    // q = (255 - C) / 255; A = (int)(100 - 50 q), K = 76.5 / C, D = 1.2 - 0.72 q.
    const struct {
        qint32 contrast;
        qint32 a;
        float k, d;
    } rows[] = {
        {255, 100, 0.3f, 1.2f},
        {51, 60, 1.5f, 0.624f},
        {153, 80, 0.5f, 0.912f},  // q = 0.4
        {1, 50, 76.5f, 0.4828235f},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.contrast);
        const auto s = VelmHairTransformation::strengthsForContrast(r.contrast);
        EXPECT_EQ(s.luminosity, r.a);
        EXPECT_FLOAT_EQ(s.contrast, r.k);
        EXPECT_NEAR(s.desaturation, r.d, 1e-6);
    }
}

TEST(HairWhiteningStrengths, LightHairIsLightenedLess)
{
    // A x (1 - (Lh - 100) / 155) from Lh = 101 up.
    const std::tuple<qint32, qint32, qint32> rows[] = {
        {100, 100, 100}, {100, 177, 50}, {100, 255, 0}, {60, 40, 60}, {60, 131, 48},
    };
    for (auto [a, lh, expected] : rows)
        EXPECT_EQ(VelmHairTransformation::luminosityForHairLightness(a, lh), expected) << a << " " << lh;
}

TEST(HairWhiteningStrengths, BlurLevelsFromTheEyeDistance)
{
    // ed / scale x 0.07 and x 0.03, truncated: 200 px apart on a scale-2 screen: 7 and 3.
    const struct {
        float ed, scale;
        qint32 effect, hair;
    } rows[] = {{200, 2, 7, 3}, {200, 1, 14, 6}, {80, 2, 2, 1}, {10, 2, 0, 0}};
    for (const auto &r : rows) {
        const auto levels = VelmHairTransformation::blurLevels(r.ed, r.scale);
        EXPECT_EQ(levels.effect, r.effect) << r.ed << " " << r.scale;
        EXPECT_EQ(levels.hair, r.hair) << r.ed << " " << r.scale;
    }
}

namespace {

// 200 x 200: dark brown hair in the top half, skin below.
Image photo()
{
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(212, 170, 140));
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 200, 100), QColor(70, 45, 30));
    p.end();
    return Image(img);
}

// A mask of the photo's size at half scale (100 x 100) covering the rows y0 .. y1 of the photo.
Image band(int y0, int y1)
{
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(QRect(0, y0 / 2, 100, (y1 - y0) / 2), Qt::white);
    p.end();
    return Image(img);
}

double saturation(QRgb c)
{
    const int mx = std::max({qRed(c), qGreen(c), qBlue(c)}), mn = std::min({qRed(c), qGreen(c), qBlue(c)});
    return mx - mn;
}

} // namespace

TEST(HairWhitening, HairUnderTheMasksTurnsLighterAndGreyer)
{
    const VelmHairTransformation whitening({60, 130}, {140, 130}, 1.0);
    const Image in = photo();
    const Image out = whitening.transformHairInImage(in, band(0, 100), band(0, 100));
    ASSERT_EQ(out.bitmapSize(), QSize(200, 200));
    const QRgb before = in.bitmap().pixel(100, 40), after = out.bitmap().pixel(100, 40);
    EXPECT_GT(qGray(after), qGray(before) + 30);
    EXPECT_LT(saturation(after), saturation(before) / 2);
    // Skin far below the masks is left alone.
    EXPECT_EQ(out.bitmap().pixel(100, 180), in.bitmap().pixel(100, 180));
}

TEST(HairWhitening, NothingToWhitenGivesTheImageBack)
{
    const VelmHairTransformation whitening({60, 130}, {140, 130}, 1.0);
    const Image in = photo();
    // No hair mask: every measurement would cover the whole photo.
    EXPECT_EQ(whitening.transformHairInImage(in, Image(), band(0, 100)).bitmap().cacheKey(), in.bitmap().cacheKey());
    // A flat photo has no contrast (its measure is 0).
    QImage flat(200, 200, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(120, 100, 90));
    const Image flatImage(flat);
    EXPECT_EQ(whitening.transformHairInImage(flatImage, band(0, 100), band(0, 100)).bitmap().cacheKey(),
              flatImage.bitmap().cacheKey());
    // Without an effect mask only the contrast step runs: the hair gets no lighter on average.
    const Image contrastOnly = whitening.transformHairInImage(in, band(0, 100), Image());
    EXPECT_LE(test::regionMean(contrastOnly.bitmap(), QRect(20, 20, 160, 60)).g,
              test::regionMean(in.bitmap(), QRect(20, 20, 160, 60)).g + 1);
}

TEST(HairWhitening, AReducedCopyFromTheCallerChangesNothing)
{
    // The caller's copy at half the screen scale stands in for the one the whitening would
    // make; a copy at another scale is not used.
    const VelmHairTransformation whitening({60, 130}, {140, 130}, 1.0);
    const Image in = photo();
    const Image alone = whitening.transformHairInImage(in, band(0, 100), band(0, 100));
    const RawImage reduced(in, 0.5f);
    const Image shared = whitening.transformHairInImage(in, band(0, 100), band(0, 100), &reduced);
    EXPECT_EQ(shared.bitmap(), alone.bitmap());
    // A copy of a flat photo at another scale would find no contrast and give the input back.
    QImage flat(200, 200, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(120, 100, 90));
    const RawImage wrongScale(Image(flat), 0.25f);
    EXPECT_EQ(whitening.transformHairInImage(in, band(0, 100), band(0, 100), &wrongScale).bitmap(), alone.bitmap());
}

TEST(HairWhitening, AHeadMapKeepsBothStepsToTheHairItShows)
{
    // The masks cover the whole top half; the head map says only its left half is hair (a
    // backdrop of the hair's colour on the right, say). The right half keeps its pixels; the
    // left half is whitened as without a map.
    VelmHairTransformation whitening({60, 130}, {140, 130}, 1.0);
    const Image in = photo();
    const Image plain = whitening.transformHairInImage(in, band(0, 100), band(0, 100));
    QImage head(100, 100, QImage::Format_ARGB32_Premultiplied);
    head.fill(Qt::transparent);
    QPainter p(&head);
    p.fillRect(QRect(0, 0, 50, 100), Qt::white);
    p.end();
    whitening.setHeadMap(Image(head));
    const Image out = whitening.transformHairInImage(in, band(0, 100), band(0, 100));
    ASSERT_EQ(out.bitmapSize(), QSize(200, 200));
    const QRect right(120, 10, 70, 80), left(10, 10, 70, 80);
    EXPECT_NEAR(test::regionMean(out.bitmap(), right).r, test::regionMean(in.bitmap(), right).r, 1.0);
    EXPECT_NEAR(test::regionMean(out.bitmap(), right).g, test::regionMean(in.bitmap(), right).g, 1.0);
    EXPECT_NEAR(test::regionMean(out.bitmap(), left).g, test::regionMean(plain.bitmap(), left).g, 2.0);
    EXPECT_GT(test::regionMean(out.bitmap(), left).g, test::regionMean(in.bitmap(), left).g + 30);
}
