/*
 * Turns confirmed marker centres back into working-photo pixels and, for hand-placed eyes,
 * rebuilds the working photo from the full photo. recropAroundEyes maps the markers into
 * full-photo pixels with convertPoint, builds a face square from the eye distance and has
 * FaceDetector::cropAroundFace cut around it. The Recrop result changes nothing until applyRecrop
 * stores it in the state.
 */
#include "MarkerHandOver.h"

#include "FaceDetector.h"
#include "ImageUtils.h"
#include "VelmGeometry.h"

#include <cmath>

namespace velm {

void MarkerHandOver::writeMarkers(PhotoState *state, const MarkerCentres &c, const MarkerGroups &groups, double scale)
{
    // Written as !(scale > 0) so that NaN is rejected too; scale 0.5 turns a centre at (160, 200)
    // into pixel (320, 400).
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    auto px = [scale](QPointF p) { return QPointF(p.x() / scale, p.y() / scale); };
    if (groups.eyes) {
        state->eyeLPos = px(c.eyeL);
        state->eyeRPos = px(c.eyeR);
    }
    if (groups.mouth)
        state->mouthPos = px(c.mouth);
    if (groups.chin)
        state->chinPos = px(c.chin);
    if (groups.ears) {
        state->earLPos = px(c.earL);
        state->earRPos = px(c.earR);
    }
    if (groups.eyebrows) {
        state->eyebrowLPos = px(c.eyebrowL);
        state->eyebrowRPos = px(c.eyebrowR);
    }
    if (groups.nose)
        state->nosePos = px(c.nose);
}

std::optional<MarkerHandOver::Recrop> MarkerHandOver::recropAroundEyes(const Image &fullPhoto, QSizeF workingSize,
                                                                       QPointF eyeL, QPointF eyeR, QPointF mouth,
                                                                       QPointF chin, const DeviceProfile &device)
{
    if (fullPhoto.isNull() || workingSize.isEmpty())
        return std::nullopt;
    for (QPointF p : {eyeL, eyeR, mouth, chin}) {
        if (!isFinitePoint(p))
            return std::nullopt;
    }
    const QSizeF full = ImageUtils::getImagePixelSize(fullPhoto);
    const QPointF p1 = ImageUtils::convertPoint(eyeL, workingSize, full);
    const QPointF p2 = ImageUtils::convertPoint(eyeR, workingSize, full);
    const QPointF p3 = ImageUtils::convertPoint(mouth, workingSize, full);
    const QPointF p4 = ImageUtils::convertPoint(chin, workingSize, full);

    const float d = float(pointDistance(p1, p2));
    // The negated comparison also rejects a NaN distance.
    if (!(d >= kMinRecropEyeDistance))
        return std::nullopt;
    // The left eye one eye distance from the square's left and top edges; the side three.
    const QRectF square(p1.x() - d, p1.y() - d, 3.0 * d, 3.0 * d);
    // Because the square starts one eye distance before the left eye, fx and fy both come out as
    // one third, and the eye keeps that fraction inside the new face rectangle.
    const float fx = float(p1.x() - square.x()) / (3.0f * d);
    const float fy = float(p1.y() - square.y()) / (3.0f * d);

    const FaceDetector::WorkingPhoto crop = FaceDetector::cropAroundFace(fullPhoto, square, device);
    if (crop.image.isNull() || !(crop.faceRect.width() > 0))
        return std::nullopt;
    const QRectF &r = crop.faceRect;
    // k converts full-photo pixels to new working-photo pixels: a square of side 300 cut into a
    // faceRect 150 wide gives k 0.5, so a mouth 120 pixels below the eye lands 60 below e.
    const float k = float(r.width()) / (3.0f * d);
    const QPointF e(r.x() + double(fx) * r.width(), r.y() + double(fy) * r.height());
    Recrop out;
    out.image = crop.image;
    out.faceRect = r;
    out.photoRect = crop.photoRect;
    out.square = square;
    out.eyeL = e;
    out.eyeR = e + (p2 - p1) * double(k);
    out.mouth = e + (p3 - p1) * double(k);
    out.chin = e + (p4 - p1) * double(k);
    return out;
}

void MarkerHandOver::applyRecrop(PhotoState *state, const Recrop &recrop, const MarkerGroups &groups)
{
    state->originalImage = recrop.image;
    state->faceRect = recrop.faceRect;
    state->photoRect = recrop.photoRect;
    if (groups.eyes) {
        state->eyeLPos = recrop.eyeL;
        state->eyeRPos = recrop.eyeR;
    }
    if (groups.mouth)
        state->mouthPos = recrop.mouth;
    if (groups.chin)
        state->chinPos = recrop.chin;
}

} // namespace velm
