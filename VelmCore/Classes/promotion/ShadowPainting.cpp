/*
 * Draws a painter callback into an offscreen layer, makes a blurred, tinted copy of the layer's
 * alpha, and composes that copy offset underneath the layer on the target painter. blurAlpha
 * approximates a Gaussian with three separable box blurs run through boxLine, and draw converts
 * the blur length to a box radius. Both images are in device pixels, so the target's transform is
 * applied only while the layer is painted.
 */
#include "ShadowPainting.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm {

namespace {

// One box pass over a line of n values spaced by stride.
void boxLine(uchar *data, int n, int stride, int radius, std::vector<int> &tmp)
{
    // A running sum over a window of 2r+1 values, with indices past either end clamped to the edge
    // value, so edges repeat instead of fading to zero. Results go to tmp first because the sum
    // still reads original values behind and ahead.
    tmp.assign(static_cast<size_t>(n), 0);
    const int window = 2 * radius + 1;
    int sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += data[static_cast<qsizetype>(std::clamp(i, 0, n - 1)) * stride];
    for (int i = 0; i < n; ++i) {
        // Integer division truncates, so each pass can only lose: window 3 over 1, 1, 0 gives 2 /
        // 3 = 0.
        tmp[static_cast<size_t>(i)] = sum / window;
        const int out = std::clamp(i - radius, 0, n - 1);
        const int in = std::clamp(i + radius + 1, 0, n - 1);
        // The window slides by adding the value entering at i+r+1 and dropping the one leaving at
        // i-r; near the end both clamp to n-1 and cancel.
        sum += data[static_cast<qsizetype>(in) * stride] - data[static_cast<qsizetype>(out) * stride];
    }
    for (int i = 0; i < n; ++i)
        data[static_cast<qsizetype>(i) * stride] = static_cast<uchar>(tmp[static_cast<size_t>(i)]);
}

} // namespace

void ShadowPainting::blurAlpha(QImage &image, int radius)
{
    if (radius <= 0 || image.isNull())
        return;
    // A plain alpha plane, blurred, then written back.
    const int w = image.width(), h = image.height();
    QImage alpha(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y) {
        // Pixels are read as QRgb, which relies on the 32-bit ARGB format the header names.
        const auto *src = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *dst = alpha.scanLine(y);
        for (int x = 0; x < w; ++x)
            dst[x] = static_cast<uchar>(qAlpha(src[x]));
    }
    std::vector<int> tmp;
    const int stride = static_cast<int>(alpha.bytesPerLine());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            boxLine(alpha.scanLine(y), w, 1, radius, tmp);
        for (int x = 0; x < w; ++x)
            boxLine(alpha.bits() + x, h, stride, radius, tmp);
    }
    for (int y = 0; y < h; ++y) {
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
        const uchar *src = alpha.constScanLine(y);
        for (int x = 0; x < w; ++x)
            dst[x] = qRgba(0, 0, 0, src[x]);
    }
}

void ShadowPainting::draw(QPainter &painter, const QSize &pixelSize, QPointF offsetPixels, double blurPixels, const QColor &shadow,
                          const std::function<void(QPainter &)> &paint)
{
    QImage layer(pixelSize, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        // The layer takes the painter's device transform and state, so the callback's drawing
        // lands in the device pixels it would cover on the target.
        lp.setTransform(painter.deviceTransform());
        lp.setPen(painter.pen());
        lp.setBrush(painter.brush());
        lp.setFont(painter.font());
        paint(lp);
    }
    QImage silhouette = layer.copy();
    // A box pass of radius r has variance r(r+1)/3, three passes r(r+1); they come near a
    // Gaussian whose deviation is half the blur length.
    const double sigma = std::max(0.0, blurPixels / 2.0);
    // Solving r(r+1) = sigma² gives r = (sqrt(1 + 4 sigma²) - 1) / 2. blurPixels 2 gives sigma 1
    // and r ≈ 0.618, which rounds to 1; blurPixels 0 gives radius 0 and no blur.
    ShadowPainting::blurAlpha(silhouette, static_cast<int>(std::lround((std::sqrt(1.0 + 4.0 * sigma * sigma) - 1.0) / 2.0)));
    QImage tinted(pixelSize, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter tp(&tinted);
        tp.drawImage(0, 0, silhouette);
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn keeps the silhouette's alpha and replaces its colour with the shadow's opaque
        // RGB; the shadow's alpha is applied later as opacity.
        tp.fillRect(tinted.rect(), QColor(shadow.red(), shadow.green(), shadow.blue()));
    }
    // The clip, kept in device space, applies to the shadow as well as to the drawing.
    painter.save();
    const double opacity = painter.opacity();
    // Both images are already in device pixels and offsetPixels is in device pixels too, so the
    // transform is dropped for the composing.
    painter.resetTransform();
    // The shadow's alpha scales the painter's opacity: opacity 0.5 with alpha 128 draws the shadow
    // at about 0.25.
    painter.setOpacity(opacity * shadow.alphaF());
    painter.drawImage(offsetPixels, tinted);
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

} // namespace velm
