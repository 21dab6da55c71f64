#pragma once
// Shared helpers of the screens' artwork (home screen, corners, default grid pictures): a
// canvas in points at a pixel scale, the product's palette, deterministic grain, and the
// registration of one painter at several scales.
#include "Artwork.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cstdint>
#include <functional>

namespace velm::artwork::screenart {

// The product's palette: warm dark browns with gold and cream.
namespace palette {
inline const QColor cocoaDark(24, 14, 11);
inline const QColor cocoa(74, 40, 30);
inline const QColor cocoaLight(118, 66, 46);
inline const QColor gold(226, 178, 88);
inline const QColor goldLight(255, 230, 160);
inline const QColor goldDark(150, 98, 38);
inline const QColor cream(246, 234, 210);
inline const QColor berry(150, 34, 44);
inline const QColor berryDark(92, 18, 28);
} // namespace palette

// A canvas of size points x scale pixels; the painter it returns draws in points.
struct Canvas {
    QImage image;
    Canvas(QSizeF points, double scale, bool opaque)
        : image(int(points.width() * scale + 0.5), int(points.height() * scale + 0.5),
                opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(opaque ? Qt::black : Qt::transparent);
    }
};

// The berry button body of every screen: shadow, body, gold rim and a gloss on the upper half.
inline void glossyBody(QPainter &p, const QPainterPath &shape, const QRectF &box, bool pressed = false,
                       double rimWidth = 2.2)
{
    for (int i = 3; i >= 1; --i)
        p.fillPath(shape.translated(0, i * 0.8), QColor(0, 0, 0, 40));
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0.0, pressed ? QColor(130, 28, 38) : QColor(196, 58, 62));
    body.setColorAt(1.0, pressed ? QColor(70, 12, 20) : palette::berryDark);
    p.fillPath(shape, body);
    QLinearGradient rim(box.topLeft(), box.bottomRight());
    rim.setColorAt(0.0, palette::goldLight);
    rim.setColorAt(0.5, palette::gold);
    rim.setColorAt(1.0, palette::goldDark);
    p.strokePath(shape, QPen(QBrush(rim), rimWidth));
    if (!pressed) {
        QPainterPath gloss;
        const QRectF top(box.left() + 4, box.top() + 3, box.width() - 8, box.height() * 0.45);
        gloss.addRoundedRect(top, top.height() / 2, top.height() / 2);
        // Kept inside the rim: on a round body the band's corners would stick out past it.
        QPainterPathStroker rimBand;
        rimBand.setWidth(rimWidth * 2);
        gloss = gloss.intersected(shape.subtracted(rimBand.createStroke(shape)));
        QLinearGradient g(top.topLeft(), top.bottomLeft());
        g.setColorAt(0.0, QColor(255, 255, 255, 80));
        g.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.fillPath(gloss, g);
    }
}

inline void beginPoints(QPainter &p, double scale)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
}

// Fine luminance grain, the same for every run: amplitude in 0..255 units.
inline void addGrain(QImage &img, uint32_t seed, int amplitude)
{
    uint32_t s = seed * 2654435761u + 12345u;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const int n = int(s % uint32_t(2 * amplitude + 1)) - amplitude;
            const QRgb c = line[x];
            const int a = qAlpha(c);
            if (a == 0)
                continue;
            auto ch = [&](int v) { return std::clamp(v + n * a / 255, 0, a); };
            line[x] = qRgba(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)), a);
        }
    }
}

// A round close button: a disc lit from the upper left over a soft shadow, a rim and a cross.
struct CloseDisc {
    double side;          // the button's square, points
    int shadowAlpha;      // of the shadow disc just below
    double shadowRadius;
    QPointF light;        // where the light falls, from the centre
    double lightRadius;
    QColor lit, shade;    // the disc's colour at the light and at its edge
    QColor ink;           // rim and cross
    double rimRadius;
    double crossWidth;
    double crossHalf;     // half the length of each stroke along x and y
};

inline QImage paintCloseDisc(const CloseDisc &d, double scale)
{
    Canvas canvas(QSizeF(d.side, d.side), scale, false);
    QPainter p(&canvas.image);
    beginPoints(p, scale);
    const QPointF c(d.side / 2, d.side / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, d.shadowAlpha));
    p.drawEllipse(c + QPointF(0, 1.2), d.shadowRadius, d.shadowRadius);
    QRadialGradient body(c + d.light, d.lightRadius);
    body.setColorAt(0, d.lit);
    body.setColorAt(1, d.shade);
    p.setBrush(body);
    p.setPen(QPen(d.ink, 2.4));
    p.drawEllipse(c, d.rimRadius, d.rimRadius);
    p.setPen(QPen(d.ink, d.crossWidth, Qt::SolidLine, Qt::RoundCap));
    const double h = d.crossHalf;
    p.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
    p.drawLine(c + QPointF(h, -h), c + QPointF(-h, h));
    return canvas.image;
}

// Registers name (scale 1) and its "@2x" variant (scale 2) for one painter.
inline void registerScaled(const QString &name, std::function<QImage(double scale)> paint, bool withHigh = true)
{
    registry().push_back({name, [paint] { return paint(1.0); }});
    if (!withHigh)
        return;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    registry().push_back({name.left(dot) + QStringLiteral("@2x") + name.mid(dot), [paint] { return paint(2.0); }});
}

} // namespace velm::artwork::screenart
