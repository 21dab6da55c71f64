#include "FaceAnalyzer.h"

#include "VelmGeometry.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace velm;

namespace {
FaceAnalyzer analyse(QPointF eyeL, QPointF eyeR, QPointF mouth, double height, QPointF chin = {})
{
    FaceAnalyzer f;
    f.imageSize = QSizeF(400, height);
    f.originalEyeLPos = eyeL;
    f.originalEyeRPos = eyeR;
    f.originalMouthPos = mouth;
    f.originalChinPos = chin;
    f.runAnalyzer();
    return f;
}
} // namespace

TEST(FaceAnalyzer, LevelEyesUseTheMidpointEvenWithAnOffCentreMouth)
{
    const FaceAnalyzer f = analyse({100, 200}, {200, 200}, {170, 300}, 400);
    EXPECT_EQ(f.eyeLPos, QPointF(100, 200));
    EXPECT_EQ(f.mouthPos, QPointF(170, 100)) << "flipped into mesh pixels";
    EXPECT_EQ(f.pointBetweenEyes, QPointF(150, 200));
    EXPECT_FLOAT_EQ(f.eyesDistance, 100);
    EXPECT_EQ(f.faceDirectionH, QPointF(-100, 0));
    EXPECT_EQ(f.faceDirectionV, QPointF(20, -100));
    EXPECT_FLOAT_EQ(f.leftRatio, 1.0f);
    EXPECT_FLOAT_EQ(f.rightRatio, 1.0f);
    EXPECT_FLOAT_EQ(f.eyesAngle, 0.0f);
}

TEST(FaceAnalyzer, TiltedEyesProjectTheMouthOnTheEyeLine)
{
    const FaceAnalyzer f = analyse({100, 210}, {200, 190}, {150, 300}, 400);
    EXPECT_EQ(f.eyeLPos, QPointF(100, 190));
    EXPECT_EQ(f.eyeRPos, QPointF(200, 210));
    // The foot of the perpendicular from the mouth (150, 100) on the eye line y = 0.2 x + 170.
    const QPointF d(1, 0.2);
    const QPointF m(150, 100);
    const double t = ((m - QPointF(0, 170)).x() * d.x() + (m - QPointF(0, 170)).y() * d.y()) / (d.x() * d.x() + d.y() * d.y());
    const QPointF foot = QPointF(0, 170) + t * d;
    EXPECT_NEAR(f.pointBetweenEyes.x(), foot.x(), 1e-6);
    EXPECT_NEAR(f.pointBetweenEyes.y(), foot.y(), 1e-6);
    EXPECT_LE(f.leftRatio, 1.0f);
    EXPECT_LE(f.rightRatio, 1.0f);
    EXPECT_NEAR(f.eyesAngle, std::atan2(20.0, 100.0), 1e-6);
    // V is perpendicular to the eye line.
    EXPECT_NEAR(f.faceDirectionV.x() * f.betweenEyes.x() + f.faceDirectionV.y() * f.betweenEyes.y(), 0, 1e-6);
}

TEST(FaceAnalyzer, RatiosAreCappedAtOne)
{
    // The mouth far to the right puts the foot of the perpendicular past the right eye.
    const FaceAnalyzer f = analyse({100, 210}, {200, 190}, {400, 300}, 400);
    EXPECT_FLOAT_EQ(f.rightRatio, 1.0f) << "capped";
    EXPECT_LE(f.leftRatio, 1.0f);
}

TEST(FaceAnalyzer, UnsetEarsAndEyebrowsMeasureToTheCorner)
{
    const FaceAnalyzer f = analyse({100, 200}, {200, 200}, {150, 300}, 400);
    EXPECT_FLOAT_EQ(f.earsDistance, 0.0f);
    const float expected = (float(pointDistance({100, 200}, {0, 400})) + float(pointDistance({200, 200}, {0, 400}))) / 2;
    EXPECT_FLOAT_EQ(f.eyesEyebrowsDistance, expected);
}

TEST(FaceAnalyzer, CoincidentEyesGiveFiniteGeometry)
{
    const FaceAnalyzer f = analyse({150, 200}, {150, 200}, {150, 300}, 400);
    EXPECT_TRUE(isFinitePoint(f.pointBetweenEyes));
    EXPECT_FLOAT_EQ(f.eyesDistance, 0.0f);
    EXPECT_TRUE(std::isfinite(f.leftRatio));
    EXPECT_TRUE(std::isfinite(f.rightRatio));
}

// ---- Skin colour beside the eyes.

#include "RawImage.h"

#include <QImage>
#include <QPainter>

namespace {

// A 400 x 400 photo whose upper part (y < 95, above the eyes at y = 100) is one colour on each
// side of x = 150 (between the eyes) and whose lower part is another: the forehead samples (centred 50 pixels
// above the eyes) and the cheek samples (40 below) each fall inside one uniform patch.
Image skinPhoto(QColor foreheadL, QColor foreheadR, QColor cheekL, QColor cheekR)
{
    QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.fillRect(0, 0, 150, 95, foreheadL);
    p.fillRect(150, 0, 250, 95, foreheadR);
    p.fillRect(0, 95, 150, 305, cheekL);
    p.fillRect(150, 95, 250, 305, cheekR);
    p.end();
    return Image(img);
}

FaceAnalyzer levelAnalyzer()
{
    return analyse({100, 100}, {200, 100}, {150, 200}, 400, {150, 250});
}

RGBColor rgb(QColor c)
{
    return {quint8(c.red()), quint8(c.green()), quint8(c.blue())};
}

} // namespace

TEST(FaceAnalyzerSkin, ForeheadAndCheekAreAveragedOrTheCheekAloneTakenUnderHair)
{
    // Mean grey (r + g + b) / 3 is the luminosity of a uniform patch.
    struct Case {
        const char *what;
        QColor fl, fr, cl, cr;
        bool hair;
    };
    const QColor skinF(200, 150, 120), skinC(180, 130, 100);  // greys 156 and 136
    const Case cases[] = {
        {"skin on both sides: halves", skinF, skinF, skinC, skinC, false},
        {"cheek 27 lighter than forehead: still skin", QColor(100, 100, 100), QColor(100, 100, 100),
         QColor(127, 127, 127), QColor(127, 127, 127), false},
        {"cheek 28 lighter: hair", QColor(100, 100, 100), QColor(100, 100, 100), QColor(128, 128, 128),
         QColor(128, 128, 128), true},
        {"cheek 200 darker: still skin", QColor(250, 250, 250), QColor(250, 250, 250), QColor(50, 50, 50),
         QColor(50, 50, 50), false},
        {"cheek 201 darker: hair", QColor(250, 250, 250), QColor(250, 250, 250), QColor(49, 49, 49),
         QColor(49, 49, 49), true},
        {"a fringe over one side is enough", QColor(40, 30, 20), skinF, skinC, skinC, true},
    };
    const FaceAnalyzer f = levelAnalyzer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FaceAnalyzer::SkinHue hue = f.extractHueInImage(skinPhoto(c.fl, c.fr, c.cl, c.cr), DeviceProfile::phone());
        EXPECT_EQ(hue.foreheadHair, c.hair);
        auto grey = [](QColor q) { return (q.red() + q.green() + q.blue()) / 3; };
        if (c.hair) {
            EXPECT_EQ(hue.rgbLeft, rgb(c.cl));
            EXPECT_EQ(hue.rgbRight, rgb(c.cr));
            EXPECT_EQ(hue.luminosityLeft, grey(c.cl));
            EXPECT_EQ(hue.luminosityRight, grey(c.cr));
        } else {
            auto half = [](QColor a, QColor b) {
                return RGBColor{quint8((a.red() + b.red()) / 2), quint8((a.green() + b.green()) / 2),
                                quint8((a.blue() + b.blue()) / 2)};
            };
            EXPECT_EQ(hue.rgbLeft, half(c.fl, c.cl));
            EXPECT_EQ(hue.rgbRight, half(c.fr, c.cr));
            EXPECT_EQ(hue.luminosityLeft, (grey(c.fl) + grey(c.cl)) / 2);
            EXPECT_EQ(hue.luminosityRight, (grey(c.fr) + grey(c.cr)) / 2);
        }
    }
}

TEST(FaceAnalyzerSkin, SamplesSitAboveTheEyesAndOnTheCheeksOfATiltedFace)
{
    // Eyes at (100, 120) and (200, 80): d = 107.7, u = (0.371, 0.928) points down the face.
    // The forehead samples lie half an eye distance up along u, the cheeks 0.4 d down; paint
    // small patches only there and the measurement must find them.
    const FaceAnalyzer f = analyse({100, 120}, {200, 80}, {170, 220}, 400, {180, 270});
    const double d = f.eyesDistance;
    ASSERT_NEAR(d, std::sqrt(100.0 * 100 + 40 * 40), 1e-3);
    const QPointF u(40 / d, 100 / d);
    const QPointF e(100 / d, 40 / d);  // betweenEyes in mesh pixels (y up)
    const QPointF fl = QPointF(100, 120) - d / 2 * u, fr = QPointF(200, 80) - d / 2 * u;
    const QPointF cl = QPointF(100, 120) + 0.4 * d * u - 0.05 * d * e;
    const QPointF cr = QPointF(200, 80) + 0.4 * d * u + 0.05 * d * e;
    QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0, 0, 255));
    QPainter p(&img);
    const double w = 0.6 * d, h = 0.24 * d;
    // Patches a little larger than the samples, so that the half-scale copy's soft edges stay
    // outside them.
    auto patch = [&](QPointF c, QColor col) { p.fillRect(QRectF(c.x() - 0.65 * w, c.y() - h, 1.3 * w, 2 * h), col); };
    patch(fl, QColor(210, 160, 130));
    patch(fr, QColor(200, 150, 120));
    patch(cl, QColor(190, 140, 110));
    patch(cr, QColor(180, 130, 100));
    p.end();
    const FaceAnalyzer::SkinHue hue = f.extractHueInImage(Image(img), DeviceProfile::phone());
    EXPECT_FALSE(hue.foreheadHair);
    // Each median is the patch's own colour (the blue background stays outside them).
    EXPECT_EQ(hue.samples.foreheadLeft, (RGBColor{210, 160, 130}));
    EXPECT_EQ(hue.samples.foreheadRight, (RGBColor{200, 150, 120}));
    EXPECT_EQ(hue.samples.cheekLeft, (RGBColor{190, 140, 110}));
    EXPECT_EQ(hue.samples.cheekRight, (RGBColor{180, 130, 100}));
    EXPECT_EQ(hue.rgbLeft, (RGBColor{200, 150, 120}));
    EXPECT_EQ(hue.rgbRight, (RGBColor{190, 140, 110}));

    const QVariantMap dict = hue.toDictionary();
    EXPECT_EQ(dict.value("rgbLeft.red").toInt(), 200);
    EXPECT_EQ(dict.value("rgbLeft.green").toInt(), 150);
    EXPECT_EQ(dict.value("rgbLeft.blue").toInt(), 120);
    EXPECT_EQ(dict.value("rgbRight.red").toInt(), 190);
    EXPECT_EQ(dict.value("rgbRight.green").toInt(), 140);
    EXPECT_EQ(dict.value("rgbRight.blue").toInt(), 110);
    EXPECT_EQ(dict.value("foreheadHair"), QVariant(false));
}

TEST(FaceAnalyzerSkin, NoImageOrCoincidentEyesGiveBlack)
{
    const FaceAnalyzer level = levelAnalyzer();
    EXPECT_EQ(level.extractHueInImage(Image(), DeviceProfile::phone()).rgbLeft, RGBColor{});
    const FaceAnalyzer same = analyse({100, 100}, {100, 100}, {150, 200}, 400);
    const FaceAnalyzer::SkinHue hue =
        same.extractHueInImage(skinPhoto(Qt::white, Qt::white, Qt::white, Qt::white), DeviceProfile::phone());
    EXPECT_EQ(hue.rgbLeft, RGBColor{});
    EXPECT_EQ(hue.rgbRight, RGBColor{});
}
