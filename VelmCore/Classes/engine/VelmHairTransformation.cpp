#include "VelmHairTransformation.h"

#include "ImageUtils.h"
#include "RawImage.h"
#include "SafeMath.h"
#include "VelmGeometry.h"

#include <cmath>

namespace velm {

namespace {
constexpr qint32 kEffectMaskPasses = 5;
constexpr qint32 kHairMaskPasses = 7;

// The weight of the whitening: the softened effect mask times the softened hair mask, pixel by
// pixel. The effect mask alone reaches two eye distances past the hairline, over whatever lies
// beyond the hair (a light backdrop would be blown to white); the hair mask keeps the
// whitening on the hair, and the effect mask still shapes how it fades in from the hairline
// and along the zone's ends. Both masks are white at their alpha, at one size.
Image hairOnly(const Image &softEffect, const Image &softHair)
{
    if (softEffect.isNull() || softHair.isNull())
        return softEffect;
    const QImage e = softEffect.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage h = softHair.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied).scaled(
        e.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(e.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull() || h.size() != e.size())
        return softEffect;
    for (int y = 0; y < e.height(); ++y) {
        const QRgb *er = reinterpret_cast<const QRgb *>(e.constScanLine(y));
        const QRgb *hr = reinterpret_cast<const QRgb *>(h.constScanLine(y));
        QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < e.width(); ++x) {
            const int a = (qAlpha(er[x]) * qAlpha(hr[x]) + 127) / 255;
            o[x] = qRgba(a, a, a, a);
        }
    }
    return Image(out);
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
    work.setMask(softHair);
    work.setContrast(s.contrast, hairLightness);
    work.setMask(hairOnly(softEffect, softHair));
    const qint32 amount = luminosityForHairLightness(s.luminosity, hairLightness);
    work.applyWhiteHairsEffect(amount, s.contrast, s.desaturation, hairLightness);
    return work.getImage();
}

} // namespace velm
