#include "VelmHairTransformation.h"

#include "ImageUtils.h"
#include "RawImage.h"
#include "SafeMath.h"
#include "VelmGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm {

namespace {
constexpr qint32 kEffectMaskPasses = 5;
constexpr qint32 kHairMaskPasses = 7;

// Colour distances to the backdrop within which a pixel counts as backdrop fully, and beyond
// which not at all.
constexpr double kBackdropFull = 40;
constexpr double kBackdropNone = 80;

// The backdrop's colour behind one side of the portrait: the per-channel median of that side's
// top corner of the working photo (a square of a tenth of its width), which is cut around the
// face with room above it. Each side has its own, for a backdrop may differ left and right (a
// flag on one side, the sky on the other).
QRgb backdropColour(const QImage &photo, bool rightSide)
{
    const int side = std::max(1, photo.width() / 10);
    const int x0 = rightSide ? photo.width() - side : 0;
    std::vector<int> r, g, b;
    for (int y = 0; y < std::min(side, photo.height()); ++y)
        for (int x = std::max(0, x0); x < std::min(photo.width(), x0 + side); ++x) {
            const QRgb c = photo.pixel(x, y);
            r.push_back(qRed(c));
            g.push_back(qGreen(c));
            b.push_back(qBlue(c));
        }
    auto median = [](std::vector<int> &v) {
        if (v.empty())
            return 0;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return qRgb(median(r), median(g), median(b));
}

// The weight of the whitening, at the photo's size: the softened effect mask, except over the
// backdrop. The effect mask reaches two eye distances past the hairline, over whatever lies
// beyond the hair, and a light backdrop there would be blown to white; a pixel of the
// backdrop's colour (of either top corner, which differ when the backdrop does) keeps its tone
// unless the hair mask says it is hair. The effect mask still shapes how the whitening fades in
// from the hairline and along the zone's ends.
Image hairOnly(const Image &image, const Image &softEffect, const Image &softHair)
{
    if (softEffect.isNull() || softHair.isNull() || image.isNull())
        return softEffect;
    const QImage photo = image.bitmap().convertToFormat(QImage::Format_ARGB32);
    const QSize size = photo.size();
    const QImage e = softEffect.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied).scaled(
        size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage h = softHair.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied).scaled(
        size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull() || e.size() != size || h.size() != size)
        return softEffect;
    const QRgb backdrops[2] = {backdropColour(photo, false), backdropColour(photo, true)};
    for (int y = 0; y < size.height(); ++y) {
        const QRgb *pr = reinterpret_cast<const QRgb *>(photo.constScanLine(y));
        const QRgb *er = reinterpret_cast<const QRgb *>(e.constScanLine(y));
        const QRgb *hr = reinterpret_cast<const QRgb *>(h.constScanLine(y));
        QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb c = pr[x];
            // The nearer of the two corners' colours: a pixel like either side's backdrop is
            // backdrop (one line between the sides would show as a seam across the crown).
            double d = 1e9;
            for (const QRgb backdrop : backdrops)
                d = std::min(d, std::hypot(double(qRed(c) - qRed(backdrop)), double(qGreen(c) - qGreen(backdrop)),
                                           double(qBlue(c) - qBlue(backdrop))));
            const double notBackdrop = std::clamp((d - kBackdropFull) / (kBackdropNone - kBackdropFull), 0.0, 1.0);
            const int hair = std::max(qAlpha(hr[x]), int(std::lround(255 * notBackdrop)));
            const int a = (qAlpha(er[x]) * hair + 127) / 255;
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
    work.setMask(hairOnly(image, softEffect, softHair));
    const qint32 amount = luminosityForHairLightness(s.luminosity, hairLightness);
    work.applyWhiteHairsEffect(amount, s.contrast, s.desaturation, hairLightness);
    return work.getImage();
}

} // namespace velm
