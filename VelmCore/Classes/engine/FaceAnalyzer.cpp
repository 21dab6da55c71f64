#include "FaceAnalyzer.h"

#include "PhotoState.h"
#include "VelmGeometry.h"

#include <cmath>

namespace velm {

void FaceAnalyzer::setMarkers(const PhotoState &s)
{
    originalEyebrowLPos = s.eyebrowLPos;
    originalEyebrowRPos = s.eyebrowRPos;
    originalEyeLPos = s.eyeLPos;
    originalEyeRPos = s.eyeRPos;
    originalMouthPos = s.mouthPos;
    originalChinPos = s.chinPos;
    originalEarLPos = s.earLPos;
    originalEarRPos = s.earRPos;
}

void FaceAnalyzer::runAnalyzer()
{
    const double h = imageSize.height();
    auto flip = [h](QPointF p) { return QPointF(p.x(), h - p.y()); };
    eyeLPos = flip(originalEyeLPos);
    eyeRPos = flip(originalEyeRPos);
    mouthPos = flip(originalMouthPos);
    chinPos = flip(originalChinPos);
    earLPos = flip(originalEarLPos);
    earRPos = flip(originalEarRPos);
    eyebrowLPos = flip(originalEyebrowLPos);
    eyebrowRPos = flip(originalEyebrowRPos);
    nosePos = flip(originalNosePos);

    eyesDistance = static_cast<float>(pointDistance(eyeLPos, eyeRPos));
    earsDistance = static_cast<float>(pointDistance(earLPos, earRPos));
    betweenEyes = eyeRPos - eyeLPos;

    // Foot of the perpendicular from the mouth on the eye line, by intersecting the two lines
    // in slope-intercept form. Level or vertical eye lines make a slope infinite or NaN; the
    // midpoint of the eyes stands in then.
    const double bx = betweenEyes.x(), by = betweenEyes.y();
    const double mx = mouthPos.x(), my = mouthPos.y();
    const double a = -bx / by;
    const double c1 = (my + bx) - a * (mx - by);
    const double e = (eyeRPos.y() - eyeLPos.y()) / (eyeRPos.x() - eyeLPos.x());
    const double c2 = eyeLPos.y() - e * eyeLPos.x();
    const double x = (c1 - c2) / (e - a);
    const double y = e * x + c2;
    if (std::isnan(x) || std::isnan(y))
        pointBetweenEyes = (eyeLPos + eyeRPos) / 2.0;
    else
        pointBetweenEyes = QPointF(x, y);

    mouthDistance = static_cast<float>(pointDistance(pointBetweenEyes, mouthPos));
    faceDirectionV = mouthPos - pointBetweenEyes;
    faceDirectionH = eyeLPos - eyeRPos;
    betweenMouthChin = chinPos - mouthPos;
    mouthChinDistance = static_cast<float>(vectorLength(betweenMouthChin));

    const double half = vectorLength(betweenEyes) / 2.0;
    rightRatio = static_cast<float>(vectorLength(eyeRPos - pointBetweenEyes) / half);
    leftRatio = static_cast<float>(vectorLength(eyeLPos - pointBetweenEyes) / half);
    // Coincident eyes give 0 / 0: treat them as the midpoint case (ratio 1).
    if (rightRatio > 1.0f || !std::isfinite(rightRatio))
        rightRatio = 1.0f;
    if (leftRatio > 1.0f || !std::isfinite(leftRatio))
        leftRatio = 1.0f;

    eyesAngle = static_cast<float>(vectorAngle(betweenEyes));
    eyesChinDistance = static_cast<float>(pointDistance(pointBetweenEyes, chinPos));
    eyesEyebrowsDistance = (static_cast<float>(pointDistance(eyeLPos, eyebrowLPos))
                            + static_cast<float>(pointDistance(eyeRPos, eyebrowRPos)))
                           / 2.0f;
}

} // namespace velm
