#pragma once
// Finds the hair around the top of the head from the two eye markers alone, for the hair
// whitening of the ageing effect.
//
// 24 rays are cast outward around the eyes (12 round each, from beside the eye over the top of
// the head); along each, 16 colour samples are taken on a reduced, contrast-stretched copy of
// the photo and compared with skin sampled in a row across the forehead (or below the eyes when
// hair covers the forehead). A ray turns to hair where a sample is more than 50 grey levels
// darker than the nearest skin sample, and stays hair while its samples keep within 100 levels
// of the hair seen so far. The decisions are smoothed across neighbouring rays, and the polygon
// between the hairline and the outer end of the hair, clipped by the bundle image "cloud.png",
// is the hair mask; the effect mask widens the same outline outward and downward.
//
// Coordinates: photo pixels of baseImage, origin top-left, y downward. The masks are rendered
// at k = 0.5 / screen scale of the photo's size and stretched by their users.
//
// Thread safety: one extractor per run, on the transformation's thread; it reads no shared
// state (the screen scale is given).
#include "Image.h"
#include "RGBColor.h"
#include "RawImage.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <vector>

namespace velm {

class HairExtractor {
public:
    // One ray of the last run.
    struct Ray {
        QPointF startPoint;
        QPointF endPoint;
        std::vector<QPointF> points;   // 16, from start to end
        std::vector<RGBColor> colors;  // average colour of the 12-pixel square round each point
        std::vector<bool> isHair;      // the decision for each point
    };

    HairExtractor() = default;

    // Runs the detection and returns the hair mask (getHairMaskImage). No hair found, or eyes
    // less than a pixel apart: a fully transparent mask and an empty outline.
    Image getHairZone();
    // Renders the outline: white, non-zero winding, clipped by the cloud, on a transparent
    // canvas of at least 1 x 1 pixel. Never null.
    Image getHairMaskImage() const;
    // Widens the outline in place (the outer edge two eye distances from the hairline, the
    // ends and a sagging middle pushed down the face) and renders it; null when the outline is
    // empty (no hair: nothing to whiten). Call after getHairZone.
    Image getEffectMaskImage();
    // Cross-ray smoothing of the hair decisions: a ray whose hairline jumps by 3 or more
    // samples from the mean of two neighbours that agree within one sample takes the first
    // neighbour's hairline and the neighbours' mean hair length.
    void smoothHairZone();
    // The outline order of ray i: 0 .. 11, then 23 down to 12.
    static qint32 convertRayIndex(qint32 i);
    // Colour components 0..1 to bytes: (int)(c x 255.0), truncated, modulo 256.
    static RGBColor getRGBFromColor(const QColor &color);
    // Diagnostic drawing of the last run over the photo: rays in red, samples filled with their
    // colour and ringed green (hair) or black, skin samples ringed white, the hair mask in
    // translucent yellow, the skin swatches and the contrast rectangle in blue.
    Image getDebugImage() const;

    // Inputs.
    Image baseImage;
    QPointF leftEyePos, rightEyePos, mouthPos, chinPos;
    RGBColor rgbLeft, rgbRight;
    bool foreheadHair = false;
    // The screen's scale (1 when the screen does not report one).
    double screenScale = 1.0;
    // Optional: baseImage as a buffer at the analysis scale (0.5 / screenScale) that the caller
    // has made already, so that the photo is not scaled down once more. It must come from
    // baseImage; it is used only when its scale is the analysis scale, and is not changed.
    std::shared_ptr<const RawImage> analysisBuffer;

    // Results of the last run.
    // Each eye's rays in turn, kRaysPerEye of them, swept from beside the eye up over the head.
    static constexpr int kRaysPerEye = 12;
    const std::vector<Ray> &rays() const { return m_rays; }
    const std::vector<QPointF> &hairZoneCoordinates() const { return m_hairZoneCoordinates; }
    // Replaces the outline (photo pixels), as a run would leave it.
    void setHairZoneCoordinates(std::vector<QPointF> outline) { m_hairZoneCoordinates = std::move(outline); }
    const std::vector<QPointF> &skinPoints() const { return m_skinPoints; }
    const std::vector<RGBColor> &skinColors() const { return m_skinColors; }
    QRectF faceRectForAutoContrast() const { return m_faceRectForAutoContrast; }
    float eyesDistance() const { return m_eyesDistance; }

    // The ray geometry for eyes L and R: start, direction of sampling and the 16 points of each
    // of the 24 rays (colours and decisions empty). Exposed for tests.
    static std::vector<Ray> castRays(QPointF left, QPointF right);
    // The decision along one ray given its colours, the skin samples and whether each point
    // lies inside the photo. The state runs skin -> hair -> background.
    static std::vector<bool> decideRay(const std::vector<QPointF> &points, const std::vector<RGBColor> &colors,
                                       const std::vector<QPointF> &skinPoints, const std::vector<RGBColor> &skinColors,
                                       QSizeF photoSize);
    // The hair decisions of every ray replaced by smoothHairZone's rule.
    static void smooth(std::vector<Ray> &rays);

private:
    float analysisScale() const;
    void clear();

    std::vector<Ray> m_rays;
    QPointF m_betweenEyes;
    float m_eyesDistance = 0;
    std::vector<QPointF> m_hairZoneCoordinates;
    std::vector<QPointF> m_skinPoints;
    std::vector<RGBColor> m_skinColors;
    QRectF m_faceRectForAutoContrast;
};

} // namespace velm
