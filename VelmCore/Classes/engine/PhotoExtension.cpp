#include "PhotoExtension.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace velm {

namespace {

using Rgb = std::array<float, 3>;

// The backdrop is worked out on a grid this many times coarser than the canvas, then read
// bilinearly: it holds no detail finer than that anyway.
constexpr int kGridStep = 4;
// The border band whose colours bound the fill: this share of the photo's shorter side.
constexpr double kBorderShare = 0.04;
// The border is measured in this many pieces along each side.
constexpr int kBorderPieces = 8;
// The depth of the photo's last rows (or columns) that the fill starts from, in pixels.
constexpr int kNearBand = 3;
// Their blur along the edge, as a share of the canvas width.
constexpr double kEdgeNearBlurShare = 0.015;

float luma(const Rgb &c)
{
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}

// c moved evenly in every channel so that its lightness lies within [lo, hi].
Rgb withinLightness(Rgb c, float lo, float hi)
{
    const float y = luma(c);
    const float shift = y < lo ? lo - y : (y > hi ? hi - y : 0.0f);
    for (float &v : c)
        v += shift;
    return c;
}

Rgb colourOf(QRgb p)
{
    return {float(qRed(p)), float(qGreen(p)), float(qBlue(p))};
}

// A Gaussian blur of a line of colours (edges held), by three box passes.
void blurLine(std::vector<Rgb> &line, double sigma)
{
    const int n = int(line.size());
    if (n < 2 || !(sigma > 0.5))
        return;
    const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    std::vector<Rgb> tmp(line.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < n; ++i) {
            Rgb sum{0, 0, 0};
            for (int j = i - r; j <= i + r; ++j) {
                const Rgb &c = line[size_t(std::clamp(j, 0, n - 1))];
                for (int k = 0; k < 3; ++k)
                    sum[size_t(k)] += c[size_t(k)];
            }
            for (int k = 0; k < 3; ++k)
                tmp[size_t(i)][size_t(k)] = sum[size_t(k)] / float(2 * r + 1);
        }
        line.swap(tmp);
    }
}

// A plane of colours on the coarse grid.
struct Plane {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    Rgb &at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    const Rgb &at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }

    void blur(double sigma)
    {
        std::vector<Rgb> line;
        for (int y = 0; y < h; ++y) {
            line.assign(px.begin() + std::ptrdiff_t(y) * w, px.begin() + std::ptrdiff_t(y + 1) * w);
            blurLine(line, sigma);
            std::copy(line.begin(), line.end(), px.begin() + std::ptrdiff_t(y) * w);
        }
        line.resize(size_t(h));
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[size_t(y)] = at(x, y);
            blurLine(line, sigma);
            for (int y = 0; y < h; ++y)
                at(x, y) = line[size_t(y)];
        }
    }

    // Read at a canvas pixel's centre, bilinearly, edges held.
    Rgb sample(int x, int y) const
    {
        const double u = std::clamp((x + 0.5) / kGridStep - 0.5, 0.0, double(w - 1));
        const double v = std::clamp((y + 0.5) / kGridStep - 0.5, 0.0, double(h - 1));
        const int u0 = int(u), v0 = int(v), u1 = std::min(u0 + 1, w - 1), v1 = std::min(v0 + 1, h - 1);
        const float a = float(u - u0), b = float(v - v0);
        Rgb out;
        for (size_t k = 0; k < 3; ++k)
            out[k] = (at(u0, v0)[k] * (1 - a) + at(u1, v0)[k] * a) * (1 - b) +
                     (at(u0, v1)[k] * (1 - a) + at(u1, v1)[k] * a) * b;
        return out;
    }
};

// The colours of the photo's border: the lightest and darkest of its pieces, and their mean.
struct Border {
    float darkest = 0, lightest = 255;
    Rgb mean{0, 0, 0};
};

Border borderOf(const QImage &img, const QRect &photo)
{
    const int band = std::max(1, int(std::lround(kBorderShare * std::min(photo.width(), photo.height()))));
    std::vector<Rgb> pieces;
    auto piece = [&](const QRect &area) {
        const QRect r = area.intersected(photo);
        if (r.isEmpty())
            return;
        Rgb sum{0, 0, 0};
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x)
                for (size_t k = 0; k < 3; ++k)
                    sum[k] += colourOf(row[x])[k];
        }
        const float n = float(r.width()) * float(r.height());
        pieces.push_back({sum[0] / n, sum[1] / n, sum[2] / n});
    };
    for (int i = 0; i < kBorderPieces; ++i) {
        const int x0 = photo.left() + photo.width() * i / kBorderPieces;
        const int x1 = photo.left() + photo.width() * (i + 1) / kBorderPieces;
        const int y0 = photo.top() + photo.height() * i / kBorderPieces;
        const int y1 = photo.top() + photo.height() * (i + 1) / kBorderPieces;
        piece(QRect(x0, photo.top(), x1 - x0, band));
        piece(QRect(x0, photo.bottom() + 1 - band, x1 - x0, band));
        piece(QRect(photo.left(), y0, band, y1 - y0));
        piece(QRect(photo.right() + 1 - band, y0, band, y1 - y0));
    }
    Border b;
    if (pieces.empty())
        return b;
    b.darkest = 255;
    b.lightest = 0;
    for (const Rgb &c : pieces) {
        b.darkest = std::min(b.darkest, luma(c));
        b.lightest = std::max(b.lightest, luma(c));
        for (size_t k = 0; k < 3; ++k)
            b.mean[k] += c[k] / float(pieces.size());
    }
    return b;
}

// The photo's edge colours along one side, one per canvas pixel along it: the mean across the
// border band, blurred along the side; kept within the border's lightness when one is given.
std::vector<Rgb> edgeProfile(const QImage &img, const QRect &photo, bool horizontal, bool farSide, int band,
                             double sigma, const Border *border)
{
    std::vector<Rgb> line;
    const int n = horizontal ? photo.width() : photo.height();
    line.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        Rgb sum{0, 0, 0};
        for (int j = 0; j < band; ++j) {
            const int x = horizontal ? photo.left() + i : (farSide ? photo.right() - j : photo.left() + j);
            const int y = horizontal ? (farSide ? photo.bottom() - j : photo.top() + j) : photo.top() + i;
            const Rgb c = colourOf(reinterpret_cast<const QRgb *>(img.constScanLine(y))[x]);
            for (size_t k = 0; k < 3; ++k)
                sum[k] += c[k];
        }
        line.push_back({sum[0] / float(band), sum[1] / float(band), sum[2] / float(band)});
    }
    blurLine(line, sigma);
    if (border)
        for (Rgb &c : line)
            c = withinLightness(c, border->darkest, border->lightest);
    return line;
}

// The ends of two edge profiles that meet at a corner (atEnd: the profile's last colour is at
// the corner) moved to their mean, the move fading out over twice sigma along each.
void meetAtCorner(std::vector<Rgb> &a, bool aAtEnd, std::vector<Rgb> &b, bool bAtEnd, double sigma)
{
    if (a.empty() || b.empty())
        return;
    const Rgb ea = aAtEnd ? a.back() : a.front(), eb = bAtEnd ? b.back() : b.front();
    Rgb mean;
    for (size_t k = 0; k < 3; ++k)
        mean[k] = (ea[k] + eb[k]) / 2;
    const double reach = std::max(1.0, 2 * sigma);
    for (std::vector<Rgb> *line : {&a, &b}) {
        const bool atEnd = line == &a ? aAtEnd : bAtEnd;
        const Rgb end = line == &a ? ea : eb;
        const size_t n = line->size();
        for (size_t i = 0; i < n && double(i) < reach; ++i) {
            const float wgt = float(1 - double(i) / reach);
            Rgb &c = (*line)[atEnd ? n - 1 - i : i];
            for (size_t k = 0; k < 3; ++k)
                c[k] += (mean[k] - end[k]) * wgt;
        }
    }
}

// The backdrop on the coarse grid: the photo scaled to cover the canvas, centred on the photo
// as far as covering allows, blurred, muted and kept within the border's lightness.
Plane backdropOf(const QImage &img, const QRect &photo, QSize canvas, const Border &border)
{
    const double cover = std::max(double(canvas.width()) / photo.width(), double(canvas.height()) / photo.height());
    const double cw = photo.width() * cover, ch = photo.height() * cover;
    const double cx = std::clamp(photo.center().x() + 0.5 - cw / 2, canvas.width() - cw, 0.0);
    const double cy = std::clamp(photo.center().y() + 0.5 - ch / 2, canvas.height() - ch, 0.0);
    Plane p;
    p.w = (canvas.width() + kGridStep - 1) / kGridStep;
    p.h = (canvas.height() + kGridStep - 1) / kGridStep;
    p.px.resize(size_t(p.w) * size_t(p.h));
    const int sw = std::max(1, int(std::lround(cw / kGridStep))), sh = std::max(1, int(std::lround(ch / kGridStep)));
    const QImage small = img.copy(photo)
                             .convertToFormat(QImage::Format_RGB32)
                             .scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const int sx = std::clamp(int(std::floor(x - cx / kGridStep)), 0, small.width() - 1);
            const int sy = std::clamp(int(std::floor(y - cy / kGridStep)), 0, small.height() - 1);
            p.at(x, y) = colourOf(small.pixel(sx, sy));
        }
    p.blur(PhotoExtension::kBackdropBlurShare * canvas.width() / kGridStep);
    const float toBorder = float(PhotoExtension::kMuteToBorder), toGrey = float(PhotoExtension::kMuteToGrey);
    for (Rgb &c : p.px) {
        for (size_t k = 0; k < 3; ++k)
            c[k] += (border.mean[k] - c[k]) * toBorder;
        const float grey = (c[0] + c[1] + c[2]) / 3;
        for (float &v : c)
            v += (grey - v) * toGrey;
        c = withinLightness(c, border.darkest, border.lightest);
    }
    return p;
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

QImage PhotoExtension::extend(const QImage &canvas, const QRectF &photo, const QRectF &keep)
{
    QImage out = canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = out.width(), h = out.height();
    const QRect c = coveredPixels(out.size(), photo);
    if (c.isEmpty() || c == out.rect())
        return out;

    const Border border = borderOf(out, c);
    const Plane backdrop = backdropOf(out, c, out.size(), border);
    const int band = std::max(1, int(std::lround(kBorderShare * std::min(c.width(), c.height()))));
    const double edgeSigma = kEdgeBlurShare * w;
    const std::vector<Rgb> top = edgeProfile(out, c, true, false, band, edgeSigma, &border);
    const std::vector<Rgb> bottom = edgeProfile(out, c, true, true, band, edgeSigma, &border);
    const std::vector<Rgb> left = edgeProfile(out, c, false, false, band, edgeSigma, &border);
    const std::vector<Rgb> right = edgeProfile(out, c, false, true, band, edgeSigma, &border);
    // The edge itself, softened a little along it: where the fill starts, so that it carries on
    // the photo's last rows without a step.
    const int nearBand = std::min(kNearBand, std::min(c.width(), c.height()));
    const double nearSigma = kEdgeNearBlurShare * w;
    std::vector<Rgb> topNear = edgeProfile(out, c, true, false, nearBand, nearSigma, nullptr);
    std::vector<Rgb> bottomNear = edgeProfile(out, c, true, true, nearBand, nearSigma, nullptr);
    std::vector<Rgb> leftNear = edgeProfile(out, c, false, false, nearBand, nearSigma, nullptr);
    std::vector<Rgb> rightNear = edgeProfile(out, c, false, true, nearBand, nearSigma, nullptr);
    // Two sides meeting at a corner agree there, so the fill beyond the corner (where one side
    // hands over to the other) shows no seam.
    meetAtCorner(topNear, false, leftNear, false, nearSigma);
    meetAtCorner(topNear, true, rightNear, false, nearSigma);
    meetAtCorner(bottomNear, false, leftNear, true, nearSigma);
    meetAtCorner(bottomNear, true, rightNear, true, nearSigma);
    const double feather = std::max(1.0, kFeatherShare * w);
    const double start = std::max(1.0, kEdgeStartShare * w);

    // The photo's outer band next to the fill fades into the edge colours, so its edge reads as
    // no line; never over the kept area (the face), and only on the sides that have fill beyond.
    const double inner = std::min(kPhotoFeatherShare * w, std::min(c.width(), c.height()) / 4.0);
    if (inner >= 1) {
        const bool fillTop = c.top() > 0, fillBottom = c.bottom() < h - 1;
        const bool fillLeft = c.left() > 0, fillRight = c.right() < w - 1;
        auto fade = [inner](double d) {  // 1 at the edge, 0 from inner in (smoothstep)
            const double t = std::clamp((d + 0.5) / inner, 0.0, 1.0);
            return float(1 - t * t * (3 - 2 * t));
        };
        for (int y = c.top(); y <= c.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
            const int iy = y - c.top();
            for (int x = c.left(); x <= c.right(); ++x) {
                const int ix = x - c.left();
                const float ft = fillTop ? fade(y - c.top()) : 0.0f, fb = fillBottom ? fade(c.bottom() - y) : 0.0f;
                const float fl = fillLeft ? fade(x - c.left()) : 0.0f, fr = fillRight ? fade(c.right() - x) : 0.0f;
                float a = std::max({ft, fb, fl, fr});
                if (a <= 0)
                    continue;
                if (keep.isValid()) {
                    const double kx = std::max({keep.left() - (x + 0.5), (x + 0.5) - keep.right(), 0.0});
                    const double ky = std::max({keep.top() - (y + 0.5), (y + 0.5) - keep.bottom(), 0.0});
                    a *= 1 - fade(std::hypot(kx, ky) - 0.5);
                    if (a <= 0)
                        continue;
                }
                const float sum = ft + fb + fl + fr;
                Rgb edge{0, 0, 0};
                for (size_t k = 0; k < 3; ++k)
                    edge[k] = (topNear[size_t(ix)][k] * ft + bottomNear[size_t(ix)][k] * fb +
                               leftNear[size_t(iy)][k] * fl + rightNear[size_t(iy)][k] * fr) /
                              sum;
                const Rgb p = colourOf(row[x]);
                int v[3];
                for (size_t k = 0; k < 3; ++k)
                    v[k] = std::clamp(int(std::lround(p[k] * (1 - a) + edge[k] * a)), 0, 255);
                row[x] = qRgb(v[0], v[1], v[2]);
            }
        }
    }

    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        const int dy = y < c.top() ? c.top() - y : (y > c.bottom() ? y - c.bottom() : 0);
        const int iy = std::clamp(y, c.top(), c.bottom()) - c.top();
        for (int x = 0; x < w; ++x) {
            const int dx = x < c.left() ? c.left() - x : (x > c.right() ? x - c.right() : 0);
            if (dx == 0 && dy == 0)
                continue;
            const int ix = std::clamp(x, c.left(), c.right()) - c.left();
            // The edge colour: of the side the pixel lies beyond; beyond a corner, the two
            // sides' colours, each weighed by how far the pixel lies beyond that side, so that
            // the corner's fill meets the fill beyond each side without a seam.
            // The edge colour runs from the softened edge itself next to the photo to the broad
            // edge colours within a short way, and those are kept no darker than kEdgeDarkerLeeway
            // below the backdrop's lightness: a dark edge (hair the photo cuts) runs no farther
            // into the fill than that short way.
            const double dist = std::hypot(double(dx), double(dy));
            const double u = std::min(1.0, dist / start);
            const float m = float(u * u * (3 - 2 * u));
            const size_t ax = size_t(ix), ay = size_t(iy);
            const bool above = y < c.top(), before = x < c.left();
            const float wa = dy && dx ? float(dy) / float(dx + dy) : (dy ? 1.0f : 0.0f);
            Rgb near{0, 0, 0}, broad{0, 0, 0};
            for (size_t k = 0; k < 3; ++k) {
                near[k] = (dy ? (above ? topNear : bottomNear)[ax][k] * wa : 0.0f) +
                          (dx ? (before ? leftNear : rightNear)[ay][k] * (1 - wa) : 0.0f);
                broad[k] = (dy ? (above ? top : bottom)[ax][k] * wa : 0.0f) +
                           (dx ? (before ? left : right)[ay][k] * (1 - wa) : 0.0f);
            }
            const Rgb back = backdrop.sample(x, y);
            const float backLightness = luma(back);
            broad = withinLightness(broad, backLightness - float(kEdgeDarkerLeeway), std::numeric_limits<float>::max());
            Rgb edge;
            for (size_t k = 0; k < 3; ++k)
                edge[k] = near[k] * (1 - m) + broad[k] * m;
            // Faded into the backdrop with distance (smoothstep).
            const double t = std::min(1.0, dist / feather);
            const float s = float(t * t * (3 - 2 * t));
            int v[3];
            for (size_t k = 0; k < 3; ++k)
                v[k] = std::clamp(int(std::lround(edge[k] * (1 - s) + back[k] * s)), 0, 255);
            row[x] = qRgb(v[0], v[1], v[2]);
        }
    }
    return out;
}

QImage PhotoExtension::confineToPhoto(const QImage &under, const QImage &drawn, const QRectF &photo)
{
    QImage out = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = out.width(), h = out.height();
    if (!photo.isValid() || under.size() != drawn.size() || photo.contains(QRectF(0, 0, w, h)))
        return out;
    const QImage base = under.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double band = std::max(1.0, kOverlayFeatherShare * w);
    // Only the edges with fill beyond them count: a side the photo reaches past is no edge.
    const bool left = photo.left() > 0, right = photo.right() < w, top = photo.top() > 0, bottom = photo.bottom() < h;
    for (int y = 0; y < h; ++y) {
        const QRgb *b = reinterpret_cast<const QRgb *>(base.constScanLine(y));
        QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        const double cy = y + 0.5;
        const double dy = top && cy < photo.top() ? photo.top() - cy : (bottom && cy > photo.bottom() ? cy - photo.bottom() : 0);
        for (int x = 0; x < w; ++x) {
            const double cx = x + 0.5;
            const double dx =
                left && cx < photo.left() ? photo.left() - cx : (right && cx > photo.right() ? cx - photo.right() : 0);
            // Signed distance from the photo's edges: positive beyond them, negative inside.
            double d = std::hypot(dx, dy);
            if (d == 0) {
                d = -std::numeric_limits<double>::max();
                if (left)
                    d = std::max(d, photo.left() - cx);
                if (right)
                    d = std::max(d, cx - photo.right());
                if (top)
                    d = std::max(d, photo.top() - cy);
                if (bottom)
                    d = std::max(d, cy - photo.bottom());
            }
            const double keep = std::clamp(0.5 - d / band, 0.0, 1.0);
            if (keep >= 1.0)
                continue;
            const QRgb u = b[x], v = o[x];
            auto mix = [keep](int a, int c) { return int(std::lround(a + (c - a) * keep)); };
            o[x] = qRgba(mix(qRed(u), qRed(v)), mix(qGreen(u), qGreen(v)), mix(qBlue(u), qBlue(v)), mix(qAlpha(u), qAlpha(v)));
        }
    }
    return out;
}

} // namespace velm
