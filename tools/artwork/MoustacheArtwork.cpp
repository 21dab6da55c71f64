// The moustaches: for each name N a dark layer "N.png" (recoloured to the face's hair colour
// by ratio to its own median colour, then drawn normally) and a light layer "N_light.png"
// (highlights, drawn with the screen blend: black and transparent leave the picture alone).
// Both are made at 350 x 200 proportions and drawn into a box 1.75 eye distances wide that
// hangs from a point under the nose: the moustache's top runs along the top edge, the mouth
// is about 0.3 of the height down.
//
//   mustache1  a full walrus: hair grows down and out over the upper lip, the ends droop
//   mustache2  a handlebar: hair combed outward along the lip, the tips curled up
#include "Artwork.h"
#include "SkinPaint.h"

#include <functional>

namespace velm::artwork {

namespace {

constexpr int kW = 700, kH = 400;

// One half of a moustache, from the middle (s = 0) to the tip (s = 1), in canvas fractions:
// a centre line and a thickness (fraction of the height) across it. Points across the
// thickness are given by o from -0.5 (upper edge) to 0.5 (lower edge).
struct Half {
    std::function<QPointF(double)> centre;
    std::function<double(double)> thickness;

    QPointF at(double s, double o, bool left) const
    {
        const double h = 0.002;
        const QPointF a = centre(std::max(0.0, s - h)), b = centre(std::min(1.0, s + h));
        QPointF t((b.x() - a.x()) * kW, (b.y() - a.y()) * kH);
        const double len = std::hypot(t.x(), t.y());
        t = len > 0 ? t / len : QPointF(1, 0);
        const QPointF normal(-t.y(), t.x());  // points below the line on the right half
        const QPointF c(centre(s).x() * kW, centre(s).y() * kH);
        QPointF p = c + normal * (o * thickness(s) * kH);
        if (left)
            p.setX(kW - p.x());
        return p;
    }
};

struct Strand {
    QPolygonF points;
    double width;
    double shade;  // brightness factor of the hair
    bool lit;      // also drawn on the light layer
};

// Hair colour of the artwork: a neutral mid-brown; the effect recolours it by ratio.
const QColor kHair(118, 92, 74);

QColor shaded(double k)
{
    return QColor(std::clamp(int(kHair.red() * k), 0, 255), std::clamp(int(kHair.green() * k), 0, 255),
                  std::clamp(int(kHair.blue() * k), 0, 255));
}

QPainterPath outline(const Half &half, bool left, double inset)
{
    QPainterPath path;
    const int n = 80;
    for (int i = 0; i <= n; ++i) {
        const QPointF p = half.at(double(i) / n, -0.5 + inset, left);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    for (int i = n; i >= 0; --i)
        path.lineTo(half.at(double(i) / n, 0.5 - inset, left));
    path.closeSubpath();
    return path;
}

// Paints the dark layer (or, with light set, the highlights) of a moustache made of two halves
// and its strands.
QImage paint(const Half &right, const Half &left, const std::vector<Strand> &strands, bool light,
             double shadowOffset)
{
    QImage img = transparentCanvas(kW, kH);
    if (!light) {
        // A faint shadow cast on the lip, then the dense underlayer, both soft-edged.
        QImage under = transparentCanvas(kW, kH);
        {
            QPainter p(&under);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 30, 26, 70));
            p.drawPath(outline(right, false, 0.05).translated(0, shadowOffset));
            p.drawPath(outline(left, true, 0.05).translated(0, shadowOffset));
        }
        blur(under, 9);
        QImage body = transparentCanvas(kW, kH);
        {
            QPainter p(&body);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(shaded(0.62));
            p.drawPath(outline(right, false, 0.14));
            p.drawPath(outline(left, true, 0.14));
        }
        blur(body, 6);
        QPainter p(&under);
        p.drawImage(0, 0, body);
        img = under;
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Strand &s : strands) {
        if (light && !s.lit)
            continue;
        const int n = int(s.points.size());
        for (int i = 1; i < n; ++i) {
            const double t = double(i) / (n - 1);
            // Full strength along the hair, thinning to the tip.
            const double k = t < 0.75 ? 1.0 : (1.0 - t) / 0.25;
            // Darker at the root and the tip, lighter over the bulge of the lock.
            QColor c = light ? QColor(236, 226, 212) : shaded(s.shade * (0.7 + 0.5 * std::sin(std::numbers::pi * t * 0.85)));
            // Roots come out of the skin faintly; the tip thins out.
            const double root = std::min(1.0, 0.3 + t / 0.2 * 0.7);
            double alpha = light ? 0.5 * std::sin(std::numbers::pi * t) : 0.9 * (0.3 + 0.7 * k) * root;
            c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
            p.setPen(QPen(c, std::max(0.6, s.width * (light ? 0.7 : 1.0) * (0.4 + 0.6 * k)), Qt::SolidLine,
                          Qt::RoundCap));
            p.drawLine(s.points[i - 1], s.points[i]);
        }
    }
    p.end();
    if (light)
        blur(img, 1);
    return img;
}

// ---- mustache1: walrus.

Half walrusHalf(double droop)
{
    Half h;
    h.centre = [droop](double s) { return QPointF(0.5 + 0.43 * s, 0.21 + droop * std::pow(s, 2.2)); };
    h.thickness = [](double s) {
        // Thick over the lip, tapering at the ends; a notch under the nose at the middle.
        return 0.34 * std::pow(1.0 - std::pow(s, 3.0), 0.6) + 0.03;
    };
    return h;
}

std::vector<Strand> walrusStrands(const Half &right, const Half &left, Rng &rng)
{
    std::vector<Strand> out;
    for (int side = 0; side < 2; ++side) {
        const Half &half = side == 0 ? right : left;
        const bool isLeft = side == 1;
        // Hair lies in locks of their own shade, which gives the streaks a moustache shows.
        std::vector<double> locks(36);
        for (double &l : locks)
            l = rng.range(0.65, 1.3);
        for (int i = 0; i < 2600; ++i) {
            const double s0 = std::pow(rng.uniform(), 0.9) * 0.96;
            const double lock = locks[std::min(locks.size() - 1, size_t(s0 * double(locks.size()) + rng.range(0, 0.6)))];
            // Roots along the upper edge (lower in the middle: the notch under the nose).
            const double notch = 0.16 * std::exp(-std::pow(s0 / 0.07, 2));
            // Roots thin out toward the upper edge, and a few start just above it: a soft top.
            const double o0 = -0.58 + notch + std::abs(rng.gauss(0.1));
            const double s1 = std::min(1.0, s0 + 0.06 + 0.2 * s0 + rng.gauss(0.03));
            // A few hairs stray past the lower edge.
            const double stray = rng.uniform() < 0.18 ? rng.range(0.08, 0.3) : 0.0;
            const double o1 = 0.5 + rng.gauss(0.05) + stray;
            const double depth = stray > 0 ? 1.0 : rng.range(0.6, 1.0);
            Strand st;
            for (int k = 0; k <= 8; ++k) {
                const double t = depth * k / 8.0;
                // Down first, then out: hair grows from the skin and falls outward.
                const double s = s0 + (s1 - s0) * std::pow(t, 1.6);
                const double o = o0 + (o1 - o0) * t;
                st.points << half.at(std::clamp(s, 0.0, 1.0), o, isLeft) + QPointF(rng.gauss(0.6), rng.gauss(0.6));
            }
            st.width = stray > 0 ? rng.range(1.4, 2.2) : rng.range(1.8, 3.2);
            // Darker by the parting under the nose, lighter toward the ends.
            const double parting = 1.0 - 0.35 * std::exp(-std::pow(s0 / 0.05, 2));
            st.shade = lock * rng.range(0.8, 1.2) * (0.85 + 0.25 * s0) * parting;
            // Light falls on the upper bulge of each half.
            st.lit = rng.uniform() < 0.35 * std::exp(-std::pow((s0 - 0.35) / 0.3, 2));
            out.push_back(st);
        }
    }
    return out;
}

struct Artwork {
    QImage dark, light;
};

// Painted at twice the size for fine hair, handed out at 350 x 200: the effect recolours the
// whole dark layer on every run, so its pixel count is what the moustache costs.
QImage finished(const QImage &painted)
{
    return painted.scaled(kW / 2, kH / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

const Artwork &walrus()
{
    static const Artwork art = [] {
        Rng rng(0x3A1);
        const Half right = walrusHalf(0.2), left = walrusHalf(0.215);
        const auto strands = walrusStrands(right, left, rng);
        return Artwork{finished(paint(right, left, strands, false, 10)), finished(paint(right, left, strands, true, 10))};
    }();
    return art;
}

// ---- mustache2: handlebar.

Half handlebarHalf(double lift)
{
    Half h;
    // The line runs out along the lip and turns up into a curl at the tip.
    h.centre = [lift](double s) {
        const double a = 1 - s;
        const QPointF p0(0.5, 0.15), p1(0.8, 0.18), p2(1.0, 0.36 - lift), p3(0.94, 0.08 - lift);
        return a * a * a * p0 + 3 * a * a * s * p1 + 3 * a * s * s * p2 + s * s * s * p3;
    };
    h.thickness = [](double s) { return 0.24 * (1.0 - std::pow(s, 1.4)) + 0.015; };
    return h;
}

std::vector<Strand> handlebarStrands(const Half &right, const Half &left, Rng &rng)
{
    std::vector<Strand> out;
    for (int side = 0; side < 2; ++side) {
        const Half &half = side == 0 ? right : left;
        const bool isLeft = side == 1;
        // Locks across the thickness: streaks along the line.
        std::vector<double> locks(14);
        for (double &l : locks)
            l = rng.range(0.65, 1.3);
        for (int i = 0; i < 2200; ++i) {
            const double s0 = rng.uniform() * 0.9;
            const double len = rng.range(0.18, 0.45);
            const double o0 = rng.range(-0.5, 0.5);
            const double lock = locks[std::min(locks.size() - 1, size_t((o0 + 0.5) * double(locks.size())))];
            const double drift = rng.gauss(0.12);
            Strand st;
            for (int k = 0; k <= 8; ++k) {
                const double t = k / 8.0;
                // Combed outward; strands gather toward the middle of the line at the tip.
                const double s = std::min(1.0, s0 + len * t);
                const double o = std::clamp((o0 + drift * t) * (1.0 - 0.3 * t), -0.55, 0.55);
                st.points << half.at(s, o, isLeft) + QPointF(rng.gauss(0.5), rng.gauss(0.5));
            }
            st.width = rng.range(1.6, 2.8);
            st.shade = lock * rng.range(0.8, 1.2);
            st.lit = o0 < 0.0 && rng.uniform() < 0.4;
            out.push_back(st);
        }
    }
    return out;
}

const Artwork &handlebar()
{
    static const Artwork art = [] {
        Rng rng(0x3A2);
        const Half right = handlebarHalf(0.0), left = handlebarHalf(0.01);
        const auto strands = handlebarStrands(right, left, rng);
        return Artwork{finished(paint(right, left, strands, false, 7)), finished(paint(right, left, strands, true, 7))};
    }();
    return art;
}

} // namespace

VELM_ARTWORK("mustache1.png", [] { return walrus().dark; });
VELM_ARTWORK("mustache1_light.png", [] { return walrus().light; });
VELM_ARTWORK("mustache2.png", [] { return handlebar().dark; });
VELM_ARTWORK("mustache2_light.png", [] { return handlebar().light; });

} // namespace velm::artwork
