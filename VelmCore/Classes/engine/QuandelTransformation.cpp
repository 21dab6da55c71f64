#include "QuandelTransformation.h"

#include "Settings.h"
#include "VelmGeometry.h"
#include "VelmScene.h"

namespace velm {

const char *const QuandelTransformation::kVersionKey = "quandelTransformationVersion";

int QuandelTransformation::nextVariant()
{
    const QString key = QLatin1String(kVersionKey);
    int variant = 0;
    if (Settings::contains(key))
        variant = Settings::value(key).toInt() == 0 ? 1 : 0;
    Settings::setValue(key, variant);
    Settings::sync();
    return variant;
}

void QuandelTransformation::doOpenGLTransformOnScene(VelmScene &scene)
{
    doOpenGLTransformOnScene(scene, true);
}

void QuandelTransformation::doOpenGLTransformOnScene(VelmScene &scene, bool useRandom)
{
    m_face = FaceAnalyzer();
    m_face.imageSize = getImageSize();
    m_face.setMarkers(photoState());
    m_face.runAnalyzer();

    m_variant = useRandom ? nextVariant() : 0;

    const QPointF EL = m_face.eyeLPos, ER = m_face.eyeRPos, M = m_face.mouthPos, C = m_face.chinPos;
    const QPointF P = m_face.pointBetweenEyes;
    const QPointF H = m_face.faceDirectionH, V = m_face.faceDirectionV;
    const float e = m_face.eyesDistance, m = m_face.mouthDistance, c = m_face.mouthChinDistance;
    const QPointF U = normalizeVector(V);
    // Radii are formed from the single-precision distances and passed in single precision.
    auto r = [](float factor, float distance) { return factor * distance; };

    // Eyes: each dragged inwards twice.
    scene.setCurvePower(0.7f);
    scene.stretchFromPoint(EL + 0.08 * H, EL - 0.06 * H, r(0.35f, e));
    scene.stretchFromPoint(EL + 0.25 * H, EL + 0.15 * H, r(0.4f, e));
    scene.stretchFromPoint(ER - 0.08 * H, ER + 0.06 * H, r(0.35f, e));
    scene.stretchFromPoint(ER - 0.25 * H, ER - 0.15 * H, r(0.4f, e));
    scene.setCurvePower(1.0f);

    // Nose: widened at both wings and in the middle.
    const QPointF N = P + 0.53 * V;
    scene.dilateAtPoint(N + 0.13 * H, r(0.65f, m), 0.4f);
    scene.dilateAtPoint(N - 0.13 * H, r(0.65f, m), 0.4f);
    scene.dilateAtPoint(N, r(0.5f, m), 0.55f);

    // Mouth: the corners sit 0.4 H either side of the mouth marker.
    if (!(useOption && option == 12)) {
        const QPointF A = M - 0.4 * H;
        const QPointF B = M + 0.4 * H;
        scene.setNumSteps(3);
        scene.setStepLenght(0.8f);
        if (m_variant == 0) {
            scene.stretchFromPoint(A, A - 0.15 * V - 0.1 * H, r(0.3f, e));
            scene.stretchFromPoint(B, B - 0.15 * V + 0.1 * H, r(0.3f, e));
            scene.setNumSteps(1);
            scene.setStepLenght(1.0f);
        } else {
            scene.stretchFromPoint(A, A + 0.15 * V - 0.075 * H, r(0.3f, e));
            scene.stretchFromPoint(B, B + 0.15 * V + 0.075 * H, r(0.3f, e));
            scene.setNumSteps(1);
            scene.setStepLenght(1.0f);
            scene.setNumSteps(3);
            scene.setStepLenght(0.8f);
            scene.setCurvePower(0.8f);
            const QPointF L = M + 0.1 * V;
            scene.stretchFromPoint(L, L - 0.15 * V, r(0.5f, e));
            scene.setCurvePower(1.0f);
            scene.setNumSteps(1);
            scene.setStepLenght(1.0f);
        }
    }

    // Chin: grin only, and not under the fattening or ageing effects.
    if (m_variant == 0 && !(useOption && (option == 6 || option == 8))) {
        scene.startCircleSafeZoneAtPoint(M - 0.6 * V, r(0.7f, m));
        scene.setNumSteps(3);
        scene.setStepLenght(0.8f);
        scene.setCurvePower(0.6f);
        scene.stretchFromPoint(C + double(r(0.3f, c)) * U, M + double(c) * U, e);
        scene.setCurvePower(1.0f);
        scene.setNumSteps(1);
        scene.setStepLenght(1.0f);
        scene.stopCircleSafeZone();
    }

    // Brows: not under the bald-head effect.
    if (!(useOption && option == 7)) {
        scene.dilateAtPoint(EL - 0.75 * V, r(0.65f, e), 0.85f);
        scene.dilateAtPoint(ER - 0.75 * V, r(0.65f, e), 0.85f);
    }

    // Cheeks.
    scene.dilateAtPoint(EL + 0.8 * H + 0.3 * V, r(0.6f, e), 0.6f);
    scene.dilateAtPoint(ER - 0.8 * H + 0.3 * V, r(0.6f, e), 0.6f);
}

Image QuandelTransformation::doImageTransformOnImage(const Image &image)
{
    return image;
}

} // namespace velm
