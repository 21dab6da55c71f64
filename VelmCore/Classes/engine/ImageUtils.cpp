/*
 * Sizes and copies of images for a given device: orientation-aware pixel sizes, upright rescaled
 * copies, shareable copies capped by the device and saved as a temporary JPEG, aspect-fit point
 * mapping, and fixed canvases drawn through PhotoDrawing. getImagePixelSize is the measure the
 * other routines use, so their target sizes match the upright picture rather than the stored
 * bitmap. Failures give a null Image or an empty string.
 */
#include "ImageUtils.h"

#include "Log.h"
#include "PhotoDrawing.h"
#include "SafeMath.h"
#include "TemporaryFolder.h"

#include <QPainter>
#include <QSaveFile>
#include <cmath>

namespace velm {

float ImageUtils::getScreenScale(const DeviceProfile &device)
{
    return static_cast<float>(device.screenScale());
}

QSizeF ImageUtils::getImageSizeForThisScreen(const DeviceProfile &device)
{
    // The phone height is capped before the scale is applied, so a 320 x 568 phone of scale 2
    // gives 640 x 960; a tablet drops to scale 1, so 768 x 1024 points stay 768 x 1024 pixels.
    double w = device.screenPoints.width();
    double h = device.screenPoints.height();
    if (device.isPhone() && h > 480.0)
        h = 480.0;
    double s = getScreenScale(device);
    if (s > 1.0 && device.isTablet())
        s = 1.0;
    return QSizeF(w * s, h * s);
}

QSizeF ImageUtils::getImagePixelSize(const Image &image)
{
    const QSize s = image.bitmapSize();
    // A 480 x 640 bitmap marked Left measures 640 x 480 here, the size it has once drawn upright.
    if (image.orientation() == Orientation::Left || image.orientation() == Orientation::Right)
        return QSizeF(s.height(), s.width());
    return QSizeF(s.width(), s.height());
}

Image ImageUtils::resizeImage(const Image &image, float ratio)
{
    if (image.isNull())
        return Image();
    const QSizeF px = getImagePixelSize(image);
    // Sides come from the upright size, matching the upright() image drawn below: 1000 x 750 at
    // ratio 0.5 gives 500 x 375. The bounds check turns a ratio that gives an empty or oversized
    // canvas into a null image before any allocation.
    const int w = toInt<int>(std::round(px.width() * ratio));
    const int h = toInt<int>(std::round(px.height() * ratio));
    if (w <= 0 || h <= 0 || w > 20000 || h > 20000)
        return Image();
    const QImage upright = image.upright();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, w, h), upright);
    p.end();
    return Image(out);
}

Image ImageUtils::getSharableVersionOfImage(const Image &image, const DeviceProfile &device)
{
    const double limit = device.isTablet() ? 600.0 : 480.0;
    const QSizeF px = getImagePixelSize(image);
    // Scaling by the limit over the longer side keeps the aspect: 1200 x 900 on a phone gives
    // ratio 0.4 and 480 x 360.
    const double longer = std::max(px.width(), px.height());
    if (px.width() <= limit && px.height() <= limit)
        return image;
    return resizeImage(image, static_cast<float>(limit / longer));
}

QPointF ImageUtils::convertPoint(QPointF p, QSizeF from, QSizeF to)
{
    float k, ox = 0, oy = 0;
    // The taller ratio decides which side fits and the offset centres the other: from 100 x 200 to
    // 300 x 300, k is 1.5 and ox 75, so (10, 20) maps to (90, 30).
    if (from.height() / from.width() >= to.height() / to.width()) {
        k = static_cast<float>(to.height() / from.height());
        ox = static_cast<float>((to.width() - from.width() * k) / 2);
    } else {
        k = static_cast<float>(to.width() / from.width());
        oy = static_cast<float>((to.height() - from.height() * k) / 2);
    }
    Log::debug(QString::asprintf("scale --> %f", k));
    return QPointF(ox + p.x() * k, oy + p.y() * k);
}

QString ImageUtils::getSharableVersionOfImageAtPath(const QString &path, const DeviceProfile &device)
{
    QString error;
    const Image image = Image::load(path, &error);
    if (image.isNull()) {
        Log::warning(QStringLiteral("Sharable copy: cannot read %1: %2").arg(path, error));
        return QString();
    }
    const Image sharable = getSharableVersionOfImage(image, device);
    const QString out = TemporaryFolder::filePath(QStringLiteral("%1.jpg").arg(QStringLiteral("Quandel")));
    if (out.isEmpty()) {
        Log::warning(QStringLiteral("Sharable copy: no temporary folder"));
        return QString();
    }
    // JPEG has no alpha: transparent parts become black, as the platform's encoder makes them.
    QImage opaque(sharable.upright().size(), QImage::Format_RGB32);
    opaque.fill(Qt::black);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, sharable.upright());
    painter.end();
    QSaveFile file(out);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // encode leaves any earlier copy in place and the call returns empty.
    if (opaque.isNull() || !file.open(QIODevice::WriteOnly) || !opaque.save(&file, "JPG", 90) || !file.commit()) {
        Log::warning(QStringLiteral("Sharable copy: cannot write %1").arg(out));
        return QString();
    }
    return out;
}

Image ImageUtils::createResizedImageOf(const Image &image, qint32 w, qint32 h)
{
    constexpr qint32 kMaxSide = 20000;
    if (image.isNull() || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        return Image();
    const QSizeF px = getImagePixelSize(image);
    const double pw = px.width(), ph = px.height();
    // For a 400 x 200 image at 100 x 100, dw is 200 and the rect starts at x -50, so the middle
    // half of the picture shows.
    if (pw > ph) {
        const double dw = w * pw / ph;
        return Image(PhotoDrawing::drawUpright(image, QSize(h, w), QRectF((h - dw) / 2, 0, dw, w)));
    }
    if (ph > pw) {
        const double dh = w * ph / pw;
        return Image(PhotoDrawing::drawUpright(image, QSize(w, h), QRectF(0, (h - dh) / 2, w, dh)));
    }
    return Image(PhotoDrawing::drawUpright(image, QSize(w, h), QRectF(0, 0, w, h)));
}

Image ImageUtils::createSliceFromeImage(const Image &image)
{
    constexpr double kSliceWidth = 70.0;
    if (image.isNull() || !(image.scale() > 0))
        return Image();
    // Points are pixels over scale; an image of 200 x 100 points puts the rect at x -130, so
    // points 130 to 200 land on the canvas.
    const QSizeF points = getImagePixelSize(image) / image.scale();
    const int height = toInt<int>(std::ceil(points.height()));
    if (height < 1)
        return Image();
    return Image(PhotoDrawing::drawUpright(image, QSize(int(kSliceWidth), height),
                                           QRectF(kSliceWidth - points.width(), 0, points.width(), points.height())));
}

} // namespace velm
