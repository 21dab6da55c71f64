// The moustaches: for each name N a dark layer "N.png" (recoloured to the face's hair colour
// by ratio to its own median colour, then drawn normally) and a light layer "N_light.png"
// (highlights, drawn with the screen blend: black and transparent leave the picture alone).
// Both are made at 350 x 200 proportions and drawn into a box 1.75 eye distances wide that
// hangs from a point under the nose: the moustache's top runs along the top edge, the mouth
// is about 0.3 of the height down.
//
//   mustache1  a full walrus: hair fans out from under the nose, down and out over the upper
//              lip, into a ragged fringe; the ends droop
//   mustache2  a handlebar: hair combed outward along the lip, the tips curled up
//
// Both are groomed the same way: strands are traced through a flow field, drawn as tapered
// ribbons thick at the root, over a blurred copy of themselves (the dense hair underneath,
// which gives the outline the shape of the strands' ends), with a faint shadow on the lip.
// Tone varies smoothly over the moustache and a little per strand, never in bands: the
// recolouring multiplies every pixel by target / median, so whatever contrast the artwork has,
// the face's hair colour gets.
#include "Artwork.h"
#include "SkinPaint.h"

#include <QLinearGradient>
#include <functional>

namespace velm::artwork {

namespace {

// Painted at twice the handed-out size, for fine hair.
constexpr int kW = 700, kH = 400;
constexpr double kPi = std::numbers::pi;

// Smooth value noise in -1..1: random values on a square grid of the given cell size,
// interpolated with smoothstep weights.
class Noise {
public:
    Noise(uint64_t seed, double cell) : m_seed(seed), m_cell(cell) {}
    double at(QPointF p) const
    {
        const double fx = p.x() / m_cell, fy = p.y() / m_cell;
        const double x0 = std::floor(fx), y0 = std::floor(fy);
        auto smooth = [](double t) { return t * t * (3 - 2 * t); };
        const double tx = smooth(fx - x0), ty = smooth(fy - y0);
        const auto ix = int64_t(x0), iy = int64_t(y0);
        const double top = value(ix, iy) + (value(ix + 1, iy) - value(ix, iy)) * tx;
        const double bottom = value(ix, iy + 1) + (value(ix + 1, iy + 1) - value(ix, iy + 1)) * tx;
        return top + (bottom - top) * ty;
    }

private:
    double value(int64_t x, int64_t y) const
    {
        Rng rng(m_seed ^ (uint64_t(x) * 0x9E3779B1ull + uint64_t(y) * 0x85EBCA77C2B2AE63ull));
        return rng.range(-1.0, 1.0);
    }
    uint64_t m_seed;
    double m_cell;
};

double smoothstep(double a, double b, double x)
{
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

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

// How far inside the moustache's mass a point lies: 1 well inside, about 0.5 on the outline,
// 0 outside; soft over a few pixels.
class Mass {
public:
    Mass(const QPainterPath &shape, int softness) : m_img(transparentCanvas(kW, kH))
    {
        {
            QPainter p(&m_img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPath(shape);
        }
        blur(m_img, softness);
    }
    double at(QPointF p) const
    {
        const int x = int(p.x()), y = int(p.y());
        if (x < 0 || y < 0 || x >= kW || y >= kH)
            return 0;
        return qAlpha(reinterpret_cast<const QRgb *>(m_img.constScanLine(y))[x]) / 255.0;
    }

private:
    QImage m_img;
};

struct Strand {
    QPolygonF points;  // root first
    double width;      // at the root, canvas pixels
    double tone;       // brightness factor of the hair
    double depth;      // 0 for hair underneath, 1 for hair on top
    double lit;        // strength of its highlight on the light layer; 0 for none
};

// Hair colour of the artwork: a neutral mid-brown; the effect recolours it by ratio.
const QColor kHair(118, 92, 74);
const QColor kLight(240, 230, 214);

QColor shaded(double k, double alpha)
{
    QColor c(std::clamp(int(kHair.red() * k), 0, 255), std::clamp(int(kHair.green() * k), 0, 255),
             std::clamp(int(kHair.blue() * k), 0, 255));
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// The strand as a closed ribbon: width from the root's (slightly pinched where the hair leaves
// the skin) tapering to nothing at the tip.
QPolygonF ribbon(const QPolygonF &pts, double width)
{
    const int n = int(pts.size());
    QPolygonF a, b;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        const QPointF d = pts[std::min(i + 1, n - 1)] - pts[std::max(i - 1, 0)];
        const double len = std::hypot(d.x(), d.y());
        const QPointF normal = len > 0 ? QPointF(-d.y(), d.x()) / len : QPointF(1, 0);
        const double w = width * (0.75 + 0.25 * smoothstep(0.0, 0.08, t)) * std::pow(std::max(0.0, 1.0 - t), 0.7) / 2;
        a << pts[i] + normal * w;
        b.prepend(pts[i] - normal * w);
    }
    return a + b;
}

// Root-to-tip gradient of a strand: faint where it leaves the skin, the colour of the hair
// over most of its length, a little lighter over the bulge, thinning out at the tip.
QLinearGradient darkGradient(const Strand &s, double alpha)
{
    QLinearGradient g(s.points.first(), s.points.last());
    const double k = s.tone;
    g.setColorAt(0.0, shaded(k * 0.78, 0.0));
    g.setColorAt(0.12, shaded(k * 0.84, alpha * 0.85));
    g.setColorAt(0.45, shaded(k * 1.05, alpha));
    g.setColorAt(0.82, shaded(k * 1.0, alpha));
    g.setColorAt(1.0, shaded(k * 0.95, alpha * 0.45));
    return g;
}

QLinearGradient lightGradient(const Strand &s)
{
    QLinearGradient g(s.points.first(), s.points.last());
    auto c = [](double a) {
        QColor l = kLight;
        l.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
        return l;
    };
    g.setColorAt(0.0, c(0));
    g.setColorAt(0.2, c(s.lit * 0.5));
    g.setColorAt(0.45, c(s.lit));
    g.setColorAt(0.7, c(s.lit * 0.5));
    g.setColorAt(0.92, c(0));
    return g;
}

// The same picture with every pixel in one colour, alpha kept.
QImage silhouette(const QImage &img, QColor colour)
{
    QImage out = img.copy();
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), colour);
    return out;
}

QImage paintDark(std::vector<Strand> strands, double shadowOffset)
{
    std::stable_sort(strands.begin(), strands.end(),
                     [](const Strand &a, const Strand &b) { return a.depth < b.depth; });

    // The dense hair underneath: the strands themselves, wider and darker, blurred together.
    QImage under = transparentCanvas(kW, kH);
    {
        QPainter p(&under);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (const Strand &s : strands) {
            Strand wide = s;
            wide.tone *= 0.6;
            p.setBrush(darkGradient(wide, 0.8));
            p.drawPolygon(ribbon(s.points, s.width * 2.4));
        }
    }
    blur(under, 3);

    // A faint shadow on the lip under the fringe.
    QImage shadow = silhouette(under, QColor(34, 25, 20));
    blur(shadow, 6);

    QImage img = transparentCanvas(kW, kH);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.3);
    p.drawImage(QPointF(0, shadowOffset), shadow);
    p.setOpacity(1.0);
    p.drawImage(0, 0, under);
    p.setPen(Qt::NoPen);
    for (const Strand &s : strands) {
        p.setBrush(darkGradient(s, 0.55 + 0.4 * s.depth));
        p.drawPolygon(ribbon(s.points, s.width));
    }
    return img;
}

QImage paintLight(const std::vector<Strand> &strands)
{
    // A broad sheen where the light falls, then the lit hairs over it.
    QImage sheen = transparentCanvas(kW, kH);
    QImage img = transparentCanvas(kW, kH);
    {
        QPainter ps(&sheen), p(&img);
        ps.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::Antialiasing);
        ps.setPen(Qt::NoPen);
        p.setPen(Qt::NoPen);
        for (const Strand &s : strands) {
            if (s.lit <= 0)
                continue;
            const QLinearGradient g = lightGradient(s);
            ps.setBrush(g);
            ps.drawPolygon(ribbon(s.points, s.width * 2.0));
            p.setBrush(g);
            p.drawPolygon(ribbon(s.points, s.width * 0.6));
        }
    }
    blur(sheen, 7);
    blur(img, 1);
    QImage out = transparentCanvas(kW, kH);
    QPainter p(&out);
    p.setOpacity(0.35);
    p.drawImage(0, 0, sheen);
    p.setOpacity(1.0);
    p.drawImage(0, 0, img);
    return out;
}

struct Artwork {
    QImage dark, light;
};

// Handed out at 350 x 200: the effect recolours the whole dark layer on every run, so its
// pixel count is what the moustache costs.
QImage finished(const QImage &painted)
{
    return painted.scaled(kW / 2, kH / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---- mustache1: walrus.

// A smooth curve through values at evenly spaced u from 0 to 1 (Catmull-Rom).
double through(const std::vector<double> &v, double u)
{
    const int n = int(v.size()) - 1;
    const double f = std::clamp(u, 0.0, 1.0) * n;
    const int i = std::min(int(f), n - 1);
    const double t = f - i;
    auto at = [&](int k) { return v[size_t(std::clamp(k, 0, n))]; };
    const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t
                  + (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
}

// One half of the walrus by its upper and lower edges over u, 0 under the nose to 1 at the
// tip, in canvas pixels: narrow at the top along the nose, spreading down over the lip, the
// ends hanging past the corners of the mouth.
struct WalrusHalf {
    double reach;   // canvas pixels from the middle to the tip
    double droop;   // extra drop of the end
    double x(double u, bool left) const { return kW / 2.0 + (left ? -1 : 1) * u * reach; }
    double top(double u) const
    {
        static const std::vector<double> v{24, 13, 11, 13, 20, 32, 52, 82, 122, 170, 224};
        return through(v, u) + droop * smoothstep(0.5, 1.0, u);
    }
    double bottom(double u) const
    {
        static const std::vector<double> v{158, 165, 169, 171, 173, 178, 188, 202, 218, 232, 230};
        return through(v, u) + droop * smoothstep(0.5, 1.0, u);
    }
    QPointF at(double u, double f, bool left) const { return {x(u, left), top(u) + f * (bottom(u) - top(u))}; }
    QPainterPath shape(bool left) const
    {
        QPainterPath path;
        const int n = 120;
        path.moveTo(at(0, 0, left));
        for (int i = 1; i <= n; ++i)
            path.lineTo(at(double(i) / n, 0, left));
        for (int i = n; i >= 0; --i)
            path.lineTo(at(double(i) / n, 1, left));
        path.closeSubpath();
        return path;
    }
};

std::vector<Strand> walrusStrands(const WalrusHalf &right, const WalrusHalf &left, Rng &rng)
{
    const Mass mass(right.shape(false).united(left.shape(true)), 4);
    const Noise broad(rng.next(), 90), fine(rng.next(), 26), sway(rng.next(), 45), fringe(rng.next(), 55),
        locks(rng.next(), 30);
    // Hair fans out from above the philtrum.
    const QPointF focus(kW / 2.0, -0.18 * kH);
    std::vector<Strand> out;
    for (int side = 0; side < 2; ++side) {
        const WalrusHalf &half = side == 0 ? right : left;
        const bool isLeft = side == 1;
        const double dir = isLeft ? -1.0 : 1.0;
        auto angle = [&](QPointF p) { return std::atan2(dir * (p.x() - focus.x()), p.y() - focus.y()); };
        std::vector<Strand> strands;
        for (int i = 0; i < 3000; ++i) {
            // More roots where the moustache is deeper.
            double u0 = 0;
            do
                u0 = rng.uniform() * 0.94;
            while (rng.uniform() * 160 > half.bottom(u0) - half.top(u0));
            // Roots over the upper part, thinning out toward (and a few past) the top edge.
            const double f0 = -0.08 + 0.62 * std::pow(rng.uniform(), 1.5);
            QPointF p = half.at(u0, f0, isLeft);
            const double tilt = rng.gauss(6.0) * kPi / 180;
            const double stop = rng.range(0.35, 0.6);
            const double expected = (1.0 - f0) * (half.bottom(u0) - half.top(u0));
            Strand st;
            st.points << p;
            double travelled = 0;
            while (travelled < 1.8 * expected + 20) {
                double phi = std::max(angle(p), 0.06);
                // Hair droops as it grows, and sways together with its neighbours.
                phi -= 0.25 * smoothstep(0.3, 1.2, phi) * std::min(1.0, travelled / std::max(expected, 1.0));
                phi += 0.18 * sway.at(p) + tilt;
                p += QPointF(dir * std::sin(phi), std::cos(phi)) * 3.0;
                travelled += 3.0;
                st.points << p;
                if (travelled > 8 && mass.at(p) < stop)
                    break;
            }
            // A ragged fringe: the ends run on past the outline by an amount that wanders along
            // it, plus their own; a few strays further.
            const double own = rng.gauss(1.5);
            const double stray = rng.uniform() < 0.06 ? rng.range(2, 5) : 0.0;
            const double run = 3.5 + 3.5 * fringe.at(QPointF(angle(p) * 400 + 20, 40 + 160 * side)) + own + stray;
            const QPointF step = st.points.last() - st.points[st.points.size() - 2];
            for (int k = 0; k < int(run); ++k)
                st.points << st.points.last() + step;
            if (st.points.size() < 4)
                continue;
            const QPointF mid = st.points[st.points.size() / 2];
            const double deep = std::max(1.0, half.bottom(u0) - half.top(u0));
            const double depthInMass = std::clamp((mid.y() - half.top(u0)) / deep, 0.0, 1.0);
            st.width = rng.range(2.4, 3.6);
            st.depth = rng.uniform();
            // Tone: broad, gentle patches plus a little per strand; darker down the parting and
            // in the shade of the nose, fuller over the bulge.
            const double parting = 1.0 - 0.12 * std::exp(-std::pow((mid.x() - kW / 2.0) / 12.0, 2));
            // Neighbouring hairs share a little of their tone, in soft locks along the fan.
            const double radius = std::hypot(mid.x() - focus.x(), mid.y() - focus.y());
            const double lock = locks.at(QPointF(angle(mid) * 700 + 20, 40 + 0.25 * radius + 200 * side));
            const double bulge = (0.86 + 0.22 * std::sin(kPi * std::pow(depthInMass, 0.8)))
                                 * (1.0 - 0.08 * smoothstep(0.7, 1.0, u0));
            const double patches = 1.0 + 0.1 * broad.at(mid) + 0.04 * fine.at(mid) + 0.08 * lock;
            st.tone = patches * (1.0 + rng.gauss(0.05)) * parting * bulge * (0.8 + 0.2 * st.depth);
            // Light falls on the upper bulge of each half, on the hair on top.
            const double lit =
                std::exp(-std::pow((u0 - 0.4) / 0.25, 2)) * std::exp(-std::pow((depthInMass - 0.4) / 0.25, 2));
            st.lit = st.depth > 0.5 && rng.uniform() < 0.6 * lit ? rng.range(0.3, 0.6) : 0.0;
            strands.push_back(st);
        }
        // Ends gather into small tufts along the fringe: each strand's last part turns (about
        // the fan's focus) toward the nearest tuft.
        std::vector<double> tufts;
        for (double a = 0.0; a < 1.4; a += rng.range(0.02, 0.09))
            tufts.push_back(a);
        for (Strand &st : strands) {
            const double a = angle(st.points.last());
            const double nearest = *std::min_element(tufts.begin(), tufts.end(), [a](double x, double y) {
                return std::abs(x - a) < std::abs(y - a);
            });
            const double turn = (nearest - a) * 0.3;
            const int n = int(st.points.size());
            for (int k = 0; k < n; ++k) {
                const double w = smoothstep(0.5, 1.0, double(k) / (n - 1)) * turn * dir;
                const QPointF q = st.points[k] - focus;
                st.points[k] = focus + QPointF(q.x() * std::cos(w) + q.y() * std::sin(w),
                                               -q.x() * std::sin(w) + q.y() * std::cos(w));
            }
        }
        out.insert(out.end(), strands.begin(), strands.end());
    }
    return out;
}

const Artwork &walrus()
{
    static const Artwork art = [] {
        Rng rng(0x3A1);
        const WalrusHalf right{305, 0}, left{303, 3};
        const auto strands = walrusStrands(right, left, rng);
        QImage dark = paintDark(strands, 9);
        // The top edge fades in over a few pixels: hair thinning out under the nose.
        fadeBy(dark, [&](int x, int y) {
            const WalrusHalf &half = x < kW / 2 ? left : right;
            const double u = std::abs(x - kW / 2.0) / half.reach;
            return u > 1.0 ? 1.0 : smoothstep(half.top(u) - 10, half.top(u) + 14, y);
        });
        return Artwork{finished(dark), finished(paintLight(strands))};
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
    h.thickness = [](double s) { return 0.24 * (1.0 - std::pow(std::clamp(s, 0.0, 1.0), 1.4)) + 0.015; };
    return h;
}

std::vector<Strand> handlebarStrands(const Half &right, const Half &left, Rng &rng)
{
    const Noise broad(rng.next(), 90), fine(rng.next(), 28);
    std::vector<Strand> out;
    for (int side = 0; side < 2; ++side) {
        const Half &half = side == 0 ? right : left;
        const bool isLeft = side == 1;
        for (int i = 0; i < 2600; ++i) {
            // A few roots just across the middle: the halves meet in a parting, not a gap.
            const double s0 = std::pow(rng.uniform(), 1.15) * 0.88 - 0.03;
            const double len = rng.range(0.2, 0.45) * (1.0 - 0.3 * s0);
            const double o0 = rng.range(-0.55, 0.5);
            const double drift = rng.gauss(0.1);
            // The outline is where each strand's own spread ends, not one hard line.
            const double limit = 0.5 + std::abs(rng.gauss(0.06));
            Strand st;
            for (int k = 0; k <= 14; ++k) {
                const double t = k / 14.0;
                // Combed outward; near the middle the hair first grows down, then is swept
                // out; strands gather toward the middle of the line at the tip.
                const double s = std::min(1.0, s0 + len * t);
                const double down = 0.25 * (1.0 - smoothstep(0.0, 0.25, s0)) * (1.0 - t) * t * 4;
                const double gather = 1.0 - 0.45 * std::pow(std::max(s, 0.0), 2);
                const double o = std::clamp((o0 + drift * t + down) * gather, -limit, limit);
                st.points << half.at(s, o, isLeft);
            }
            const QPointF mid = st.points[st.points.size() / 2];
            st.width = rng.range(2.2, 3.4);
            st.depth = rng.uniform();
            // Fuller and lighter along the upper middle of the line, darker underneath.
            const double bulge = 0.88 + 0.18 * std::exp(-std::pow((o0 + 0.15) / 0.3, 2));
            st.tone = (1.0 + 0.1 * broad.at(mid) + 0.05 * fine.at(mid)) * (1.0 + rng.gauss(0.05)) * bulge
                      * (0.8 + 0.2 * st.depth);
            // Light along the upper bulge of the line, fading before the curl.
            const double lit = std::exp(-std::pow((o0 + 0.2) / 0.18, 2)) * smoothstep(0.02, 0.1, s0)
                               * (1.0 - smoothstep(0.5, 0.8, s0));
            st.lit = st.depth > 0.4 && rng.uniform() < 0.7 * lit ? rng.range(0.3, 0.7) : 0.0;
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
        return Artwork{finished(paintDark(strands, 7)), finished(paintLight(strands))};
    }();
    return art;
}

} // namespace

VELM_ARTWORK("mustache1.png", [] { return walrus().dark; });
VELM_ARTWORK("mustache1_light.png", [] { return walrus().light; });
VELM_ARTWORK("mustache2.png", [] { return handlebar().dark; });
VELM_ARTWORK("mustache2_light.png", [] { return handlebar().light; });

} // namespace velm::artwork
