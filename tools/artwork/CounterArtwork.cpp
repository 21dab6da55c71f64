// The year counter's odometer and the photo button's placeholder: a strip of ten ivory digit
// cells, the shadow that rounds each wheel, nine motion-blurred frames of a spinning wheel,
// and a framed portrait silhouette for a button that has no photo yet.
#include "ScreenPaint.h"

#include <QFontDatabase>
#include <algorithm>
#include <cmath>
#include <vector>

namespace velm::artwork::screenart {
namespace {

constexpr double kCellW = 17, kCellH = 22;
constexpr int kDigits = 10;
constexpr int kBlurredFrames = 9;

const QColor kIvory(250, 244, 228);
const QColor kInk(40, 26, 20);

QFont digitFont(double pixelSize)
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"));
        const QStringList f = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return f.isEmpty() ? QStringLiteral("DejaVu Sans") : f.first();
    }();
    QFont font(family);
    font.setBold(true);
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Flat digit cells, one under the other, `copies` strips long; in points.
void drawFlatCells(QPainter &p, int copies)
{
    p.setFont(digitFont(17));
    for (int i = 0; i < kDigits * copies; ++i) {
        const QRectF cell(0, i * kCellH, kCellW, kCellH);
        p.fillRect(cell, kIvory);
        p.setPen(kInk);
        p.drawText(cell.adjusted(0, 0.5, 0, 0.5), Qt::AlignCenter, QString::number(i % kDigits));
    }
}

// The wheel's curvature on one cell: the ivory darkens toward its top and bottom edges.
void shadeCell(QPainter &p, const QRectF &cell)
{
    QLinearGradient g(cell.topLeft(), cell.bottomLeft());
    g.setColorAt(0.0, QColor(60, 36, 24, 120));
    g.setColorAt(0.22, QColor(60, 36, 24, 20));
    g.setColorAt(0.5, QColor(255, 255, 255, 30));
    g.setColorAt(0.78, QColor(60, 36, 24, 20));
    g.setColorAt(1.0, QColor(60, 36, 24, 140));
    p.fillRect(cell, g);
}

QImage paintStrip(double s)
{
    Canvas c(QSizeF(kCellW, kCellH * kDigits), s, true);
    QPainter p(&c.image);
    beginPoints(p, s);
    drawFlatCells(p, 1);
    for (int i = 0; i < kDigits; ++i)
        shadeCell(p, QRectF(0, i * kCellH, kCellW, kCellH));
    p.end();
    addGrain(c.image, 31, 2);
    return c.image;
}

// Over the wheel: the window's dark rim at top and bottom and thin side edges, clear inside.
QImage paintShadow(double s)
{
    Canvas c(QSizeF(kCellW, kCellH), s, false);
    QPainter p(&c.image);
    beginPoints(p, s);
    const QRectF r(0, 0, kCellW, kCellH);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, QColor(0, 0, 0, 170));
    g.setColorAt(0.18, QColor(0, 0, 0, 40));
    g.setColorAt(0.35, QColor(0, 0, 0, 0));
    g.setColorAt(0.65, QColor(0, 0, 0, 0));
    g.setColorAt(0.82, QColor(0, 0, 0, 50));
    g.setColorAt(1.0, QColor(0, 0, 0, 190));
    p.fillRect(r, g);
    QLinearGradient side(r.topLeft(), r.topRight());
    side.setColorAt(0.0, QColor(0, 0, 0, 90));
    side.setColorAt(0.12, QColor(0, 0, 0, 0));
    side.setColorAt(0.88, QColor(0, 0, 0, 0));
    side.setColorAt(1.0, QColor(0, 0, 0, 90));
    p.fillRect(r, side);
    p.setPen(QPen(palette::goldDark, 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0.4, 0.4, -0.4, -0.4));
    p.end();
    return c.image;
}

// Frame i of the spin: the wheel turned by i / 9 of a turn, smeared along its motion.
QImage paintBlurred(double s, int frame)
{
    // Two strips long, so that the window never runs off the end.
    Canvas strip(QSizeF(kCellW, kCellH * kDigits * 2), s, true);
    {
        QPainter p(&strip.image);
        beginPoints(p, s);
        drawFlatCells(p, 2);
    }
    const QImage src = strip.image.convertToFormat(QImage::Format_ARGB32);
    const int w = src.width(), h = int(std::lround(kCellH * s));
    const int top = int(std::lround(frame * kCellH * kDigits / kBlurredFrames * s));
    const int radius = int(std::lround(4.5 * s));  // half the smear, in pixels
    QImage out(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int sy = std::clamp(top + y + k, 0, src.height() - 1);
                const QRgb c = src.pixel(x, sy);
                r += qRed(c);
                g += qGreen(c);
                b += qBlue(c);
                ++n;
            }
            out.setPixel(x, y, qRgb(r / n, g / n, b / n));
        }
    }
    QImage result = out.convertToFormat(QImage::Format_RGB32);
    QPainter p(&result);
    beginPoints(p, s);
    shadeCell(p, QRectF(0, 0, kCellW, kCellH));
    p.end();
    return result;
}

// The photo button's placeholder: an ivory card in a gold frame with a portrait silhouette.
QImage paintPhotoButton(double s)
{
    const QSizeF size(80, 80);
    Canvas c(size, s, false);
    QPainter p(&c.image);
    beginPoints(p, s);
    const QRectF r(0, 0, size.width(), size.height());
    QLinearGradient bg(r.topLeft(), r.bottomLeft());
    bg.setColorAt(0.0, palette::cream);
    bg.setColorAt(1.0, QColor(226, 208, 176));
    p.fillRect(r, bg);
    // Head and shoulders.
    QPainterPath body;
    body.addEllipse(QPointF(40, 34), 13, 15.5);
    QPainterPath shoulders;
    shoulders.moveTo(12, 80);
    shoulders.cubicTo(14, 58, 26, 52, 40, 52);
    shoulders.cubicTo(54, 52, 66, 58, 68, 80);
    shoulders.closeSubpath();
    body = body.united(shoulders);
    QLinearGradient sil(QPointF(0, 18), QPointF(0, 80));
    sil.setColorAt(0.0, palette::cocoaLight.lighter(130));
    sil.setColorAt(1.0, palette::cocoaLight);
    p.fillPath(body, sil);
    // A gold frame with an inner bevel.
    QLinearGradient rim(r.topLeft(), r.bottomRight());
    rim.setColorAt(0.0, palette::goldLight);
    rim.setColorAt(0.5, palette::gold);
    rim.setColorAt(1.0, palette::goldDark);
    p.setPen(QPen(QBrush(rim), 4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(2, 2, -2, -2));
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.drawRect(r.adjusted(4.5, 4.5, -4.5, -4.5));
    p.end();
    addGrain(c.image, 47, 2);
    return c.image;
}

const bool registered = [] {
    registerScaled(QStringLiteral("years-numbers.png"), [](double s) { return paintStrip(s); });
    registerScaled(QStringLiteral("years-shadow.png"), [](double s) { return paintShadow(s); });
    for (int i = 0; i < kBlurredFrames; ++i)
        registerScaled(QStringLiteral("years-number-blurred-%1.png").arg(i), [i](double s) { return paintBlurred(s, i); });
    registerScaled(QStringLiteral("photo-button.png"), [](double s) { return paintPhotoButton(s); });
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
