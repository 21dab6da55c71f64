#pragma once
// Painting helpers for the skin overlays and the moustaches: a seeded random source, a
// Gaussian-like blur and soft brushes. Everything is deterministic for a given seed.
//
// The overlays are multiplied onto the photo: a pixel of alpha a and colour c darkens the skin
// by a x (1 - c) per channel, so transparent (or white) leaves the skin alone.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace velm::artwork {

// Small, fixed PRNG (SplitMix64): the same numbers on every machine and compiler.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Roughly normal (sum of three uniforms), mean 0, deviation about sigma.
    double gauss(double sigma) { return (uniform() + uniform() + uniform() - 1.5) * 2.0 * sigma; }

private:
    uint64_t m_state;
};

inline QImage transparentCanvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Three box blurs of radius r in each direction (close to a Gaussian of sigma about r),
// on premultiplied pixels; edges clamp.
inline void blur(QImage &img, int r)
{
    if (r <= 0)
        return;
    const int w = img.width(), h = img.height();
    
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        std::vector<QRgb> line(static_cast<size_t>(n));
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < n; ++i)
                line[size_t(i)] = horizontal ? reinterpret_cast<QRgb *>(img.scanLine(l))[i]
                                             : reinterpret_cast<QRgb *>(img.scanLine(i))[l];
            int sa = 0, sr = 0, sg = 0, sb = 0;
            auto at = [&](int i) { return line[size_t(std::clamp(i, 0, n - 1))]; };
            for (int i = -r; i <= r; ++i) {
                const QRgb p = at(i);
                sa += qAlpha(p), sr += qRed(p), sg += qGreen(p), sb += qBlue(p);
            }
            const int span = 2 * r + 1;
            for (int i = 0; i < n; ++i) {
                const QRgb out = qRgba(sr / span, sg / span, sb / span, sa / span);
                if (horizontal)
                    reinterpret_cast<QRgb *>(img.scanLine(l))[i] = out;
                else
                    reinterpret_cast<QRgb *>(img.scanLine(i))[l] = out;
                const QRgb add = at(i + r + 1), sub = at(i - r);
                sa += qAlpha(add) - qAlpha(sub), sr += qRed(add) - qRed(sub);
                sg += qGreen(add) - qGreen(sub), sb += qBlue(add) - qBlue(sub);
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

// A soft round dab: colour at full alpha in the middle, fading to nothing at radius.
inline void softDot(QPainter &p, QPointF c, double radius, QColor colour, double alpha, double hardness = 0.0)
{
    QRadialGradient g(c, radius);
    QColor inner = colour, mid = colour, outer = colour;
    inner.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    mid.setAlphaF(float(std::clamp(alpha * 0.45, 0.0, 1.0)));
    outer.setAlphaF(0);
    g.setColorAt(0.0, inner);
    g.setColorAt(std::clamp(hardness, 0.0, 0.9), inner);
    g.setColorAt(std::clamp(0.5 + hardness / 2, 0.0, 0.95), mid);
    g.setColorAt(1.0, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
}

// An elliptical soft dab turned by angle (degrees).
inline void softEllipse(QPainter &p, QPointF c, double rx, double ry, double angleDeg, QColor colour, double alpha,
                        double hardness = 0.0)
{
    p.save();
    p.translate(c);
    p.rotate(angleDeg);
    p.scale(1.0, ry / rx);
    softDot(p, QPointF(0, 0), rx, colour, alpha, hardness);
    p.restore();
}

// A line along the path whose width and alpha taper to nothing at both ends: drawn as a run
// of short segments.
inline void taperedStroke(QPainter &p, const QPainterPath &path, double width, QColor colour, double alpha,
                          double taperIn = 0.3, double taperOut = 0.3, int steps = 60)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    QPointF prev = path.pointAtPercent(0);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        const QPointF pt = path.pointAtPercent(t);
        double k = 1.0;
        if (t < taperIn)
            k = t / taperIn;
        else if (t > 1.0 - taperOut)
            k = (1.0 - t) / taperOut;
        k = std::sin(k * std::numbers::pi / 2);
        QColor c = colour;
        c.setAlphaF(float(std::clamp(alpha * k, 0.0, 1.0)));
        p.setPen(QPen(c, std::max(0.3, width * (0.35 + 0.65 * k)), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(prev, pt);
        prev = pt;
    }
    p.restore();
}

// A soft crease: the path filled as a band whose width swells from nothing at both ends,
// blurred by softness pixels on a layer of its own, then laid on the canvas at that opacity
// (so overlapping parts do not bead).
inline void crease(QImage &canvas, const QPainterPath &path, double width, QColor colour, double opacity,
                   int softness, double taperIn = 0.35, double taperOut = 0.35, int steps = 80)
{
    QImage layer = transparentCanvas(canvas.width(), canvas.height());
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        QPolygonF left, right;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            double k = 1.0;
            if (t < taperIn)
                k = t / taperIn;
            else if (t > 1.0 - taperOut)
                k = (1.0 - t) / taperOut;
            k = std::sin(std::clamp(k, 0.0, 1.0) * std::numbers::pi / 2);
            const QPointF pt = path.pointAtPercent(t);
            const double a = path.angleAtPercent(t) * std::numbers::pi / 180.0;
            const QPointF normal(std::sin(a), std::cos(a));  // angleAtPercent turns counter-clockwise, y down
            left << pt + normal * (width * k / 2);
            right.prepend(pt - normal * (width * k / 2));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(colour.red(), colour.green(), colour.blue()));
        p.drawPolygon(left + right);
    }
    blur(layer, softness);
    QPainter p(&canvas);
    p.setOpacity(std::clamp(opacity, 0.0, 1.0));
    p.drawImage(0, 0, layer);
}

// Fine mottling: many faint dabs over the area of a mask function (0..1 weight at a point).
template <class Weight>
void mottle(QPainter &p, Rng &rng, QRectF area, int count, double rMin, double rMax, QColor colour, double alpha,
            Weight weight)
{
    for (int i = 0; i < count; ++i) {
        const QPointF c(rng.range(area.left(), area.right()), rng.range(area.top(), area.bottom()));
        const double w = weight(c);
        if (w <= 0)
            continue;
        softDot(p, c, rng.range(rMin, rMax), colour, alpha * w * rng.range(0.4, 1.0));
    }
}

// Scales the alpha (and so the colour, premultiplied) of every pixel by f(x, y) in 0..1.
template <class F>
void fadeBy(QImage &img, F f)
{
    for (int y = 0; y < img.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const double k = std::clamp(f(x, y), 0.0, 1.0);
            const QRgb p = row[x];
            row[x] = qRgba(int(qRed(p) * k), int(qGreen(p) * k), int(qBlue(p) * k), int(qAlpha(p) * k));
        }
    }
}

} // namespace velm::artwork
