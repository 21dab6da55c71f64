#pragma once
// The canvas beyond a photo's edges, filled from the photo itself. A close-up drawn at its
// face's share of the working width may not reach the canvas's edges; the band it leaves is
// filled with a calm backdrop made of the photo's own colours, the way photo and video apps
// fill a frame:
//   backdrop  the whole photo scaled to cover the canvas, blurred strongly (nothing of its
//             shapes is left, only broad shades), moved a little toward the mean colour of
//             the photo's border and a little toward grey, and kept within the lightness of
//             the photo's border (a lamp or a face inside the photo does not glow beyond it);
//   feather   next to the photo, its last rows (softened along the edge) giving way within a
//             short distance to its broad edge colours (the edge held outward, blurred along
//             it; no more than a shade darker than the backdrop, so dark hair the photo cuts
//             does not smear outward), fading into the backdrop; and inside the photo, its
//             outer band fading from its own pixels into the last rows' colours, so the photo's
//             edge reads as no line.
// Nothing is mirrored or repeated: no shape of the photo shows in the fill. The photo's pixels
// change only in that outer band, on the sides that have fill beyond, and never over the kept
// area (the face); next to the face the change ramps in, from none at its edge to the whole
// of it a photo feather's width (kPhotoFeatherShare x width) away.
//
//   position:  photo ... kPhotoFeatherShare x width ... | edge ... kFeatherShare x width ...
//   shows:     its own pixels  ->  edge colours         |  edge colours  ->  backdrop
//
// Thread safety: pure functions; may run on any thread.
#include <QImage>
#include <QRect>
#include <QRectF>

namespace velm {

class PhotoExtension {
public:
    // The blur of the backdrop (a Gaussian's sigma), as a share of the canvas width.
    static constexpr double kBackdropBlurShare = 0.15;
    // The blur of the edge colours along the edge, as a share of the canvas width.
    static constexpr double kEdgeBlurShare = 0.08;
    // How far from the photo the edge colours have faded into the backdrop, as a share of the
    // canvas width.
    static constexpr double kFeatherShare = 0.12;
    // How far from the photo the photo's last rows (softened along the edge) have given way
    // to the broad edge colours, as a share of the canvas width.
    static constexpr double kEdgeStartShare = 0.03;
    // How much darker than the backdrop beneath them the broad edge colours may be (levels of
    // lightness): a dark edge, such as hair the photo cuts, does not smear into the fill.
    static constexpr double kEdgeDarkerLeeway = 12;
    // How far into the photo its outer band fades into the edge colours, as a share of the
    // canvas width (at most a quarter of the photo's shorter side).
    static constexpr double kPhotoFeatherShare = 0.05;
    // How far the backdrop moves toward the border's mean colour, and toward grey.
    static constexpr double kMuteToBorder = 0.45;
    static constexpr double kMuteToGrey = 0.3;

    // The canvas pixels that the photo drawn at `photo` (canvas pixels) covers whole: a pixel
    // only partly covered counts as outside. Empty when the photo misses the canvas.
    static QRect coveredPixels(QSize canvas, const QRectF &photo);

    // Fills every pixel of canvas outside coveredPixels(canvas, photo) as described above and
    // feathers the covered pixels' outer band into it. The pixels of keep (canvas pixels; none
    // when invalid) are never changed, those nearer keep's edge than the photo's feather
    // (kPhotoFeatherShare) change the less the nearer they lie, and the covered pixels farther
    // than that feather from a side with fill beyond are never changed. A canvas the photo
    // covers whole, or one that it misses, is left unchanged. The result is
    // Format_ARGB32_Premultiplied.
    static QImage extend(const QImage &canvas, const QRectF &photo, const QRectF &keep = QRectF());

    // The width of the band, centred on the photo's edge, over which what is drawn over the
    // photo fades out, as a share of the image width.
    static constexpr double kOverlayFeatherShare = 0.04;
    // drawn (under with something drawn over it: the face's overlays) where photo (image
    // pixels) lies, fading back to under across each of the photo's edges that lies inside the
    // image, over kOverlayFeatherShare x the width: what is drawn belongs to the skin the photo
    // shows, and the fill beyond it stays as it was. A photo rectangle that is invalid or covers
    // the image, or images of different sizes, give drawn unchanged. The result is
    // Format_ARGB32_Premultiplied.
    static QImage confineToPhoto(const QImage &under, const QImage &drawn, const QRectF &photo);
};

} // namespace velm
