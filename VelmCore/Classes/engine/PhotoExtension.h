#pragma once
// The canvas beyond a photo's edges, filled from the photo itself. A close-up drawn at its
// face's share of the working width may not reach the canvas's edges; the band it leaves is
// filled with the photo's outer band mirrored across its edge (and back again, for a band
// wider than that), blurred the more the further a pixel lies from the photo. So no empty band
// shows, the edge carries on without a seam, and a warp that pulls pixels in from beyond the
// edge pulls in believable ones, never streaks of one edge column.
//
//   column:   ... 3 2 1 0 | 0 1 2 3 ...        (mirror of the photo's edge band)
//   blur:     ... more    | none (photo pixels are never changed)
//
// Thread safety: pure functions; may run on any thread.
#include <QImage>
#include <QRect>
#include <QRectF>

namespace velm {

class PhotoExtension {
public:
    // The share of the canvas width that the mirrored edge band of the photo spans.
    static constexpr double kBandShare = 0.1;
    // The blur radius (pixels) grows by this much per pixel of distance from the photo ...
    static constexpr double kBlurPerPixel = 0.4;
    // ... up to this radius.
    static constexpr double kMaxBlurRadius = 48.0;

    // The canvas pixels that the photo drawn at `photo` (canvas pixels) covers whole: a pixel
    // only partly covered counts as outside. Empty when the photo misses the canvas.
    static QRect coveredPixels(QSize canvas, const QRectF &photo);

    // Fills every pixel of canvas outside coveredPixels(canvas, photo) from the photo's edge
    // band, as described above; the covered pixels stay as they are. A canvas the photo covers
    // whole, or one that it misses, is left unchanged. The result is
    // Format_ARGB32_Premultiplied.
    static QImage extend(const QImage &canvas, const QRectF &photo);
};

} // namespace velm
