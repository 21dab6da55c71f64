// The buffer itself: construction, conversion to and from images, mask, rectangles, colour
// conversions. The statistics and colour operations are in RawImageColor.cpp.
#include "RawImage.h"

#include "BitmapContext.h"
#include "ImageUtils.h"
#include "Log.h"
#include "SafeMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velm {

// Worked case: stored 64 at alpha 128 gives 255.0 / 128 x 64 = 127.5, truncated to 127. A stored
// byte above its alpha yields more than 255; nothing is clamped here, so callers carry the value
// as an int until premultiply clamps it.
int RawImage::unpremultiply(int stored, int alpha)
{
    // Alpha 0 gives 0 / 0 = NaN, which toInt maps to 0 (operations that visit transparent
    // pixels keep them all 0).
    return toInt<int>(255.0 / alpha * stored);
}

// The value is clamped before scaling, so out-of-range results of the tone operations land on 0 or
// full alpha. Worked case: value 127 at alpha 128 gives 128 / 255 x 127 = 63.75, stored as 63, so
// a round trip from 64 comes back one level lower.
quint8 RawImage::premultiply(int value, int alpha)
{
    return quint8(toInt<int>(alpha / 255.0 * std::clamp(value, 0, 255)));
}

RawImage::RawImage(QSizeF size)
{
    // A refused size leaves every field at its default, so the buffer is empty and its scale stays
    // 0.
    allocate(size);
}

RawImage::RawImage(const Image &image, float scale) : m_scale(scale)
{
    if (image.isNull())
        return;
    const QSizeF pixels = ImageUtils::getImagePixelSize(image);
    // A 4000 x 3000 image at scale 0.25 gives a 1000 x 750 buffer. If allocate refuses, the buffer
    // stays empty and nothing is drawn.
    if (!allocate(QSizeF(pixels.width() * double(scale), pixels.height() * double(scale))))
        return;
    // This must follow allocate, because drawBitmap sizes its output from the m_width, m_height
    // and m_byteCount that allocate has just set.
    m_imageData = drawBitmap(image.bitmap());
}

bool RawImage::allocate(QSizeF size)
{
    const double w = std::trunc(size.width()), h = std::trunc(size.height());
    // Written as a negation so that a NaN side, whose comparisons are all false, is refused too. A
    // side of 0.9 truncates to 0 and is refused.
    if (!(w >= 1 && h >= 1))
        return false;
    // bitmapByteCount is a signed 32-bit figure; the decompression-bomb limit is far below it.
    if (w * h > double(Image::kMaxPixels)) {
        Log::warning(QStringLiteral("pixel buffer of %1 x %2 refused: too large").arg(w).arg(h));
        return false;
    }
    // The fields change only after every check has passed, so a refused size leaves the object as
    // it was.
    m_width = qint32(w);
    m_height = qint32(h);
    m_bytesPerRow = 4 * m_width;
    m_byteCount = m_bytesPerRow * m_height;
    // assign replaces any earlier contents with zeros, which is a transparent buffer.
    m_imageData.assign(size_t(m_byteCount), 0);
    return true;
}

std::vector<uchar> RawImage::drawBitmap(const QImage &bitmap) const
{
    // The bytes start at 0, so a drawing that fails still gives a transparent buffer of the right
    // size rather than an empty one.
    std::vector<uchar> bytes(size_t(m_byteCount), 0);
    BitmapContext ctx(QSizeF(m_width, m_height));
    // The target rectangle is the whole buffer, so the bitmap is stretched to fill it whatever its
    // own aspect ratio.
    ctx.drawImage(QRectF(0, 0, m_width, m_height), bitmap);
    const QImage drawn = ctx.takeImage();
    if (drawn.isNull())
        return bytes;
    uchar *out = bytes.data();
    for (int y = 0; y < m_height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
        for (int x = 0; x < m_width; ++x, out += 4) {
            const QRgb p = row[x];
            // Each QRgb is split into the buffer's byte order, which is alpha, red, green, blue.
            out[0] = uchar(qAlpha(p));
            out[1] = uchar(qRed(p));
            out[2] = uchar(qGreen(p));
            out[3] = uchar(qBlue(p));
        }
    }
    return bytes;
}

Image RawImage::getImage() const
{
    if (isEmpty())
        return Image();
    // The stored bytes are already premultiplied, so a premultiplied format lets them be copied
    // across with no conversion.
    QImage img(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return Image();
    const uchar *in = m_imageData.data();
    for (int y = 0; y < m_height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < m_width; ++x, in += 4)
            row[x] = qRgba(in[1], in[2], in[3], in[0]);
    }
    return Image(img);
}

void RawImage::setMask(const Image &image)
{
    // The old mask is dropped first, so a null image leaves the buffer with no mask.
    cancelMask();
    if (image.isNull())
        return;
    // The mask is drawn at the buffer's size, so a mask byte sits at the same offset as its pixel
    // byte.
    m_maskData = drawBitmap(image.bitmap());
    m_hasMask = true;
}

void RawImage::cancelMask()
{
    m_hasMask = false;
    m_maskData.clear();
    m_maskData.shrink_to_fit();
}

QRect RawImage::convertRect(const QRectF &rect) const
{
    const double s = double(m_scale);
    // Worked case at scale 0.5 with rect (10.5, 3, -4, 7): x = 5, y = 1, w = -2, h = 3. The flip
    // then gives x = 3, w = 2, so the result is (3, 1, 2, 3) before clipping. Scale 0 gives all
    // zeros.
    double x = std::floor(rect.x() * s), y = std::floor(rect.y() * s);
    double w = std::floor(rect.width() * s), h = std::floor(rect.height() * s);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return QRect(0, 0, 0, 0);
    // A rectangle of negative width or height stands for the one on the other side.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    const double left = std::max(x, 0.0), top = std::max(y, 0.0);
    const double right = std::min(x + w, double(m_width)), bottom = std::min(y + h, double(m_height));
    // If right equals left, the result is a rectangle of width 0, which callers treat as empty,
    // the same as a rectangle wholly outside.
    if (right < left || bottom < top)
        return QRect(0, 0, 0, 0);
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

RGBColor RawImage::interpolatedColorFrom(RGBColor from, RGBColor to, float t)
{
    if (std::isnan(t) || t > 1.0f)
        t = 1.0f;
    else if (t < 0.0f)
        t = 0.0f;
    // Worked case from (0, 100, 200) to (255, 0, 0) at t 0.5: 127.5, 50 and 100, stored as (127,
    // 50, 100).
    auto mix = [t](quint8 a, quint8 b) { return quint8(toInt<int>(float(a) * (1.0f - t) + float(b) * t)); };
    return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)};
}

qint32 RawImage::interpolateValueFrom(qint32 from, qint32 to, float t)
{
    if (std::isnan(t) || t > 1.0f)
        t = 1.0f;
    else if (t < 0.0f)
        t = 0.0f;
    // Worked case from 0 to 9 at t 0.5: 4.5, truncated to 4.
    return toInt<qint32>(float(from) * (1.0f - t) + float(to) * t);
}

RawImage::HSV RawImage::rgbToHsv(RGBColor c)
{
    const int r = c.red, g = c.green, b = c.blue;
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    if (max == 0)
        return {0, 0, 0};
    // Worked case (255, 128, 0): the saturation is 255 and max is red, so the hue is 43 x 128 /
    // 255 = 21.6, giving 21. Hues with red at max and blue above green are negative, down to -43.
    const int saturation = toInt<int>((max - min) * 255.0 / max);
    // White, and near-greys whose truncated saturation is 0, have no hue.
    if (saturation == 0)
        return {0, 0, max};
    const float d = float(max - min);
    float hue;
    if (max == r)
        hue = 43.0f * float(g - b) / d;
    else if (max == g)
        hue = 85.0f + 43.0f * float(b - r) / d;
    else
        hue = 171.0f + 43.0f * float(r - g) / d;
    return {toInt<int>(hue), saturation, max};
}

RGBColor RawImage::hsvToRgb(HSV hsv)
{
    const double s = hsv.saturation / 255.0, v = hsv.value / 255.0;
    auto byte = [](double x) { return quint8(std::clamp(toInt<int>(x * 255.0), 0, 255)); };
    if (s == 0)
        return {byte(v), byte(v), byte(v)};
    // The 256-step circle of rgbToHsv (whose hues start at -43): six sectors of 256 / 6 steps.
    const double wrapped = std::fmod(double(hsv.hue), 256.0);
    const double h = (wrapped < 0 ? wrapped + 256.0 : wrapped) * 6.0 / 256.0;
    const double i = std::floor(h);
    const double f = h - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // Worked case: hue 128, saturation 255, value 255 gives h = 3 and f = 0, so sector 3 returns
    // (p, q, v) = (0, 255, 255). The default branch covers sector 5 and the top edge.
    switch (int(std::clamp(i, -1.0, 6.0))) {
    case 0: return {byte(v), byte(t), byte(p)};
    case 1: return {byte(q), byte(v), byte(p)};
    case 2: return {byte(p), byte(v), byte(t)};
    case 3: return {byte(p), byte(q), byte(v)};
    case 4: return {byte(t), byte(p), byte(v)};
    default: return {byte(v), byte(p), byte(q)};
    }
}

} // namespace velm
