/*
 * Paints a moustache over the photo. doImageTransformOnImage rebuilds m_face from the photo
 * state's eye, mouth and chin markers. It samples two skin patches above the mouth and a band over
 * the left eyebrow, and passes them to mustacheColors. The resulting left and right colours tint
 * the dark layer (getMustacheDarkOfSize), and the resulting opacity sets the light layer
 * (getMustacheLightOfSize). Both layers are sized by placement and kept in computedMustacheDark
 * and computedMustacheLight, so a quick call can reuse them. Everything is drawn into one
 * BitmapContext: the photo first, then the two layers in a frame moved to the box's anchor and
 * turned by the eye angle.
 */
#include "BorvaneTransformation.h"

#include "BitmapContext.h"
#include "Bundle.h"
#include "Log.h"
#include "NamedImages.h"
#include "PropertyList.h"
#include "RawImage.h"
#include "SafeMath.h"
#include "Utils.h"
#include "VelmGeometry.h"

#include <algorithm>

namespace velm {

namespace {

int lum(RGBColor c)
{
    // Integer mean of the channels, truncated: (10, 20, 31) gives 20.
    return (c.red + c.green + c.blue) / 3;
}

int maxOf(RGBColor c)
{
    return std::max({c.red, c.green, c.blue});
}

int minOf(RGBColor c)
{
    return std::min({c.red, c.green, c.blue});
}

int spread(RGBColor c)
{
    return maxOf(c) - minOf(c);
}

quint8 byteOf(int v)
{
    // Clamps before narrowing, so out-of-range results saturate instead of wrapping: 300 gives 255
    // and -4 gives 0.
    return quint8(std::clamp(v, 0, 255));
}

} // namespace

void BorvaneTransformation::doOpenGLTransformOnScene(VelmScene &) {}

RGBColor BorvaneTransformation::rgbStringToRgb(const QString &text)
{
    const QStringList parts = text.split(QStringLiteral(", "));
    // The mask keeps only the low byte, so "256, 10" gives (0, 10, 0).
    auto part = [&](int i) { return i < parts.size() ? quint8(parts.at(i).toInt() & 0xff) : quint8(0); };
    return {part(0), part(1), part(2)};
}

RGBColor BorvaneTransformation::getRgbForRed(int red, int green, int blue)
{
    return {byteOf(red), byteOf(green), byteOf(blue)};
}

std::optional<QVariantMap> BorvaneTransformation::colorInfosForColorName(const QString &name)
{
    const QString path = Bundle::path(QStringLiteral("Colors.plist"));
    if (path.isEmpty())
        return std::nullopt;
    QString error;
    const QVariant root = PropertyList::read(path, &error);
    if (!root.isValid()) {
        Log::write(QStringLiteral("colour list: %1").arg(error));
        return std::nullopt;
    }
    // A root that is not a list converts to an empty list, so it ends as none, like an unmatched
    // name.
    const QVariantList entries = root.toList();
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        // The first entry with the name wins; later duplicates are never reached.
        if (map.value(QStringLiteral("name")).toString() == name)
            return map;
    }
    return std::nullopt;
}

BorvaneTransformation::Colors BorvaneTransformation::mustacheColors(RGBColor s1, RGBColor s2, RGBColor s3,
                                                                    bool useOption, qint32 option,
                                                                    const std::optional<QVariantMap> &infosColor)
{
    const int l1 = lum(s1), l2 = lum(s2), l3 = lum(s3);
    const int skin = (l1 + l2) / 2;
    const int d = skin - l3;

    // Hair starts as the brow's darkest hairs; a brow less than 60 levels darker than the skin
    // is darkened to 60 levels below it on average (not on very dark skin).
    RGBColor c = s3;
    // Example: l1 = 120 and l2 = 140 give skin 130; a brow l3 of 100 gives d = 30, so every
    // channel of C drops by 30 and its mean lands near 70. A negative d (brow lighter than skin)
    // drops it further. Skin whose mean is under 41 skips this step.
    if (l1 + l2 >= 82 && d <= 59)
        c = getRgbForRed(c.red + d - 60, c.green + d - 60, c.blue + d - 60);

    // No more colourful than the skin: squeeze the channels around their middle to half the
    // skin samples' spread. Each channel is mapped from the current min..max of C in turn.
    const int sk = spread(s1) + spread(s2);
    // Runs only when C is more spread out than half of sk, so its min and max differ and the first
    // mapping's source range is never empty. Example: skin spreads of 20 and 30 give sk = 50; a C
    // spread of 40 exceeds 25, so the target range is mid ± 12.
    if (spread(c) > sk / 2) {
        const int mid = minOf(c) + spread(c) / 2;
        const int half = sk / 4;
        auto squeeze = [&](quint8 x) {
            return byteOf(toInt<int>(Utils::mapValue(float(x), float(minOf(c)), float(maxOf(c)), float(mid - half),
                                                     float(mid + half))));
        };
        c.blue = squeeze(c.blue);
        c.green = squeeze(c.green);
        c.red = squeeze(c.red);
    }

    // Option 10 lightens the hair by 30 levels per channel, saturating at 255.
    if (useOption && option == 10)
        c = getRgbForRed(c.red + 30, c.green + 30, c.blue + 30);

    // A named colour replaces everything above: C becomes the mean of the two skin samples moved
    // toward the listed colour by intensity. Example: skin red 200, listed red 50 and intensity
    // 0.5 give 200 - 150 × 0.5 = 125. Intensity 0, or a missing one, keeps the skin mean. The
    // entry named auto is passed over and keeps the measured hair.
    if (infosColor && infosColor->value(QStringLiteral("name")).toString() != QLatin1String("auto")) {
        const QString colorString = infosColor->value(QStringLiteral("color")).toString();
        const RGBColor p = rgbStringToRgb(colorString);
        const float k = infosColor->value(QStringLiteral("intensity")).toFloat();
        auto towards = [k](int a, int target) { return byteOf(toInt<int>(float(a) + float(target - a) * k)); };
        c = {towards((s1.red + s2.red) / 2, p.red), towards((s1.green + s2.green) / 2, p.green),
             towards((s1.blue + s2.blue) / 2, p.blue)};
        Log::debug(QStringLiteral("----- %1").arg(colorString));
        Log::debug(QStringLiteral("diff %1").arg(double(float(l1 + l2) / 2.0f - float(lum(c))), 0, 'f', 6));
    }

    Colors out;
    out.hair = c;
    // The skin's light falloff across the moustache.
    const float delta = float(l2 - l1) / 4.0f;
    auto shifted = [&](float by) {
        return getRgbForRed(toInt<int>(float(c.red) + by), toInt<int>(float(c.green) + by), toInt<int>(float(c.blue) + by));
    };
    out.left = shifted(-delta);
    out.right = shifted(delta);
    out.opacity = Utils::mapValue(float(d), 0.0f, 255.0f, 0.2f, 0.7f);
    return out;
}

BorvaneTransformation::Box BorvaneTransformation::placement(const FaceAnalyzer &face, bool useOption, qint32 option)
{
    const QPointF M = face.mouthPos, V = face.faceDirectionV;
    Box box;
    // V runs from the foot point on the eye line to the mouth, so the anchor lies 40 percent of
    // that length back from the mouth toward the eyes; option 12 moves it to 30 percent.
    box.anchor = M - double(0.4f) * V;
    if (useOption && option == 12)
        box.anchor = M - double(0.4f) * V + double(0.1f) * V;
    box.width = 1.75f * face.eyesDistance;
    // The height keeps the artwork's 350 : 200 proportion: eyes 100 apart give a 175 x 100 box.
    box.height = float(double(box.width) * 200.0 / 350.0);
    return box;
}

Image BorvaneTransformation::getMustacheDarkOfSize(QSizeF size, const QString &name, const QString &median,
                                                   RGBColor hueLeft, RGBColor hueRight) const
{
    const Image art = NamedImages::imageNamed(name + QStringLiteral(".png"));
    // A null result is stored by the caller as is, and the null dark layer makes the next quick
    // call recompute both layers.
    if (art.isNull())
        return Image();
    RawImage raw(art, 1.0f);
    if (!median.isEmpty()) {
        // With a median string, both sides use that fixed average instead of one measured on the
        // artwork.
        raw.setUseHardEncodedAverage(true);
        raw.setAverageLeft(rgbStringToRgb(median));
        raw.setAverageRight(rgbStringToRgb(median));
    }
    raw.setHueLeft(hueLeft, hueRight);
    BitmapContext ctx(size);
    // The artwork is stretched over the whole context, so only the box size decides the drawn
    // size.
    ctx.drawImage(QRectF(QPointF(0, 0), QSizeF(ctx.size())), raw.getImage());
    return Image(ctx.takeImage());
}

Image BorvaneTransformation::getMustacheLightOfSize(QSizeF size, const QString &name, float opacity) const
{
    const Image art = NamedImages::imageNamed(name + QStringLiteral("_light.png"));
    if (art.isNull())
        return Image();
    BitmapContext ctx(size);
    // Alpha is set before drawing, so the stored layer is already faded when it is later screened
    // over the photo.
    ctx.setAlpha(opacity);
    ctx.drawImage(QRectF(QPointF(0, 0), QSizeF(ctx.size())), art);
    return Image(ctx.takeImage());
}

Image BorvaneTransformation::doImageTransformOnImage(const Image &image)
{
    const PhotoState &state = photoState();
    // A fresh FaceAnalyzer drops the results of an earlier call. Only the eye, mouth and chin
    // markers are copied, and only results built from the eyes and mouth are read below.
    m_face = FaceAnalyzer();
    m_face.imageSize = getImageSize();
    m_face.originalEyeLPos = state.eyeLPos;
    m_face.originalEyeRPos = state.eyeRPos;
    m_face.originalMouthPos = state.mouthPos;
    m_face.originalChinPos = state.chinPos;
    m_face.runAnalyzer();

    const QString name = infosMustache.value(QStringLiteral("name")).toString();
    if (name.isEmpty()) {
        Log::write(QStringLiteral("moustache: no moustache name; the image is left as it is"));
        return image;
    }
    BitmapContext ctx(getImageSize());
    if (ctx.isNull() || image.isNull()) {
        Log::write(QStringLiteral("moustache: nothing to draw on"));
        return image;
    }
    // The photo goes down first so the two layers composite over it.
    ctx.drawImage(QRectF(0, 0, framebufferWidth, framebufferHeight), image);

    const Box box = placement(m_face, useOption, option);
    const QSizeF boxSize(box.width, box.height);
    // Quick calls reuse the stored layers only while the dark one exists; the light layer is not
    // checked.
    if (!isQuickTransformation || computedMustacheDark.isNull()) {
        const QPointF EL = m_face.eyeLPos, M = m_face.mouthPos;
        const QPointF H = m_face.faceDirectionH, V = m_face.faceDirectionV;
        const QPointF U = normalizeVector(V);
        const float e = m_face.eyesDistance;
        const double himg = framebufferHeight;

        RGBColor s1, s2, s3;
        {
            const RawImage base(image, 0.5f);
            const double s = 0.2f * e;
            // q sits 15 percent of V above the mouth, toward the eyes. The two squares, 0.2 e
            // wide, lie 0.4 H to either side of it, +H pointing toward the left eye. Subtracting y
            // from himg turns mesh coordinates back into top-left ones.
            const QPointF q = M - 0.15 * V;
            auto square = [&](QPointF c) { return QRectF(c.x() - s / 2, himg - c.y() - s / 2, s, s); };
            s1 = base.getMedianHueInRect(square(q + 0.4 * H));
            s2 = base.getMedianHueInRect(square(q - 0.4 * H));
            // The band over the left eyebrow: its darkest hairs.
            const QPointF b = EL - double(0.12f * e) * U;
            // The band is 0.4 e wide and 0.3 e high, centred on b across, and reaches from b
            // toward the top of the image.
            s3 = base.getMedianHueInRect(QRectF(b.x() - double(0.2f * e), himg - b.y() - double(0.3f * e),
                                                double(0.4f * e), double(0.3f * e)),
                                         0.01f);
        }
        const Colors colors = mustacheColors(s1, s2, s3, useOption, option, infosColor);
        computedMustacheDark = getMustacheDarkOfSize(boxSize, name, infosMustache.value(QStringLiteral("median")).toString(),
                                                     colors.left, colors.right);
        computedMustacheLight = getMustacheLightOfSize(boxSize, name, colors.opacity);
    }

    // The box is centred across on the origin and spans -height..0 along y, so after the
    // translation and rotation one long edge sits on the anchor.
    const QRectF rect(-double(box.width) / 2, -double(box.height), box.width, box.height);
    ctx.translateCTM(box.anchor.x(), box.anchor.y());
    ctx.rotateCTM(m_face.eyesAngle);
    ctx.setBlendMode(BlendMode::Normal);
    ctx.drawImage(rect, computedMustacheDark);
    // Screen only lightens, so the light layer adds highlights over the dark one, which must be
    // drawn first.
    ctx.setBlendMode(BlendMode::Screen);
    ctx.drawImage(rect, computedMustacheLight);
    return Image(ctx.takeImage());
}

} // namespace velm
