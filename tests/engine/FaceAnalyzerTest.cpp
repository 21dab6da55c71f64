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
