#pragma once
// The bald-head effect. Its mesh phase lowers the crown (and pulls in the more visible side of
// the skull on a turned head) from the ear and eye markers; its image phase lays a skin-coloured
// cap, recoloured to the forehead or cheek colour, over the top of the head through a grey clip
// mask, then crops the picture so that the bald head fills it.
//
// Options: 7 composes it with the caricature (the caricature warp after the skull warp, the
// caricature overlays after the cap); 11 paints the moustache after the cap; the fattening and
// ageing effects nest it for their bald-head options and read baldTopSpace to crop their own
// result. The picture is cropped without an option and with 7 or 11.
//
// Markers: both eyes, both ears and the left eyebrow are needed (mouth and chin feed the face
// geometry). Ear markers less than 1 pixel apart fail the run with an error.
//
// Artwork: the caps "bald_1.png" (darkest) to "bald_5.png" (lightest), a dome drawn shadowed on
// its left half, and the grey clip mask "mask.png" (white lets the cap through). A missing cap
// or mask fails the run with an error.
//
// Thread safety: runs on the transformation's worker (or the worker of the effect that nests
// it) and reads only its own photo-state copy.
#include "BitmapContext.h"
#include "FaceAnalyzer.h"
#include "RGBColor.h"
#include "VelmTransformation.h"

#include <QPointF>
#include <QRectF>
#include <optional>

namespace velm {

class SurmelTransformation : public VelmTransformation {
public:
    using VelmTransformation::VelmTransformation;

    // The skull warp, then for option 7 the caricature warp (variant 0) on the same scene.
    // Fails the run when the ears are less than 1 pixel apart.
    void doOpenGLTransformOnScene(VelmScene &scene) override;
    // Skin sampling, the cap, the nested overlays or moustache, and the crop. Needs the mesh
    // phase first. On a failed run (or without a drawing context) the image comes back as it is.
    Image doImageTransformOnImage(const Image &image) override;

    // The whole image drawn into rect of a new canvas of finalSize (origin bottom-left, y up),
    // at scale 1. Null for an empty final size.
    static Image cropImage(const Image &image, QSizeF finalSize, QRectF rect);

    // Where everything goes, in mesh pixels (origin bottom-left), from the face geometry.
    struct Geometry {
        QPointF origin;            // cap anchor: the eye line met by the perpendicular to the ear line through the left ear
        QPointF crossEyesEars;     // the ear line met by the perpendicular to the eye line through the left eye
        QPointF normal;            // unit normal of the eye line, towards the crown
        float earsDistance = 0;
        float eyeLineDepth = 0;    // a: the eye line's distance from the ear line at the left eye
        float q = 0;               // how far the ear line lies from 0.18 ear distances under the eye
        bool earsLow = false;
        float widthLeft = 0, widthRight = 0;  // eye-to-ear extents along the eye line
        float ratioRight = 0, ratioLeft = 0;  // widthRight / widthLeft and its inverse
        float baldWidth = 0, baldHeight = 0;
        float xOffset = 0, yOffset = 0;
        QPointF safeZoneCenter;
        float safeZoneRadius = 0;
        QPointF crownStart, crownEnd;
        float crownRadius = 0;
        // The side stretch of a turned head, when one runs.
        bool sideStretch = false;
        QPointF sideStart, sideEnd;
        float sideRadius = 0;
    };
    // The geometry for a face whose analyzer has run with all eight markers.
    static Geometry geometry(const FaceAnalyzer &face);
    // The scene calls of the skull warp, without the nested caricature.
    static void warpSkull(VelmScene &scene, const Geometry &g);

    // One skin sample: the average colour and lightness of a rectangle; absent when the
    // rectangle lies outside the picture or holds no opaque pixel.
    struct Sample {
        RGBColor colour;
        qint32 luminosity = 0;
        bool present = false;
    };
    // The cap's colours and texture choice.
    struct Skin {
        RGBColor left, right;
        qint32 luminosity = 0;
        bool shadowRight = false;
        bool hasColours = false;  // false: no sample at all; the cap keeps its own colours
    };
    // The forehead colours, or the cheek colours when cheek minus forehead lightness lies outside
    // -200..27 on either side (a forehead under a fringe). A missing sample is replaced by the
    // other sample of its side, a side without samples by the other side.
    static Skin skinFromSamples(Sample foreheadLeft, Sample foreheadRight, Sample cheekLeft, Sample cheekRight);
    // The four sample rectangles (photo pixels, origin top-left): forehead left and right just
    // above the brows, cheek left and right below and outside the eyes.
    struct SampleRects {
        QRectF foreheadLeft, foreheadRight, cheekLeft, cheekRight;
    };
    static SampleRects sampleRects(const FaceAnalyzer &face);
    // Samples image (scale 1) in the four rectangles and sets the skin fields.
    void extractHueInImage(const Image &image);

    // "bald_1" (luminosity up to 130), "bald_2" (to 160), "bald_3" (to 190), "bald_4" (to 200),
    // "bald_5" (above 200).
    static QString textureName(qint32 luminosity);
    // The cap textures' own half colours (left, right) used instead of measuring them.
    static std::pair<RGBColor, RGBColor> textureAverages(const QString &name);

    // The crop that makes the cap fill a picture of size out: the rectangle the picture is
    // drawn into (origin bottom-left). None when the picture stays as it is: a cap top at or
    // below the bottom edge (the scale would be infinite or negative) or a scale under 1.
    // x0 is the cap's left edge in the cap frame (unmirrored), angle the eye line's angle.
    static std::optional<QRectF> cropRect(QSizeF out, float baldTopSpace, QPointF origin, float x0, float baldWidth,
                                          double angle);

    float baldTopSpace() const { return m_baldTopSpace; }
    void setBaldTopSpace(float space) { m_baldTopSpace = space; }
    const Geometry &baldGeometry() const { return m_geometry; }
    const FaceAnalyzer &face() const { return m_face; }
    const Skin &skin() const { return m_skin; }

private:
    FaceAnalyzer m_face;
    Geometry m_geometry;
    Skin m_skin;
    bool m_haveGeometry = false;
    float m_baldTopSpace = 0;
};

} // namespace velm
