// The filters panel's artwork: the panel's background (it continues the result screen's bottom
// bar downward) and the icons of the sibling applications that a locked filter shows.
#include "ScreenPaint.h"

#include <QRadialGradient>

namespace velm::artwork::screenart {
namespace {

QImage paintPanelBackground(QSizeF size, double scale)
{
    Canvas c(size, scale, true);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const double w = size.width(), h = size.height();
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, QColor(40, 22, 17));
    body.setColorAt(1, QColor(18, 10, 8));
    p.fillRect(QRectF(0, 0, w, h), body);
    // A warm glow behind the row of icons.
    QRadialGradient glow(QPointF(w / 2, h * 0.45), w * 0.55);
    glow.setColorAt(0, QColor(150, 84, 52, 60));
    glow.setColorAt(1, QColor(150, 84, 52, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);
    // Fine diagonal lines, like a linen weave.
    p.setPen(QPen(QColor(255, 230, 190, 9), 1));
    for (double x = -h; x < w; x += 6)
        p.drawLine(QPointF(x, h), QPointF(x + h, 0));
    // The seam under the bar: a dark line, then a faint highlight.
    p.fillRect(QRectF(0, 0, w, 1), QColor(0, 0, 0, 120));
    p.fillRect(QRectF(0, 1, w, 1), QColor(255, 220, 170, 22));
    p.end();
    addGrain(c.image, uint32_t(w), 3);
    return c.image;
}

// A sibling application's icon: a rounded square in its own colour with a cream glyph.
using Glyph = void (*)(QPainter &, double s);

QImage paintAppIcon(double scale, QColor top, QColor bottom, Glyph glyph)
{
    const double side = 57;
    Canvas c(QSizeF(side, side), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 10, 10);
    QLinearGradient g(0, 0, 0, side);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(shape, g);
    p.save();
    p.setClipPath(shape);
    glyph(p, side);
    QPainterPath gloss;
    gloss.addEllipse(QRectF(-side * 0.3, -side * 0.62, side * 1.6, side * 1.05));
    p.fillPath(gloss, QColor(255, 255, 255, 40));
    p.restore();
    p.strokePath(shape, QPen(QColor(0, 0, 0, 70), 1));
    return c.image;
}

const QColor kGlyph(250, 240, 222);

// A round, full face with a double chin.
void chubbyGlyph(QPainter &p, double s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawEllipse(QPointF(s / 2, s * 0.47), s * 0.31, s * 0.29);
    p.setBrush(QColor(0, 0, 0, 60));
    for (int side : {-1, 1})
        p.drawEllipse(QPointF(s / 2 + side * s * 0.11, s * 0.42), s * 0.035, s * 0.035);
    p.setPen(QPen(QColor(0, 0, 0, 60), s * 0.03, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(s * 0.4, s * 0.5, s * 0.2, s * 0.1), 200 * 16, 140 * 16);
    p.drawArc(QRectF(s * 0.36, s * 0.62, s * 0.28, s * 0.1), 200 * 16, 140 * 16);
}

// A bald dome with its shine.
void baldGlyph(QPainter &p, double s)
{
    QPainterPath head;
    head.addEllipse(QRectF(s * 0.22, s * 0.16, s * 0.56, s * 0.66));
    p.fillPath(head, kGlyph);
    QRadialGradient shine(QPointF(s * 0.4, s * 0.3), s * 0.14);
    shine.setColorAt(0, QColor(255, 255, 255, 230));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, s, s), shine);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    for (int side : {-1, 1})
        p.drawEllipse(QPointF(s / 2 + side * s * 0.1, s * 0.52), s * 0.03, s * 0.03);
}

// An old face: white hair at the sides and lines across the forehead.
void agedGlyph(QPainter &p, double s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawEllipse(QRectF(s * 0.25, s * 0.18, s * 0.5, s * 0.62));
    p.setBrush(QColor(255, 255, 255));
    for (int side : {-1, 1})
        p.drawEllipse(QPointF(s / 2 + side * s * 0.26, s * 0.4), s * 0.07, s * 0.12);
    p.setPen(QPen(QColor(0, 0, 0, 70), s * 0.022, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i)
        p.drawArc(QRectF(s * 0.36, s * (0.26 + 0.045 * i), s * 0.28, s * 0.08), 30 * 16, 120 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    for (int side : {-1, 1})
        p.drawEllipse(QPointF(s / 2 + side * s * 0.1, s * 0.5), s * 0.03, s * 0.03);
}

const bool registered = [] {
    registerScaled(QStringLiteral("result-filters-background.jpg"), [](double s) { return paintPanelBackground(QSizeF(320, 140), s); });
    registerScaled(QStringLiteral("result-filters-background-ipad.jpg"),
                   [](double s) { return paintPanelBackground(QSizeF(768, 140), s); }, false);
    registerScaled(QStringLiteral("icon_pendral.png"),
                   [](double s) { return paintAppIcon(s, QColor(236, 130, 70), QColor(170, 64, 30), chubbyGlyph); });
    registerScaled(QStringLiteral("icon_surmel.png"),
                   [](double s) { return paintAppIcon(s, QColor(90, 150, 200), QColor(32, 72, 130), baldGlyph); });
    registerScaled(QStringLiteral("icon_ostrel.png"),
                   [](double s) { return paintAppIcon(s, QColor(150, 130, 190), QColor(70, 52, 110), agedGlyph); });
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
