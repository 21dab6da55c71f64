#include "MarkerPlacement.h"

#include "Bundle.h"
#include "ImageUtils.h"

#include <QImageReader>

namespace velm {

namespace {

QSizeF markerImageSize(const QString &name)
{
    const QString path = Bundle::path(name);
    if (!path.isEmpty()) {
        const QSize size = QImageReader(path).size();
        if (size.isValid() && !size.isEmpty())
            return QSizeF(size);
    }
    return QSizeF(MarkerPlacement::kFallbackMarkerSide, MarkerPlacement::kFallbackMarkerSide);
}

// A fraction of the face rectangle as a marker centre.
QPointF fromFraction(const QRectF &face, QPointF f, double scale)
{
    return QPointF((face.x() + face.width() * f.x()) * scale, (face.y() + face.height() * f.y()) * scale);
}

} // namespace

double MarkerPlacement::imageScale(const DeviceProfile &device, const Image &workingPhoto)
{
    const double width = ImageUtils::getImagePixelSize(workingPhoto).width();
    return width > 0 ? device.screenPoints.width() / width : 0.0;
}

MarkerSizes MarkerPlacement::bundleMarkerSizes(const DeviceProfile &device)
{
    const bool tablet = device.isTablet();
    return {markerImageSize(tablet ? QStringLiteral("pointer-mouth-ipad.png") : QStringLiteral("pointer_mouth.png")),
            markerImageSize(tablet ? QStringLiteral("pointer-chin-ipad.png") : QStringLiteral("pointer_chin.png"))};
}

double MarkerPlacement::chinLimit(const DeviceProfile &device)
{
    return device.isTablet() ? 1000.0 : 420.0;
}

QPointF MarkerPlacement::eyeCentre(const QRectF &face, QPointF stored, bool left, double scale)
{
    if (!isZero(stored))
        return fromFraction(face, stored, scale);
    // The single-point defaults are worked in single precision.
    const float x = float(face.x()), y = float(face.y()), w = float(face.width()), h = float(face.height());
    const float s = float(scale);
    const float across = left ? 2.0f : 4.0f;
    return QPointF((x + across * w / 6.0f) * s, (y + h / 3.0f) * s);
}

QPointF MarkerPlacement::mouthCentre(const QRectF &face, QPointF storedMouth, QPointF storedEyeL, QPointF storedEyeR,
                                     double scale)
{
    if (isEmptyFace(face)) {
        // Square to the eye line, towards the chin (y grows downwards).
        const QPointF m = (storedEyeL + storedEyeR) / 2;
        const QPointF v = storedEyeR - storedEyeL;
        return QPointF(m.x() - 1.15 * v.y(), m.y() + 1.15 * v.x()) * scale;
    }
    if (!isZero(storedMouth))
        return fromFraction(face, storedMouth, scale);
    const float x = float(face.x()), y = float(face.y()), w = float(face.width()), h = float(face.height());
    const float s = float(scale);
    return QPointF((x + 0.5f * w) * s, (y + 5.0f * h / 6.0f) * s);
}

QPointF MarkerPlacement::chinCentre(const QRectF &face, QPointF eyeL, QPointF eyeR, QPointF mouth, QPointF storedEyeL,
                                    QPointF storedEyeR, double scale)
{
    if (isEmptyFace(face)) {
        const QPointF m = (storedEyeL + storedEyeR) / 2 * scale;
        return mouth + 0.6 * (mouth - m);
    }
    const QPointF m = (eyeL + eyeR) / 2;
    return mouth + 0.65 * (mouth - m);
}

void MarkerPlacement::applyChinLimit(QPointF *chin, QPointF *mouth, const MarkerSizes &sizes, double limit)
{
    const double chinHalf = sizes.chin.height() / 2;
    if (chin->y() + chinHalf > limit)
        chin->setY(limit + 10 - chinHalf);  // 10 points past the limit, as the screen has it
    const double chinTop = chin->y() - chinHalf;
    const double mouthHalf = sizes.mouth.height() / 2;
    if (chinTop < mouth->y() + mouthHalf)
        mouth->setY(chinTop - mouthHalf);
}

PlacedMarkers MarkerPlacement::placeEyesMouthChin(PhotoState *state, double scale, const MarkerSizes &sizes,
                                                  const DeviceProfile &device)
{
    const QRectF &face = state->faceRect;
    PlacedMarkers p;
    p.eyeL = eyeCentre(face, state->eyeLPos, true, scale);
    p.eyeR = eyeCentre(face, state->eyeRPos, false, scale);
    // From here on the stored eyes are pixels; the mouth and chin rules rely on it.
    state->eyeLPos = p.eyeL / scale;
    state->eyeRPos = p.eyeR / scale;
    p.mouth = mouthCentre(face, state->mouthPos, state->eyeLPos, state->eyeRPos, scale);
    p.chin = chinCentre(face, p.eyeL, p.eyeR, p.mouth, state->eyeLPos, state->eyeRPos, scale);
    applyChinLimit(&p.chin, &p.mouth, sizes, chinLimit(device));
    return p;
}

} // namespace velm
