/*
 * Turns photo markers into face geometry and samples skin colour. setMarkers copies markers from a
 * PhotoState, and runAnalyzer flips them into bottom-left coordinates. From them it derives
 * distances, directions, the foot point on the eye line, side ratios and the eye angle; every
 * later read depends on it having run. extractHueInImage lays four rectangles on the foreheads and
 * cheeks from the original markers and those results. measureSkin reads the rectangles, and
 * foreheadIsSkin decides whether the foreheads join the cheeks in the final colour.
 */
#include "FaceAnalyzer.h"

#include "ImageUtils.h"
#include "PhotoState.h"
#include "RawImage.h"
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
    // Example: with height 1000, a marker at (100, 300) becomes (100, 700); a marker left at the
    // zero point lands at (0, 1000).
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
    // a is the slope of the line through the mouth perpendicular to the eye line. c1 is its
    // intercept, taken at the mouth shifted by (-by, bx), a point on that line. Example: eyes
    // (100, 500) and (200, 520) and mouth (150, 300) give e = 0.2, a = -5, c1 = 1050 and c2 = 480,
    // so the foot is near (109.6, 501.9).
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
    // Each eye's distance from the foot, in units of half the eye distance. Eyes 100 apart with
    // the foot 30 from the left eye give 0.6 on the left and 1.4, capped to 1, on the right; a
    // foot at the midpoint gives 1 on both sides.
    rightRatio = static_cast<float>(vectorLength(eyeRPos - pointBetweenEyes) / half);
    leftRatio = static_cast<float>(vectorLength(eyeLPos - pointBetweenEyes) / half);
    // Coincident eyes give 0 / 0: treat them as the midpoint case (ratio 1).
    if (rightRatio > 1.0f || !std::isfinite(rightRatio))
        rightRatio = 1.0f;
    if (leftRatio > 1.0f || !std::isfinite(leftRatio))
        leftRatio = 1.0f;

    eyesAngle = static_cast<float>(vectorAngle(betweenEyes));
    eyesChinDistance = static_cast<float>(pointDistance(pointBetweenEyes, chinPos));
    // Mean of the two eye-to-eyebrow distances; an eyebrow marker left unset makes its term the
    // eye's distance from (0, h).
    eyesEyebrowsDistance = (static_cast<float>(pointDistance(eyeLPos, eyebrowLPos))
                            + static_cast<float>(pointDistance(eyeRPos, eyebrowRPos)))
                           / 2.0f;
}

QRectF FaceAnalyzer::centredRect(QPointF centre, double width, double height)
{
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

FaceAnalyzer::SkinSamples FaceAnalyzer::measureSkin(const RawImage &buffer, const SkinRects &rects,
                                                    SkinStatistic statistic)
{
    const bool median = statistic == SkinStatistic::Median;
    // The statistic is chosen once; each rectangle is then read twice, for colour and for
    // luminosity.
    auto hue = [&](const QRectF &r) { return median ? buffer.getMedianHueInRect(r) : buffer.getAverageHueInRect(r); };
    auto lum = [&](const QRectF &r) {
        return median ? buffer.getMedianLuminosityInRect(r) : buffer.getAverageLuminosityInRect(r);
    };
    SkinSamples s;
    s.foreheadLeft = hue(rects.foreheadLeft);
    s.foreheadRight = hue(rects.foreheadRight);
    s.cheekLeft = hue(rects.cheekLeft);
    s.cheekRight = hue(rects.cheekRight);
    s.luminosityForeheadLeft = lum(rects.foreheadLeft);
    s.luminosityForeheadRight = lum(rects.foreheadRight);
    s.luminosityCheekLeft = lum(rects.cheekLeft);
    s.luminosityCheekRight = lum(rects.cheekRight);
    return s;
}

bool FaceAnalyzer::foreheadIsSkin(const SkinSamples &s)
{
    // Luminosities are 0..255 or -1, so the differences cannot overflow.
    auto skin = [](qint32 cheek, qint32 forehead) {
        const qint32 d = cheek - forehead;
        // Example: cheek 150 and forehead 110 give 40, above 27, so that forehead counts as hair;
        // cheek 100 and forehead 120 give -20 and pass. Both sides must pass.
        return d >= -200 && d <= 27;
    };
    return skin(s.luminosityCheekLeft, s.luminosityForeheadLeft)
           && skin(s.luminosityCheekRight, s.luminosityForeheadRight);
}

QVariantMap FaceAnalyzer::SkinHue::toDictionary() const
{
    // Channels are widened to int so the map holds plain numbers rather than quint8 values.
    return {
        {QStringLiteral("rgbLeft.red"), int(rgbLeft.red)},
        {QStringLiteral("rgbLeft.green"), int(rgbLeft.green)},
        {QStringLiteral("rgbLeft.blue"), int(rgbLeft.blue)},
        {QStringLiteral("rgbRight.red"), int(rgbRight.red)},
        {QStringLiteral("rgbRight.green"), int(rgbRight.green)},
        {QStringLiteral("rgbRight.blue"), int(rgbRight.blue)},
        {QStringLiteral("foreheadHair"), foreheadHair},
    };
}

FaceAnalyzer::SkinHue FaceAnalyzer::extractHueInImage(const Image &image, const DeviceProfile &device) const
{
    SkinHue hue;
    const QPointF l = originalEyeLPos, r = originalEyeRPos;
    const double d = eyesDistance;
    // u is the eye vector turned a quarter turn in top-left coordinates: level eyes with the right
    // one further right give (0, 1), pointing down the face.
    const QPointF u = normalizeVector(QPointF(l.y() - r.y(), r.x() - l.x()));
    const QPointF e = normalizeVector(betweenEyes);
    // !(d > 0) also rejects a NaN distance, and the finite checks catch the unit vectors of
    // coincident eyes; either case returns the default SkinHue.
    if (image.isNull() || !(d > 0) || !isFinitePoint(u) || !isFinitePoint(e))
        return hue;

    // Example: eyes 100 apart give 60 x 24 rectangles, with the forehead ones centred 50 pixels
    // above each eye.
    const double w = 0.6 * d, h = 0.24 * d;
    SkinRects rects;
    rects.foreheadLeft = centredRect(l - (d / 2) * u, w, h);
    rects.foreheadRight = centredRect(r - (d / 2) * u, w, h);
    rects.cheekLeft = centredRect(l + 0.4 * d * u - 0.05 * d * e, w, h);
    rects.cheekRight = centredRect(r + 0.4 * d * u + 0.05 * d * e, w, h);

    // The copy's scale falls with the screen scale: 0.5 at scale 1, 0.25 at scale 2.
    const RawImage buffer(image, 0.5f / ImageUtils::getScreenScale(device));
    const SkinSamples s = measureSkin(buffer, rects, SkinStatistic::Median);
    hue.samples = s;
    if (foreheadIsSkin(s)) {
        auto half = [](RGBColor a, RGBColor b) {
            // Integer halves, channel by channel: 201 and 100 give 150. The sum is taken in int,
            // so it cannot wrap before the division.
            return RGBColor{quint8((a.red + b.red) / 2), quint8((a.green + b.green) / 2), quint8((a.blue + b.blue) / 2)};
        };
        hue.rgbLeft = half(s.foreheadLeft, s.cheekLeft);
        hue.rgbRight = half(s.foreheadRight, s.cheekRight);
        hue.luminosityLeft = (s.luminosityForeheadLeft + s.luminosityCheekLeft) / 2;
        hue.luminosityRight = (s.luminosityForeheadRight + s.luminosityCheekRight) / 2;
    } else {
        // With the foreheads under hair, the cheeks alone stand for each side.
        hue.rgbLeft = s.cheekLeft;
        hue.rgbRight = s.cheekRight;
        hue.luminosityLeft = s.luminosityCheekLeft;
        hue.luminosityRight = s.luminosityCheekRight;
        hue.foreheadHair = true;
    }
    return hue;
}

} // namespace velm
