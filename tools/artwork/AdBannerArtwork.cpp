// The banners' artwork: the text banner's chevron, and the collection banner's empty slot,
// title and the two arrows that point at the icons. The arrows and the chevron are white: the
// banner lays them over its brown background at a low alpha. The close button is drawn with
// the full-screen advertisement's artwork.
#include "ScreenPaint.h"

#include <QFont>
#include <QPainterPath>

namespace velm::artwork::screenart {
namespace {

// A tall ">" in the text banner's top-right corner: 14 by 36 points.
QImage paintArrow(double scale)
{
    Canvas c(QSizeF(14, 36), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QPainterPath chevron;
    chevron.moveTo(2, 2);
    chevron.lineTo(12, 18);
    chevron.lineTo(2, 34);
    p.strokePath(chevron, QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    return c.image;
}

// An empty icon slot, 57 points: a sunken rounded square with a faint rim and a plus sign.
QImage paintPlaceholder(double scale)
{
    Canvas c(QSizeF(57, 57), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QRectF box(1.5, 1.5, 54, 54);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0.0, QColor(0, 0, 0, 90));
    fill.setColorAt(1.0, QColor(0, 0, 0, 40));
    p.fillPath(shape, fill);
    QLinearGradient rim(box.topLeft(), box.bottomLeft());
    rim.setColorAt(0.0, QColor(0, 0, 0, 110));
    rim.setColorAt(1.0, QColor(255, 240, 210, 60));
    p.strokePath(shape, QPen(QBrush(rim), 1.5));
    QPen plus(QColor(255, 240, 210, 50), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(plus);
    p.drawLine(QPointF(28.5, 20), QPointF(28.5, 37));
    p.drawLine(QPointF(20, 28.5), QPointF(37, 28.5));
    return c.image;
}

// The collection's title, 220 by 44 points: "Discover" in gold over a small "our other apps".
QImage paintTitle(double scale)
{
    Canvas c(QSizeF(220, 44), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QFont big(QStringLiteral("DejaVu Serif"));
    big.setStyleHint(QFont::Serif);
    big.setItalic(true);
    big.setBold(true);
    big.setPixelSize(24);
    QPainterPath word;
    const QFontMetricsF fm(big);
    const QString title = QStringLiteral("Discover");
    word.addText(QPointF((220 - fm.horizontalAdvance(title)) / 2, 24), big, title);
    p.fillPath(word.translated(0, 1.5), QColor(0, 0, 0, 120));
    QLinearGradient gold(0, 4, 0, 26);
    gold.setColorAt(0.0, palette::goldLight);
    gold.setColorAt(0.55, palette::gold);
    gold.setColorAt(1.0, palette::goldDark);
    p.fillPath(word, gold);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setStyleHint(QFont::SansSerif);
    small.setPixelSize(12);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    p.setFont(small);
    p.setPen(QColor(246, 234, 210, 190));
    p.drawText(QRectF(0, 28, 220, 16), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("OUR OTHER APPS"));
    // Two short rules beside the small line.
    p.setPen(QPen(QColor(226, 178, 88, 150), 1));
    p.drawLine(QPointF(12, 36), QPointF(44, 36));
    p.drawLine(QPointF(176, 36), QPointF(208, 36));
    return c.image;
}

// An arrow head with its shaft, pointing along the path's end.
void arrowHead(QPainter &p, QPointF tip, QPointF from, double size)
{
    const QLineF back(tip, from);
    QLineF a = back;
    a.setLength(size);
    QLineF b = a;
    a.setAngle(back.angle() + 35);
    b.setAngle(back.angle() - 35);
    QPainterPath head;
    head.moveTo(a.p2());
    head.lineTo(tip);
    head.lineTo(b.p2());
    p.strokePath(head, QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The home collection's arrow, 34 by 40 points: a curve that rises to the icons above.
QImage paintCollectionArrow(double scale)
{
    Canvas c(QSizeF(34, 40), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QPainterPath shaft;
    shaft.moveTo(6, 37);
    shaft.cubicTo(24, 34, 30, 20, 19, 4);
    p.strokePath(shaft, QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    arrowHead(p, QPointF(19, 4), QPointF(24, 13), 10);
    return c.image;
}

// The result collection's arrow, 26 by 20 points: pointing left, back at the icons.
QImage paintCollectionArrow2(double scale)
{
    Canvas c(QSizeF(26, 20), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QPainterPath shaft;
    shaft.moveTo(24, 17);
    shaft.cubicTo(18, 8, 12, 10, 4, 10);
    p.strokePath(shaft, QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    arrowHead(p, QPointF(4, 10), QPointF(12, 10), 8);
    return c.image;
}

const bool registered = [] {
    registerScaled(QStringLiteral("ad-banner-arrow.png"), paintArrow);
    registerScaled(QStringLiteral("ad-banner-collection-placeholder.png"), paintPlaceholder);
    registerScaled(QStringLiteral("ad-banner-collection-title.png"), paintTitle);
    registerScaled(QStringLiteral("ad-banner-collection-arrow.png"), paintCollectionArrow);
    registerScaled(QStringLiteral("ad-banner-collection-arrow2.png"), paintCollectionArrow2);
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
