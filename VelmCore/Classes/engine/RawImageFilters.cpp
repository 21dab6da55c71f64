// RawImage: blurs, contrast stretch, white hairs, threshold, main area and area selection.
#include "Log.h"
#include "RawImage.h"
#include "SafeMath.h"
#include "Utils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

namespace velm {

namespace {

struct Channels {
    int r, g, b;
};

// An opaque pixel is its own un-premultiplied colour (255.0 / 255 is exactly 1), and storing
// one only clamps: the photos are opaque, so this path is the common one.
Channels unpremultiplied(const uchar *px)
{
    const int a = px[0];
    if (a == 255)
        return {px[1], px[2], px[3]};
    return {RawImage::unpremultiply(px[1], a), RawImage::unpremultiply(px[2], a), RawImage::unpremultiply(px[3], a)};
}

void store(uchar *px, const Channels &c)
{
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

quint8 clampByte(qint64 v)
{
    return quint8(std::clamp<qint64>(v, 0, 255));
}

// The part of [from, to] (inclusive, 64-bit) that lies in [0, size - 1]; empty when lo > hi.
std::pair<qint64, qint64> clipRange(qint64 from, qint64 to, qint64 size)
{
    return {std::max<qint64>(from, 0), std::min<qint64>(to, size - 1)};
}

// The grey of the stored bytes (no un-premultiply), as the histograms take it.
int storedGrey(const uchar *px)
{
    return (px[1] + px[2] + px[3]) / 3;
}

} // namespace

// ---- Blurs

void RawImage::doFastBlurAt(qint32 x, qint32 y, qint32 level, bool direction)
{
    if (level < 1 || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    // Forward: rows y - L + 1 .. y + L and columns x - L + 1 .. x + L; backward: y - L ..
    // y + L - 1 and x - L .. x + L - 1. The windows are cut to the buffer first, in 64 bits,
    // so a huge level costs no more than the buffer's side.
    const qint64 L = level;
    const qint64 lo = direction ? -L : -L + 1;
    const qint64 hi = direction ? L - 1 : L;
    const auto [y0, y1] = clipRange(qint64(y) + lo, qint64(y) + hi, m_height);
    const auto [x0, x1] = clipRange(qint64(x) + lo, qint64(x) + hi, m_width);
    qint64 sum[4] = {0, 0, 0, 0};
    uchar *data = m_imageData.data();
    const qint64 stride = qint64(m_width) * 4;
    for (const uchar *p = data + (qint64(x) + y0 * m_width) * 4, *end = p + (y1 - y0 + 1) * stride; p < end;
         p += stride) {
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
        sum[3] += p[3];
    }
    for (const uchar *p = data + (x0 + qint64(y) * m_width) * 4, *end = p + (x1 - x0 + 1) * 4; p < end; p += 4) {
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
        sum[3] += p[3];
    }
    // Both windows hold the pixel itself, so neither is empty.
    const qint64 count = (y1 - y0 + 1) + (x1 - x0 + 1);
    uchar *p = data + (qint64(x) + qint64(y) * m_width) * 4;
    for (int i = 0; i < 4; ++i)
        p[i] = quint8(sum[i] / count);
}

void RawImage::setFastBlur(qint32 level, qint32 passes)
{
    if (level < 1 || passes < 1 || isEmpty())
        return;
    // Each pass gives every pixel what doFastBlurAt would, in the same scan order, but keeps
    // the sums of its windows as it goes: the column window of each x and the row window of
    // the current row move by one pixel a step, and a pixel written in between changes the two
    // sums it lies in by its change. The sums always hold the buffer's current bytes, so the
    // result is the same as summing the windows afresh at every pixel.
    const qint64 W = m_width, H = m_height, L = level;
    uchar *data = m_imageData.data();
    std::vector<qint64> columns(size_t(W) * 4);
    for (qint32 pass = 0; pass < passes; ++pass) {
        const bool backward = pass % 2 != 0;
        const qint64 lo = backward ? -L : -L + 1, hi = backward ? L - 1 : L;
        const qint64 step = backward ? -1 : 1;
        const qint64 firstY = backward ? H - 1 : 0, firstX = backward ? W - 1 : 0;
        // Adds row y to every column sum, or takes it away, when y lies inside.
        auto addRow = [&](qint64 y) {
            if (y < 0 || y >= H)
                return;
            const uchar *__restrict p = data + y * W * 4;
            qint64 *__restrict c = columns.data();
            for (qint64 i = 0; i < W * 4; ++i)
                c[i] += p[i];
        };
        auto subtractRow = [&](qint64 y) {
            if (y < 0 || y >= H)
                return;
            const uchar *__restrict p = data + y * W * 4;
            qint64 *__restrict c = columns.data();
            for (qint64 i = 0; i < W * 4; ++i)
                c[i] -= p[i];
        };
        std::fill(columns.begin(), columns.end(), 0);
        {
            const auto [y0, y1] = clipRange(firstY + lo, firstY + hi, H);
            for (qint64 y = y0; y <= y1; ++y)
                addRow(y);
        }
        for (qint64 y = firstY; y >= 0 && y < H; y += step) {
            if (y != firstY) {
                // The window moved one row in the scan direction.
                subtractRow(backward ? y - step + hi : y - step + lo);
                addRow(backward ? y + lo : y + hi);
            }
            uchar *line = data + y * W * 4;
            const auto [y0, y1] = clipRange(y + lo, y + hi, H);
            const qint64 rowCount = y1 - y0 + 1;
            qint64 r0 = 0, r1 = 0, r2 = 0, r3 = 0;
            {
                const auto [x0, x1] = clipRange(firstX + lo, firstX + hi, W);
                for (qint64 x = x0; x <= x1; ++x) {
                    const uchar *p = line + x * 4;
                    r0 += p[0];
                    r1 += p[1];
                    r2 += p[2];
                    r3 += p[3];
                }
            }
            for (qint64 x = firstX; x >= 0 && x < W; x += step) {
                if (x != firstX) {
                    const qint64 out = backward ? x - step + hi : x - step + lo;
                    const qint64 in = backward ? x + lo : x + hi;
                    if (out >= 0 && out < W) {
                        const uchar *p = line + out * 4;
                        r0 -= p[0];
                        r1 -= p[1];
                        r2 -= p[2];
                        r3 -= p[3];
                    }
                    if (in >= 0 && in < W) {
                        const uchar *p = line + in * 4;
                        r0 += p[0];
                        r1 += p[1];
                        r2 += p[2];
                        r3 += p[3];
                    }
                }
                qint64 *column = columns.data() + x * 4;
                const qint64 t0 = column[0] + r0, t1 = column[1] + r1, t2 = column[2] + r2, t3 = column[3] + r3;
                // Windows of nothing but zeros (most of a mask) leave the pixel, one of them, at 0.
                if ((t0 | t1 | t2 | t3) == 0)
                    continue;
                const auto [x0, x1] = clipRange(x + lo, x + hi, W);
                // Both windows hold the pixel itself, so neither is empty. The sums are at most
                // 255 x count, so 32-bit division serves while count stays below 2^24.
                const qint64 count = rowCount + (x1 - x0 + 1);
                auto mean = [count](qint64 total) {
                    return count < (qint64(1) << 24) ? int(quint32(total) / quint32(count)) : int(total / count);
                };
                uchar *p = line + x * 4;
                const int n0 = mean(t0) - p[0], n1 = mean(t1) - p[1], n2 = mean(t2) - p[2], n3 = mean(t3) - p[3];
                p[0] = quint8(p[0] + n0);
                p[1] = quint8(p[1] + n1);
                p[2] = quint8(p[2] + n2);
                p[3] = quint8(p[3] + n3);
                column[0] += n0;
                column[1] += n1;
                column[2] += n2;
                column[3] += n3;
                r0 += n0;
                r1 += n1;
                r2 += n2;
                r3 += n3;
            }
        }
    }
}

void RawImage::setBlur(qint32 radius)
{
    if (radius < 1 || isEmpty())
        return;
    const qint64 r = radius;
    uchar *data = m_imageData.data();
    for (qint64 y = 0; y < m_height; ++y) {
        const auto [y0, y1] = clipRange(y - r, y + r - 1, m_height);
        for (qint64 x = 0; x < m_width; ++x) {
            const auto [x0, x1] = clipRange(x - r, x + r - 1, m_width);
            std::array<qint64, 4> sum{};
            qint64 count = 0;
            for (qint64 yy = y0; yy <= y1; ++yy) {
                for (qint64 xx = x0; xx <= x1; ++xx) {
                    const uchar *p = data + (xx + yy * m_width) * 4;
                    for (int i = 0; i < 4; ++i)
                        sum[size_t(i)] += p[i];
                    ++count;
                }
            }
            if (count == 0)
                continue;
            uchar *p = data + (x + y * m_width) * 4;
            for (int i = 0; i < 4; ++i)
                p[i] = quint8(sum[size_t(i)] / count);
        }
    }
}

// ---- Contrast stretch and histogram mapping

void RawImage::autoContrastWithSrcRect(const QRectF &rect)
{
    const QRect r = convertRect(rect);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // The threshold is a share of the whole buffer, not of the rectangle.
    const qint64 threshold = toInt<qint64>(float(m_width) * float(m_height) * 0.001f);
    std::array<qint64, 256> histogram{};
    for (int y = r.top(); y < r.top() + r.height(); ++y)
        for (int x = r.left(); x < r.left() + r.width(); ++x)
            ++histogram[size_t(storedGrey(m_imageData.data() + (size_t(x) + size_t(y) * size_t(m_width)) * 4))];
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
    // No bin above the threshold: there is no range to stretch.
    if (lo > hi)
        return;
    std::array<quint8, 256> map{};
    for (int c = 0; c < 256; ++c) {
        // lo = hi maps lo to 0 and the bytes above and below to the infinities, so to 255 and 0.
        const float v = Utils::mapValue(float(c), float(lo), float(hi), 0.0f, 255.0f);
        map[size_t(c)] = clampByte(toInt<qint64>(v));
    }
    uchar *p = m_imageData.data();
    for (qint32 i = 0; i < m_byteCount; i += 4) {
        p[i + 1] = map[p[i + 1]];
        p[i + 2] = map[p[i + 2]];
        p[i + 3] = map[p[i + 3]];
    }
}

void RawImage::autoContrast()
{
    // A buffer made by size has scale 0: it has no source rectangle.
    if (!(m_scale > 0))
        return;
    autoContrastWithSrcRect(QRectF(0, 0, double(float(m_width) / m_scale), double(float(m_height) / m_scale)));
}

void RawImage::histogrammeEqualization()
{
    if (isEmpty())
        return;
    std::array<qint64, 256> cdf{};
    uchar *p = m_imageData.data();
    for (qint32 i = 0; i < m_byteCount; i += 4)
        ++cdf[size_t(storedGrey(p + i))];
    for (size_t i = 1; i < 256; ++i)
        cdf[i] += cdf[i - 1];
    const qint64 total = cdf[255];
    if (total == 0)
        return;
    for (qint32 i = 0; i < m_byteCount; i += 4) {
        const int v = storedGrey(p + i);
        const qint64 shift = cdf[size_t(v)] * 255 / total - v;
        for (int c = 1; c <= 3; ++c)
            p[i + c] = clampByte(p[i + c] + shift);
    }
}

// ---- White hairs, threshold, main area

void RawImage::applyWhiteHairsEffect(qint32 luminosity, float, float desaturation, qint32)
{
    // Without a mask the weight is 0 everywhere.
    if (!m_hasMask)
        return;
    // The weight of each mask value and the lift it gives, the same single-precision products
    // as at each pixel, worked out once.
    std::array<float, 256> weights{}, lifts{};
    for (size_t v = 0; v < 256; ++v) {
        weights[v] = float(v) / 255.0f;
        lifts[v] = float(luminosity) * weights[v];
    }
    uchar *p = m_imageData.data();
    const uchar *m = m_maskData.data();
    for (qint32 i = 0; i < m_byteCount; i += 4) {
        if (m[i] == 0 || p[i] == 0)
            continue;
        const float w = weights[m[i]], liftBy = lifts[m[i]];
        const Channels c = unpremultiplied(p + i);
        auto lift = [&](int v) { return toInt<int>(liftBy + float(v)); };
        const Channels c1{lift(c.r), lift(c.g), lift(c.b)};
        // The sum divided by 3.0 and truncated: for whole numbers this small, integer division
        // gives the same.
        const int grey = int((qint64(c1.r) + c1.g + c1.b) / 3);
        auto pull = [&](int v) { return toInt<int>(float(v) - w * ((float(v) - float(grey)) * desaturation)); };
        store(p + i, {pull(c1.r), pull(c1.g), pull(c1.b)});
    }
}

void RawImage::applyAlphaThreshold(qint32 threshold)
{
    uchar *p = m_imageData.data();
    for (qint32 i = 0; i < m_byteCount; i += 4) {
        const quint8 v = p[i] > threshold ? 255 : 0;
        std::fill(p + i, p + i + 4, v);
    }
}

RawImage RawImage::getImageOfMainArea(qint32 tolerance, bool allPicture) const
{
    RawImage area(QSizeF(m_width, m_height));
    if (isEmpty() || area.isEmpty())
        return area;
    const RGBColor median = getMedianHueInRect(
        QRectF(0, 0, double(float(m_width) / m_scale), double(float(m_height) / m_scale)));
    const uchar *p = m_imageData.data();
    const uchar *m = m_hasMask && !allPicture ? m_maskData.data() : nullptr;
    uchar *out = area.m_imageData.data();
    for (qint32 i = 0; i < m_byteCount; i += 4) {
        float w = 1.0f;
        if (m) {
            if (m[i] == 0)
                continue;
            w = float(m[i]) / 255.0f;
        }
        const Channels c = unpremultiplied(p + i);
        const bool near = std::abs(median.red - c.r) <= tolerance && std::abs(median.green - c.g) <= tolerance
                          && std::abs(median.blue - c.b) <= tolerance;
        if (near)
            std::fill(out + i, out + i + 4, quint8(toInt<int>(double(w) * 255.0)));
    }
    return area;
}

void RawImage::addLuminosityOnMainArea(qint32 luminosity, qint32 luminosityTolerance, qint32)
{
    if (isEmpty())
        return;
    const qint32 average = m_scale > 0 ? getAverageLuminosityInRect(QRectF(
                                             0, 0, double(float(m_width) / m_scale), double(float(m_height) / m_scale)))
                                       : -1;
    const float lt = float(luminosityTolerance);
    uchar *p = m_imageData.data();
    const uchar *m = getMaskData();
    for (qint32 i = 0; i < m_byteCount; i += 4) {
        float w = 1.0f;
        if (m) {
            if (m[i] == 0)
                continue;
            w = float(m[i]) / 255.0f;
        }
        if (p[i] == 0)
            continue;
        Channels c = unpremultiplied(p + i);
        const int grey = (c.r + c.g + c.b) / 3;
        const float diff = float(grey) - float(average) - lt;
        float f;
        if (diff < 0) {
            f = 1.0f;
            if (m_drawAreas)
                c.g += 255;
        } else {
            // The fade runs over 255 - lt levels; with none left (lt >= 255) nothing above the
            // average changes.
            f = 255.0f - lt > 0 ? std::pow(1.0f - diff / (255.0f - lt), 10.0f) : 0.0f;
            if (m_drawAreas)
                c = {toInt<int>(f * 255.0f), 0, 0};
        }
        auto step1 = [&](int v) { return toInt<int>(float(v) - f * (w * ((float(average) - float(v)) * 0.6f))); };
        const Channels c1{step1(c.r), step1(c.g), step1(c.b)};
        auto step2 = [&](int v) { return toInt<int>(float(v) + float(luminosity) * w * f); };
        const Channels c2{step2(c1.r), step2(c1.g), step2(c1.b)};
        const int grey2 = toInt<int>((double(c2.r) + c2.g + c2.b) / 3.0);
        auto step3 = [&](int v) { return toInt<int>(float(v) - f * (w * ((float(v) - float(grey2)) * 0.4f))); };
        store(p + i, {step3(c2.r), step3(c2.g), step3(c2.b)});
    }
}

void RawImage::testing()
{
    const qint64 pixels = m_byteCount / 4;
    static constexpr std::array<std::array<quint8, 4>, 4> kQuarters{
        {{0, 0, 0, 0}, {255, 255, 0, 0}, {255, 0, 255, 0}, {255, 0, 0, 255}}};
    uchar *p = m_imageData.data();
    for (qint64 i = 0; i < pixels; ++i) {
        const auto &colour = kQuarters[size_t(i * 4 / pixels)];
        std::copy(colour.begin(), colour.end(), p + i * 4);
    }
}

// ---- Area selection

RawImage::SelectionBuffer::SelectionBuffer(const SelectionBuffer &other)
    : image(other.image ? std::make_unique<RawImage>(*other.image) : nullptr)
{
}

RawImage::SelectionBuffer &RawImage::SelectionBuffer::operator=(const SelectionBuffer &other)
{
    if (this != &other)
        image = other.image ? std::make_unique<RawImage>(*other.image) : nullptr;
    return *this;
}

RawImage::SelectionBuffer::~SelectionBuffer() = default;

void RawImage::startMagickWand()
{
    m_isMagickWand = true;
    m_magickWand.image = std::make_unique<RawImage>(QSizeF(m_width, m_height));
}

void RawImage::stopMagickWand()
{
    m_isMagickWand = false;
    m_magickWand.image.reset();
}

void RawImage::addMagickWandAtPoint(QPointF point, qint32 tolerance, RGBColor baseColor)
{
    if (!m_magickWand.image)
        return;
    m_magickWandTolerance = tolerance;
    m_magickWandBaseColor = baseColor;
    m_magickWandTargetColor = {255, 255, 255, 255};
    magickWandExtractAt(toInt<qint32>(point.x() * double(m_scale)), toInt<qint32>(point.y() * double(m_scale)));
}

void RawImage::subMagickWandAtPoint(QPointF point, qint32 tolerance, RGBColor baseColor)
{
    if (!m_magickWand.image)
        return;
    m_magickWandTolerance = tolerance;
    m_magickWandBaseColor = baseColor;
    m_magickWandTargetColor = {40, 0, 40, 0};
    magickWandExtractAt(toInt<qint32>(point.x() * double(m_scale)), toInt<qint32>(point.y() * double(m_scale)));
}

void RawImage::subMagickWandAtPoint(QPointF point, qint32 tolerance)
{
    const double x = point.x(), y = point.y();
    const bool inside = x >= 0 && x < m_width && y >= 0 && y < m_height && x - 2 >= 0 && y - 2 >= 0
                        && x + 2 <= m_width && y + 2 <= m_height;
    if (!inside)
        return;
    subMagickWandAtPoint(point, tolerance, getAverageHueInRect(QRectF(x - 2, y - 2, 4, 4)));
}

bool RawImage::compareColorAtPoint(QPoint point, RGBColor color, qint32 tolerance) const
{
    const int x = point.x(), y = point.y();
    if (!m_magickWand.image || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    const size_t i = (size_t(x) + size_t(y) * size_t(m_width)) * 4;
    const uchar *selected = m_magickWand.image->m_imageData.data() + i;
    if (std::equal(m_magickWandTargetColor.begin(), m_magickWandTargetColor.end(), selected))
        return false;
    const uchar *p = m_imageData.data() + i;
    return std::abs(p[1] - color.red) < tolerance && std::abs(p[2] - color.green) < tolerance
           && std::abs(p[3] - color.blue) < tolerance;
}

void RawImage::magickWandExtractAt(qint32 x, qint32 y)
{
    if (!m_magickWand.image || x < 0 || y < 0 || x >= m_width || y >= m_height
        || !compareColorAtPoint(QPoint(x, y), m_magickWandBaseColor, m_magickWandTolerance))
        return;
    uchar *selection = m_magickWand.image->m_imageData.data();
    auto mark = [&](QPoint q) {
        std::copy(m_magickWandTargetColor.begin(), m_magickWandTargetColor.end(),
                  selection + (size_t(q.x()) + size_t(q.y()) * size_t(m_width)) * 4);
    };
    std::deque<QPoint> queue{QPoint(x, y)};
    while (!queue.empty()) {
        if (queue.size() % 100 == 0)
            Log::write(QString::number(queue.size()));
        const QPoint q = queue.front();
        queue.pop_front();
        mark(q);
        for (const QPoint n : {QPoint(q.x() - 1, q.y()), QPoint(q.x() + 1, q.y()), QPoint(q.x(), q.y() - 1),
                               QPoint(q.x(), q.y() + 1)}) {
            if (compareColorAtPoint(n, m_magickWandBaseColor, m_magickWandTolerance)) {
                mark(n);
                queue.push_back(n);
            }
        }
    }
}

} // namespace velm
