#include "PhotoDrawing.h"

#include <QPainter>
#include <cmath>

namespace velm {

namespace {
constexpr int kMaxCanvasSide = 20000;
// Pixels read beyond the visible part so that the filters see real neighbours at its edges.
constexpr int kMargin = 2;

bool finitePositive(double v)
{
    return std::isfinite(v) && v > 0;
}

// A rectangle on whole pixels (to a thousandth).
bool isWhole(const QRectF &r)
{
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-3; };
    return whole(r.x()) && whole(r.y()) && whole(r.width()) && whole(r.height());
}
} // namespace

QTransform PhotoDrawing::uprightTransform(const Image &photo)
{
    const double w = photo.bitmapSize().width();
    const double h = photo.bitmapSize().height();
    // QTransform(m11, m12, m21, m22, dx, dy): x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
    switch (photo.orientation()) {
    case Orientation::Up: return QTransform();
    case Orientation::Down: return QTransform(-1, 0, 0, -1, w, h);          // (w - x, h - y)
    case Orientation::Left: return QTransform(0, -1, 1, 0, 0, w);           // (y, w - x)
    case Orientation::Right: return QTransform(0, 1, -1, 0, h, 0);          // (h - y, x)
    case Orientation::UpMirrored: return QTransform(-1, 0, 0, 1, w, 0);     // (w - x, y)
    case Orientation::DownMirrored: return QTransform(1, 0, 0, -1, 0, h);   // (x, h - y)
    case Orientation::LeftMirrored: return QTransform(0, 1, 1, 0, 0, 0);    // (y, x)
    case Orientation::RightMirrored: return QTransform(0, -1, -1, 0, h, w); // (h - y, w - x)
    }
    return QTransform();
}

QImage PhotoDrawing::drawUpright(const Image &photo, QSize canvasSize, const QRectF &target, QImage::Format format)
{
    if (canvasSize.isEmpty() || canvasSize.width() > kMaxCanvasSide || canvasSize.height() > kMaxCanvasSide)
        return QImage();
    QImage canvas(canvasSize, format);
    canvas.fill(Qt::transparent);
    if (photo.isNull() || !finitePositive(target.width()) || !finitePositive(target.height()) ||
        !std::isfinite(target.x()) || !std::isfinite(target.y()))
        return canvas;

    const QRectF visible = target.intersected(QRectF(QPointF(0, 0), QSizeF(canvasSize)));
    if (visible.isEmpty())
        return canvas;

    // The visible part in upright-photo pixels, then the whole pixels that cover it.
    const QSize upright = photo.uprightSize();
    const double sx = target.width() / upright.width();
    const double sy = target.height() / upright.height();
    const QRectF source((visible.x() - target.x()) / sx, (visible.y() - target.y()) / sy, visible.width() / sx,
                        visible.height() / sy);
    // Whole pixels covering it; a margin lets the filters see real neighbours at the edges,
    // except when the part is whole pixels already and then maps exactly.
    const bool whole = isWhole(source);
    const QRect covered =
        (whole ? source.toRect() : source.toAlignedRect().adjusted(-kMargin, -kMargin, kMargin, kMargin))
            .intersected(QRect(QPoint(0, 0), upright));
    if (covered.isEmpty())
        return canvas;

    // Read those pixels from the stored bitmap and turn only them.
    const QTransform toUpright = uprightTransform(photo);
    const QRect stored = toUpright.inverted().mapRect(QRectF(covered)).toAlignedRect();
    const QImage &bitmap = photo.bitmap();
    QImage piece;
    if (stored == bitmap.rect()) {
        piece = bitmap;
    } else if (photo.orientation() == Orientation::Up && bitmap.colorCount() == 0 && bitmap.depth() % 8 == 0) {
        // An upright part is read where it lies (a face's thumbnail from a 48-megapixel photo
        // would otherwise copy most of it first); the view is read-only and gone with this call.
        const uchar *first = bitmap.constBits() + qsizetype(stored.y()) * bitmap.bytesPerLine() +
                             qsizetype(stored.x()) * (bitmap.depth() / 8);
        piece = QImage(first, stored.width(), stored.height(), bitmap.bytesPerLine(), bitmap.format());
    } else {
        piece = bitmap.copy(stored);
    }
    piece = Image::applyOrientation(piece, photo.orientation());

    // Reduce by area-averaging first (straight to the visible size when the part is whole
    // pixels of both).
    double fx = 1.0, fy = 1.0;
    if (sx < 1.0 || sy < 1.0) {
        QSize reduced(std::max(1, int(std::lround(piece.width() * std::min(sx, 1.0)))),
                      std::max(1, int(std::lround(piece.height() * std::min(sy, 1.0)))));
        if (whole && isWhole(visible))
            reduced = visible.toRect().size();
        fx = double(reduced.width()) / piece.width();
        fy = double(reduced.height()) / piece.height();
        piece = piece.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QRectF from((source.x() - covered.x()) * fx, (source.y() - covered.y()) * fy, source.width() * fx,
                      source.height() * fy);
    // After a reduction the piece is within a pixel of its place and size: placing it by
    // nearest pixel keeps it sharp (a bilinear pass at a half-pixel offset would blur it),
    // at the cost of at most half a pixel. Enlargements are filtered.
    const bool placeOnly = (fx < 1.0 || fy < 1.0) && std::abs(from.width() / visible.width() - 1) < 0.01 &&
                           std::abs(from.height() / visible.height() - 1) < 0.01;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !placeOnly);
    painter.drawImage(visible, piece, from);
    painter.end();
    return canvas;
}

} // namespace velm
