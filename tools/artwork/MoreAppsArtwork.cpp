// The more-apps artwork: the corner button's pressed shade and soft edge, the panel's sheet
// (phone and tablet), its close button and the frame behind each application icon.
#include "ScreenPaint.h"

#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace velm::artwork::screenart {
namespace {

constexpr double kButton = 80.0;  // points

// Blurs an image's alpha in place (three box passes) and keeps its colour black.
void blurBlack(QImage &img, int radius)
{
    const int w = img.width(), h = img.height();
    std::vector<int> a(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[size_t(y) * size_t(w) + size_t(x)] = qAlpha(img.pixel(x, y));
    std::vector<int> tmp(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int s = 0;
                for (int k = -radius; k <= radius; ++k)
                    s += a[size_t(y) * size_t(w) + size_t(std::clamp(x + k, 0, w - 1))];
                tmp[size_t(y) * size_t(w) + size_t(x)] = s / (2 * radius + 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int s = 0;
                for (int k = -radius; k <= radius; ++k)
                    s += tmp[size_t(std::clamp(y + k, 0, h - 1)) * size_t(w) + size_t(x)];
                a[size_t(y) * size_t(w) + size_t(x)] = s / (2 * radius + 1);
            }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(0, 0, 0, a[size_t(y) * size_t(w) + size_t(x)]));
}

// The button's triangle in points: lower-right half of the square, its long edge 4 points in.
QPainterPath buttonTriangle()
{
    QPainterPath t;
    t.moveTo(4, kButton);
    t.lineTo(kButton, 4);
    t.lineTo(kButton, kButton);
    t.closeSubpath();
    return t;
}

// Pressed shade: the triangle in black, a little deeper towards the corner.
QImage paintButtonDark(double scale)
{
    Canvas c(QSizeF(kButton, kButton), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QLinearGradient g(QPointF(kButton / 2, kButton / 2), QPointF(kButton, kButton));
    g.setColorAt(0.0, QColor(0, 0, 0, 170));
    g.setColorAt(1.0, QColor(0, 0, 0, 235));
    p.fillPath(buttonTriangle(), g);
    return c.image;
}

// The soft edge, drawn in darken mode at the list's opacity: a blurred shadow cast up and left
// of the diagonal, and a faint inner shade along it so the triangle looks like a turned page.
QImage paintButtonShadow(double scale)
{
    Canvas c(QSizeF(kButton, kButton), scale, false);
    {
        QPainter p(&c.image);
        beginPoints(p, scale);
        p.translate(-2.5, -2.5);
        p.fillPath(buttonTriangle(), QColor(0, 0, 0, 200));
    }
    blurBlack(c.image, int(std::lround(3 * scale)));
    QPainter p(&c.image);
    beginPoints(p, scale);
    // Leave the triangle's body clear but for a shade near the fold.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(buttonTriangle(), Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QLinearGradient fold(QPointF(42, 42), QPointF(54, 54));
    fold.setColorAt(0.0, QColor(0, 0, 0, 110));
    fold.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillPath(buttonTriangle(), fold);
    return c.image;
}

// The sliding sheet: warm paper with a rounded top, a gilded rule and a soft shade under the
// top edge. It is stretched over (0, 75, W, H − 75), so nothing in it depends on its height but
// the gentle top-to-bottom tone.
QImage paintBackground(QSizeF size, double scale)
{
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const double w = size.width(), h = size.height();
    QPainterPath sheet;
    sheet.addRoundedRect(QRectF(0, 0, w, h + 16), 14, 14);
    QLinearGradient paper(QPointF(0, 0), QPointF(0, h));
    paper.setColorAt(0.0, QColor(250, 244, 232));
    paper.setColorAt(0.5, QColor(244, 236, 220));
    paper.setColorAt(1.0, QColor(232, 220, 198));
    p.fillPath(sheet, paper);
    p.save();
    p.setClipPath(sheet);
    // A soft shade under the top edge and a warm glow in the middle.
    QLinearGradient top(QPointF(0, 0), QPointF(0, 18));
    top.setColorAt(0.0, QColor(120, 80, 40, 60));
    top.setColorAt(1.0, QColor(120, 80, 40, 0));
    p.fillRect(QRectF(0, 0, w, 18), top);
    QRadialGradient glow(QPointF(w / 2, h * 0.35), std::max(w, h) * 0.6);
    glow.setColorAt(0.0, QColor(255, 250, 238, 90));
    glow.setColorAt(1.0, QColor(255, 250, 238, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);
    // Faint ruled lines, like a catalogue page.
    p.setPen(QPen(QColor(150, 110, 60, 16), 0.7));
    for (double y = 30; y < h; y += 9)
        p.drawLine(QPointF(0, y), QPointF(w, y));
    p.restore();
    // The gilded rule along the rounded top.
    QLinearGradient rim(QPointF(0, 0), QPointF(w, 0));
    rim.setColorAt(0.0, palette::goldDark);
    rim.setColorAt(0.5, palette::goldLight);
    rim.setColorAt(1.0, palette::goldDark);
    p.strokePath(sheet, QPen(QBrush(rim), 2.0));
    addGrain(c.image, 71, 3);
    return c.image;
}

// The close button: a berry disc with a gold rim and a cream cross.
QImage paintClose(double scale)
{
    const double d = 30;
    Canvas c(QSizeF(d, d), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QPainterPath disc;
    const QRectF box(2.5, 2, d - 5, d - 5);
    disc.addEllipse(box);
    glossyBody(p, disc, box, false, 1.6);
    p.setPen(QPen(palette::cream, 2.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF m = box.center();
    const double k = 5.2;
    p.drawLine(m + QPointF(-k, -k), m + QPointF(k, k));
    p.drawLine(m + QPointF(-k, k), m + QPointF(k, -k));
    return c.image;
}

// Behind each icon: a rounded tile sunk into the page, so placeholders read as empty slots.
QImage paintIconBackground(double scale)
{
    const double s = 55;
    Canvas c(QSizeF(s, s), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(1, 1, s - 2, s - 2), 11, 11);
    QLinearGradient g(QPointF(0, 0), QPointF(0, s));
    g.setColorAt(0.0, QColor(214, 202, 182));
    g.setColorAt(1.0, QColor(232, 222, 204));
    p.fillPath(tile, g);
    // Inner shade along the top edge, light along the bottom.
    p.save();
    p.setClipPath(tile);
    QLinearGradient inner(QPointF(0, 1), QPointF(0, 8));
    inner.setColorAt(0.0, QColor(80, 50, 20, 70));
    inner.setColorAt(1.0, QColor(80, 50, 20, 0));
    p.fillRect(QRectF(0, 0, s, 8), inner);
    p.restore();
    p.strokePath(tile, QPen(QColor(150, 120, 80, 120), 1.0));
    return c.image;
}

const bool registered = [] {
    registerScaled(QStringLiteral("moreapps-bt-dark.png"), paintButtonDark);
    registerScaled(QStringLiteral("moreapps-bt-shadow.png"), paintButtonShadow);
    registerScaled(QStringLiteral("moreapps-background.png"), [](double s) { return paintBackground(QSizeF(320, 405), s); });
    registerScaled(QStringLiteral("moreapps-background-ipad.png"), [](double s) { return paintBackground(QSizeF(768, 949), s); });
    registerScaled(QStringLiteral("moreapps-bt-close.png"), paintClose);
    registerScaled(QStringLiteral("moreapps-icon-background.png"), paintIconBackground);
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
