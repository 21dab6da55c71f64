/*
 * Pure rules for dragging markers: a whole-point finger offset fixed when the touch begins, a new
 * centre rounded down, confined to the bounds and nudged by 0.1, and confinement of existing
 * centres to the same range. The angle helpers and linkedPartner keep ear and eyebrow pairs
 * parallel to the eye line.
 */
#include "MarkerDrag.h"

#include "SafeMath.h"
#include "VelmGeometry.h"

#include <algorithm>
#include <cmath>

namespace velm {

QPoint MarkerDrag::touchOffset(QPointF centre, QPointF touch)
{
    return QPoint(toInt<int>(centre.x() - touch.x()), toInt<int>(centre.y() - touch.y()));
}

namespace {

// floor(v) kept within [ceil(low), ceil(high) - 1]; a span under one point does not confine.
float confinedFloor(float v, double low, double high)
{
    // With bounds 0 to 300, 305.7 floors to 305 and then clamps to 299. A non-finite sum falls
    // back to ceil(low), or to 0.
    float f = std::floor(v);
    if (!std::isfinite(f))
        f = std::isfinite(low) ? std::ceil(float(low)) : 0.0f;
    if (high - low >= 1) {
        const float first = std::ceil(float(low)), last = std::ceil(float(high)) - 1;
        f = std::clamp(f, first, std::max(first, last));
    }
    return f;
}

} // namespace

QPointF MarkerDrag::movedCentre(QPointF location, QPoint offset, const QRectF &bounds)
{
    // The sums are rounded down in single precision; the 0.1 comes afterwards.
    const float x = confinedFloor(float(location.x()) + float(offset.x()), bounds.left(), bounds.right());
    const float y = confinedFloor(float(location.y()) + float(offset.y()), bounds.top(), bounds.bottom());
    return QPointF(double(x) + 0.1, double(y) + 0.1);
}

QPointF MarkerDrag::confined(QPointF centre, const QRectF &bounds)
{
    auto keep = [](double v, double low, double high) {
        // No floor here; the upper bound adds 0.1 so that a centre already produced by
        // movedCentre, such as 299.1, is left as it is.
        if (!std::isfinite(v))
            return std::ceil(low) + 0.1;
        if (high - low < 1)
            return v;
        return std::clamp(v, std::ceil(low), std::ceil(high) - 1 + 0.1);
    };
    return QPointF(keep(centre.x(), bounds.left(), bounds.right()), keep(centre.y(), bounds.top(), bounds.bottom()));
}

double MarkerDrag::eyeLineAngle(QPointF eyeL, QPointF eyeR)
{
    return vectorAngle(eyeR - eyeL);
}

double MarkerDrag::storedEyeLineAngle(QPointF storedEyeL, QPointF storedEyeR, double scale)
{
    return vectorAngle((storedEyeR - storedEyeL) * scale);
}

QPointF MarkerDrag::linkedPartner(QPointF dragged, QPointF partner, bool draggedIsRight, QPointF storedEyeL,
                                  QPointF storedEyeR, double scale)
{
    // From the right eye towards the left one.
    QPointF u = normalizeVector((storedEyeL - storedEyeR) * scale);
    // Stored eyes (100, 200) and (200, 200) give u (-1, 0); a dragged right marker at (300, 50)
    // with its partner at (250, 60) moves the partner to about (249, 50).
    if (!isFinitePoint(u))
        u = QPointF(-1, 0);
    const double length = vectorLength(partner - dragged);
    return draggedIsRight ? dragged + length * u : dragged - length * u;
}

} // namespace velm
