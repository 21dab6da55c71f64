/*
 * Computes where markers start, in marker-layer points, from the stored face rectangle and marker
 * fractions, falling back to fixed proportions of the face or to the eye line when data is
 * missing. placeEyesMouthChin runs the eye, mouth and chin rules in that order, writing the eyes
 * back to the state as pixels before deriving the mouth and chin, then applies the chin limit. Ear
 * and eyebrow pairs come from a frame built on the stored eye line.
 */
#include "MarkerPlacement.h"

#include "Bundle.h"
#include "ImageUtils.h"
#include "VelmGeometry.h"

#include <QImageReader>

namespace velm {

namespace {

QSizeF markerImageSize(const QString &name)
{
    const QString path = Bundle::path(name);
    if (!path.isEmpty()) {
        // QImageReader reads the size from the file header without decoding the image; an
        // unreadable or empty image falls back to a square of kFallbackMarkerSide.
        const QSize size = QImageReader(path).size();
        if (size.isValid() && !size.isEmpty())
            return QSizeF(size);
    }
    return QSizeF(MarkerPlacement::kFallbackMarkerSide, MarkerPlacement::kFallbackMarkerSide);
}

// A fraction of the face rectangle as a marker centre.
QPointF fromFraction(const QRectF &face, QPointF f, double scale)
{
    // Face (100, 100, 200, 200), fraction (0.5, 0.25) and scale 0.5 give (100, 75).
    return QPointF((face.x() + face.width() * f.x()) * scale, (face.y() + face.height() * f.y()) * scale);
}

// The frame of the eye line for the ear and eyebrow pairs, in points: eye midpoint m, eye
// distance d, unit vector u along the line (left to right), n square to it towards the chin.
struct EyeFrame {
    QPointF m, u, n;
    double d = 0, angle = 0;
};

EyeFrame eyeFrame(QPointF storedEyeL, QPointF storedEyeR, double scale)
{
    const QPointF a = storedEyeL * scale, b = storedEyeR * scale;
    const QPointF v = b - a;
    EyeFrame f;
    f.angle = vectorAngle(v);
    f.d = pointDistance(a, b);
    f.m = (a + b) / 2;
    // Turning v a quarter as (-y, x) points down for a left-to-right line when y grows downwards:
    // v (100, 0) gives n (0, 1).
    f.n = normalizeVector(QPointF(-v.y(), v.x()));
    f.u = normalizeVector(v);
    // Coincident eyes have no line: keep the pair level rather than at NaN.
    if (!isFinitePoint(f.n) || !isFinitePoint(f.u)) {
        f.n = QPointF(0, 1);
        f.u = QPointF(1, 0);
    }
    return f;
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
    // Face (0, 0, 300, 300) at scale 1 puts the left eye at (100, 100) and the right one at (200,
    // 100).
    return QPointF((x + across * w / 6.0f) * s, (y + h / 3.0f) * s);
}

QPointF MarkerPlacement::mouthCentre(const QRectF &face, QPointF storedMouth, QPointF storedEyeL, QPointF storedEyeR,
                                     double scale)
{
    if (isEmptyFace(face)) {
        // Square to the eye line, towards the chin (y grows downwards).
        const QPointF m = (storedEyeL + storedEyeR) / 2;
        const QPointF v = storedEyeR - storedEyeL;
        // Eyes (100, 200) and (200, 200) put the mouth at (150, 315) in pixels, which is then
        // multiplied by the scale.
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
        // Here the mouth is already in points, so only the stored eye midpoint is scaled; both
        // branches extend the eye-to-mouth line, so eye midpoint (160, 100) and mouth (160, 200)
        // give a chin at (160, 265).
        return mouth + 0.6 * (mouth - m);
    }
    const QPointF m = (eyeL + eyeR) / 2;
    return mouth + 0.65 * (mouth - m);
}

void MarkerPlacement::applyChinLimit(QPointF *chin, QPointF *mouth, const MarkerSizes &sizes, double limit)
{
    const double chinHalf = sizes.chin.height() / 2;
    // On a phone with limit 420 and a chin 40 high, a chin at y 450 moves to 410; a mouth 40 high
    // at 380 then overlaps the chin top at 390 and rises to 370.
    if (chin->y() + chinHalf > limit)
        chin->setY(limit + 10 - chinHalf);  // 10 points past the limit, as the screen has it
    const double chinTop = chin->y() - chinHalf;
    const double mouthHalf = sizes.mouth.height() / 2;
    if (chinTop < mouth->y() + mouthHalf)
        mouth->setY(chinTop - mouthHalf);
}

PlacedPair MarkerPlacement::earCentres(QPointF storedEyeL, QPointF storedEyeR, double scale)
{
    const EyeFrame f = eyeFrame(storedEyeL, storedEyeR, scale);
    // Eyes (100, 200) and (200, 200) at scale 1 give d 100 and base (150, 235), so the ears sit at
    // (50, 235) and (250, 235).
    const QPointF base = f.m + 0.35 * f.d * f.n;
    return {base - f.d * f.u, base + f.d * f.u, f.angle};
}

PlacedPair MarkerPlacement::eyebrowCentres(QPointF storedEyeL, QPointF storedEyeR, double scale)
{
    const EyeFrame f = eyeFrame(storedEyeL, storedEyeR, scale);
    // Minus n lies above the eye line: the same eyes give base (150, 180) and eyebrows at (100,
    // 180) and (200, 180).
    const QPointF base = f.m - 0.2 * f.d * f.n;
    return {base - 0.5 * f.d * f.u, base + 0.5 * f.d * f.u, f.angle};
}

QPointF MarkerPlacement::noseCentre(const QRectF &face, QPointF storedNose, QPointF storedEyeL, QPointF storedEyeR,
                                    QPointF storedMouth, double scale)
{
    if (!isZero(storedNose))
        return fromFraction(face, storedNose, scale);
    if (isZero(storedEyeL) || isZero(storedEyeR) || isZero(storedMouth)) {
        const float x = float(face.x()), y = float(face.y()), w = float(face.width()), h = float(face.height());
        const float s = float(scale);
        return QPointF((x + 0.5f * w) * s, (y + 4.0f * h / 6.0f) * s);
    }
    const QPointF m = (storedEyeL + storedEyeR) / 2;
    // Eye midpoint (150, 200) and mouth (150, 300) give (150, 270) before scaling.
    return (storedMouth - 0.3 * (storedMouth - m)) * scale;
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
    // The limit comes last, once both mouth and chin exist, because it may move either of them.
    applyChinLimit(&p.chin, &p.mouth, sizes, chinLimit(device));
    return p;
}

} // namespace velm
