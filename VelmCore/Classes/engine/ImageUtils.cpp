#include "ImageUtils.h"

#include "Log.h"
#include "SafeMath.h"

#include <QPainter>
#include <cmath>

namespace velm {

float ImageUtils::getScreenScale(const DeviceProfile &device)
{
    return static_cast<float>(device.screenScale());
}

QSizeF ImageUtils::getImageSizeForThisScreen(const DeviceProfile &device)
{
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
    if (image.orientation() == Orientation::Left || image.orientation() == Orientation::Right)
        return QSizeF(s.height(), s.width());
    return QSizeF(s.width(), s.height());
}

Image ImageUtils::resizeImage(const Image &image, float ratio)
{
    if (image.isNull())
        return Image();
    const QSizeF px = getImagePixelSize(image);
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
    const double longer = std::max(px.width(), px.height());
    if (px.width() <= limit && px.height() <= limit)
        return image;
    return resizeImage(image, static_cast<float>(limit / longer));
}

QPointF ImageUtils::convertPoint(QPointF p, QSizeF from, QSizeF to)
{
    float k, ox = 0, oy = 0;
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

} // namespace velm
