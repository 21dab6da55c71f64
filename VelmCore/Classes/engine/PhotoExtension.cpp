#include "PhotoExtension.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm {

namespace {

// Where a canvas coordinate outside [lo, hi) takes its pixel from: mirrored into the edge band
// of `band` pixels, back and forth for a coordinate further out than the band is wide.
int mirrored(int v, int lo, int hi, int band)
{
    if (v >= lo && v < hi)
        return v;
    const int j = v < lo ? lo - 1 - v : v - hi;
    const int t = j % (2 * band);
    const int offset = t < band ? t : 2 * band - 1 - t;
    return v < lo ? lo + offset : hi - 1 - offset;
}

// Distance of a coordinate from [lo, hi): 0 inside, 1 for the first pixel outside.
int outside(int v, int lo, int hi)
{
    return v < lo ? lo - v : (v >= hi ? v - hi + 1 : 0);
}

// A picture of four float channels.
struct Plane {
    int w = 0, h = 0;
    std::vector<float> px;
    const float *at(int x, int y) const { return &px[(std::size_t(y) * w + x) * 4]; }
};

// Half the size, each pixel the mean of the 2 x 2 it covers (edges held), then smoothed by a
// 1-2-1 tent each way so that the bilinear reading of a coarse level shows no cells.
Plane halved(const Plane &in)
{
    Plane out;
    out.w = std::max(1, (in.w + 1) / 2);
    out.h = std::max(1, (in.h + 1) / 2);
    std::vector<float> mean(std::size_t(out.w) * out.h * 4);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const int x0 = std::min(2 * x, in.w - 1), x1 = std::min(2 * x + 1, in.w - 1);
            const int y0 = std::min(2 * y, in.h - 1), y1 = std::min(2 * y + 1, in.h - 1);
            float *m = &mean[(std::size_t(y) * out.w + x) * 4];
            for (int c = 0; c < 4; ++c)
                m[c] = 0.25f * (in.at(x0, y0)[c] + in.at(x1, y0)[c] + in.at(x0, y1)[c] + in.at(x1, y1)[c]);
        }
    std::vector<float> across(mean.size());
    auto idx = [&](int x, int y) { return (std::size_t(y) * out.w + x) * 4; };
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            for (int c = 0; c < 4; ++c)
                across[idx(x, y) + c] = 0.25f * mean[idx(std::max(x - 1, 0), y) + c] + 0.5f * mean[idx(x, y) + c] +
                                        0.25f * mean[idx(std::min(x + 1, out.w - 1), y) + c];
    out.px.resize(mean.size());
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            for (int c = 0; c < 4; ++c)
                out.px[idx(x, y) + c] = 0.25f * across[idx(x, std::max(y - 1, 0)) + c] + 0.5f * across[idx(x, y) + c] +
                                        0.25f * across[idx(x, std::min(y + 1, out.h - 1)) + c];
    return out;
}

// The level read at a canvas pixel's centre, bilinearly (edges held); level k is 2^k smaller.
void sample(const Plane &level, int k, int x, int y, float *into)
{
    const double f = 1.0 / double(1 << k);
    const double u = std::clamp((x + 0.5) * f - 0.5, 0.0, double(level.w - 1));
    const double v = std::clamp((y + 0.5) * f - 0.5, 0.0, double(level.h - 1));
    const int u0 = int(u), v0 = int(v);
    const int u1 = std::min(u0 + 1, level.w - 1), v1 = std::min(v0 + 1, level.h - 1);
    const float a = float(u - u0), b = float(v - v0);
    const float *p00 = level.at(u0, v0), *p10 = level.at(u1, v0), *p01 = level.at(u0, v1), *p11 = level.at(u1, v1);
    for (int c = 0; c < 4; ++c)
        into[c] = (p00[c] * (1 - a) + p10[c] * a) * (1 - b) + (p01[c] * (1 - a) + p11[c] * a) * b;
}

} // namespace

QRect PhotoExtension::coveredPixels(QSize canvas, const QRectF &photo)
{
    if (canvas.isEmpty() || !photo.isValid())
        return QRect();
    // A hair's tolerance, so that a photo drawn exactly to an edge covers its edge pixels.
    constexpr double kFuzz = 1e-3;
    const double left = std::ceil(photo.left() - kFuzz), top = std::ceil(photo.top() - kFuzz);
    const double right = std::floor(photo.right() + kFuzz), bottom = std::floor(photo.bottom() + kFuzz);
    const QRect inCanvas(QPoint(0, 0), canvas);
    const double x0 = std::max(left, 0.0), y0 = std::max(top, 0.0);
    const double x1 = std::min(right, double(canvas.width())), y1 = std::min(bottom, double(canvas.height()));
    if (!(x1 > x0) || !(y1 > y0))
        return QRect();
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)).intersected(inCanvas);
}

QImage PhotoExtension::extend(const QImage &canvas, const QRectF &photo)
{
    QImage out = canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = out.width(), h = out.height();
    const QRect covered = coveredPixels(out.size(), photo);
    if (covered.isEmpty() || covered == out.rect())
        return out;
    const int x0 = covered.left(), x1 = covered.right() + 1;
    const int y0 = covered.top(), y1 = covered.bottom() + 1;
    const int bandSide = std::max(1, int(std::lround(kBandShare * w)));
    const int bandX = std::min(bandSide, covered.width()), bandY = std::min(bandSide, covered.height());

    // The mirrored picture over the whole canvas (the covered part is the photo itself).
    std::vector<int> fromX(w), fromY(h);
    for (int x = 0; x < w; ++x)
        fromX[x] = mirrored(x, x0, x1, bandX);
    for (int y = 0; y < h; ++y)
        fromY[y] = mirrored(y, y0, y1, bandY);
    Plane mirror;
    mirror.w = w;
    mirror.h = h;
    mirror.px.resize(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(out.constScanLine(fromY[y]));
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[fromX[x]];
            float *m = &mirror.px[(std::size_t(y) * w + x) * 4];
            m[0] = float(qRed(p));
            m[1] = float(qGreen(p));
            m[2] = float(qBlue(p));
            m[3] = float(qAlpha(p));
        }
    }

    // The mirror at falling resolutions: level k is about a blur of radius 2^(k-1). Each
    // outside pixel blends the two levels around its own radius.
    std::vector<Plane> levels;
    levels.push_back(std::move(mirror));
    const int deepest = 1 + int(std::ceil(std::log2(kMaxBlurRadius)));
    for (int k = 1; k <= deepest; ++k)
        levels.push_back(halved(levels.back()));

    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        const int dy = outside(y, y0, y1);
        for (int x = 0; x < w; ++x) {
            const int dx = outside(x, x0, x1);
            if (dx == 0 && dy == 0)
                continue;
            const double radius = std::min(kMaxBlurRadius, kBlurPerPixel * std::hypot(double(dx), double(dy)));
            const double level = std::min(double(deepest), radius < 1 ? radius : 1 + std::log2(radius));
            const int k = std::min(int(level), deepest - 1);
            const float t = float(level - k);
            float lo[4], hi[4];
            if (k == 0) {
                const float *p = levels[0].at(x, y);
                std::copy(p, p + 4, lo);
            } else {
                sample(levels[k], k, x, y, lo);
            }
            sample(levels[k + 1], k + 1, x, y, hi);
            int v[4];
            for (int c = 0; c < 4; ++c)
                v[c] = std::clamp(int(std::lround(lo[c] * (1 - t) + hi[c] * t)), 0, 255);
            // Premultiplied: no channel above alpha.
            v[3] = std::max({v[3], v[0], v[1], v[2]});
            row[x] = qRgba(v[0], v[1], v[2], v[3]);
        }
    }
    return out;
}

} // namespace velm
