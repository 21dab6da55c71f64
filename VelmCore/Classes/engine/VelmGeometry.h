#pragma once
// Plane geometry of the mesh warps and face geometry. Arguments and results are double
// pairs, but each computation goes through single precision, as the stored constants of the
// warps assume.
//
// Thread safety: pure functions.
#include <QPointF>
#include <cmath>

namespace velm {

// x^2 + y^2 in double, converted to float, square root in float, widened. Inline: the mesh
// warps call it for every node.
inline double vectorLength(QPointF v)
{
    const float sq = static_cast<float>(v.x() * v.x() + v.y() * v.y());
    return static_cast<double>(std::sqrt(sq));
}
inline double pointDistance(QPointF a, QPointF b)
{
    return vectorLength(a - b);
}
// v times 1 / length (division in double); the zero vector gives non-finite components.
QPointF normalizeVector(QPointF v);
// (cos, sin) of the angle in float.
QPointF unitVectorForAngle(double radians);
// atan2f(y, x), in -pi..pi.
double vectorAngle(QPointF v);
// The point halfway between a and b.
QPointF midpoint(QPointF a, QPointF b);
// The turn from direction b to direction a, folded into -pi..pi, so that two directions either
// side of the negative x axis do not differ by nearly a whole turn.
double turnBetween(QPointF a, QPointF b);
// Both components finite.
bool isFinitePoint(QPointF p);

} // namespace velm
