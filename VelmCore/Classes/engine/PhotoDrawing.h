#pragma once
// Drawing a photo upright (its orientation applied) into a rectangle of a canvas, as an image
// context of scale 1 would: the photo is scaled to the rectangle, and what falls outside the
// canvas is clipped. Only the part of the bitmap that shows is read, turned and filtered, so a
// 12-megapixel photo costs little more than its visible part; strong reductions are
// area-averaged rather than point-sampled.
//
// Thread safety: pure functions; may run on any thread.
#include "Image.h"

#include <QRectF>
#include <QSize>
#include <QTransform>

namespace velm {

class PhotoDrawing {
public:
    // Maps points of the stored bitmap to the upright photo (the same turn and mirror as
    // Image::upright()).
    static QTransform uprightTransform(const Image &photo);

    // A transparent canvas of the given size (Format_ARGB32_Premultiplied) with the upright
    // photo drawn into target, which may reach outside the canvas. A null photo, an empty
    // canvas or a target with no finite positive size gives the transparent canvas (a null
    // image for an empty canvas). A Format_Grayscale8 canvas starts black instead and gets the
    // photo's grey levels.
    static QImage drawUpright(const Image &photo, QSize canvas, const QRectF &target,
                              QImage::Format format = QImage::Format_ARGB32_Premultiplied);
};

} // namespace velm
