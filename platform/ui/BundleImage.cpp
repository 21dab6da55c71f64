/*
 * Resolves bundle image names to pixmaps sized in points. On screens of scale above 1 it tries the
 * @2x file first and falls back to the plain name, and it caches each loaded result in
 * QPixmapCache under a key made of the bundle root, the name and whether high resolution was
 * wanted. drawStretchable cuts such a pixmap into nine parts around one stretched column and row,
 * then draws them into a target rectangle.
 */
#include "BundleImage.h"

#include "Bundle.h"

#include <QPainter>
#include <QPixmapCache>
#include <algorithm>
#include <cmath>

namespace velm::ui {

namespace {
QString insertBeforeExtension(const QString &name, const QString &what)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name with no dot, or whose last dot is its first character, gets the suffix at the end:
    // "logo" becomes "logo@2x" and ".png" becomes ".png@2x".
    if (dot <= 0)
        return name + what;
    return name.left(dot) + what + name.mid(dot);
}
} // namespace

QString BundleImage::deviceName(const QString &name, const DeviceProfile &device)
{
    return device.isTablet() ? insertBeforeExtension(name, QStringLiteral("-ipad")) : name;
}

QString BundleImage::highResolutionName(const QString &name)
{
    return insertBeforeExtension(name, QStringLiteral("@2x"));
}

QPixmap BundleImage::pixmap(const QString &name, const DeviceProfile &device)
{
    const bool wantHigh = device.screenScale() > 1.0;
    // The key holds the bundle root and the wanted resolution, so profiles of different scale
    // cache separately.
    const QString key = QStringLiteral("bundle:%1:%2:%3").arg(Bundle::root(), name).arg(wantHigh);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    QString path;
    double ratio = 1.0;
    if (wantHigh) {
        path = Bundle::path(highResolutionName(name));
        ratio = 2.0;
    }
    // Also reached when no @2x file is found; the ratio returns to 1 so the plain image's pixels
    // count as points.
    if (path.isEmpty()) {
        path = Bundle::path(name);
        ratio = 1.0;
    }
    // An empty path is taken as missing. A failed load is not cached, so a later call looks for
    // the file again.
    if (path.isEmpty() || !pm.load(path))
        return QPixmap();
    pm.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pm);
    return pm;
}

QSize BundleImage::pointSizeOf(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return QSize(0, 0);
    const double r = pixmap.devicePixelRatio();
    return QSize(int(std::lround(pixmap.width() / r)), int(std::lround(pixmap.height() / r)));
}

QSize BundleImage::pointSize(const QString &name, const DeviceProfile &device)
{
    return pointSizeOf(pixmap(name, device));
}

void BundleImage::drawStretchable(QPainter &p, const QPixmap &image, const QRectF &target, int leftCap, int topCap)
{
    if (image.isNull())
        return;
    const double dpr = image.devicePixelRatio();
    const QSizeF src = QSizeF(image.size()) / dpr;  // points
    // Example: a 20 x 30 point image with caps 8 and 10 gives l = 8, t = 10, r = 11 and b = 19.
    // The stretched column is x 8 to 9 and the row is y 10 to 11; clamping to size minus 1 keeps
    // one column and row to stretch.
    const double l = std::min<double>(leftCap, src.width() - 1), t = std::min<double>(topCap, src.height() - 1);
    const double r = src.width() - l - 1, b = src.height() - t - 1;  // the caps after the stretched pixel
    const double xs[] = {0, l, l + 1, src.width()};
    const double ys[] = {0, t, t + 1, src.height()};
    const double w = target.width(), h = target.height();
    // Caps keep their size unless the target is smaller than both together.
    const double kx = std::min(1.0, w / std::max(1.0, l + r)), ky = std::min(1.0, h / std::max(1.0, t + b));
    const double xd[] = {0, l * kx, w - r * kx, w};
    const double yd[] = {0, t * ky, h - b * ky, h};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Source rectangles are in the pixmap's pixels, hence the multiplication by dpr;
            // destinations stay in points.
            const QRectF s(xs[i] * dpr, ys[j] * dpr, (xs[i + 1] - xs[i]) * dpr, (ys[j + 1] - ys[j]) * dpr);
            const QRectF d(target.x() + xd[i], target.y() + yd[j], xd[i + 1] - xd[i], yd[j + 1] - yd[j]);
            if (d.width() > 0 && d.height() > 0 && s.width() > 0 && s.height() > 0)
                p.drawPixmap(d, image, s);
        }
    }
}

} // namespace velm::ui
