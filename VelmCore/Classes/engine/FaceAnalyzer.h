#pragma once
// Face geometry from the markers: distances, directions and ratios from which the warps and
// overlays are placed and sized. Inputs are working-photo pixels (origin top-left); results
// are mesh pixels (origin bottom-left).
//
// Thread safety: a plain value object; one per phase of one effect.
#include "DeviceProfile.h"
#include "Image.h"
#include "RGBColor.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

namespace velm {

struct PhotoState;
class RawImage;

class FaceAnalyzer {
public:
    // Inputs. Markers left unset stay at the zero point.
    QPointF originalEyeLPos, originalEyeRPos, originalMouthPos, originalChinPos;
    QPointF originalEarLPos, originalEarRPos, originalEyebrowLPos, originalEyebrowRPos, originalNosePos;
    QSizeF imageSize;

    // Results of runAnalyzer, mesh pixels.
    QPointF eyeLPos, eyeRPos, mouthPos, chinPos, earLPos, earRPos, eyebrowLPos, eyebrowRPos, nosePos;
    float eyesDistance = 0;
    float earsDistance = 0;
    QPointF betweenEyes;       // right eye - left eye
    QPointF pointBetweenEyes;  // foot of the perpendicular from the mouth on the eye line
    float mouthDistance = 0;
    QPointF faceDirectionV;    // mouth - pointBetweenEyes
    QPointF faceDirectionH;    // left eye - right eye
    QPointF betweenMouthChin;  // chin - mouth
    float rightRatio = 0, leftRatio = 0;
    float eyesAngle = 0;
    float mouthChinDistance = 0;
    float eyesChinDistance = 0;
    float eyesEyebrowsDistance = 0;

    // Copies the eight markers that the effects use (all but the nose) from a photo state.
    void setMarkers(const PhotoState &state);
    // Computes every result from the inputs; may be run again.
    void runAnalyzer();

    // ---- Skin colour beside the eyes, shared by the effects that recolour overlays to the skin.

    // Four sample rectangles in source-image pixels (origin top-left): above each eye and on
    // each cheek.
    struct SkinRects {
        QRectF foreheadLeft, foreheadRight, cheekLeft, cheekRight;
    };
    // What the four rectangles hold: a colour and a luminosity each.
    struct SkinSamples {
        RGBColor foreheadLeft, foreheadRight, cheekLeft, cheekRight;
        qint32 luminosityForeheadLeft = 0, luminosityForeheadRight = 0;
        qint32 luminosityCheekLeft = 0, luminosityCheekRight = 0;
    };
    enum class SkinStatistic {
        Median,   // getMedianHueInRect / getMedianLuminosityInRect
        Average,  // getAverageHueInRect / getAverageLuminosityInRect
    };
    // Measures the four rectangles of buffer with the statistic (RawImage's rules: an empty
    // rectangle gives colour (0, 0, 0) and luminosity -1).
    static SkinSamples measureSkin(const RawImage &buffer, const SkinRects &rects, SkinStatistic statistic);
    // Whether the foreheads are skin: on both sides the cheek luminosity minus the forehead
    // luminosity lies within -200..27. A forehead much darker than its cheek lies under hair.
    static bool foreheadIsSkin(const SkinSamples &samples);
    // A rectangle of the size centred on the point.
    static QRectF centredRect(QPointF centre, double width, double height);

    // The skin colour of each side of the face.
    struct SkinHue {
        RGBColor rgbLeft, rgbRight;
        qint32 luminosityLeft = 0, luminosityRight = 0;
        bool foreheadHair = false;  // the foreheads were hair: the cheeks alone were used
        SkinSamples samples;        // the four measurements behind them
        // "rgbLeft.red", "rgbLeft.green", "rgbLeft.blue", "rgbRight.red", "rgbRight.green",
        // "rgbRight.blue" (numbers 0..255) and "foreheadHair" (bool).
        QVariantMap toDictionary() const;
    };
    // The skin beside the eyes of image (whose pixels the input eye markers are given in):
    // with d = eyesDistance, u the unit vector across the eye line pointing down the face and
    // e = normalizeVector(betweenEyes), four rectangles 0.6 d wide and 0.24 d high centred on
    // the foreheads (eye - d/2 u) and the cheeks (left eye + 0.4 d u - 0.05 d e, right eye +
    // 0.4 d u + 0.05 d e), their medians taken on a copy of the image at 0.5 / screen scale.
    // When the foreheads are skin (foreheadIsSkin) each side is the integer half of forehead
    // plus cheek, colours channel by channel; otherwise the cheeks alone, with foreheadHair.
    // runAnalyzer must have run. A null image, or eyes at one point, gives colours (0, 0, 0).
    // Any thread (the device profile is passed in).
    SkinHue extractHueInImage(const Image &image, const DeviceProfile &device) const;
};

} // namespace velm
