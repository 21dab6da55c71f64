/*
 * Out-of-line plane helpers for the mesh warps: normalising, unit vectors and angles of vectors,
 * midpoints and the signed turn between two directions, each trig call made in single precision.
 */
#include "VelmGeometry.h"

#include <cmath>
#include <numbers>

namespace velm {

QPointF normalizeVector(QPointF v)
{
    const double inv = 1.0 / vectorLength(v);
    return QPointF(v.x() * inv, v.y() * inv);
}

QPointF unitVectorForAngle(double radians)
{
    const float a = static_cast<float>(radians);
    return QPointF(std::cos(a), std::sin(a));
}

double vectorAngle(QPointF v)
{
    return static_cast<double>(std::atan2(static_cast<float>(v.y()), static_cast<float>(v.x())));
}

QPointF midpoint(QPointF a, QPointF b)
{
    return (a + b) / 2.0;
}

double turnBetween(QPointF a, QPointF b)
{
    // Example: a at 170° and b at -170° differ by 340°, which folds to -20°.
    double d = vectorAngle(a) - vectorAngle(b);
    if (d > std::numbers::pi)
        d -= 2 * std::numbers::pi;
    else if (d < -std::numbers::pi)
        d += 2 * std::numbers::pi;
    return d;
}

bool isFinitePoint(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace velm
