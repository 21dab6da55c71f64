#pragma once
// Image sizes and copies that depend on the screen: the working-photo size, orientation-aware
// pixel sizes, resizing, shareable copies and point mapping between image sizes.
//
// Thread safety: pure functions of their arguments; the device profile is passed in (the
// current one by default, which only the main thread may use).
#include "DeviceProfile.h"
#include "Image.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

namespace velm {

class ImageUtils {
public:
    // The screen's scale; 1.0 when the screen does not say.
    static float getScreenScale(const DeviceProfile &device = DeviceProfile::current());
    // The working-photo size in pixels: screen points (height capped at 480 on phones) times
    // the scale, a tablet using scale 1. 640 x 960 on every 320-point phone of scale 2.
    static QSizeF getImageSizeForThisScreen(const DeviceProfile &device = DeviceProfile::current());
    // Bitmap size, width and height exchanged for Left and Right only.
    static QSizeF getImagePixelSize(const Image &image);
    // The upright image scaled by ratio (sides rounded to whole pixels), at scale 1.
    // A null image, or a ratio that gives an empty or non-finite size, gives a null image.
    static Image resizeImage(const Image &image, float ratio);
    // The image itself when no pixel side exceeds 480 (600 on a tablet); else a copy whose
    // longer side is that limit.
    static Image getSharableVersionOfImage(const Image &image, const DeviceProfile &device = DeviceProfile::current());
    // Aspect-fit mapping of p from an image of size from to one of size to.
    static QPointF convertPoint(QPointF p, QSizeF from, QSizeF to);

    // The shareable copy (getSharableVersionOfImage) of the image file at path, written as JPEG
    // of quality 90 to "Quandel.jpg" in the process's private temporary folder (replacing an
    // earlier one); returns that file's path. A file that cannot be read, or a copy that cannot
    // be written, gives an empty string and a log line, never a path to nothing.
    static QString getSharableVersionOfImageAtPath(const QString &path,
                                                   const DeviceProfile &device = DeviceProfile::current());
    // A w x h thumbnail-like copy, at scale 1:
    //   wider than tall   canvas h wide and w high; the image drawn w high (aspect kept),
    //                     centred horizontally and clipped
    //   taller than wide  canvas w wide and h high; the image drawn w wide (aspect kept),
    //                     centred vertically and clipped
    //   square            stretched over a w x h canvas
    // A null image, or a side below 1 or above 20000, gives a null image.
    static Image createResizedImageOf(const Image &image, qint32 w, qint32 h);
    // The rightmost 70-point strip: a canvas 70 points wide and as high as the image (scale 1,
    // so 70 pixels), with the image drawn at its point size, its right edge on the canvas's
    // right edge. An image narrower than 70 points leaves the canvas's left part transparent.
    // A null image gives a null image.
    static Image createSliceFromeImage(const Image &image);
};

} // namespace velm
