/*
 * Runs the face transplant in two phases that share m_front and m_frontError.
 * doOpenGLTransformOnScene reads and checks the user's positions and sets up the eye warp.
 * doImageTransformOnImage stops at once when that check left an error; otherwise it reads and
 * checks the sample's positions, measures both faces' skin, corrects and recolours the user's
 * face, draws the sample, and pastes the face through the placed mask. The static helpers hold the
 * measurements and fits that this path strings together.
 */
#include "IlvexTransformation.h"

#include "BitmapContext.h"
#include "FaceInfos.h"
#include "ImageUtils.h"
#include "Log.h"
#include "NamedImages.h"
#include "RawImage.h"
#include "VelmGeometry.h"
#include "VelmScene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velm {

namespace {

// Integer mean of the three channels, truncated: (200, 100, 60) gives 120.
int grey(RGBColor c)
{
    return (c.red + c.green + c.blue) / 3;
}

// Why a face's geometry cannot carry the fit: the distances that the fit and the mask divide by.
QString unusableGeometry(const FaceAnalyzer &f, const char *which)
{
    // Empty result means usable. The negated comparisons also reject NaN, since every comparison
    // with NaN is false. These are the distances that fitFaces and createMaskImageForBaseEyeL
    // later divide by.
    const QPointF m = midpoint(f.eyeLPos, f.eyeRPos);
    if (!(f.eyesDistance >= 1.0f))
        return QStringLiteral("the %1 face's eyes are less than 1 px apart").arg(QLatin1String(which));
    if (!(pointDistance(m, f.mouthPos) >= 1.0))
        return QStringLiteral("the %1 face's mouth is less than 1 px from its eyes").arg(QLatin1String(which));
    if (!(pointDistance(m, f.chinPos) >= 1.0))
        return QStringLiteral("the %1 face's chin is less than 1 px from its eyes").arg(QLatin1String(which));
    return {};
}

} // namespace

std::shared_ptr<IlvexTransformation> IlvexTransformation::withBundleSample(const Image &photo,
                                                                           const QVariantMap &frontInfos)
{
    // A failed read of the sample's positions is only logged here. The object is still returned,
    // and doImageTransformOnImage reports the failure when it reads backFaceInfos.
    auto t = std::make_shared<IlvexTransformation>(photo);
    t->frontFaceInfos = frontInfos;
    t->additionalImage = NamedImages::imageNamed(QStringLiteral("IXphoto1.jpg"));
    QString error;
    t->backFaceInfos = FaceInfos::fromPropertyList(QStringLiteral("IXphoto1.plist"), &error);
    if (!error.isEmpty())
        Log::write(QStringLiteral("face transplant: %1").arg(error));
    return t;
}

QSizeF IlvexTransformation::getFinalImageSize() const
{
    return ImageUtils::getImageSizeForThisScreen(device());
}

void IlvexTransformation::doOpenGLTransformOnScene(VelmScene &scene)
{
    // Reset on every run, so positions or an error from an earlier run never reach the image
    // phase, which reads both fields as this leaves them.
    m_front = FaceAnalyzer();
    m_frontError.clear();
    if (!FaceInfos::read(frontFaceInfos, &m_front, &m_frontError))
        return;
    // The analyzer needs the image size before runAnalyzer derives eyesDistance, faceDirectionH
    // and the other positions used below.
    m_front.imageSize = getImageSize();
    m_front.runAnalyzer();
    m_frontError = unusableGeometry(m_front, "user's");
    if (!m_frontError.isEmpty())
        return;

    // The safe circle has radius 0.85 d around the point between the eyes. Each eye is stretched
    // 0.1 H away from the other within 0.8 d.
    const float d = m_front.eyesDistance;
    const QPointF H = m_front.faceDirectionH;
    scene.startCircleSafeZoneAtPoint(m_front.pointBetweenEyes, 0.85f * d);
    scene.setSafeZoneCurvePower(0.1f);
    scene.setCurvePower(0.5f);
    scene.stretchFromPoint(m_front.eyeLPos, m_front.eyeLPos + 0.1 * H, 0.8f * d);
    scene.stretchFromPoint(m_front.eyeRPos, m_front.eyeRPos - 0.1 * H, 0.8f * d);
}

IlvexTransformation::SkinHues IlvexTransformation::extractHueInImage(const Image &image, QPointF eL, QPointF eR,
                                                                     const DeviceProfile &device)
{
    // With a screen scale of 2 the measuring copy is a quarter of the photo's width.
    const RawImage buffer(image, float(0.5 / ImageUtils::getScreenScale(device)));
    const double d = pointDistance(eL, eR);
    // Unit normal to the eye line. For eyes at (100, 200) and (200, 200) it is (0, 1), which
    // points down the face, so "- u" lies above the eyes.
    const QPointF u = normalizeVector(QPointF(eL.y() - eR.y(), eR.x() - eL.x()));
    const QPointF w = normalizeVector(midpoint(eL, eR));
    // Continuing that example (d = 100): foreheadL centres at (100, 150), giving the rect (70,
    // 138, 60, 24). w = (0.6, 0.8), so cheekL centres at (97, 236).
    auto rect = [d](QPointF c) { return QRectF(c.x() - 0.3 * d, c.y() - 0.12 * d, 0.6 * d, 0.24 * d); };
    const QRectF foreheadL = rect(eL - (d / 2) * u), foreheadR = rect(eR - (d / 2) * u);
    const QRectF cheekL = rect(eL + 0.4 * d * u - 0.05 * d * w), cheekR = rect(eR + 0.4 * d * u + 0.05 * d * w);

    const RGBColor fl = buffer.getMedianHueInRect(foreheadL), fr = buffer.getMedianHueInRect(foreheadR);
    const RGBColor cl = buffer.getMedianHueInRect(cheekL), cr = buffer.getMedianHueInRect(cheekR);
    // Cheek minus forehead luminosity. A forehead far darker than the cheek makes this positive.
    const int dl = buffer.getMedianLuminosityInRect(cheekL) - buffer.getMedianLuminosityInRect(foreheadL);
    const int dr = buffer.getMedianLuminosityInRect(cheekR) - buffer.getMedianLuminosityInRect(foreheadR);
    // A difference of 40 (forehead 40 levels darker) fails this test, so only the cheeks are used
    // and foreheadCovered is set. A difference of 10 averages forehead and cheek.
    auto plain = [](int diff) { return diff >= -200 && diff <= 27; };
    SkinHues out;
    if (plain(dl) && plain(dr)) {
        auto half = [](RGBColor a, RGBColor b) {
            return RGBColor{quint8((a.red + b.red) / 2), quint8((a.green + b.green) / 2), quint8((a.blue + b.blue) / 2)};
        };
        out.left = half(fl, cl);
        out.right = half(fr, cr);
    } else {
        out.left = cl;
        out.right = cr;
        out.foreheadCovered = true;
    }
    return out;
}

IlvexTransformation::Fit IlvexTransformation::fitFaces(const FaceAnalyzer &front, const FaceAnalyzer &back)
{
    const QPointF fm = midpoint(front.eyeLPos, front.eyeRPos), bm = midpoint(back.eyeLPos, back.eyeRPos);
    Fit fit;
    // A back eye distance of 120 against a front one of 60 gives sx = 2. Both denominators are at
    // least 1 px after unusableGeometry.
    fit.sx = double(back.eyesDistance) / double(front.eyesDistance);
    fit.sy = pointDistance(bm, back.chinPos) / pointDistance(fm, front.chinPos);
    // Each turn takes the back vector to the front one. The three are averaged so that no single
    // marker sets the tilt.
    fit.angle = (turnBetween(back.eyeRPos - back.eyeLPos, front.eyeRPos - front.eyeLPos)
                 + turnBetween(bm - back.mouthPos, fm - front.mouthPos) + turnBetween(bm - back.chinPos, fm - front.chinPos))
                / 3.0;
    return fit;
}

QPointF IlvexTransformation::maskMouth(const FaceAnalyzer &front, const FaceAnalyzer &back, double sy)
{
    const QPointF fm = midpoint(front.eyeLPos, front.eyeRPos), bm = midpoint(back.eyeLPos, back.eyeRPos);
    // The user's eye-to-mouth offset, scaled by sy and hung from the sample's eye midpoint.
    const QPointF mt = bm + sy * (front.mouthPos - fm);
    // With sy = 2 and the user's mouth 30 px below the eyes, the carried mouth lies 60 px away. If
    // the sample's mouth is 70 px away, that mouth is kept instead.
    if (pointDistance(bm, mt) <= pointDistance(bm, back.mouthPos))
        return back.mouthPos;
    return mt;
}

float IlvexTransformation::contrastCorrection(SkinHues back, SkinHues front)
{
    const int db = std::abs(grey(back.left) - grey(back.right));
    const int df = std::abs(grey(front.left) - grey(front.right));
    // Sample sides differing by 10 and user sides by 40 give (10 - 40) / 255 ≈ -0.118. Only a
    // negative result is applied.
    return float(db - df) / 255.0f;
}

bool IlvexTransformation::needsSaturationCorrection(SkinHues front)
{
    // (220, 90, 80) gives 130, and so does the blue-green (20, 150, 140): both exceed 110.
    auto strong = [](RGBColor c) { return std::abs(int(c.red) - std::max(int(c.green), int(c.blue))) > 110; };
    return strong(front.left) || strong(front.right);
}

QImage IlvexTransformation::createMaskImageForBaseEyeL(QPointF bL, QPointF bR, QPointF bM) const
{
    const Image mask = NamedImages::imageNamed(QStringLiteral("mask_ilvex.png"));
    if (mask.isNull())
        return {};
    BitmapContext ctx(getFinalImageSize());
    if (ctx.isNull())
        return {};
    const double cw = ctx.size().width(), ch = ctx.size().height();
    // White everywhere first, so the canvas beyond the drawn mask keeps the face out.
    ctx.fillRect(QRectF(0, 0, cw, ch), Qt::white);

    const QSizeF maskSize = ImageUtils::getImagePixelSize(mask);
    // Brings the mask's reference points into canvas pixels. For a 750-px-wide mask on a 750-px
    // canvas, k = 1, the mask eyes are 175 apart, and canvas eyes 350 apart give sx = 2.
    const double k = cw / maskSize.width();
    const QPointF mL = kMaskEyeL * k, mR = kMaskEyeR * k, mM = kMaskMouth * k;
    const double sx = pointDistance(bL, bR) / pointDistance(mL, mR);
    const double sy = pointDistance(midpoint(bL, bR), bM) / pointDistance(midpoint(mL, mR), mM);
    const double angle = turnBetween(bR - bL, mR - mL);
    // Translate, rotate, then scale, with the image offset by -mL. The mask's left eye sits at the
    // origin, stays there through the scale and turn, and lands on bL.
    ctx.translateCTM(bL.x(), bL.y());
    ctx.rotateCTM(angle);
    ctx.scaleCTM(sx, sy);
    ctx.drawImage(QRectF(-mL.x(), -mL.y(), cw, cw * maskSize.height() / maskSize.width()), mask);
    return ctx.takeImage();
}

Image IlvexTransformation::doImageTransformOnImage(const Image &image)
{
    if (image.isNull())
        return failWithError(QStringLiteral("face transplant: no rendered photo"));
    if (!m_frontError.isEmpty())
        return failWithError(QStringLiteral("face transplant: %1").arg(m_frontError));
    if (additionalImage.isNull())
        return failWithError(QStringLiteral("face transplant: the sample portrait is missing"));

    // 1. The sample's face.
    m_back = FaceAnalyzer();
    QString error;
    // m_back is reset above, so a failed read leaves nothing from an earlier run.
    if (!FaceInfos::read(backFaceInfos, &m_back, &error))
        return failWithError(QStringLiteral("face transplant: sample: %1").arg(error));
    const QSizeF sampleSize = ImageUtils::getImagePixelSize(additionalImage);
    m_back.imageSize = sampleSize;
    m_back.runAnalyzer();

    // 2. Skin colours of both faces.
    const SkinHues back = extractHueInImage(additionalImage, m_back.originalEyeLPos, m_back.originalEyeRPos, device());
    SkinHues front = extractHueInImage(image, m_front.originalEyeLPos, m_front.originalEyeRPos, device());

    // 3. The canvas.
    const QSizeF finalSize = getFinalImageSize();
    BitmapContext ctx(finalSize);
    if (ctx.isNull())
        return failWithError(QStringLiteral("face transplant: no canvas of %1 x %2").arg(finalSize.width()).arg(finalSize.height()));
    const double FW = ctx.size().width(), FH = ctx.size().height();

    // 4-6. A user photo whose two sides differ more in brightness than the sample's loses
    // contrast; a very red or blue-green face loses saturation.
    RawImage face(image, 1.0f);
    bool changed = false;
    const float contrast = contrastCorrection(back, front);
    if (contrast < 0) {
        const int gl = grey(front.left), gr = grey(front.right);
        // Contrast is pulled toward the mean of the two sides' greys, bounded by the darker and
        // brighter side.
        face.setContrast(contrast, (gl + gr) / 2, std::min(gl, gr), std::max(gl, gr));
        changed = true;
    }
    if (needsSaturationCorrection(front)) {
        face.setSaturation(110);
        changed = true;
    }
    if (changed)
        front = extractHueInImage(face.getImage(), m_front.originalEyeLPos, m_front.originalEyeRPos, device());

    // 7. The sample across the full width, its top at the top.
    const double h = FW * sampleSize.height() / sampleSize.width();
    // The sample spans height h from y = FH - h up to FH, so its top edge meets the canvas's top
    // in this bottom-left-origin canvas.
    ctx.drawImage(QRectF(0, FH - h, FW, h), additionalImage);

    // 8. The sample's face in canvas pixels.
    const double k = FW / sampleSize.width();
    // The sample's positions are in its own pixels. Scaling by k matches the drawn sample, and
    // runAnalyzer then recomputes the canvas positions that the fit and mask use.
    m_back.originalEyeLPos *= k;
    m_back.originalEyeRPos *= k;
    m_back.originalMouthPos *= k;
    m_back.originalChinPos *= k;
    m_back.imageSize = QSizeF(FW, FH);
    m_back.runAnalyzer();
    const QString backError = unusableGeometry(m_back, "sample");
    if (!backError.isEmpty())
        return failWithError(QStringLiteral("face transplant: %1").arg(backError));

    // 9-11. Fit, and the clip of the face-shaped mask.
    const Fit fit = fitFaces(m_front, m_back);
    const QPointF mouth = maskMouth(m_front, m_back, fit.sy);
    const QImage mask = createMaskImageForBaseEyeL(m_back.eyeLPos, m_back.eyeRPos, mouth);
    if (mask.isNull())
        return failWithError(QStringLiteral("face transplant: the mask image \"mask_ilvex.png\" is missing"));
    // Saved before clipping, so the clip and the transforms below end at restoreGState and the
    // returned image keeps the sample outside the mask.
    ctx.saveGState();
    ctx.clipToImageMask(QRectF(0, 0, FW, FH), mask);

    // 12. The user's face recoloured to the sample's skin.
    face.setUseHardEncodedAverage(true);
    face.setAverageLeft(front.left);
    face.setAverageRight(front.right);
    // Uses the analyzed user positions, which are pixels of the rendered photo, the same space the
    // face image is drawn in.
    face.setHueLeft(back.left, m_front.eyeLPos, back.right, m_front.eyeRPos);

    // 13. Pasted with its left eye on the sample's. The face is drawn at the rendered photo's
    // own size: the user's positions are pixels of that photo, whatever the output size.
    const QSizeF rendered = ImageUtils::getImagePixelSize(image);
    // The same transform trick as the mask: offsetting by the user's left eye puts it at the
    // origin, so it lands on the sample's left eye after the turn and scale.
    ctx.translateCTM(m_back.eyeLPos.x(), m_back.eyeLPos.y());
    ctx.rotateCTM(fit.angle);
    ctx.scaleCTM(fit.sx, fit.sy);
    ctx.drawImage(QRectF(-m_front.eyeLPos.x(), -m_front.eyeLPos.y(), rendered.width(), rendered.height()), face.getImage());
    ctx.restoreGState();
    return Image(ctx.takeImage());
}

} // namespace velm
