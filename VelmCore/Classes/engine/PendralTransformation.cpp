/*
 * Fattening warp and overlays built on a FaceAnalyzer that runs over the photo-state markers. The
 * mesh phase fills m_face, then warps the cheeks, eye sides, temples, jaw contour, nose and brow.
 * It can then run a nested warp on the same scene: option 5 the bald head, 6 the caricature, 2 the
 * ageing. The image phase must come after it, because it reads m_face for the multiply-blended
 * chin overlays and, with option 2, the ageing object that the mesh phase kept in
 * optionalTransformation. Option 1 adds a second jaw pass, the triple chin and a larger shadow;
 * option 9 adds the moustache; option 5 also crops the result to fit the bald cap.
 */
#include "PendralTransformation.h"

#include "BorvaneTransformation.h"
#include "Log.h"
#include "NamedImages.h"
#include "OstrelTransformation.h"
#include "QuandelTransformation.h"
#include "SurmelTransformation.h"
#include "Utils.h"
#include "VelmGeometry.h"
#include "VelmScene.h"

#include <cmath>
#include <numbers>

namespace velm {

namespace {

// A NaN or infinite coordinate or size makes the rect unusable; doImageTransformOnImage uses this
// to leave out overlays placed by degenerate face geometry.
bool isFiniteRect(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

float PendralTransformation::jawRadius(const FaceAnalyzer &face)
{
    // R is 1.61 times the mouth–chin distance, e.g. 100 px gives R = 161.
    return 2.3f * (0.7f * static_cast<float>(vectorLength(face.betweenMouthChin)));
}

QPointF PendralTransformation::contourCentre(const FaceAnalyzer &face, float R)
{
    // The centre lies R / 2.5 (0.4 R) from the mouth against the unit face direction; with R = 161
    // that is 64.4 px.
    return face.mouthPos - normalizeVector(face.faceDirectionV) * double(R / 2.5f);
}

std::vector<PendralTransformation::ContourPoint> PendralTransformation::jawContour(const FaceAnalyzer &face,
                                                                                  QPointF O, float R)
{
    // b is the contour radius at its two ends before the side ratios; alpha is the eye line's
    // angle in degrees, so the points span the half turn from alpha + 180 to alpha + 360.
    const float b = 0.8f * static_cast<float>(vectorLength(face.betweenEyes));
    const float alpha = static_cast<float>(vectorAngle(face.betweenEyes) / std::numbers::pi * 180.0);
    const float lr = face.leftRatio, rr = face.rightRatio;
    std::vector<ContourPoint> points;
    points.reserve(18);
    for (int i = 0; i < 18; ++i) {
        // The step is 180/17 degrees, so i = 0 falls on alpha + 180 and i = 17 exactly on alpha +
        // 360, in the second branch.
        const float a = alpha + 180.0f + float(i) * 180.0f / 17.0f;
        float r, k;
        // The radius runs from b × leftRatio at alpha + 180 to R at alpha + 270. The push factor k
        // peaks at 0.33 at alpha + 237 and is 0 at alpha + 180; e.g. at alpha + 269 it is 0.33 −
        // 0.33 × 32/57 ≈ 0.145. The mirrored half peaks at alpha + 303 and is 0 at alpha + 360, so
        // neither end of the contour is pushed.
        if (a < alpha + 270.0f) {
            r = Utils::mapValue(a, alpha + 180.0f, alpha + 270.0f, b * lr, R);
            k = 0.33f - 0.33f * std::abs(alpha + 237.0f - a) / 57.0f;
        } else {
            r = Utils::mapValue(a, alpha + 360.0f, alpha + 270.0f, b * rr, R);
            k = 0.33f - 0.33f * std::abs(alpha + 303.0f - a) / 57.0f;
        }
        const QPointF u = unitVectorForAngle(double(a) / 180.0 * std::numbers::pi) * double(r);
        ContourPoint p;
        p.start = O + u;
        // end lies k further out along the same radius; the safe point's distance from O, 0.77 r,
        // sets warpFace's safe disc.
        p.end = p.start + double(k) * u;
        p.safe = O + 0.77 * u;
        p.push = k;
        points.push_back(p);
    }
    return points;
}

void PendralTransformation::warpFace(VelmScene &scene)
{
    const FaceAnalyzer &f = m_face;
    const QPointF EL = f.eyeLPos, ER = f.eyeRPos, P = f.pointBetweenEyes;
    const QPointF H = f.faceDirectionH, V = f.faceDirectionV;
    const double lr = f.leftRatio, rr = f.rightRatio;
    // e is 1.1 % of the eye distance, the unit for the radii below: 30 e is 0.33 eye distances.
    const float e = 0.011f * f.eyesDistance;
    const QPointF C = P + 0.5 * V;

    // Cheeks.
    scene.setCurvePower(1.3f);
    scene.setNumSteps(5);
    const float cheekRadius = 0.6f * static_cast<float>(vectorLength(V));
    // Each cheek sits halfway down V from between the eyes and 0.8 H out, scaled by its side's
    // ratio; it is stretched a further 0.15 H outward.
    const QPointF cheekL = C + 0.8 * lr * H, cheekR = C - 0.8 * rr * H;
    scene.stretchFromPoint(cheekL, cheekL + 0.15 * lr * H, cheekRadius);
    scene.stretchFromPoint(cheekR, cheekR - 0.15 * rr * H, cheekRadius);

    // Eye sides.
    scene.setCurvePower(1.8f);
    const QPointF QL = EL + 0.35 * lr * H;
    scene.dilateAtPoint(QL, 30 * e, 0.5f);
    scene.stretchFromPoint(QL, QL + 0.045 * lr * H, 50 * e);
    scene.stretchFromPoint(QL + 0.2 * V, QL + 0.045 * lr * H + 0.2 * V, 60 * e);
    const QPointF QR = ER - 0.35 * rr * H;
    scene.dilateAtPoint(QR, 30 * e, 0.5f);
    scene.stretchFromPoint(QR, QR - 0.045 * rr * H, 50 * e);
    scene.stretchFromPoint(QR + 0.2 * V, QR - 0.045 * rr * H + 0.2 * V, 60 * e);

    // Temples.
    scene.dilateAtPoint(EL - 0.8 * V + 0.1 * lr * H, 65 * e, 0.4f);
    scene.dilateAtPoint(ER - 0.8 * V - 0.1 * rr * H, 65 * e, 0.4f);

    // Jaw: each sweep starts further out along the push, while a disc around the contour's
    // centre keeps the inner face nearly still.
    const float R = jawRadius(f);
    const QPointF O = contourCentre(f, R);
    const std::vector<ContourPoint> contour = jawContour(f, O, R);
    scene.setCurvePower(1.0f);
    scene.setNumSteps(1);
    const bool option1 = useOption && option == 1;
    const struct {
        double start, end;
    } passes[] = {{0.8, 1.5}, {2.32, 2.25}};
    // Each pass makes four sweeps over the 18 points, even sweeps forwards and odd ones backwards;
    // only option 1 runs the second pass.
    for (int pass = 0; pass < (option1 ? 2 : 1); ++pass) {
        const double sf = double(float(passes[pass].start)), ef = double(float(passes[pass].end));
        for (int s = 0; s < 4; ++s) {
            for (int step = 0; step < 18; ++step) {
                const ContourPoint &p = contour[size_t(s % 2 == 0 ? step : 17 - step)];
                const QPointF push = p.end - p.start;
                // Pass 0 gives S1 = start + 0.8 push and E1 = start + 2.5 push, so L = 0.425
                // |push|. At k = 0.33, push is 0.33 r, so L ≈ 0.14 r; sweep s starts 0.37 × s × L
                // further out and stretches 0.3 L ≈ 0.042 r. In pass 1, L = 0.2325 |push|.
                const QPointF S1 = p.start + sf * push, E1 = p.end + ef * push;
                const float L = static_cast<float>(vectorLength(S1 - E1)) / 4.0f;
                const QPointF n = normalizeVector(push);
                const QPointF A = S1 + n * double(float(s) * L * 0.37f);
                const QPointF B = A + n * double(0.3f * L);
                // The disc of radius 0.77 r around O keeps the inner face nearly still, while the
                // stretch radius 0.8 r reaches the contour.
                scene.startCircleSafeZoneAtPoint(O, static_cast<float>(vectorLength(p.safe - O)));
                scene.stretchFromPoint(A, B, 0.8f * static_cast<float>(vectorLength(O - p.start)));
                scene.stopCircleSafeZone();
            }
        }
    }

    // Nose and brow.
    scene.dilateAtPoint(C, 30 * e, 0.5f);
    scene.dilateAtPoint(P, 40 * e, 0.6f);
}

void PendralTransformation::doOpenGLTransformOnScene(VelmScene &scene)
{
    const PhotoState &state = photoState();
    // A fresh analyzer each run keeps values from an earlier photo out of m_face.
    m_face = FaceAnalyzer();
    m_face.originalEyeLPos = state.eyeLPos;
    m_face.originalEyeRPos = state.eyeRPos;
    m_face.originalMouthPos = state.mouthPos;
    m_face.originalChinPos = state.chinPos;
    m_face.imageSize = getImageSize();
    m_face.runAnalyzer();

    warpFace(scene);

    // The nested warp inherits the settings the fattening left.
    if (!useOption)
        return;
    if (option == 5) {
        SurmelTransformation bald;
        prepareNested(bald);
        bald.doOpenGLTransformOnScene(scene);
        if (!bald.errorString().isEmpty())
            failRun(bald.errorString());
    } else if (option == 6) {
        QuandelTransformation caricature;
        prepareNested(caricature);
        caricature.doOpenGLTransformOnScene(scene, false);
        if (!caricature.errorString().isEmpty())
            failRun(caricature.errorString());
    } else if (option == 2) {
        // The ageing warps the same scene and is kept for the image phase.
        if (!optionalTransformation) {
            auto ageing = std::make_shared<OstrelTransformation>();
            prepareNested(*ageing);
            optionalTransformation = ageing;
        }
        optionalTransformation->doOpenGLTransformOnScene(scene);
    }
}

std::vector<PendralTransformation::Overlay> PendralTransformation::overlays(const FaceAnalyzer &f, bool option1)
{
    const float R = jawRadius(f);
    const float e = f.eyesDistance;
    const float mc = static_cast<float>(vectorLength(f.betweenMouthChin));
    const QPointF U = normalizeVector(f.faceDirectionV);
    const QPointF O = contourCentre(f, R);
    std::vector<Overlay> list;

    // The double chin hangs below a point 40 % of the way from the mouth to the chin.
    const QPointF chinAnchor = f.mouthPos + 0.4 * f.betweenMouthChin;
    const float w = 1.2f * e, h = 0.55f * R;
    // The double chin is 1.2 eye distances wide and 0.55 R tall, centred on the anchor and
    // spanning y from −h to 0 in the rotated frame.
    list.push_back({"double-chin.png", chinAnchor, QRectF(-double(w) / 2, -double(h), w, h), 1.0f});
    if (option1) {
        const float A = 1.2f * R, B = 2.8f * e;
        // The width 2.8 e is capped at twice the height 1.2 R; e.g. e = 100 and R = 100 give
        // 280/120 > 2, so the width is 240.
        const float w3 = B / A <= 2.0f ? B : 2.0f * A;
        list.push_back({"triple-chin.png", chinAnchor, QRectF(-double(w3) / 2, double(0.35f * mc - A), w3, A), 0.9f});
    }
    // The shadow rises from under the chin towards the face.
    const float sw = option1 ? 3.1f * e : 2.4f * e;
    const float sh = option1 ? 1.3f * R : 0.9f * R;
    const QPointF shadowAnchor = O + U * double(option1 ? 1.9f * R : 1.6f * R);
    list.push_back({"chin-shadow.png", shadowAnchor, QRectF(-double(sw) / 2, 0, sw, sh), 0.25f});
    return list;
}

double PendralTransformation::baldCropScale(float t, double H)
{
    // E.g. H = 1000 and t = 100 give 1000 / 910 ≈ 1.099; a t of 0 or NaN gives 1.
    const double s = t > 0 ? H / (H - double(t) + 0.01 * H) : 1.0;
    return std::isfinite(s) && s > 0 ? s : 1.0;
}

Image PendralTransformation::cropImage(const Image &image, QSizeF finalSize, QRectF rect)
{
    return SurmelTransformation::cropImage(image, finalSize, rect);
}

Image PendralTransformation::doImageTransformOnImage(const Image &image)
{
    if (image.isNull())
        return image;
    Image input = image;
    float baldTopSpace = 0;
    if (useOption && option == 5) {
        SurmelTransformation bald;
        prepareNested(bald);
        VelmScene unrendered;
        bald.doOpenGLTransformOnScene(unrendered);
        input = bald.doImageTransformOnImage(input);
        // After a bald-head error the run fails and the untransformed input comes back, not the
        // partly processed image.
        if (!bald.errorString().isEmpty()) {
            failRun(bald.errorString());
            return image;
        }
        baldTopSpace = bald.baldTopSpace();
    } else if (useOption && option == 6) {
        QuandelTransformation caricature;
        prepareNested(caricature);
        VelmScene unrendered;
        caricature.doOpenGLTransformOnScene(unrendered, false);
        input = caricature.doImageTransformOnImage(input);
    }

    const double W = framebufferWidth, H = framebufferHeight;
    BitmapContext ctx(getImageSize());
    if (ctx.isNull()) {
        Log::warning(QStringLiteral("fattening: no canvas of %1 x %2").arg(framebufferWidth).arg(framebufferHeight));
        // Without a canvas the nested phase's result comes back without the chin overlays.
        return input;
    }
    ctx.setBlendMode(BlendMode::Normal);
    ctx.drawImage(QRectF(0, 0, W, H), input);

    const float angle = m_face.eyesAngle;
    for (const Overlay &o : overlays(m_face, useOption && option == 1)) {
        const QString name = QString::fromLatin1(o.name);
        // A bad overlay is skipped alone and logged; the others are still drawn.
        if (!isFinitePoint(o.anchor) || !isFiniteRect(o.rect) || !std::isfinite(angle)) {
            Log::write(QStringLiteral("fattening: %1 has no finite place (are the mouth and eyes apart?); left out")
                           .arg(name));
            continue;
        }
        const Image art = NamedImages::imageNamed(name);
        if (art.isNull()) {
            Log::write(QStringLiteral("fattening: the overlay %1 is missing; left out").arg(name));
            continue;
        }
        // Saving and restoring the state keeps each overlay's blend mode, alpha and rotation out
        // of the next overlay and out of takeImage.
        ctx.saveGState();
        ctx.setBlendMode(BlendMode::Multiply);
        ctx.setAlpha(o.alpha);
        ctx.translateCTM(o.anchor.x(), o.anchor.y());
        ctx.rotateCTM(angle);
        ctx.drawImage(o.rect, art);
        ctx.restoreGState();
    }
    Image result(ctx.takeImage());

    // With option 2 but no kept ageing object, which means the mesh phase did not run, the ageing
    // image phase is skipped.
    if (useOption && option == 2 && optionalTransformation) {
        result = optionalTransformation->doImageTransformOnImage(result);
    } else if (useOption && option == 9) {
        const PhotoState &state = photoState();
        BorvaneTransformation moustache;
        prepareNested(moustache);
        moustache.infosMustache = {{QStringLiteral("name"), state.effectVersion}};
        // An empty or "auto" colour leaves the moustache's own colour.
        if (!state.effectVersion2.isEmpty() && state.effectVersion2 != QLatin1String("auto"))
            moustache.infosColor = BorvaneTransformation::colorInfosForColorName(state.effectVersion2);
        result = moustache.doImageTransformOnImage(result);
    }

    if (useOption && option == 5) {
        const double s = baldCropScale(baldTopSpace, H);
        // The result is enlarged by s, centred horizontally, from y = 0; e.g. W = 800 and s = 1.1
        // give x = −40 and width 880.
        result = cropImage(result, getImageSize(), QRectF((W - W * s) / 2, 0, W * s, H * s));
    }
    return result;
}

} // namespace velm
