#pragma once
// Drawing with a soft drop shadow, as the platform's graphics contexts offer it: what a painter
// function draws is drawn once more underneath as a blurred, tinted, offset silhouette.
//
//   ShadowPainting::draw(painter, image.size(), {-2, -2}, 2.0, QColor(0, 0, 0, 128),
//                        [&](QPainter &p) { p.drawText(rect, flags, text); });
//
// Thread safety: pure drawing; any thread, one painter per thread.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <functional>

namespace velm {

class ShadowPainting {
public:
    // Draws with painter's current transform, clip and settings into a layer of pixelSize
    // (the target device's pixel size), then composes the shadow (the layer's alpha blurred by
    // about blurPixels, moved by offsetPixels, in shadow's colour and alpha) and the layer onto
    // the target.
    static void draw(QPainter &painter, const QSize &pixelSize, QPointF offsetPixels, double blurPixels, const QColor &shadow,
                     const std::function<void(QPainter &)> &paint);
    // Blurs the alpha channel of an ARGB32 (premultiplied) image in place: three box passes of
    // the given radius, horizontal and vertical (close to a Gaussian).
    static void blurAlpha(QImage &image, int radius);
};

} // namespace velm
