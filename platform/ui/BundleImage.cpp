#include "BundleImage.h"

#include "Bundle.h"

#include <QPixmapCache>
#include <cmath>

namespace velm::ui {

namespace {
QString insertBeforeExtension(const QString &name, const QString &what)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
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
    if (path.isEmpty()) {
        path = Bundle::path(name);
        ratio = 1.0;
    }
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

} // namespace velm::ui
