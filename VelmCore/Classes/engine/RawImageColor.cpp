// RawImage: statistics over rectangles and the recolouring and tone operations.
#include "Log.h"
#include "RawImage.h"
#include "SafeMath.h"
#include "Utils.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velm {

namespace {

struct Rgb {
    // Channels are ints so that un-premultiplied values above 255 and out-of-range tone results
    // survive until store clamps them. For (10, 20, 31), meanGrey is 61 / 3 = 20 and lightness is
    // (31 + 10) / 2 = 20.
    int r, g, b;
    int max() const { return std::max({r, g, b}); }
    int min() const { return std::min({r, g, b}); }
    int meanGrey() const { return (r + g + b) / 3; }
    int lightness() const { return (max() + min()) / 2; }
};

// An opaque pixel is its own un-premultiplied colour (255.0 / 255 is exactly 1), and storing
// one only clamps: the photos and overlays are opaque, so this path is the common one.
Rgb unpremultiplied(const uchar *px)
{
    const int a = px[0];
    if (a == 255)
        return {px[1], px[2], px[3]};
    // Worked case: alpha 128 with stored (64, 32, 0) gives (127, 63, 0). At alpha 0 every channel
    // comes back as 0.
    return {RawImage::unpremultiply(px[1], a), RawImage::unpremultiply(px[2], a), RawImage::unpremultiply(px[3], a)};
}

void store(uchar *px, const Rgb &c)
{
    // The alpha byte is read but never written, so colour operations keep each pixel's opacity. A
    // pixel of alpha 0 stores 0 through premultiply.
    const int a = px[0];
    if (a == 255) {
        px[1] = quint8(std::clamp(c.r, 0, 255));
        px[2] = quint8(std::clamp(c.g, 0, 255));
        px[3] = quint8(std::clamp(c.b, 0, 255));
        return;
    }
    px[1] = RawImage::premultiply(c.r, a);
    px[2] = RawImage::premultiply(c.g, a);
    px[3] = RawImage::premultiply(c.b, a);
}

// Visits the converted rectangle, rows outer; f(pixel, mask pixel or nullptr, x).
template <class Byte, class F>
void forEachIn(const QRect &r, Byte *pixels, const uchar *mask, int width, F f)
{
    for (int y = r.top(); y < r.top() + r.height(); ++y) {
        for (int x = r.left(); x < r.left() + r.width(); ++x) {
            // The rectangle must already lie inside the buffer, which convertRect or a
            // whole-buffer QRect ensures. The mask shares the same layout, so the same offset
            // addresses it.
            const size_t i = (size_t(x) + size_t(y) * size_t(width)) * 4;
            f(pixels + i, mask ? mask + i : nullptr, x);
        }
    }
}

// Visits every pixel of the image that is not transparent and not masked out, with the weight
// of the change there: the mask alpha / 255, or 1 without a mask. f(pixel, weight, x).
template <class F>
void forEachWeighted(uchar *pixels, const uchar *mask, int width, int height, F f)
{
    forEachIn(QRect(0, 0, width, height), pixels, mask, width, [&](uchar *px, const uchar *m, int x) {
        if (px[0] == 0 || (m && m[0] == 0))
            return;
        // Worked case: a mask alpha of 128 gives a weight of 0.502, so the change is applied at
        // about half strength.
        f(px, m ? float(m[0]) / 255.0f : 1.0f, x);
    });
}

// Element k of values as if sorted (k held inside the list).
int orderStatistic(std::vector<int> &values, size_t k)
{
    // The list must not be empty, because size() - 1 would wrap; every caller checks this first.
    // nth_element partly reorders the caller's vector.
    k = std::min(k, values.size() - 1);
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

// a - b without overflow (saturated); the arguments come from callers.
int difference(qint32 a, qint32 b)
{
    return toInt<int>(double(a) - double(b));
}

bool isEmptyRect(const QRect &r)
{
    // convertRect returns a width or height of 0 for a rectangle outside the buffer, and this
    // catches it.
    return r.width() <= 0 || r.height() <= 0;
}

quint8 low8(qint64 v)
{
    return quint8(v & 0xff);
}

} // namespace

// ---- Statistics

RGBColor RawImage::getMedianHueInRect(const QRectF &rect, float pick) const
{
    const QRect r = convertRect(rect);
    if (isEmptyRect(r))
        return {};
    // The three channels are collected side by side but selected separately, so each channel picks
    // its own element.
    std::vector<int> reds, greens, blues;
    const size_t n = size_t(r.width()) * size_t(r.height());
    reds.reserve(n);
    greens.reserve(n);
    blues.reserve(n);
    forEachIn(r, m_imageData.data(), getMaskData(), m_width,
              [&](const uchar *px, const uchar *mask, int) {
                  if (px[0] == 0 || (mask && mask[0] == 0))
                      return;
                  const Rgb c = unpremultiplied(px);
                  reds.push_back(c.r);
                  greens.push_back(c.g);
                  blues.push_back(c.b);
              });
    if (reds.empty())
        return {};
    // Worked case: 5 pixels at pick 0.5 give k = 2, the middle one. 4 pixels give k = 2, the upper
    // of the middle two. pick 1 gives k = 5, which orderStatistic holds to 4.
    const size_t k = toInt<quint32>(float(reds.size()) * pick);
    return {low8(orderStatistic(reds, k)), low8(orderStatistic(greens, k)), low8(orderStatistic(blues, k))};
}

RGBColor RawImage::getAverageHueInRect(const QRectF &rect) const
{
    const QRect r = convertRect(rect);
    if (isEmptyRect(r))
        return {};
    qint64 sr = 0, sg = 0, sb = 0, count = 0;
    forEachIn(r, m_imageData.data(), getMaskData(), m_width,
              [&](const uchar *px, const uchar *mask, int) {
                  if (px[0] == 0 || (mask && mask[0] == 0))
                      return;
                  const Rgb c = unpremultiplied(px);
                  sr += c.r;
                  sg += c.g;
                  sb += c.b;
                  ++count;
              });
    // Worked case: two counted pixels with red 100 and 201 give 301 / 2 = 150. A count of 0 gives
    // 0 on every channel.
    return {low8(safeDiv(sr, count)), low8(safeDiv(sg, count)), low8(safeDiv(sb, count))};
}

qint32 RawImage::getAverageLuminosityInRect(const QRectF &rect) const
{
    const QRect r = convertRect(rect);
    if (isEmptyRect(r))
        return -1;
    qint64 sum = 0, count = 0;
    forEachIn(r, m_imageData.data(), getMaskData(), m_width,
              [&](const uchar *px, const uchar *mask, int) {
                  if (px[0] == 0 || (mask && mask[0] == 0))
                      return;
                  // The lightness is taken from the un-premultiplied colour, and the sum is 64-bit
                  // so large rectangles cannot overflow it.
                  sum += unpremultiplied(px).lightness();
                  ++count;
              });
    return qint32(safeDiv(sum, count));
}

qint32 RawImage::getMedianLuminosityInRect(const QRectF &rect) const
{
    const QRect r = convertRect(rect);
    if (isEmptyRect(r))
        return -1;
    std::vector<int> greys;
    greys.reserve(size_t(r.width()) * size_t(r.height()));
    forEachIn(r, m_imageData.data(), getMaskData(), m_width,
              [&](const uchar *px, const uchar *mask, int) {
                  if (mask && mask[0] == 0)
                      return;
                  // A transparent pixel still takes a place in the list, so transparent areas pull
                  // the median down.
                  greys.push_back(px[0] == 0 ? 0 : unpremultiplied(px).meanGrey());
              });
    if (greys.empty())
        return 0;
    // Worked case: greys [10, 20, 30, 40] give index 2, which is 30.
    return orderStatistic(greys, greys.size() / 2);
}

std::optional<RawImage::LuminositySpread> RawImage::getLuminositiesInRect(const QRectF &rect, float tolerance) const
{
    const QRect r = convertRect(rect);
    if (isEmptyRect(r))
        return std::nullopt;
    std::vector<int> greys;
    forEachIn(r, m_imageData.data(), getMaskData(), m_width,
              [&](const uchar *px, const uchar *mask, int) {
                  if (px[0] == 0 || (mask && mask[0] == 0))
                      return;
                  greys.push_back(unpremultiplied(px).meanGrey());
              });
    if (greys.empty())
        return std::nullopt;
    // A full sort is used because three positions are read from the same list.
    std::sort(greys.begin(), greys.end());
    const size_t n = greys.size();
    auto at = [&](size_t k) { return greys[std::min(k, n - 1)]; };
    LuminositySpread s;
    // Worked case: n = 200 at tolerance 0.05 gives min at index 10, median at 100, and max at 199
    // - 10 = 189.
    s.min = at(toInt<quint32>(float(n) * tolerance));
    s.median = at(toInt<quint32>(double(n) * 0.5));
    s.max = at(toInt<quint32>(float(n - 1) - float(n) * tolerance));
    return s;
}

qint32 RawImage::getContrastInRect(const QRectF &rect) const
{
    const QRect r = convertRect(rect);
    if (isEmptyRect(r))
        return -1;
    std::array<int, 256> histogram{};
    // Worked case: a 100 x 100 rectangle gives a threshold of 10, so a bin needs at least 11
    // pixels to count.
    const int threshold = toInt<int>(double(r.width()) * double(r.height()) * double(0.001f));
    forEachIn(r, m_imageData.data(), nullptr, m_width,
              [&](const uchar *px, const uchar *, int) { ++histogram[size_t((px[1] + px[2] + px[3]) / 3)]; });
    // These start values mean that when no bin passes, the result is -1 - 256 = -257.
    int lo = 256, hi = -1;
    for (int i = 0; i < 256; ++i) {
        if (histogram[size_t(i)] > threshold) {
            lo = i;
            break;
        }
    }
    for (int i = 255; i >= 0; --i) {
        if (histogram[size_t(i)] > threshold) {
            hi = i;
            break;
        }
    }
    return hi - lo;
}

qint32 RawImage::getAverageSaturationInRect(const QRectF &rect) const
{
    const QRect r = convertRect(rect);
    if (isEmptyRect(r))
        return -1;
    qint64 sum = 0, count = 0;
    forEachIn(r, m_imageData.data(), nullptr, m_width, [&](const uchar *px, const uchar *, int) {
        if (px[0] == 0)
            return;
        const Rgb c = unpremultiplied(px);
        const int max = c.max(), min = c.min(), d = max - min;
        float s = 0;
        if (d != 0)
            s = max + min <= 253 ? float(d) / float(max + min) : float(d) / float(510 - max - min);
        sum += toInt<int>(double(s) * 255.0);
        ++count;
    });
    return qint32(safeDiv(sum, count));
}

// ---- Recolouring and tone

void RawImage::setHue(RGBColor color)
{
    // With the same colour on both sides, every column gets the same target.
    setHueLeft(color, color);
}

void RawImage::setHueLeft(RGBColor left, RGBColor right)
{
    // The points span column 0 to the buffer's width, so the target runs across the whole buffer.
    setHueLeft(left, QPointF(0, 0), right, QPointF(m_width, 0));
}

void RawImage::setHueLeft(RGBColor left, QPointF leftPoint, RGBColor right, QPointF rightPoint)
{
    if (!m_useHardEncodedAverage) {
        // These rectangles go through convertRect, so they are read as source coordinates and
        // multiplied by the scale. The measured medians overwrite whatever setAverageLeft and
        // setAverageRight stored. With width 5, the halves are 2 columns each, starting at columns
        // 0 and 2.
        m_averageLeft = getMedianHueInRect(QRectF(0, 0, m_width / 2, m_height));
        m_averageRight = getMedianHueInRect(QRectF(m_width / 2, 0, m_width / 2, m_height));
    }
    // Target and reference depend on the column only.
    std::vector<std::pair<RGBColor, RGBColor>> columns(static_cast<size_t>(m_width));
    for (int x = 0; x < m_width; ++x) {
        const float t = Utils::mapValue(float(x), float(leftPoint.x()), float(rightPoint.x()), 0.0f, 1.0f);
        // interpolatedColorFrom clamps t to 0..1, so columns outside leftPoint.x..rightPoint.x
        // take the end colours.
        columns[size_t(x)] = {interpolatedColorFrom(left, right, t), interpolatedColorFrom(m_averageLeft, m_averageRight, t)};
    }
    forEachIn(QRect(0, 0, m_width, m_height), m_imageData.data(), nullptr, m_width, [&](uchar *px, const uchar *, int x) {
        if (px[0] == 0)
            return;
        const auto &[target, reference] = columns[size_t(x)];
        Rgb c = unpremultiplied(px);
        // Worked case: red 100, target 150, reference 120 gives 100 x 150 / 120 = 125. A reference
        // channel of 0 gives 0, and results above 255 are clamped by store.
        c.r = safeDiv(c.r * target.red, int(reference.red));
        c.g = safeDiv(c.g * target.green, int(reference.green));
        c.b = safeDiv(c.b * target.blue, int(reference.blue));
        store(px, c);
    });
}

std::pair<qint32, qint32> RawImage::referenceLuminosities() const
{
    if (m_useHardEncodedAverage)
        return {m_averageLuminosityLeft, m_averageLuminosityRight};
    // A measured half can come back -1. For example, a buffer of width 1 has a left half of width
    // 0, which makes the offset one larger than the target.
    return {getAverageLuminosityInRect(QRectF(0, 0, m_width / 2, m_height)),
            getAverageLuminosityInRect(QRectF(m_width / 2, 0, m_width / 2, m_height))};
}

namespace {

// Spread ratio of a pixel and its target: the smaller over the larger; 0 when both are 0.
float spreadRatio(int pixelSpread, int targetSpread)
{
    float ratio = pixelSpread <= targetSpread ? float(pixelSpread) / float(targetSpread)
                                              : float(targetSpread) / float(pixelSpread);
    // When both spreads are 0, the division is 0 / 0, which is NaN; NaN > 0 is false, so the ratio
    // becomes 0. Worked case: spreads 30 and 60 give 0.5.
    if (!std::isfinite(ratio))
        ratio = ratio > 0 ? 1.0f : 0.0f;
    return ratio;
}

// c + ratio x ((target channel - grey) x strength) + offset, single precision, truncated.
int tint(int c, int targetChannel, int grey, float ratio, float strength, int offset)
{
    // Worked case: c 100, target channel 200, grey 100, ratio 0.5, strength 1, offset 10 gives 10
    // + 100 + 0.5 x 100 = 160.
    return toInt<int>(float(offset) + (float(c) + ratio * (float(targetChannel - grey) * strength)));
}

} // namespace

void RawImage::setHueWithLuminosity(RGBColor left, RGBColor right, float strength, qint32 luminosityLeft,
                                    qint32 luminosityRight)
{
    const bool differ = left != right;
    const auto [refLeft, refRight] = referenceLuminosities();
    const int offL = difference(luminosityLeft, refLeft), offR = difference(luminosityRight, refRight);
    // The target colour, its spread and grey, and the luminosity offset depend on the column
    // only: worked out once a column instead of once a pixel.
    struct Column {
        Rgb target;
        int spread, grey, offset;
    };
    std::vector<Column> columns(size_t(std::max(m_width, 0)));
    for (int x = 0; x < m_width; ++x) {
        RGBColor target = left;
        int offset = offL;
        // With equal colours, every column uses the left offset, whatever luminosityRight is.
        if (differ) {
            target = interpolatedColorFrom(left, right, Utils::mapValue(float(x), 0.0f, float(m_width), 0.0f, 1.0f));
            // The offset is mapped from offL at column 0 toward offR at the width. Worked case:
            // width 100, offL 10, offR 30, column 50 gives 20.
            offset = toInt<int>(Utils::mapValue(float(x), 0.0f, float(m_width), float(offL), float(offR)));
        }
        const Rgb t{target.red, target.green, target.blue};
        columns[size_t(x)] = {t, t.max() - t.min(), t.meanGrey(), offset};
    }
    forEachIn(QRect(0, 0, m_width, m_height), m_imageData.data(), nullptr, m_width, [&](uchar *px, const uchar *, int x) {
        if (px[0] == 0)
            return;
        const Column &col = columns[size_t(x)];
        Rgb c = unpremultiplied(px);
        // A grey pixel has spread 0, so its ratio is 0 and it gets only the luminosity offset,
        // never the tint.
        const float ratio = spreadRatio(c.max() - c.min(), col.spread);
        const Rgb &t = col.target;
        c = {tint(c.r, t.r, col.grey, ratio, strength, col.offset), tint(c.g, t.g, col.grey, ratio, strength, col.offset),
             tint(c.b, t.b, col.grey, ratio, strength, col.offset)};
        store(px, c);
    });
}

void RawImage::setHueWithoutLuminosity(RGBColor left, RGBColor right, float strength)
{
    const bool differ = left != right;
    forEachIn(QRect(0, 0, m_width, m_height), m_imageData.data(), nullptr, m_width, [&](uchar *px, const uchar *, int x) {
        if (px[0] == 0)
            return;
        // The target is worked out per pixel here, not cached per column, and there is no
        // luminosity offset.
        const RGBColor target =
            differ ? interpolatedColorFrom(left, right, Utils::mapValue(float(x), 0.0f, float(m_width), 0.0f, 1.0f))
                   : left;
        Rgb c = unpremultiplied(px);
        const Rgb t{target.red, target.green, target.blue};
        const float ratio = spreadRatio(c.max() - c.min(), t.max() - t.min());
        const int grey = t.meanGrey();
        c = {tint(c.r, t.r, grey, ratio, strength, 0), tint(c.g, t.g, grey, ratio, strength, 0),
             tint(c.b, t.b, grey, ratio, strength, 0)};
        store(px, c);
    });
}

void RawImage::setLuminosity(qint32 luminosity)
{
    setLuminosity(luminosity, luminosity);
}

void RawImage::setLuminosity(qint32 luminosityLeft, qint32 luminosityRight)
{
    const auto [refLeft, refRight] = referenceLuminosities();
    const int offL = difference(luminosityLeft, refLeft), offR = difference(luminosityRight, refRight);
    forEachWeighted(m_imageData.data(), getMaskData(), m_width, m_height, [&](uchar *px, float w, int x) {
        // The offset is constant when the targets are equal. Otherwise it is mapped across the
        // width from the left to the right offset.
        const int offset = luminosityLeft == luminosityRight
                               ? offL
                               : toInt<int>(Utils::mapValue(float(x), 0.0f, float(m_width), float(offL),
                                                            float(offR)));
        Rgb c = unpremultiplied(px);
        // Worked case: weight 0.5 and offset 20 add 10 to each channel; store clamps the result.
        auto shift = [&](int v) { return toInt<int>(w * float(offset) + float(v)); };
        c = {shift(c.r), shift(c.g), shift(c.b)};
        store(px, c);
    });
}

void RawImage::addLuminosity(qint32 amount)
{
    forEachWeighted(m_imageData.data(), getMaskData(), m_width, m_height, [&](uchar *px, float w, int) {
        Rgb c = unpremultiplied(px);
        // Worked case: amount 40 under a mask alpha of 64 (w = 0.251) adds 10.04 to each channel,
        // which truncates as v + 10.
        auto add = [&](int v) { return toInt<int>(float(amount) * w + float(v)); };
        c = {add(c.r), add(c.g), add(c.b)};
        store(px, c);
    });
}

void RawImage::setMinLuminosity(qint32 min, qint32 currentMin, qint32 currentMax)
{
    Log::debug(QStringLiteral("Set min luminosity %1").arg(min));
    Log::debug(QStringLiteral("Current min luminosity %1").arg(currentMin));
    Log::debug(QStringLiteral("Current max luminosity %1").arg(currentMax));
    Log::debug(QStringLiteral("diff %1").arg(qint64(min) - currentMin));
    // Every pixel is visited, including transparent ones and ones the mask would skip. A
    // transparent pixel reads as 0 and is stored as 0, so it stays transparent.
    forEachIn(QRect(0, 0, m_width, m_height), m_imageData.data(), nullptr, m_width, [&](uchar *px, const uchar *, int) {
        Rgb c = unpremultiplied(px);
        auto map = [&](int v) {
            // Worked case: currentMin 20, currentMax 220, min 0 maps 20 to 0 and 120 to 110, and
            // leaves 220 unchanged.
            return toInt<int>(Utils::mapValue(float(v), float(currentMin), float(currentMax), float(min), float(currentMax)));
        };
        c = {map(c.r), map(c.g), map(c.b)};
        store(px, c);
    });
}

void RawImage::setContrast(float factor)
{
    // The median comes back -1 when the rectangle converts to empty, as it does for a buffer of
    // scale 0, and that value is then used as the centre.
    setContrast(factor, getMedianLuminosityInRect(QRectF(0, 0, m_width, m_height)));
}

void RawImage::setContrast(float factor, qint32 medianLuminosity)
{
    // Limits of 0 and 255 switch the attenuation off.
    setContrast(factor, medianLuminosity, 0, 255);
}

void RawImage::setContrast(float factor, qint32 medianLuminosity, qint32 minLum, qint32 maxLum)
{
    // Worked case: minLum 40 and maxLum 240 give q = 50, lowK = 90 and highK = 190. A grey of 45
    // gets a = 1 - 45 / 90 = 0.5, and a grey of 215 gets a = 1 - 25 / 190 = 0.87.
    const bool attenuate = minLum != 0 && maxLum != 255;
    const int q = difference(maxLum, minLum) / 4;
    const int lowK = toInt<int>(double(minLum) + q), highK = toInt<int>(double(maxLum) - q);
    const int m = medianLuminosity;
    forEachWeighted(m_imageData.data(), getMaskData(), m_width, m_height, [&](uchar *px, float w, int) {
        Rgb c = unpremultiplied(px);
        float a = 1.0f;
        if (attenuate) {
            const int g = c.meanGrey();
            if (g < lowK)
                a = 1.0f - (float(lowK) - float(g)) / float(lowK);
            else if (g > highK)
                a = 1.0f - (float(g) - float(highK)) / float(highK);
        }
        auto push = [&](int v) {
            // v - change equals v + w x factor x (v - m). Worked case: median 128, v 100, factor
            // 0.5, w 1 gives a change of 14, so the result is 86.
            const float change = w * ((float(m) - float(v)) * factor);
            return toInt<int>(attenuate ? float(v) - change * a : float(v) - change);
        };
        c = {push(c.r), push(c.g), push(c.b)};
        store(px, c);
    });
}

void RawImage::setSaturation(qint32 amount)
{
    const double f = amount / 255.0;
    forEachWeighted(m_imageData.data(), getMaskData(), m_width, m_height, [&](uchar *px, float w, int) {
        Rgb c = unpremultiplied(px);
        const int g = c.meanGrey();
        // Worked case: amount 255 (f = 1) at w = 1 turns every channel into the grey. Amount -255
        // doubles each channel's distance from the grey before store clamps it.
        auto move = [&](int v) { return toInt<int>(double(v) - double(w) * (f * double(v - g))); };
        c = {move(c.r), move(c.g), move(c.b)};
        store(px, c);
    });
}

} // namespace velm
