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

// floor(v) kept within [0, extent - 1]; an extent of no size does not confine.
float confinedFloor(float v, double extent)
{
    float f = std::floor(v);
    if (!std::isfinite(f))
        f = 0;
    if (extent >= 1) {
        const float last = std::ceil(float(extent)) - 1;
        f = std::clamp(f, 0.0f, last);
    }
    return f;
}

} // namespace

QPointF MarkerDrag::movedCentre(QPointF location, QPoint offset, QSizeF layer)
{
    // The sums are rounded down in single precision; the 0.1 comes afterwards.
    const float x = confinedFloor(float(location.x()) + float(offset.x()), layer.width());
    const float y = confinedFloor(float(location.y()) + float(offset.y()), layer.height());
    return QPointF(double(x) + 0.1, double(y) + 0.1);
}

QPointF MarkerDrag::confined(QPointF centre, QSizeF layer)
{
    auto keep = [](double v, double extent) {
        if (!std::isfinite(v))
            return 0.1;
        if (extent < 1)
            return v;
        const double last = std::ceil(extent) - 1 + 0.1;
        return std::clamp(v, 0.0, last);
    };
    return QPointF(keep(centre.x(), layer.width()), keep(centre.y(), layer.height()));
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
    if (!isFinitePoint(u))
        u = QPointF(-1, 0);
    const double length = vectorLength(partner - dragged);
    return draggedIsRight ? dragged + length * u : dragged - length * u;
}

} // namespace velm
