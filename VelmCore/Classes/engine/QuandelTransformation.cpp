#include "QuandelTransformation.h"

#include "Background.h"
#include "BorvaneTransformation.h"
#include "Log.h"
#include "NamedImages.h"
#include "RawImage.h"
#include "Settings.h"
#include "VelmGeometry.h"
#include "VelmScene.h"

#include <QRandomGenerator>

namespace velm {

const char *const QuandelTransformation::kVersionKey = "quandelTransformationVersion";

int QuandelTransformation::nextVariant()
{
    // Read, flipped and written under the settings file's lock: runs side by side alternate too.
    return Settings::update(QLatin1String(kVersionKey), [](const QVariant &stored) {
               return QVariant(stored.isValid() && stored.toInt() == 0 ? 1 : 0);
           }).toInt();
}

void QuandelTransformation::willStartRun()
{
    m_nextVariant = startInBackground(&QuandelTransformation::nextVariant);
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

    if (!useRandom)
        m_variant = 0;
    else if (m_nextVariant.valid())
        m_variant = m_nextVariant.get();
    else
        m_variant = nextVariant();

    // Every radius and direction below comes from the eye distance and the mouth's distance
    // from the eye line: with either under a pixel there is no face to warp.
    if (!(m_face.eyesDistance >= 1.0f)) {
        failRun(QStringLiteral("caricature: the eyes are less than 1 px apart"));
        return;
    }
    if (!(m_face.mouthDistance >= 1.0f)) {
        failRun(QStringLiteral("caricature: the mouth is less than 1 px from the eye line"));
        return;
    }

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

// ---- Image phase: the overlays

std::vector<QuandelTransformation::Overlay> QuandelTransformation::overlays(const FaceAnalyzer &face, bool option6,
                                                                            float side)
{
    const QPointF EL = face.eyeLPos, ER = face.eyeRPos, M = face.mouthPos, P = face.pointBetweenEyes;
    const QPointF H = face.faceDirectionH, V = face.faceDirectionV;
    const double s = side;
    const float e = face.eyesDistance;
    // Widths are formed from the single-precision eye distance.
    auto w = [e](double factor) { return float(factor * double(e)); };
    const QString spot = QStringLiteral("QL_bouton_1.png");
    // Option 6 (fattening) moves orders 4, 5, 7, 8 and 13 outward with the fuller face.
    return {
        {QStringLiteral("QL_cerne_d.png"), ER + 0.07 * H + 0.15 * V, w(0.6), 1},
        {QStringLiteral("QL_cerne_g.png"), EL - 0.07 * H + 0.15 * V, w(0.6), 1},
        {spot, P + 0.45 * V - 0.1 * s * H + 0.1 * V, w(0.22), side},
        {QStringLiteral("QL_chin.png"), option6 ? M + 0.6 * H + 0.3 * V : M + 0.4 * H + 0.1 * V, w(1.2), 1},
        {QStringLiteral("QL_bouton_3.png"), option6 ? M - 0.6 * H + 0.45 * V : M - 0.4 * H + 0.25 * V, w(0.55), 1},
        {QStringLiteral("QL_front.png"), P + 0.2 * H - 0.55 * V, 2.5f * e, 1},
        {QStringLiteral("QL_left.png"), option6 ? EL + 0.2 * H + 0.5 * V : EL + 0.1 * H + 0.5 * V, w(1.0), 1},
        {QStringLiteral("QL_right.png"), option6 ? ER - 0.2 * H + 0.75 * V : ER - 0.1 * H + 0.75 * V, w(1.0), 1},
        {spot, EL + 0.1 * H + 0.35 * V, w(0.15), 1},
        {spot, ER - 0.1 * H - 0.5 * V, w(0.15), 1},
        {spot, P + 0.05 * s * H - 0.2 * V, w(0.13), side},
        {spot, EL + 0.2 * H - 0.7 * V, w(0.15), 1},
        {spot, option6 ? M + 0.1 * s * H + 0.5 * V : M + 0.05 * s * H + 0.25 * V, w(0.15), side},
    };
}

float QuandelTransformation::overlayAlpha(qint32 luminosity)
{
    return luminosity >= 151 ? 1.0f - float(luminosity - 150) / 255.0f : 1.0f;
}

QString QuandelTransformation::overlayName(const QString &name, qint32 contrast)
{
    // A flat photo (little contrast around the eye) gets the greyer spot.
    if (name == QLatin1String("QL_bouton_1.png") && contrast <= 139)
        return QStringLiteral("QL_bouton_1_desat.png");
    return name;
}

QStringList QuandelTransformation::overlayNames()
{
    QStringList names;
    for (const Overlay &o : overlays(FaceAnalyzer(), false, 1))
        names.append(o.name);
    names.append(overlayName(QStringLiteral("QL_bouton_1.png"), 0));
    names.removeDuplicates();
    return names;
}

std::future<void> QuandelTransformation::preloadOverlays()
{
    return NamedImages::preload(overlayNames());
}

void QuandelTransformation::drawImage(const QString &name, BitmapContext &context, QPointF position, float angle,
                                      float width, BlendMode blendMode, const RawImage &baseImage, float) const
{
    // The aspect comes from the named image even when the desaturated spot is drawn instead.
    const Image shape = NamedImages::imageNamed(name);
    if (shape.isNull())
        return;
    const double iw = shape.bitmapSize().width(), ih = shape.bitmapSize().height();
    const float height = float(double(width) * ih / iw);
    const double himg = m_face.imageSize.height();
    const double x = position.x(), y = position.y();

    // Skin right below the overlay (image coordinates: the rectangle under its lower edge).
    const qint32 luminosity =
        baseImage.getAverageLuminosityInRect(QRectF(x - double(width) / 2, himg - (y - double(height) / 2), width, height));
    // Contrast of the square hanging from the left eye, whatever the overlay.
    const float e = m_face.eyesDistance;
    const qint32 contrast = baseImage.getContrastInRect(
        QRectF(m_face.eyeLPos.x(), himg - m_face.eyeLPos.y(), double(e / 2), double(e / 2)));
    const QString drawn = overlayName(name, contrast);
    const Image image = drawn == name ? shape : NamedImages::imageNamed(drawn);
    if (image.isNull())
        return;

    context.saveGState();
    context.translateCTM(x, y);
    context.rotateCTM(angle);
    context.setBlendMode(blendMode);
    if (luminosity >= 151)
        context.setAlpha(overlayAlpha(luminosity));
    context.drawImage(QRectF(-double(width) / 2, -double(height) / 2, width, height), image);
    context.restoreGState();
}

Image QuandelTransformation::doImageTransformOnImage(const Image &image)
{
    if (image.isNull())
        return image;
    const quint32 bits = randomSource ? randomSource() : QRandomGenerator::global()->generate();
    const float side = bits % 2 == 0 ? 1.0f : -1.0f;

    BitmapContext context(getImageSize());
    if (context.isNull()) {
        Log::warning(QStringLiteral("caricature overlays: no context of %1 x %2").arg(framebufferWidth).arg(framebufferHeight));
        return image;
    }
    context.drawImage(QRectF(0, 0, framebufferWidth, framebufferHeight), image);
    {
        // Luminosity and contrast are measured on a half-scale copy.
        const RawImage base(image, 0.5f);
        for (const Overlay &o : overlays(m_face, useOption && option == 6, side))
            drawImage(o.name, context, o.position, m_face.eyesAngle, o.width, BlendMode::Multiply, base, o.sign);
    }
    // The overlays belong to the skin the photo shows: none floats in the fill beyond it.
    const Image composed = confineToPhoto(image, Image(context.takeImage()));
    if (useOption && option == 12)
        return composeMoustache(composed);
    return composed;
}

Image QuandelTransformation::composeMoustache(const Image &image) const
{
    const PhotoState &state = photoState();
    if (state.effectVersion.isEmpty()) {
        Log::write(QStringLiteral("moustache filter without a moustache name: overlays only"));
        return image;
    }
    BorvaneTransformation moustache;
    prepareNested(moustache);
    moustache.useOption = useOption;
    moustache.option = option;
    moustache.infosMustache = {{QStringLiteral("name"), state.effectVersion}};
    if (!state.effectVersion2.isEmpty() && state.effectVersion2 != QLatin1String("auto"))
        moustache.infosColor = BorvaneTransformation::colorInfosForColorName(state.effectVersion2);
    return moustache.doImageTransformOnImage(image);
}

} // namespace velm
