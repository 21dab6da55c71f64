#pragma once
// Face geometry from the markers: distances, directions and ratios from which the warps and
// overlays are placed and sized. Inputs are working-photo pixels (origin top-left); results
// are mesh pixels (origin bottom-left).
//
// Thread safety: a plain value object; one per phase of one effect.
#include <QPointF>
#include <QSizeF>

namespace velm {

struct PhotoState;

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
};

} // namespace velm
