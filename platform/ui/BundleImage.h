#pragma once
// Images of the bundle as the screens use them, sized in points:
//
//   name            "home-logo.png"
//   tablet variant  "home-logo-ipad.png"   (deviceName: inserted before the extension on tablets)
//   high-resolution "home-logo@2x.png"     (preferred on screens of scale above 1; its points
//                                           are its pixels divided by 2)
//
// A missing image gives a null pixmap of size zero.
//
// Thread safety: main thread only (QPixmap).
#include "DeviceProfile.h"

#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace velm::ui {

class BundleImage {
public:
    // The image for a name, its device pixel ratio set so that Qt draws it at its point size.
    static QPixmap pixmap(const QString &name, const DeviceProfile &device = DeviceProfile::current());
    // Its size in points (0 x 0 when missing).
    static QSize pointSize(const QString &name, const DeviceProfile &device = DeviceProfile::current());
    // name with "-ipad" before the extension on a tablet; the name itself otherwise.
    static QString deviceName(const QString &name, const DeviceProfile &device = DeviceProfile::current());
    // name with "@2x" before the extension.
    static QString highResolutionName(const QString &name);
    // The size in points of a pixmap (its pixel size divided by its device pixel ratio).
    static QSize pointSizeOf(const QPixmap &pixmap);
    // Draws a stretchable image into target: the caps (in points from the left and top edges,
    // the right and bottom caps being what is left after the one stretched column and row) keep
    // their size, the column and row after the caps stretch; caps wider than the target shrink
    // together. A null image draws nothing.
    static void drawStretchable(QPainter &p, const QPixmap &image, const QRectF &target, int leftCap, int topCap);
};

} // namespace velm::ui
