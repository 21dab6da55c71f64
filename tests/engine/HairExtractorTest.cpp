// Hair extraction: ray geometry, the decision along a ray, the smoothing across rays, the
// cloud's orientation on the mask and whole runs on drawn heads.
#include "HairExtractor.h"

#include "Log.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace velm;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

int alphaAt(const Image &img, double fx, double fy)
{
    const QImage &b = img.bitmap();
    return qAlpha(b.pixel(std::min(b.width() - 1, int(fx * b.width())), std::min(b.height() - 1, int(fy * b.height()))));
}

// A 400 x 600 portrait: light background, skin-coloured face, eyes at (150, 300) and
// (250, 300). With hair, a dark cap from y 70 to the hairline at y 185, and side locks down to
// y 330 outside the face.
Image head(bool hair)
{
    QImage img(400, 600, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(228, 230, 232));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (hair) {
        p.setBrush(QColor(62, 44, 32));
        p.drawEllipse(QRectF(55, 70, 290, 300));
    }
    p.setBrush(QColor(214, 172, 146));
    p.drawEllipse(QRectF(95, 185, 210, 300));
    p.setBrush(QColor(60, 50, 45));
    p.drawEllipse(QPointF(150, 300), 9, 6);
    p.drawEllipse(QPointF(250, 300), 9, 6);
    p.end();
    return Image(img);
}

HairExtractor extractorFor(const Image &photo)
{
    HairExtractor h;
    h.baseImage = photo;
    h.leftEyePos = {150, 300};
    h.rightEyePos = {250, 300};
    h.screenScale = 1.0;  // analysis and masks at half the photo's size
    return h;
}

class HairExtractorTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = Log::setSink([](const QString &) {}); }
    void TearDown() override { Log::setSink(m_previous); }
    Log::Sink m_previous;
};

} // namespace

TEST(HairRays, GeometryOnALevelEyeLine)
{
    // Eyes 100 apart on a horizontal line: each ray starts 65 from its eye along its angle
    // (left eye -205 + j 155/11 degrees, right eye 25 - j 155/11); the last three of each eye
    // sample straight up, the others along their angle, over 200 pixels in 15 steps.
    const QPointF L(100, 200), R(200, 200);
    const auto rays = HairExtractor::castRays(L, R);
    ASSERT_EQ(rays.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        const int j = i % 12;
        const double a = (i < 12 ? -205.0 + j * 155.0 / 11 : 25.0 - j * 155.0 / 11) * kDeg;
        const QPointF along(std::cos(a), std::sin(a));
        const QPointF dir = j >= 9 ? QPointF(0, -1) : along;
        const QPointF start = (i < 12 ? L : R) + 65.0 * along;
        EXPECT_NEAR(rays[size_t(i)].startPoint.x(), start.x(), 1e-3);
        EXPECT_NEAR(rays[size_t(i)].startPoint.y(), start.y(), 1e-3);
        ASSERT_EQ(rays[size_t(i)].points.size(), 16u);
        EXPECT_NEAR(rays[size_t(i)].points[15].x(), start.x() + 200 * dir.x(), 1e-3);
        EXPECT_NEAR(rays[size_t(i)].points[15].y(), start.y() + 200 * dir.y(), 1e-3);
        EXPECT_NEAR(rays[size_t(i)].points[3].y(), start.y() + 40 * dir.y(), 1e-3);
    }
    // Ray 0 points left and slightly down the face (y grows downward).
    EXPECT_LT(rays[0].endPoint.x(), L.x() - 200);
    EXPECT_GT(rays[0].endPoint.y(), L.y());
}

TEST(HairRays, OutlineOrder)
{
    const std::pair<int, int> rows[] = {{0, 0}, {11, 11}, {12, 23}, {23, 12}, {13, 22}};
    for (auto [i, expected] : rows)
        EXPECT_EQ(HairExtractor::convertRayIndex(i), expected) << i;
}

TEST(HairRays, DecisionAlongARay)
{
    const std::vector<QPointF> skinAt{{0, 0}};
    const std::vector<RGBColor> skin{{150, 150, 150}};
    const QSizeF photo(100, 100);
    auto grey = [](int v) { return RGBColor{quint8(v), quint8(v), quint8(v)}; };
    const struct {
        const char *what;
        std::vector<QPointF> points;
        std::vector<RGBColor> colors;
        std::vector<bool> expected;
    } rows[] = {
        {"51 levels darker is hair", {{1, 1}}, {grey(99)}, {true}},
        {"50 levels darker is not", {{1, 1}}, {grey(100)}, {false}},
        // Mean of 99, 99, 150 and 250 is 149: 250 differs by 101, the run ends for good.
        {"a run ends at a jump of 100",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}},
         {grey(99), grey(99), grey(150), grey(250), grey(60)},
         {true, true, true, false, false}},
        // x exactly the width is inside; half a pixel beyond is background for good.
        {"on the edge", {{100, 50}}, {grey(20)}, {true}},
        {"beyond the edge", {{100.5, 50}, {50, 50}}, {grey(20), grey(20)}, {false, false}},
        {"not finite", {{std::nan(""), 50}}, {grey(20)}, {false}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(HairExtractor::decideRay(r.points, r.colors, skinAt, skin, photo), r.expected);
    }
}

TEST(HairRays, SmoothingTable)
{
    // flags(first, count): count hair points from first.
    auto flags = [](int first, int count) {
        std::vector<bool> f(16, false);
        for (int k = first; first >= 0 && k < first + count && k < 16; ++k)
            f[size_t(k)] = true;
        return f;
    };
    const struct {
        const char *what;
        int p, c, q;  // ray indexes: outline neighbours p, q around c
        std::pair<int, int> fp, fc, fq;
        std::vector<bool> expected;
    } rows[] = {
        // Neighbours agree (2 and 3), c jumps to 9: first(p) .. first(p) + (4 + 6) / 2.
        {"jump rewritten", 0, 1, 2, {2, 4}, {9, 2}, {3, 6}, flags(2, 5)},
        {"close enough kept", 0, 1, 2, {2, 4}, {4, 2}, {3, 6}, flags(4, 2)},
        {"neighbours disagree", 0, 1, 2, {2, 4}, {9, 2}, {4, 6}, flags(9, 2)},
        // A lone hair ray between two without hair: cleared from index 2 on, kept at 1.
        {"lone ray cleared", 0, 1, 2, {-1, 0}, {2, 3}, {-1, 0}, flags(-1, 0)},
        {"lone ray at 1 kept", 0, 1, 2, {-1, 0}, {1, 3}, {-1, 0}, flags(1, 3)},
        // Across the top of the head the outline goes 11 -> 23 -> 22.
        {"over the top", 11, 23, 22, {5, 4}, {12, 2}, {5, 4}, flags(5, 4)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<HairExtractor::Ray> rays(24);
        for (auto &ray : rays)
            ray.isHair.assign(16, false);
        rays[size_t(r.p)].isHair = flags(r.fp.first, r.fp.second);
        rays[size_t(r.c)].isHair = flags(r.fc.first, r.fc.second);
        rays[size_t(r.q)].isHair = flags(r.fq.first, r.fq.second);
        HairExtractor::smooth(rays);
        EXPECT_EQ(rays[size_t(r.c)].isHair, r.expected);
    }
}

TEST_F(HairExtractorTest, SkinRowAboveOrBelowTheEyes)
{
    for (bool fringe : {false, true}) {
        HairExtractor h = extractorFor(head(false));
        h.foreheadHair = fringe;
        h.getHairZone();
        ASSERT_EQ(h.skinPoints().size(), 10u);
        // From 0.15 ed outside the left eye to 0.15 ed outside the right one, 0.5 ed above
        // the eye line, or 0.25 ed below it.
        const double y = fringe ? 325 : 250;
        EXPECT_NEAR(h.skinPoints().front().x(), 135, 1e-3);
        EXPECT_NEAR(h.skinPoints().back().x(), 265, 1e-3);
        EXPECT_NEAR(h.skinPoints().front().y(), y, 1e-3);
        EXPECT_NEAR(h.skinPoints()[4].y(), y, 1e-3);
    }
}

TEST_F(HairExtractorTest, NoHairOrNoEyeLineGivesATransparentMaskAndNoEffectMask)
{
    const struct {
        const char *what;
        QPointF left, right;
    } rows[] = {
        {"bald photo", {150, 300}, {250, 300}},
        {"coincident eyes", {200, 300}, {200.4, 300}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        HairExtractor h = extractorFor(head(false));
        h.leftEyePos = r.left;
        h.rightEyePos = r.right;
        const Image mask = h.getHairZone();
        ASSERT_FALSE(mask.isNull());
        EXPECT_EQ(mask.bitmapSize(), QSize(200, 300));
        bool clear = true;
        for (int y = 0; y < 300; y += 5)
            for (int x = 0; x < 200; x += 5)
                clear = clear && qAlpha(mask.bitmap().pixel(x, y)) == 0;
        EXPECT_TRUE(clear);
        EXPECT_TRUE(h.hairZoneCoordinates().empty());
        EXPECT_TRUE(h.getEffectMaskImage().isNull());
    }
    // An empty photo still gives a 1 x 1 transparent mask, never a null one.
    HairExtractor none;
    const Image mask = none.getHairZone();
    ASSERT_FALSE(mask.isNull());
    EXPECT_EQ(qAlpha(mask.bitmap().pixel(0, 0)), 0);
}

TEST_F(HairExtractorTest, CloudLetsHairThroughAtTheTopAndHoldsItOverNeckAndFace)
{
    // An outline covering the whole photo shows the cloud as it lands on the mask canvas.
    HairExtractor h;
    h.baseImage = head(false);
    h.screenScale = 1.0;
    h.setHairZoneCoordinates({{0, 0}, {400, 0}, {400, 600}, {0, 600}});
    const Image mask = h.getHairMaskImage();
    ASSERT_EQ(mask.bitmapSize(), QSize(200, 300));
    EXPECT_EQ(alphaAt(mask, 0.5, 0.08), 255);   // top of the head
    EXPECT_EQ(alphaAt(mask, 0.06, 0.45), 255);  // beside the face at eye level
    EXPECT_EQ(alphaAt(mask, 0.5, 0.55), 0);     // the face
    EXPECT_EQ(alphaAt(mask, 0.5, 0.92), 0);     // neck and shoulders
    EXPECT_EQ(alphaAt(mask, 0.06, 0.92), 0);
}

TEST_F(HairExtractorTest, DarkCapBecomesTheHairMaskAndTheEffectMaskWidensIt)
{
    HairExtractor h = extractorFor(head(true));
    const Image hair = h.getHairZone();
    ASSERT_FALSE(h.hairZoneCoordinates().empty());
    EXPECT_FALSE(h.foreheadHair);
    // Hair above the forehead and over the crown; the forehead and the face are left alone.
    EXPECT_EQ(alphaAt(hair, 200.0 / 400, 150.0 / 600), 255);
    EXPECT_EQ(alphaAt(hair, 200.0 / 400, 230.0 / 600), 0);
    EXPECT_EQ(alphaAt(hair, 200.0 / 400, 330.0 / 600), 0);

    const Image effect = h.getEffectMaskImage();
    ASSERT_FALSE(effect.isNull());
    EXPECT_EQ(effect.bitmapSize(), hair.bitmapSize());
    int hairCount = 0, effectCount = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x) {
            hairCount += qAlpha(hair.bitmap().pixel(x, y)) > 128;
            effectCount += qAlpha(effect.bitmap().pixel(x, y)) > 128;
        }
    EXPECT_GT(effectCount, hairCount);
    EXPECT_EQ(alphaAt(effect, 200.0 / 400, 150.0 / 600), 255);
    EXPECT_EQ(alphaAt(effect, 200.0 / 400, 330.0 / 600), 0);
    // The diagnostic drawing is the photo's size.
    EXPECT_EQ(h.getDebugImage().bitmapSize(), QSize(400, 600));
}

TEST_F(HairExtractorTest, AnAnalysisBufferFromTheCallerChangesNothing)
{
    HairExtractor alone = extractorFor(head(true));
    const Image hair = alone.getHairZone();
    HairExtractor shared = extractorFor(head(true));
    auto buffer = std::make_shared<const RawImage>(shared.baseImage, float(0.5 / shared.screenScale));
    const std::vector<uchar> before(buffer->getPixelsData(), buffer->getPixelsData() + buffer->byteCount());
    shared.analysisBuffer = buffer;
    EXPECT_EQ(shared.getHairZone().bitmap(), hair.bitmap());
    EXPECT_EQ(shared.skinColors(), alone.skinColors());
    // The caller's buffer is left as it was (the analysis stretches a copy).
    EXPECT_EQ(std::vector<uchar>(buffer->getPixelsData(), buffer->getPixelsData() + buffer->byteCount()), before);
    // A buffer at another scale is not used: a blank one would find no hair.
    HairExtractor other = extractorFor(head(true));
    other.analysisBuffer = std::make_shared<const RawImage>(QSizeF(10, 10));
    EXPECT_EQ(other.getHairZone().bitmap(), hair.bitmap());
}

TEST(HairColours, ComponentsToBytes)
{
    EXPECT_EQ(HairExtractor::getRGBFromColor(QColor::fromRgbF(1.0f, 0.5f, 0.0f)), (RGBColor{255, 127, 0}));
    EXPECT_EQ(HairExtractor::getRGBFromColor(QColor()), (RGBColor{0, 0, 0}));
}
