// The moustache: colour strings, the colour list, the colour pipeline from the face samples,
// the placement box and the painted result.
#include "BorvaneTransformation.h"
#include "LevelFace.h"

#include "Bundle.h"
#include "Log.h"
#include "NamedImages.h"
#include "TempBundle.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

using namespace velm;

namespace {

RGBColor grey(int g)
{
    return {quint8(g), quint8(g), quint8(g)};
}

QVariantMap colourEntry(const QString &name, const QString &colour, double intensity)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("color"), colour}, {QStringLiteral("intensity"), intensity}};
}

using test::levelFace;

class MoustacheBundle : public test::TempBundleTest {
protected:
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

} // namespace

TEST(Moustache, ColourStrings)
{
    struct Row {
        const char *text;
        RGBColor colour;
    };
    const Row rows[] = {
        {"12, 34, 56", {12, 34, 56}},
        {"300, 1, 2", {44, 1, 2}},       // low 8 bits
        {"-1, 0, 0", {255, 0, 0}},
        {"1, 2, 3, 4", {1, 2, 3}},       // further parts ignored
        {"1, 2", {1, 2, 0}},             // missing parts read as 0
        {"", {0, 0, 0}},
        {"a, b, c", {0, 0, 0}},
        {"1,2,3", {0, 0, 0}},            // not split without the space: one part that is no number
    };
    for (const Row &r : rows)
        EXPECT_EQ(BorvaneTransformation::rgbStringToRgb(QString::fromLatin1(r.text)), r.colour) << r.text;
    EXPECT_EQ(BorvaneTransformation::getRgbForRed(-5, 128, 400), (RGBColor{0, 128, 255}));
}

TEST(Moustache, DarkeningThresholds)
{
    struct Row {
        const char *what;
        RGBColor s1, s2, s3;
        RGBColor hair;
    };
    const Row rows[] = {
        {"brow 60 darker: as sampled", grey(150), grey(150), grey(90), grey(90)},
        {"brow 59 darker: one level darker", grey(150), grey(150), grey(91), grey(90)},
        {"brow lighter than skin: 60 below the skin", grey(150), grey(150), grey(170), grey(90)},
        {"L1 + L2 = 81: no darkening", grey(40), grey(41), grey(30), grey(30)},
        {"L1 + L2 = 82: darkened, clamped at 0", grey(40), grey(42), grey(30), grey(0)},
    };
    for (const Row &r : rows) {
        const auto c = BorvaneTransformation::mustacheColors(r.s1, r.s2, r.s3, false, -1, std::nullopt);
        EXPECT_EQ(c.hair, r.hair) << r.what;
    }
}

TEST(Moustache, SaturationLimitSqueezesTheChannelsInTurn)
{
    // Skin spread 100 + 100: the brow's spread 120 is more than half of it. mid 60, half 50;
    // blue 0 -> 10, then green maps over the new 10..120, then red.
    const RGBColor skin{200, 150, 100};
    const auto c = BorvaneTransformation::mustacheColors(skin, skin, {120, 60, 0}, false, -1, std::nullopt);
    EXPECT_EQ(c.hair, (RGBColor{110, 55, 10}));
    // Within the limit: left alone.
    const auto calm = BorvaneTransformation::mustacheColors(skin, skin, {100, 60, 0}, false, -1, std::nullopt);
    EXPECT_EQ(calm.hair, (RGBColor{100, 60, 0}));
}

TEST(Moustache, OptionTenLightensAndNamedColoursReplace)
{
    const auto aged = BorvaneTransformation::mustacheColors(grey(150), grey(150), grey(240), true, 10, std::nullopt);
    EXPECT_EQ(aged.hair, grey(120));  // darkened to 90, then +30
    const auto capped = BorvaneTransformation::mustacheColors(grey(20), grey(20), grey(240), true, 10, std::nullopt);
    EXPECT_EQ(capped.hair, grey(255));  // dark skin: no darkening; 240 + 30 capped

    // Intensity 0: the average of the lip samples; 1: the entry's colour; "auto": measured.
    const RGBColor s1{180, 140, 120}, s2{160, 120, 100};
    const QString brown = QStringLiteral("86, 58, 38");
    EXPECT_EQ(BorvaneTransformation::mustacheColors(s1, s2, grey(60), false, -1, colourEntry(QStringLiteral("b"), brown, 0))
                  .hair,
              (RGBColor{170, 130, 110}));
    EXPECT_EQ(BorvaneTransformation::mustacheColors(s1, s2, grey(60), false, -1, colourEntry(QStringLiteral("b"), brown, 1))
                  .hair,
              (RGBColor{86, 58, 38}));
    const auto measured = BorvaneTransformation::mustacheColors(s1, s2, grey(60), false, -1, std::nullopt);
    EXPECT_EQ(BorvaneTransformation::mustacheColors(s1, s2, grey(60), false, -1,
                                                    colourEntry(QStringLiteral("auto"), brown, 1))
                  .hair,
              measured.hair);
}

TEST(Moustache, SideShadingAndLightOpacity)
{
    // Equal sides: equal targets.
    const auto even = BorvaneTransformation::mustacheColors(grey(150), grey(150), grey(90), false, -1, std::nullopt);
    EXPECT_EQ(even.left, even.right);
    // L2 - L1 = 40: delta 10 either way.
    const auto lit = BorvaneTransformation::mustacheColors(grey(130), grey(170), grey(90), false, -1, std::nullopt);
    EXPECT_EQ(lit.left, grey(80));
    EXPECT_EQ(lit.right, grey(100));
    // D = 0 -> 0.2, D = 255 -> 0.7, D = 60 -> 0.2 + 60 / 255 x 0.5.
    EXPECT_FLOAT_EQ(BorvaneTransformation::mustacheColors(grey(90), grey(90), grey(90), false, -1, std::nullopt).opacity,
                    0.2f);
    EXPECT_FLOAT_EQ(BorvaneTransformation::mustacheColors(grey(255), grey(255), grey(0), false, -1, std::nullopt).opacity,
                    0.7f);
    EXPECT_NEAR(even.opacity, 0.2 + 60.0 / 255.0 * 0.5, 1e-6);
}

TEST(Moustache, PlacementBox)
{
    FaceAnalyzer face;
    face.imageSize = QSizeF(400, 400);
    face.setMarkers(levelFace());
    face.runAnalyzer();
    const auto box = BorvaneTransformation::placement(face, false, -1);
    EXPECT_FLOAT_EQ(box.width, 175);
    EXPECT_FLOAT_EQ(box.height, 100);
    EXPECT_NEAR(box.anchor.x(), 150, 1e-6);
    EXPECT_NEAR(box.anchor.y(), 240, 1e-5);
    // Option 12 hangs it 0.1 V lower; other options do not.
    EXPECT_NEAR(BorvaneTransformation::placement(face, true, 12).anchor.y(), 230, 1e-5);
    EXPECT_NEAR(BorvaneTransformation::placement(face, true, 9).anchor.y(), 240, 1e-5);
    EXPECT_NEAR(BorvaneTransformation::placement(face, false, 12).anchor.y(), 240, 1e-5);
}

TEST_F(MoustacheBundle, ColourListLookup)
{
    EXPECT_FALSE(BorvaneTransformation::colorInfosForColorName(QStringLiteral("brown")).has_value());  // no file
    writeFile(QStringLiteral("Colors.plist"),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
              "<dict><key>name</key><string>brown</string><key>color</key><string>86, 58, 38</string>"
              "<key>intensity</key><real>0.8</real></dict>"
              "<dict><key>name</key><string>brown</string><key>color</key><string>1, 1, 1</string></dict>"
              "</array></plist>");
    const auto entry = BorvaneTransformation::colorInfosForColorName(QStringLiteral("brown"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->value(QStringLiteral("color")).toString(), QStringLiteral("86, 58, 38"));  // the first
    EXPECT_FALSE(BorvaneTransformation::colorInfosForColorName(QStringLiteral("teal")).has_value());
    writeFile(QStringLiteral("Colors.plist"), "not a property list");
    EXPECT_FALSE(BorvaneTransformation::colorInfosForColorName(QStringLiteral("brown")).has_value());
}

TEST_F(MoustacheBundle, PaintsBothLayersInTheBox)
{
    // Dark layer: a block in the top half, its own colour (100, 80, 60); light layer: white.
    QImage dark(350, 200, QImage::Format_ARGB32);
    dark.fill(Qt::transparent);
    QPainter(&dark).fillRect(0, 0, 350, 100, QColor(100, 80, 60));
    ASSERT_TRUE(dark.save(m_dir + QStringLiteral("/test.png")));
    QImage light(350, 200, QImage::Format_ARGB32);
    light.fill(Qt::transparent);
    QPainter(&light).fillRect(0, 0, 175, 100, Qt::white);
    ASSERT_TRUE(light.save(m_dir + QStringLiteral("/test_light.png")));

    QImage photo(400, 400, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(150, 150, 150));
    BorvaneTransformation t;
    t.framebufferWidth = 400;
    t.framebufferHeight = 400;
    t.setPhotoState(levelFace());
    t.infosMustache = {{QStringLiteral("name"), QStringLiteral("test")}, {QStringLiteral("median"), QStringLiteral("100, 80, 60")}};
    const Image out = t.doImageTransformOnImage(Image(photo));
    ASSERT_EQ(out.bitmapSize(), QSize(400, 400));
    // Samples on grey 150: hair darkened to 90 (D = 0); light opacity 0.2. The box hangs from
    // (150, 240) mesh = (150, 160) image: x 62.5..237.5, y 160..260; the block fills y 160..210.
    const QRgb right = out.bitmap().pixel(200, 185), left = out.bitmap().pixel(100, 185);
    EXPECT_NEAR(qRed(right), 90, 1);   // dark layer only
    EXPECT_NEAR(qGreen(right), 90, 1);
    // Screen with white at 0.2: 90 + (255 - 90) x 0.2 = 123.
    EXPECT_NEAR(qRed(left), 123, 2);
    EXPECT_EQ(out.bitmap().pixel(150, 150), qRgb(150, 150, 150));  // above the box
    EXPECT_EQ(out.bitmap().pixel(150, 240), qRgb(150, 150, 150));  // transparent lower half
    EXPECT_EQ(out.bitmap().pixel(20, 185), qRgb(150, 150, 150));   // beside it
    EXPECT_FALSE(t.computedMustacheDark.isNull());
    EXPECT_EQ(t.face().eyesDistance, 100.0f);
}

TEST_F(MoustacheBundle, BadInputLeavesTheImage)
{
    QImage photo(40, 40, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(150, 150, 150));
    const Image in(photo);

    BorvaneTransformation unnamed;
    unnamed.framebufferWidth = 40;
    unnamed.framebufferHeight = 40;
    unnamed.setPhotoState(levelFace());
    EXPECT_EQ(unnamed.doImageTransformOnImage(in).bitmap(), photo);

    BorvaneTransformation missing;
    missing.framebufferWidth = 40;
    missing.framebufferHeight = 40;
    missing.setPhotoState(levelFace());
    missing.infosMustache = {{QStringLiteral("name"), QStringLiteral("nowhere")}};
    EXPECT_EQ(missing.doImageTransformOnImage(in).bitmap(), photo);

    BorvaneTransformation sizeless;
    sizeless.infosMustache = {{QStringLiteral("name"), QStringLiteral("nowhere")}};
    EXPECT_EQ(sizeless.doImageTransformOnImage(in).bitmap(), photo);
    EXPECT_GE(m_log.size(), 3u);
}

TEST_F(MoustacheBundle, TheWholeEffectTakesTheDarkestHairsOfTheBrowBand)
{
    // The artwork: a dark block of its own colour (100, 80, 60) in the top half, and a light
    // layer white over the top-left quarter.
    QImage dark(350, 200, QImage::Format_ARGB32);
    dark.fill(Qt::transparent);
    QPainter(&dark).fillRect(0, 0, 350, 100, QColor(100, 80, 60));
    ASSERT_TRUE(dark.save(m_dir + QStringLiteral("/test.png")));
    QImage light(350, 200, QImage::Format_ARGB32);
    light.fill(Qt::transparent);
    QPainter(&light).fillRect(0, 0, 175, 100, Qt::white);
    ASSERT_TRUE(light.save(m_dir + QStringLiteral("/test_light.png")));

    // A face of skin (200, 160, 140) with a dark brow (60, 40, 30) 6 pixels tall across the
    // band over the left eye. The level face's band (B = EL - 0.12 e U) is x 80..120, y 58..88
    // of the photo; at the half-scale sampling copy it holds 20 x 15 = 300 pixels, 60 of them
    // brow (y 70..76 becomes rows 35..37).
    const QColor skin(200, 160, 140), brow(60, 40, 30);
    QImage photo(400, 400, QImage::Format_ARGB32_Premultiplied);
    photo.fill(skin);
    QPainter(&photo).fillRect(70, 70, 60, 6, brow);
    BorvaneTransformation t;
    t.framebufferWidth = 400;
    t.framebufferHeight = 400;
    t.setPhotoState(levelFace());
    t.infosMustache = {{QStringLiteral("name"), QStringLiteral("test")}, {QStringLiteral("median"), QStringLiteral("100, 80, 60")}};
    const QImage out = t.doImageTransformOnImage(Image(photo)).bitmap().convertToFormat(QImage::Format_ARGB32);

    // S1 = S2 = the skin (the squares beside the upper lip); S3, the darkest 1 % of the band
    // (element 3 of 300 per channel), is the brow. L1 = L2 = 166, L3 = 43, D = 123: a brow
    // 60 or more levels darker is used as sampled; its spread 30 is within half the skin's
    // 120. So the moustache is (60, 40, 30) on both sides (equal sides: delta 0), and the light
    // layer's opacity is 0.2 + 0.5 x 123 / 255.
    const int hair[3] = {60, 40, 30};
    const double opacity = 0.2 + 0.5 * 123 / 255.0;
    // The box hangs from M - 0.4 V = (150, 160) in the photo: x 62.5..237.5, y 160..260, the
    // dark block over y 160..210, the light layer over its left half.
    const QRgb darkOnly = out.pixel(200, 185), withLight = out.pixel(100, 185);
    const int got[3] = {qRed(darkOnly), qGreen(darkOnly), qBlue(darkOnly)};
    const int gotLight[3] = {qRed(withLight), qGreen(withLight), qBlue(withLight)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i], hair[i], 1) << i;
        // Screen blend: c + (255 - c) x opacity.
        EXPECT_NEAR(gotLight[i], hair[i] + (255 - hair[i]) * opacity, 2) << i;
    }
    // Outside the box the face is as it was.
    EXPECT_EQ(out.pixel(20, 185), skin.rgb());
}
