// The bald head's cap textures "bald_1.png" (darkest) to "bald_5.png" (lightest) and its clip
// mask "mask.png".
//
// A cap is stretched over a rectangle that stands on the eye line and spans the skull from ear
// to ear; the effect recolours it to the face by multiplying every pixel with face colour /
// the cap's own half colour, where the cap's half colours are fixed numbers (the table below),
// not measured. So each half's median colour must match its row: the painter shades a dome
// (darker toward the rim and on the left half, a soft highlight upper right, fine pores) and
// then trims the base colours until the medians sit on the table.
//
// The mask is grey (white lets the cap through): white over the dome from ear to ear, black
// over its lowest part, where the eyes and brows lie, so they stay visible, with soft sides.
// It is stretched over the cap's width and mask height x cap width / mask width, starting a
// little under the brows.
#include "Artwork.h"
#include "SkinPaint.h"

#include <array>

namespace velm::artwork {

namespace {

constexpr int kCapW = 480, kCapH = 320;
constexpr int kMaskW = 480, kMaskH = 384;

struct CapRow {
    const char *name;
    std::array<int, 3> left, right;
};

// The half colours the effect assumes.
constexpr CapRow kCaps[] = {
    {"bald_1.png", {176, 111, 83}, {194, 130, 104}},
    {"bald_2.png", {187, 128, 103}, {203, 147, 124}},
    {"bald_3.png", {195, 144, 120}, {210, 159, 139}},
    {"bald_4.png", {202, 153, 130}, {214, 168, 148}},
    {"bald_5.png", {205, 160, 140}, {216, 175, 157}},
};

double smoothstep(double a, double b, double x)
{
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The dome's outline: 0 at the bottom middle, 1 on the outline (a superellipse a little
// fuller than a half ellipse, so the temples are covered).
double domeRadius(double x, double y)
{
    const double nx = std::abs((x + 0.5) / kCapW * 2.0 - 1.0);
    const double ny = 1.0 - (y + 0.5) / kCapH;  // 0 at the bottom edge, 1 at the top
    constexpr double p = 2.4;
    return std::pow(std::pow(nx, p) + std::pow(std::max(ny, 0.0), p), 1.0 / p);
}

// Light and shade of the dome, a factor per pixel around 1 (the same for every cap).
std::vector<double> domeShading()
{
    std::vector<double> f(size_t(kCapW) * kCapH, 1.0);
    // Pores: faint dark specks, and a fine mottle.
    std::vector<double> pores(f.size(), 0.0);
    {
        QImage specks = transparentCanvas(kCapW, kCapH);
        QPainter p(&specks);
        p.setRenderHint(QPainter::Antialiasing);
        Rng rng(0xBA1D);
        for (int i = 0; i < 2600; ++i)
            softDot(p, QPointF(rng.range(0, kCapW), rng.range(0, kCapH)), rng.range(0.7, 1.6), Qt::black,
                    rng.range(0.25, 0.6));
        for (int i = 0; i < 500; ++i)
            softDot(p, QPointF(rng.range(0, kCapW), rng.range(0, kCapH)), rng.range(3, 9), Qt::black, rng.range(0.03, 0.07));
        p.end();
        for (int y = 0; y < kCapH; ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(specks.constScanLine(y));
            for (int x = 0; x < kCapW; ++x)
                pores[size_t(y) * kCapW + size_t(x)] = qAlpha(row[x]) / 255.0;
        }
    }
    for (int y = 0; y < kCapH; ++y) {
        for (int x = 0; x < kCapW; ++x) {
            const double nx = (x + 0.5) / kCapW * 2.0 - 1.0;  // -1 left .. 1 right
            const double ny = 1.0 - (y + 0.5) / kCapH;        // 0 bottom .. 1 top
            const double r = domeRadius(x, y);
            // Rounder toward the rim: the skull turns away from the light.
            double k = 1.0 - 0.24 * std::pow(smoothstep(0.3, 1.0, r), 1.5);
            // Lit from the upper right.
            k *= 1.0 + 0.035 * nx + 0.03 * (ny - 0.5);
            // The soft highlight.
            const double hx = nx - 0.3, hy = ny - 0.7;
            k *= 1.0 + 0.1 * std::exp(-(hx * hx + hy * hy * 1.6) / (2 * 0.2 * 0.2));
            k *= 1.0 - 0.07 * pores[size_t(y) * kCapW + size_t(x)];
            f[size_t(y) * kCapW + size_t(x)] = k;
        }
    }
    return f;
}

// The cap with base colours left and right (fractional, per channel) blended across the middle.
QImage paintCap(const std::vector<double> &shading, const std::array<double, 3> &left,
                const std::array<double, 3> &right)
{
    QImage img(kCapW, kCapH, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kCapH; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < kCapW; ++x) {
            const double r = domeRadius(x, y);
            // A soft outline, about 6 pixels.
            const double a = 1.0 - smoothstep(0.975, 1.0, r);
            if (a <= 0) {
                row[x] = 0;
                continue;
            }
            const double t = smoothstep(0.25, 0.75, (x + 0.5) / kCapW);
            const double k = shading[size_t(y) * kCapW + size_t(x)];
            int c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = std::clamp(int(std::lround((left[size_t(i)] + (right[size_t(i)] - left[size_t(i)]) * t) * k)), 0, 255);
            const int alpha = std::clamp(int(std::lround(a * 255)), 0, 255);
            row[x] = qPremultiply(qRgba(c[0], c[1], c[2], alpha));
        }
    }
    return img;
}

// Per-channel upper median of the pixels of alpha above 0 in columns [x0, x1), colours
// un-premultiplied as the effect's pixel buffer reads them.
std::array<int, 3> halfMedian(const QImage &img, int x0, int x1)
{
    std::array<std::vector<int>, 3> channels;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = x0; x < x1; ++x) {
            const int a = qAlpha(row[x]);
            if (a == 0)
                continue;
            channels[0].push_back(int(255.0 / a * qRed(row[x])));
            channels[1].push_back(int(255.0 / a * qGreen(row[x])));
            channels[2].push_back(int(255.0 / a * qBlue(row[x])));
        }
    }
    std::array<int, 3> m{};
    for (int i = 0; i < 3; ++i) {
        auto &v = channels[size_t(i)];
        if (v.empty())
            continue;
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        m[size_t(i)] = v[v.size() / 2];
    }
    return m;
}

QImage cap(const CapRow &row)
{
    static const std::vector<double> shading = domeShading();
    std::array<double, 3> left, right;
    for (int i = 0; i < 3; ++i) {
        left[size_t(i)] = row.left[size_t(i)];
        right[size_t(i)] = row.right[size_t(i)];
    }
    // Trim the base colours until both halves' medians sit on the row.
    QImage img;
    for (int pass = 0; pass < 12; ++pass) {
        img = paintCap(shading, left, right);
        const auto ml = halfMedian(img, 0, kCapW / 2), mr = halfMedian(img, kCapW / 2, kCapW);
        bool done = true;
        for (int i = 0; i < 3; ++i) {
            const int dl = row.left[size_t(i)] - ml[size_t(i)], dr = row.right[size_t(i)] - mr[size_t(i)];
            done = done && dl == 0 && dr == 0;
            left[size_t(i)] += dl;
            right[size_t(i)] += dr;
        }
        if (done)
            break;
    }
    return img;
}

// Smooth wobble in -1..1 along t: a few sines of fixed, unrelated frequencies and phases.
double wobble(double t)
{
    return (std::sin(t * 7.3 + 0.4) * 0.5 + std::sin(t * 17.9 + 2.1) * 0.3 + std::sin(t * 41.7 + 4.2) * 0.2);
}

QImage mask()
{
    QImage img(kMaskW, kMaskH, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kMaskH; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < kMaskW; ++x) {
            const double s = std::abs((x + 0.5) / kMaskW * 2.0 - 1.0);  // 0 in the middle, 1 at the sides
            const double v = 1.0 - (y + 0.5) / kMaskH;                   // 0 at the bottom
            // The band kept clear over the eyes and brows, lower toward the ears; a wide, soft
            // rise into the forehead.
            const double clear = 0.27 - 0.18 * smoothstep(0.45, 1.0, s);
            double g = smoothstep(clear, clear + 0.15, v);
            // The sides: the skull's outline draws in toward the bottom, where hair at the
            // temples lies over it in wisps rather than along a straight edge.
            const double side = 0.84 + 0.12 * smoothstep(0.08, 0.7, v) + 0.025 * wobble(v * 3.0);
            g *= 1.0 - smoothstep(side - 0.1, side, s);
            const int grey = std::clamp(int(std::lround(g * 255)), 0, 255);
            row[x] = qRgb(grey, grey, grey);
        }
    }
    return img;
}

} // namespace

VELM_ARTWORK("bald_1.png", [] { return cap(kCaps[0]); });
VELM_ARTWORK("bald_2.png", [] { return cap(kCaps[1]); });
VELM_ARTWORK("bald_3.png", [] { return cap(kCaps[2]); });
VELM_ARTWORK("bald_4.png", [] { return cap(kCaps[3]); });
VELM_ARTWORK("bald_5.png", [] { return cap(kCaps[4]); });
VELM_ARTWORK("mask.png", mask);

} // namespace velm::artwork
