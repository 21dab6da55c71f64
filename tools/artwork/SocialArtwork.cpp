// The album browser's picture: the placeholder shown in a photo cell or an album row until its
// thumbnail arrives.
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A soft grey tile with a small landscape (a sun and two hills), drawn at scale.
QImage paintThumbnailPlaceholder(double scale)
{
    const int side = int(75 * scale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(226, 228, 232));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(196, 200, 208));
    p.drawEllipse(QPointF(50, 26), 7, 7);
    QPainterPath hills;
    hills.moveTo(14, 56);
    hills.lineTo(31, 34);
    hills.lineTo(42, 47);
    hills.lineTo(49, 40);
    hills.lineTo(61, 56);
    hills.closeSubpath();
    p.setBrush(QColor(176, 181, 191));
    p.drawPath(hills);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(176, 181, 191), 1.5));
    p.drawRoundedRect(QRectF(10.5, 14.5, 54, 46), 4, 4);
    return image;
}

} // namespace

VELM_ARTWORK("thumbnail_placeholder.png", [] { return paintThumbnailPlaceholder(1); });
VELM_ARTWORK("thumbnail_placeholder@2x.png", [] { return paintThumbnailPlaceholder(2); });
