// The special-offer screen's artwork: the speech bubble (a white shape that the screen fills
// with its colour and stretches between its corners: 8 points top and left, 18 bottom and
// right, the tail in the bottom-right corner), the close button, and the "free" and "new"
// badges laid on the sibling's icon.
#include "ScreenPaint.h"

#include <cmath>
#include <numbers>

namespace velm::artwork::screenart {
namespace {

// 40 x 40 points: a rounded body over (0, 0, 34, 30) and a tail down to the bottom-right.
QImage paintBubble(double scale)
{
    Canvas canvas(QSizeF(40, 40), scale, false);
    QPainter p(&canvas.image);
    beginPoints(p, scale);
    QPainterPath body;
    body.addRoundedRect(QRectF(0.5, 0.5, 33, 29), 7, 7);
    QPainterPath tail;
    tail.moveTo(20, 28);
    tail.quadTo(27, 33, 36, 39);
    tail.quadTo(31, 32, 31, 26);
    tail.closeSubpath();
    p.fillPath(body.united(tail), Qt::white);
    return canvas.image;
}

QImage paintClose(double scale)
{
    return paintCloseDisc({36, 80, 15, QPointF(-3, -5), 18, QColor(236, 72, 58), QColor(150, 22, 14), Qt::white,
                           13.5, 3.0, 5.5},
                          scale);
}

// A round seal with a short word, 34 points.
QImage paintBadge(double scale, const QString &word, QColor from, QColor to)
{
    Canvas canvas(QSizeF(34, 34), scale, false);
    QPainter p(&canvas.image);
    beginPoints(p, scale);
    const QPointF c(17, 17);
    QPainterPath seal;
    const int points = 16;
    for (int i = 0; i <= 2 * points; ++i) {
        const double a = i * std::numbers::pi / points - std::numbers::pi / 2;
        const double r = i % 2 ? 14.2 : 16.0;
        const QPointF q = c + QPointF(std::cos(a) * r, std::sin(a) * r);
        i == 0 ? seal.moveTo(q) : seal.lineTo(q);
    }
    p.fillPath(seal.translated(0, 1), QColor(0, 0, 0, 70));
    QLinearGradient g(0, 2, 0, 32);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillPath(seal, g);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 11.5, 11.5);
    QFont f;
    f.setBold(true);
    f.setPixelSize(word.size() > 3 ? 8 : 10);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 34, 34), Qt::AlignCenter, word);
    return canvas.image;
}

const bool registered = [] {
    registerScaled(QStringLiteral("special-ad-bubble.png"), [](double s) { return paintBubble(s); });
    registerScaled(QStringLiteral("special-ad-close.png"), [](double s) { return paintClose(s); });
    registerScaled(QStringLiteral("special-ad-badge-free.png"),
                   [](double s) { return paintBadge(s, QStringLiteral("FREE"), palette::gold, palette::goldDark); });
    registerScaled(QStringLiteral("special-ad-badge-new.png"),
                   [](double s) { return paintBadge(s, QStringLiteral("NEW"), QColor(60, 150, 70), QColor(26, 90, 36)); });
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
