// The four corner images laid over the window: black outside a quarter circle, so the
// screen's corners look rounded like the phone's glass.
#include "ScreenPaint.h"

#include <QPainterPath>

namespace velm::artwork::screenart {
namespace {

constexpr double kRadius = 7.0;  // points

QImage paintCorner(bool right, bool bottom, double scale)
{
    Canvas c(QSizeF(kRadius, kRadius), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QPainterPath outside;
    outside.addRect(QRectF(0, 0, kRadius, kRadius));
    QPainterPath round;
    const QPointF centre(right ? 0 : kRadius, bottom ? 0 : kRadius);
    round.addEllipse(centre, kRadius, kRadius);
    p.fillPath(outside.subtracted(round), Qt::black);
    return c.image;
}

const bool registered = [] {
    registerScaled(QStringLiteral("corner-top-left.png"), [](double s) { return paintCorner(false, false, s); });
    registerScaled(QStringLiteral("corner-top-right.png"), [](double s) { return paintCorner(true, false, s); });
    registerScaled(QStringLiteral("corner-bottom-left.png"), [](double s) { return paintCorner(false, true, s); });
    registerScaled(QStringLiteral("corner-bottom-right.png"), [](double s) { return paintCorner(true, true, s); });
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
