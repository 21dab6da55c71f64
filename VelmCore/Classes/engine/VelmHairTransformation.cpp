#include "VelmHairTransformation.h"

#include "ImageUtils.h"
#include "RawImage.h"
#include "SafeMath.h"
#include "VelmGeometry.h"

#include <QImage>
#include <cmath>

namespace velm {

namespace {
constexpr qint32 kEffectMaskPasses = 5;
constexpr qint32 kHairMaskPasses = 7;

// mask with its alpha scaled by the head map's (stretched to the mask's size): the mask kept
// to the hair and its soft edge.
Image keptToHair(const Image &mask, const Image &headMap)
{
    if (mask.isNull() || headMap.isNull())
        return mask;
    QImage m = mask.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage h = headMap.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (h.size() != m.size())
        h = h.scaled(m.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (m.isNull() || h.size() != m.size())
        return mask;
    for (int y = 0; y < m.height(); ++y) {
        QRgb *mr = reinterpret_cast<QRgb *>(m.scanLine(y));
        const QRgb *hr = reinterpret_cast<const QRgb *>(h.constScanLine(y));
        for (int x = 0; x < m.width(); ++x) {
            const int a = (qAlpha(mr[x]) * qAlpha(hr[x]) + 127) / 255;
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
    work.setMask(keptToHair(softHair, softHead));
    work.setContrast(s.contrast, hairLightness);
    work.setMask(keptToHair(softEffect, softHead));
    const qint32 amount = luminosityForHairLightness(s.luminosity, hairLightness);
    work.applyWhiteHairsEffect(amount, s.contrast, s.desaturation, hairLightness);
    return work.getImage();
}

} // namespace velm
