#pragma once
// The fattening effect. Its mesh phase swells the cheeks, the eye sides, the temples, the nose
// and the brow and pushes the jaw contour outward in sweeps; its image phase multiplies a double
// chin and a shadow under the new jaw onto the rendered face.
//
// Options (read only with useOption):
//   6   with the caricature: its warp (no chin part) after the fattening warp, its overlays
//       before the double chin (the result screen's filter 6)
//   1   stronger: a second pass of jaw sweeps, a triple chin and a larger, lower shadow
//   5   with the bald head: its warp after the fattening, its cap before the overlays, and
//       the result enlarged about the bottom middle so the cap reaches the top
//   9   with the moustache painted on the finished image
//   2   with the ageing effect: its warp after the fattening, its image phase on the finished
//       fattening (kept in optionalTransformation from one phase to the other)
//   anything else (13, none): the plain fattening
//
// Artwork: "double-chin.png", "chin-shadow.png", "triple-chin.png", drawn as stored with the
// multiply blend. A missing overlay is left out with a log line; an overlay whose place or size
// is not finite (a mouth on the eye line) is left out too.
//
// Thread safety: runs on the transformation's worker; reads only its own photo-state copy.
#include "BitmapContext.h"
#include "FaceAnalyzer.h"
#include "VelmTransformation.h"

#include <QPointF>
#include <QRectF>
#include <memory>
#include <vector>

namespace velm {

class PendralTransformation : public VelmTransformation {
public:
    using VelmTransformation::VelmTransformation;

    void doOpenGLTransformOnScene(VelmScene &scene) override;
    Image doImageTransformOnImage(const Image &image) override;

    // The whole image drawn into rect of a canvas of finalSize (origin bottom-left).
    static Image cropImage(const Image &image, QSizeF finalSize, QRectF rect);

    // One point of the jaw contour: where a sweep starts, where the contour is pushed to, and
    // the safe point whose distance from the contour's centre shields the inner face.
    struct ContourPoint {
        QPointF start, end, safe;
        float push = 0;  // k: end = start + k (start - centre)
    };
    // The 18 points of the lower half turn around centre, radius running from the side value
    // (0.8 eye distances times the side's ratio) at the horizontal to jawRadius straight down.
    static std::vector<ContourPoint> jawContour(const FaceAnalyzer &face, QPointF centre, float jawRadius);
    // R = 2.3 x 0.7 x mouth-to-chin distance.
    static float jawRadius(const FaceAnalyzer &face);
    // The contour's centre: R / 2.5 above the mouth, along the face.
    static QPointF contourCentre(const FaceAnalyzer &face, float jawRadius);

    // Where an overlay goes: rect in a frame translated to anchor and turned by the eye line.
    struct Overlay {
        const char *name;
        QPointF anchor;
        QRectF rect;
        float alpha;
    };
    // The overlays in drawing order (double chin, with option 1 the triple chin, chin shadow).
    static std::vector<Overlay> overlays(const FaceAnalyzer &face, bool option1);
    // The enlargement of option 5 for a cap top baldTopSpace under the top edge: H / (H - t +
    // 0.01 H) when t > 0, else 1; 1 when that is not finite and positive.
    static double baldCropScale(float baldTopSpace, double height);

    const FaceAnalyzer &face() const { return m_face; }
    // The ageing effect of option 2, kept from the mesh phase to the image phase (made by the
    // mesh phase unless a caller set one before).
    std::shared_ptr<VelmTransformation> optionalTransformation;

private:
    void warpFace(VelmScene &scene);

    FaceAnalyzer m_face;
};

} // namespace velm
