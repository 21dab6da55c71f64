// The close button of the full-screen advertisement and of the banners, "ad-banner-bt-close":
// a dark disc with a light rim and a cross, 44 points.
#include "ScreenPaint.h"

namespace velm::artwork::screenart {
namespace {

QImage paintClose(double scale)
{
    Canvas canvas(QSizeF(44, 44), scale, false);
    QPainter p(&canvas.image);
    beginPoints(p, scale);
    const QPointF c(22, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawEllipse(c + QPointF(0, 1.2), 18, 18);
    QRadialGradient body(c + QPointF(-4, -6), 22);
    body.setColorAt(0, QColor(80, 70, 66));
    body.setColorAt(1, QColor(20, 16, 14));
    p.setBrush(body);
    p.setPen(QPen(palette::cream, 2.4));
    p.drawEllipse(c, 16.5, 16.5);
    p.setPen(QPen(palette::cream, 3.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-6.5, -6.5), c + QPointF(6.5, 6.5));
    p.drawLine(c + QPointF(6.5, -6.5), c + QPointF(-6.5, 6.5));
    return canvas.image;
}

const bool registered = [] {
    registerScaled(QStringLiteral("ad-banner-bt-close.png"), [](double s) { return paintClose(s); });
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
