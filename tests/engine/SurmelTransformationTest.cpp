// The bald head: its geometry from the markers, the skull warp's calls, the skin samples and the
// texture they choose, the crop, the failures, and the cap artwork of the bundle.
#include "SurmelTransformation.h"

#include "RawImage.h"
#include "RecordingScene.h"
#include "Settings.h"
#include "TempBundle.h"
#include "TestEnvironment.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace velm;
using test::RecordingScene;

namespace {

// Working-photo markers (origin top-left) of a face in a 600 x 400 photo; mesh y = 400 - y.
struct Markers {
    QPointF eyeL, eyeR, earL, earR;
    QPointF browL{200, 80}, browR{300, 80};
};

PhotoState stateFor(const Markers &m)
{
    PhotoState s;
    s.eyeLPos = m.eyeL;
    s.eyeRPos = m.eyeR;
    s.mouthPos = (m.eyeL + m.eyeR) / 2 + QPointF(0, 100);
    s.chinPos = s.mouthPos + QPointF(0, 50);
    s.earLPos = m.earL;
    s.earRPos = m.earR;
    s.eyebrowLPos = m.browL;
    s.eyebrowRPos = m.browR;
    return s;
}

FaceAnalyzer analyzerFor(const Markers &m)
{
    FaceAnalyzer f;
    f.imageSize = QSizeF(600, 400);
    f.setMarkers(stateFor(m));
    f.runAnalyzer();
    return f;
}

std::shared_ptr<SurmelTransformation> makeRun(const Markers &m, bool useOption, int option)
{
    auto t = std::make_shared<SurmelTransformation>();
    t->useOption = useOption;
    t->option = option;
    t->framebufferWidth = 600;
    t->framebufferHeight = 400;
    t->setPhotoState(stateFor(m));
    return t;
}

// The level face: eyes (200, 100) and (300, 100), ears 30 px lower, 100 px out from each eye.
const Markers kLevel{{200, 100}, {300, 100}, {100, 130}, {400, 130}};

void expectNear(QPointF actual, QPointF expected, double tol, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), tol) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tol) << what;
}

} // namespace

TEST(BaldGeometry, WorkedValuesPerFace)
{
    // Mesh pixels: EL = (200, 300), the eye line's normal N points up.
    struct Row {
        const char *what;
        Markers m;
        QPointF origin, cross;
        double baldWidth, baldHeight, xOffset;
        bool sideStretch;
    };
    // Level face: ED = 300, a = 30, F = EL - 54 N = (200, 246), X = (200, 270): q = 24/300 = 0.08,
    // ears not low (270 > 246): width 1.1 ED, height 0.75 ED (1 + 0.08^1.5); wL = wR = 100.
    // Tilted eyes over level ears: the right eye 20 px higher. The perpendicular through the
    // left ear (x = 100) meets the eye line y = 300 + 0.2 (x - 200) at 280; the perpendicular
    // to the eye line through EL, direction (-20, 100), meets y = 270 at x = 206.
    // Ears 0.4 ED under the eyes: ED = 300, X = (200, 180), F = (200, 246): low, q = 0.22:
    // width 1.08 ED, height 0.85 ED (1 - 0.22^0.9).
    // Right side narrower (wR = 80, ED = 280): rR = 0.8, no side stretch; xOffset
    // 0.2 x 0.01 ED, the width grows by as much. One pixel less (rR = 0.79): the side stretch.
    const double q = 24.0 / 300.0;
    const double aLow = 120, qLow = 0.22;
    const Row rows[] = {
        {"level face", kLevel, {100, 300}, {200, 270}, 330, 225 * (1 + std::pow(q, 1.5)), 0, false},
        {"tilted eyes, level ears", {{200, 100}, {300, 80}, {100, 130}, {400, 130}}, {100, 280}, {206, 270}, -1, -1, -1,
         false},
        {"low ears", {{200, 100}, {300, 100}, {100, 100 + aLow}, {400, 100 + aLow}}, {100, 300}, {200, 180}, 324,
         255 * (1 - std::pow(qLow, 0.9)), 0, false},
        {"right side 0.8", {{200, 100}, {300, 100}, {100, 130}, {380, 130}}, {100, 300}, {200, 270}, 1.1 * 280 + 0.56,
         -1, 0.56, false},
        {"right side 0.79", {{200, 100}, {300, 100}, {100, 130}, {379, 130}}, {100, 300}, {200, 270},
         1.1 * 279 + 0.21 * 2.79, -1, 0.21 * 2.79, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const auto g = SurmelTransformation::geometry(analyzerFor(r.m));
        expectNear(g.origin, r.origin, 1e-3, "origin");
        expectNear(g.crossEyesEars, r.cross, 1e-3, "cross");
        if (r.baldWidth >= 0) {
            EXPECT_NEAR(g.baldWidth, r.baldWidth, 1e-3);
        }
        if (r.baldHeight >= 0) {
            EXPECT_NEAR(g.baldHeight, r.baldHeight, 1e-3);
        }
        if (r.xOffset >= 0) {
            EXPECT_NEAR(g.xOffset, r.xOffset, 1e-4);
        }
        EXPECT_EQ(g.sideStretch, r.sideStretch);
    }
}

TEST(BaldGeometry, SideStretchOfATurnedHeadPullsTheWideSideIn)
{
    // rR = 79/100: G = EarL + 0.7 ED N = (100, 270 + 195.3); D from the eye middle (250, 300)
    // to G; A = G + 0.21 x 0.2 ED D; the end 0.21 x 0.168 ED back toward the face.
    const Markers m{{200, 100}, {300, 100}, {100, 130}, {379, 130}};
    const auto g = SurmelTransformation::geometry(analyzerFor(m));
    const double ED = 279;
    const QPointF G(100, 270 + 0.7 * ED);
    const QPointF toG = G - QPointF(250, 300);
    const QPointF D = toG / std::hypot(toG.x(), toG.y());
    const QPointF A = G + 0.21 * 0.2 * ED * D;
    ASSERT_TRUE(g.sideStretch);
    expectNear(g.sideStart, A, 0.01, "start");
    expectNear(g.sideEnd, A - 0.21 * 0.168 * ED * D, 0.01, "end");
    EXPECT_NEAR(g.sideRadius, 0.3 * ED, 1e-3);
}

TEST(BaldWarp, CrownStretchAndTheSettingsLeftForANestedCaricature)
{
    Settings::clear();
    struct Row {
        const char *what;
        bool useOption;
        int option;
        QString ops;
    };
    const QString skull = QStringLiteral("ZNCPTYS");
    const Row rows[] = {
        {"alone", false, -1, skull},
        {"option 5 (nested by the fattening)", true, 5, skull},
        // Settings back to the defaults, then the caricature without its brows: eyes and nose,
        // grin, chin, cheeks.
        {"option 7", true, 7, skull + QStringLiteral("zYTCNLP") + QStringLiteral("CSSSSCDDDNLSSNLZNLCSCNLzDD")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        auto t = makeRun(kLevel, r.useOption, r.option);
        RecordingScene scene;
        scene.setViewportRect(QRectF(0, 0, 600, 400));
        scene.setGridSize(QSizeF(8, 8));
        t->doOpenGLTransformOnScene(scene);
        EXPECT_EQ(scene.ops(), r.ops);
        EXPECT_TRUE(t->errorString().isEmpty());
        const bool nested = r.option == 7;
        EXPECT_EQ(scene.grid()->curveType(), nested ? 0 : 1);
        EXPECT_EQ(scene.grid()->stretchType(), nested ? 2 : 3);
        EXPECT_EQ(scene.grid()->isCircleSafeZone(), !nested);
    }

    // Level face: safe zone at the eye middle raised (1 - q) 0.07 ED, radius 0.55 ED; the crown
    // stretch from a + 1.5 ED above the ear middle, 1.05 ED down, radius 0.72 ED; five steps of
    // power 1.3, safe-zone power 2, curve type 1, stretch type 3.
    auto t = makeRun(kLevel, false, -1);
    RecordingScene scene;
    t->doOpenGLTransformOnScene(scene);
    const auto &c = scene.calls;
    ASSERT_EQ(c.size(), 7u);
    const double q = 24.0 / 300.0;
    expectNear(c[0].a, QPointF(250, 300 + (1 - q) * 0.07 * 300), 1e-3, "safe zone");
    EXPECT_NEAR(c[0].x, 165, 1e-3);
    EXPECT_EQ(c[1].x, 5);
    EXPECT_NEAR(c[2].x, 1.3, 1e-6);
    EXPECT_NEAR(c[3].x, 2.0, 1e-6);
    EXPECT_EQ(c[4].x, 1);
    EXPECT_EQ(c[5].x, 3);
    expectNear(c[6].a, QPointF(250, 270 + 30 + 450), 1e-3, "crown start");
    expectNear(c[6].b, QPointF(250, 750 - 315), 1e-3, "crown end");
    EXPECT_NEAR(c[6].x, 216, 1e-3);
}

TEST(BaldSkin, TextureByLuminosity)
{
    const struct {
        int luminosity;
        const char *name;
    } rows[] = {{0, "bald_1"},   {130, "bald_1"}, {131, "bald_2"}, {160, "bald_2"}, {161, "bald_3"},
                {190, "bald_3"}, {191, "bald_4"}, {200, "bald_4"}, {201, "bald_5"}, {255, "bald_5"}};
    for (const auto &r : rows)
        EXPECT_EQ(SurmelTransformation::textureName(r.luminosity), QLatin1String(r.name)) << r.luminosity;
}

TEST(BaldSkin, ForeheadOrCheekColours)
{
    using Sample = SurmelTransformation::Sample;
    const RGBColor foreheadL{180, 130, 110}, foreheadR{170, 120, 100}, cheekL{200, 150, 130}, cheekR{210, 160, 140};
    auto s = [](RGBColor c, int lum, bool present = true) { return Sample{c, lum, present}; };
    struct Row {
        const char *what;
        Sample fl, fr, cl, cr;
        RGBColor left, right;
        int luminosity;
        bool shadowRight;
    };
    const Row rows[] = {
        {"cheek 27 lighter: forehead", s(foreheadL, 150), s(foreheadR, 140), s(cheekL, 177), s(cheekR, 160), foreheadL,
         foreheadR, 168, true},
        {"cheek 28 lighter: cheeks", s(foreheadL, 150), s(foreheadR, 140), s(cheekL, 178), s(cheekR, 160), cheekL, cheekR,
         169, true},
        {"right side 28 lighter: cheeks", s(foreheadL, 150), s(foreheadR, 140), s(cheekL, 150), s(cheekR, 168), cheekL,
         cheekR, 159, false},
        {"cheek 200 darker: forehead", s(foreheadL, 220), s(foreheadR, 210), s(cheekL, 20), s(cheekR, 200), foreheadL,
         foreheadR, 110, true},
        {"cheek 201 darker: cheeks", s(foreheadL, 221), s(foreheadR, 210), s(cheekL, 20), s(cheekR, 200), cheekL, cheekR,
         110, false},
        {"forehead left outside the picture: its cheek stands in", s({}, -1, false), s(foreheadR, 140), s(cheekL, 150),
         s(cheekR, 140), cheekL, foreheadR, 145, true},
        {"left side outside the picture: the right side stands in", s({}, -1, false), s(foreheadR, 140), s({}, 0, false),
         s(cheekR, 150), foreheadR, foreheadR, 150, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const auto skin = SurmelTransformation::skinFromSamples(r.fl, r.fr, r.cl, r.cr);
        EXPECT_TRUE(skin.hasColours);
        EXPECT_EQ(skin.left, r.left);
        EXPECT_EQ(skin.right, r.right);
        EXPECT_EQ(skin.luminosity, r.luminosity);
        EXPECT_EQ(skin.shadowRight, r.shadowRight);
    }
    const Sample none{};
    EXPECT_FALSE(SurmelTransformation::skinFromSamples(none, none, none, none).hasColours);
}

TEST(BaldSkin, SampleRectanglesAboveTheBrowsAndBesideTheEyes)
{
    // Photo pixels: n = (0, 1) down the face, ED = 300, brows 20 px over the eyes. Rectangles of
    // 0.3 ED x 0.12 ED: the foreheads 20 + 30 px above each eye, the cheeks 45 px below and
    // 15 px outside.
    const auto r = SurmelTransformation::sampleRects(analyzerFor(kLevel));
    const QSizeF size(90, 36);
    EXPECT_EQ(r.foreheadLeft, QRectF(QPointF(200, 50) - QPointF(45, 18), size));
    EXPECT_EQ(r.foreheadRight, QRectF(QPointF(300, 50) - QPointF(45, 18), size));
    EXPECT_EQ(r.cheekLeft, QRectF(QPointF(185, 145) - QPointF(45, 18), size));
    EXPECT_EQ(r.cheekRight, QRectF(QPointF(315, 145) - QPointF(45, 18), size));
}

TEST(BaldCrop, ScaleAndPlace)
{
    // 640 x 960, cap anchor x 100, its left edge -10 in its frame, 220 wide, level eyes: the
    // cap's middle at x = 200 (or 400 with the anchor at 300).
    const QSizeF out(640, 960);
    struct Row {
        const char *what;
        float topSpace;
        double originX;
        std::optional<QRectF> rect;
    };
    // 160 of 960: k = 960 / 800 = 1.2, h = 1152 - 10 = 1142 drawn from y = -10, s = 1142 / 960.
    const double s = 1142.0 / 960.0;
    const Row rows[] = {
        {"cap above the top edge", -40, 100, std::nullopt},
        {"cap top at the top edge", 0, 100, QRectF(0, 0, 640, 960)},
        {"160 of 960, middle left of centre: x held at 0", 160, 100, QRectF(0, -10, 640 * s, 1142)},
        {"160 of 960, middle right: right edge held", 160, 300, QRectF(640 - 640 * s, -10, 640 * s, 1142)},
        {"160 of 960, middle at 300 + 20: x = 320 - s 420 would leave a gap", 160, 320,
         QRectF(640 - 640 * s, -10, 640 * s, 1142)},
        {"cap top at the bottom edge: no finite scale", 960, 100, std::nullopt},
        {"cap top under the bottom edge: negative scale", 1000, 100, std::nullopt},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const auto rect = SurmelTransformation::cropRect(out, r.topSpace, QPointF(r.originX, 500), -10, 220, 0);
        ASSERT_EQ(rect.has_value(), r.rect.has_value());
        if (!rect)
            continue;
        EXPECT_NEAR(rect->x(), r.rect->x(), 1e-3);
        EXPECT_NEAR(rect->y(), r.rect->y(), 1e-3);
        EXPECT_NEAR(rect->width(), r.rect->width(), 1e-3);
        EXPECT_NEAR(rect->height(), r.rect->height(), 1e-3);
    }
    // In between: x = 320 - s 300 lies inside the allowed range and is kept.
    const auto mid = SurmelTransformation::cropRect(out, 160, QPointF(200, 500), -10, 220, 0);
    ASSERT_TRUE(mid);
    EXPECT_NEAR(mid->x(), 320 - s * 300, 1e-3);
}

// ---- Runs through the pipeline (GL) on a small bundle of solid artwork.

namespace {

class BaldRun : public test::TempBundleTest {
protected:
    void SetUp() override
    {
        TempBundleTest::SetUp();
        Settings::clear();
    }
    // Caps of two flat halves in their known colours, and a white mask.
    void writeArtwork(bool caps, bool mask)
    {
        if (caps) {
            for (int i = 1; i <= 5; ++i) {
                const QString name = QStringLiteral("bald_%1").arg(i);
                const auto [left, right] = SurmelTransformation::textureAverages(name);
                QImage cap(48, 32, QImage::Format_ARGB32);
                cap.fill(QColor(left.red, left.green, left.blue));
                QPainter(&cap).fillRect(24, 0, 24, 32, QColor(right.red, right.green, right.blue));
                writeImage(name + QStringLiteral(".png"), cap);
            }
        }
        if (mask)
            writeSolid(QStringLiteral("mask.png"), QSize(48, 40), Qt::white);
    }
    // A 600 x 400 photo of skin under a 30-pixel band of grey-blue backdrop.
    static Image photo()
    {
        QImage img(600, 400, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(210, 160, 140));
        QPainter(&img).fillRect(0, 0, 600, 30, QColor(90, 100, 120));
        return Image(img);
    }
    Image run(const Markers &m, bool useOption, int option, QString *error)
    {
        auto t = useOption ? std::make_shared<SurmelTransformation>(photo(), option)
                           : std::make_shared<SurmelTransformation>(photo());
        t->setPhotoState(stateFor(m));
        t->setDevice(DeviceProfile::phone());
        const Image out = t->runSynchronously();
        *error = t->errorString();
        return out;
    }
};

} // namespace

TEST_F(BaldRun, MissingArtworkOrEarsOnOneSpotFailTheRun)
{
    struct Row {
        const char *what;
        bool caps, mask;
        Markers m;
        const char *error;
    };
    const Markers coincident{{200, 100}, {300, 100}, {250, 130}, {250.5, 130}};
    const Row rows[] = {
        {"no cap", false, true, kLevel, "bald_"},
        {"no mask", true, false, kLevel, "mask.png"},
        {"ears half a pixel apart", true, true, coincident, "ear markers"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        NamedImages::clear();
        for (int i = 1; i <= 5; ++i)
            QFile::remove(m_dir + QStringLiteral("/bald_%1.png").arg(i));
        QFile::remove(m_dir + QStringLiteral("/mask.png"));
        writeArtwork(r.caps, r.mask);
        QString error;
        const Image out = run(r.m, false, -1, &error);
        EXPECT_TRUE(out.isNull());
        EXPECT_TRUE(error.contains(QLatin1String(r.error))) << error.toStdString();
    }
}

TEST_F(BaldRun, TheCapCoversTheCrownInTheForeheadColour)
{
    writeArtwork(true, true);
    QString error;
    // No crop for option 5 (the nesting effect crops): the picture keeps its frame.
    const Image out = run(kLevel, true, 5, &error);
    ASSERT_FALSE(out.isNull()) << error.toStdString();
    const QImage img = out.bitmap().convertToFormat(QImage::Format_ARGB32);
    // The cap spans the ears (x 85..415) from the eye line (y 100) up by about 0.75 ED
    // (230 px), out of the picture: over the backdrop band it shows skin, recoloured to the
    // forehead sample (210, 160, 140).
    const auto crown = test::regionMean(img, QRect(230, 0, 40, 20));
    EXPECT_NEAR(crown.r, 210, 3);
    EXPECT_NEAR(crown.g, 160, 3);
    EXPECT_NEAR(crown.b, 140, 3);
    // Beside the cap the backdrop stays.
    const auto corner = test::regionMean(img, QRect(0, 0, 40, 20));
    EXPECT_NEAR(corner.b, 120, 3);
}

// ---- The bundle's artwork.

TEST(BaldArtwork, CapHalvesMatchTheirKnownColours)
{
    NamedImages::clear();
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("bald_%1").arg(i);
        SCOPED_TRACE(name.toStdString());
        const Image cap = NamedImages::imageNamed(name + QStringLiteral(".png"));
        ASSERT_FALSE(cap.isNull());
        const RawImage raw(cap, 1.0f);
        const int w = raw.width(), h = raw.height();
        const RGBColor left = raw.getMedianHueInRect(QRectF(0, 0, w / 2, h));
        const RGBColor right = raw.getMedianHueInRect(QRectF(w / 2, 0, w / 2, h));
        const auto [knownLeft, knownRight] = SurmelTransformation::textureAverages(name);
        EXPECT_NEAR(left.red, knownLeft.red, 2);
        EXPECT_NEAR(left.green, knownLeft.green, 2);
        EXPECT_NEAR(left.blue, knownLeft.blue, 2);
        EXPECT_NEAR(right.red, knownRight.red, 2);
        EXPECT_NEAR(right.green, knownRight.green, 2);
        EXPECT_NEAR(right.blue, knownRight.blue, 2);
        // A dome: the top corners are clear, the bottom middle and the crown are skin.
        const QImage img = cap.bitmap();
        EXPECT_EQ(qAlpha(img.pixel(2, 2)), 0);
        EXPECT_EQ(qAlpha(img.pixel(img.width() - 3, 2)), 0);
        EXPECT_EQ(qAlpha(img.pixel(img.width() / 2, img.height() - 2)), 255);
        EXPECT_EQ(qAlpha(img.pixel(img.width() / 2, img.height() / 20)), 255);
    }
}

TEST(BaldArtwork, MaskLetsTheDomeThroughAndKeepsTheBrowsClear)
{
    NamedImages::clear();
    const Image mask = NamedImages::imageNamed(QStringLiteral("mask.png"));
    ASSERT_FALSE(mask.isNull());
    const QImage m = mask.bitmap().convertToFormat(QImage::Format_ARGB32);
    const int w = m.width(), h = m.height();
    // White over the crown, black over the lowest band in the middle, soft at the sides.
    EXPECT_EQ(qGray(m.pixel(w / 2, h / 10)), 255);
    EXPECT_EQ(qGray(m.pixel(w / 2, h - 2)), 0);
    EXPECT_EQ(qGray(m.pixel(w / 2, h * 3 / 4)), 0);
    EXPECT_EQ(qGray(m.pixel(0, h / 2)), 0);
    EXPECT_GT(qGray(m.pixel(w / 10, h / 2)), 200);
    // Symmetric.
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w / 2; x += 5)
            ASSERT_NEAR(qGray(m.pixel(x, y)), qGray(m.pixel(w - 1 - x, y)), 1) << x << "," << y;
}
