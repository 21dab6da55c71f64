#include "VelmHairTransformation.h"

#include "ImageUtils.h"
#include "RawImage.h"
#include "SafeMath.h"
#include "VelmGeometry.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velm {

namespace {
constexpr qint32 kEffectMaskPasses = 5;
constexpr qint32 kHairMaskPasses = 7;

// Colours are compared by cubes of this many levels a side (as the backdrop's are gathered).
constexpr int kColourBin = 8;
constexpr int kBins = 256 / kColourBin;
// Without hair colours, a pixel this close to a backdrop colour takes none of the whitening (a
// neighbouring cube is 8 levels off); from there its share rises to the whole over the next
// kSharedRamp levels.
constexpr float kSpared = 10.0f;
constexpr float kSharedRamp = 30.0f;
// With them, t = (distance to the backdrop's) / (sum of the distances to both): none of the
// whitening up to t = kSpareBelow, the whole from kWholeAbove.
constexpr float kSpareBelow = 0.25f, kWholeAbove = 0.55f;

float nearest(float r, float g, float b, const std::vector<QRgb> &colours)
{
    float best = std::numeric_limits<float>::infinity();
    for (const QRgb c : colours) {
        const float dr = r - float(qRed(c)), dg = g - float(qGreen(c)), db = b - float(qBlue(c));
        best = std::min(best, dr * dr + dg * dg + db * db);
    }
    return std::sqrt(best);
}

// The share of the whitening (0..255) a pixel takes by its colour, worked out from the centre
// of its cube of colours the first time a pixel of that cube asks.
class SharesByColour {
public:
    SharesByColour(const std::vector<QRgb> &hair, const std::vector<QRgb> &backdrop)
        : m_hair(hair)
        , m_backdrop(backdrop)
        , m_shares(size_t(kBins) * kBins * kBins, -1)
    {
    }

    int of(QRgb c)
    {
        const int r = qRed(c) / kColourBin, g = qGreen(c) / kColourBin, b = qBlue(c) / kColourBin;
        qint16 &known = m_shares[size_t((r * kBins + g) * kBins + b)];
        if (known < 0)
            known = qint16(work(r, g, b));
        return known;
    }

private:
    int work(int r, int g, int b) const
    {
        if (m_backdrop.empty())
            return 255;
        auto centre = [](int k) { return float(k * kColourBin + kColourBin / 2); };
        const float toBackdrop = nearest(centre(r), centre(g), centre(b), m_backdrop);
        float share = 0;
        if (m_hair.empty()) {
            share = (toBackdrop - kSpared) / kSharedRamp;
        } else {
            const float toHair = nearest(centre(r), centre(g), centre(b), m_hair);
            const float sum = toBackdrop + toHair;
            const float t = sum > 0 ? toBackdrop / sum : 0.5f;
            share = (t - kSpareBelow) / (kWholeAbove - kSpareBelow);
        }
        return int(std::lround(std::clamp(share, 0.0f, 1.0f) * 255));
    }

    const std::vector<QRgb> &m_hair, &m_backdrop;
    std::vector<qint16> m_shares;
};

// Half the side of the box that evens out the shares: a busy wall whose pixels fall now nearer
// the hair's colours, now nearer its own, would be flecked.
constexpr int kShareSmoothing = 2;

// Each pixel's share of the whitening (0..255, row by row at the photo's size): by its colour,
// the whole inside the heart (photo-sized), evened out over a small box, a patch of the hair's
// colours a box wide keeping its own to its rim.
std::vector<quint8> sharesOf(const QImage &photo, const QImage &heart, SharesByColour &byColour)
{
    const int w = photo.width(), h = photo.height();
    std::vector<quint8> out;
    if (photo.isNull() || heart.size() != photo.size())
        return out;
    std::vector<int> raw(size_t(w) * size_t(h)), across(raw.size());
    for (int y = 0; y < h; ++y) {
        const QRgb *pr = reinterpret_cast<const QRgb *>(photo.constScanLine(y));
        const QRgb *sure = reinterpret_cast<const QRgb *>(heart.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            raw[size_t(y) * size_t(w) + size_t(x)] = qAlpha(sure[x]) == 255 ? 255 : std::max(byColour.of(pr[x]), qAlpha(sure[x]));
        }
    }
    // A box mean, across then down (the box shrinks at the photo's edges).
    auto mean = [](const std::vector<int> &from, std::vector<int> &to, int count, int stride, int lines, int lineStride) {
        for (int l = 0; l < lines; ++l) {
            const size_t base = size_t(l) * size_t(lineStride);
            for (int i = 0; i < count; ++i) {
                int sum = 0, n = 0;
                for (int j = std::max(0, i - kShareSmoothing); j <= std::min(count - 1, i + kShareSmoothing); ++j) {
                    sum += from[base + size_t(j) * size_t(stride)];
                    ++n;
                }
                to[base + size_t(i) * size_t(stride)] = sum / n;
            }
        }
    };
    // A grey opening (the least over the box, then the most): a patch of the hair's colours at
    // least a box wide keeps its shares to its rim, which the mean pulls toward the wall beside
    // it; a fleck of a busy wall narrower than the box does not.
    auto extreme = [](const std::vector<int> &from, std::vector<int> &to, int count, int stride, int lines, int lineStride,
                      bool least) {
        for (int l = 0; l < lines; ++l) {
            const size_t base = size_t(l) * size_t(lineStride);
            for (int i = 0; i < count; ++i) {
                int v = from[base + size_t(i) * size_t(stride)];
                for (int j = std::max(0, i - kShareSmoothing); j <= std::min(count - 1, i + kShareSmoothing); ++j) {
                    const int o = from[base + size_t(j) * size_t(stride)];
                    v = least ? std::min(v, o) : std::max(v, o);
                }
                to[base + size_t(i) * size_t(stride)] = v;
            }
        }
    };
    std::vector<int> opened(raw.size()), step(raw.size());
    extreme(raw, step, w, 1, h, w, true);
    extreme(step, opened, h, w, w, 1, true);
    extreme(opened, step, w, 1, h, w, false);
    extreme(step, opened, h, w, w, 1, false);
    mean(raw, across, w, 1, h, w);
    mean(across, raw, h, w, w, 1);
    out.resize(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        out[i] = quint8(std::max(raw[i], opened[i]));
    return out;
}

// mask with its alpha scaled by the head map's (stretched to the mask's size): the mask kept
// to the hair and its soft edge. With shares (sharesOf), at the size of the photo they were
// taken on, and scaled as well by each pixel's share.
Image keptToHair(const Image &mask, const Image &headMap, const std::vector<quint8> &shares = {},
                 QSize photoSize = QSize())
{
    if (mask.isNull() || headMap.isNull())
        return mask;
    const bool byColour = !shares.empty() && size_t(photoSize.width()) * size_t(photoSize.height()) == shares.size();
    QImage m = mask.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (byColour && m.size() != photoSize)
        m = m.scaled(photoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage h = headMap.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (h.size() != m.size())
        h = h.scaled(m.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (m.isNull() || h.size() != m.size() || (byColour && m.size() != photoSize))
        return mask;
    for (int y = 0; y < m.height(); ++y) {
        QRgb *mr = reinterpret_cast<QRgb *>(m.scanLine(y));
        const QRgb *hr = reinterpret_cast<const QRgb *>(h.constScanLine(y));
        for (int x = 0; x < m.width(); ++x) {
            int a = (qAlpha(mr[x]) * qAlpha(hr[x]) + 127) / 255;
            if (byColour)
                a = (a * shares[size_t(y) * size_t(m.width()) + size_t(x)] + 127) / 255;
            mr[x] = qRgba(a, a, a, a);
        }
    }
    return Image(m);
}
} // namespace

VelmHairTransformation::VelmHairTransformation(QPointF eyeLPos, QPointF eyeRPos, double screenScale)
    : m_eyeLPos(eyeLPos)
    , m_eyeRPos(eyeRPos)
    , m_screenScale(screenScale > 0 && std::isfinite(screenScale) ? float(screenScale) : 1.0f)
{
}

VelmHairTransformation::Strengths VelmHairTransformation::strengthsForContrast(qint32 contrast)
{
    const double q = (255 - double(contrast)) / 255.0;
    Strengths s;
    s.luminosity = toInt<qint32>(100 - 50 * q);
    s.contrast = float(255.0 * double(0.3f) / double(contrast));
    s.desaturation = float(q * double(1.2f) * double(-0.6f) + double(1.2f));
    return s;
}

qint32 VelmHairTransformation::luminosityForHairLightness(qint32 amount, qint32 hairLightness)
{
    if (hairLightness < 101)
        return amount;
    return toInt<qint32>(float(amount) + float(amount) * (float(hairLightness - 100) / -155.0f));
}

VelmHairTransformation::BlurLevels VelmHairTransformation::blurLevels(float eyesDistance, float screenScale)
{
    return {toInt<qint32>(eyesDistance / screenScale * 0.14f * 0.5f),
            toInt<qint32>(eyesDistance / screenScale * 0.06f * 0.5f)};
}

Image VelmHairTransformation::transformHairInImage(const Image &image, const Image &hairMask,
                                                   const Image &effectMask, const RawImage *reduced) const
{
    // No hair mask would make every measurement below cover the whole photo.
    if (image.isNull() || hairMask.isNull())
        return image;
    const float ed = float(pointDistance(m_eyeLPos, m_eyeRPos));
    const float k = 0.5f / m_screenScale;
    const QSizeF size = ImageUtils::getImagePixelSize(image);
    const QRectF whole(QPointF(0, 0), size);

    RawImage base = reduced && reduced->scale() == k ? *reduced : RawImage(image, k);
    base.setMask(hairMask);
    // The contrast of the whole photo (the mask does not restrict it); none, or no rectangle
    // to measure (-1), leaves the photo as it is.
    const qint32 contrast = base.getContrastInRect(whole);
    if (contrast <= 0)
        return image;

    const BlurLevels levels = blurLevels(ed, m_screenScale);
    Image softEffect;
    if (!effectMask.isNull()) {
        RawImage effect(effectMask);
        effect.setFastBlur(levels.effect, kEffectMaskPasses);
        softEffect = effect.getImage();
    }
    // The average lightness of the hair (the pixels inside the hair mask).
    const qint32 hairLightness = base.getAverageLuminosityInRect(whole);

    RawImage work(image);
    Image softHair;
    {
        RawImage hair(hairMask);
        hair.setFastBlur(levels.hair, kHairMaskPasses);
        softHair = hair.getImage();
    }

    const Strengths s = strengthsForContrast(contrast);
    // Both steps stay on the hair and its soft edge when the head map says where the hair is:
    // the masks reach past the hair into the backdrop, which keeps its own tone.
    Image softHead;
    if (!m_headMap.isNull()) {
        RawImage head(m_headMap);
        head.setFastBlur(levels.hair, kHairMaskPasses);
        softHead = head.getImage();
    }
    // Nor do they reach the backdrop's colours beside the hair, pixel by pixel.
    std::vector<quint8> shares;
    QSize photoSize;
    if (!softHead.isNull() && !m_backdropColours.empty()) {
        const QImage photo = image.bitmap().convertToFormat(QImage::Format_ARGB32);
        photoSize = photo.size();
        SharesByColour byColour(m_hairColours, m_backdropColours);
        QImage heart = m_heart.isNull() ? QImage(photoSize, QImage::Format_ARGB32_Premultiplied)
                                        : m_heart.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (m_heart.isNull())
            heart.fill(Qt::transparent);
        shares = sharesOf(photo, heart.scaled(photoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), byColour);
    }
    work.setMask(keptToHair(softHair, softHead, shares, photoSize));
    work.setContrast(s.contrast, hairLightness);
    work.setMask(keptToHair(softEffect, softHead, shares, photoSize));
    const qint32 amount = luminosityForHairLightness(s.luminosity, hairLightness);
    work.applyWhiteHairsEffect(amount, s.contrast, s.desaturation, hairLightness);
    return work.getImage();
}

} // namespace velm
