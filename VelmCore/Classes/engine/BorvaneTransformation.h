#pragma once
// The moustache effect. Two layers of bundle artwork named after the moustache: a dark layer
// recoloured to the face (from the skin beside the upper lip and the darkest hairs of the
// left eyebrow, or from a named entry of "Colors.plist") and drawn normally, and a light layer
// drawn with the screen blend at an opacity that grows with the contrast between skin and
// brow. Both hang from a point above the mouth, sized by the eye distance and turned with the
// eye line.
//
// Its mesh phase is empty; effects nest it in their image phase (the caricature for option
// 12). Artwork for name N: "N.png" (dark) and "N_light.png" (light), made at 350 x 200
// proportions, the moustache hanging from the top edge.
//
// Thread safety: runs on the worker of the transformation that nests it and reads only its
// own photo-state copy.
#include "FaceAnalyzer.h"
#include "RGBColor.h"
#include "VelmTransformation.h"

#include <QPointF>
#include <QVariantMap>
#include <optional>

namespace velm {

class BorvaneTransformation : public VelmTransformation {
public:
    // Plain initialisation; the caller sets useOption, option, the output size, the photo
    // state, infosMustache and possibly infosColor (prepareNested does most of it).
    BorvaneTransformation() = default;
    // A run of its own on a photo (the special-offer screen's): output size = the photo's.
    explicit BorvaneTransformation(const Image &image) : VelmTransformation(image) {}

    // Does nothing: the moustache has no mesh phase.
    void doOpenGLTransformOnScene(VelmScene &scene) override;
    // The image with the moustache painted on, at scale 1. Without a moustache name, or with an
    // output size of zero, the image comes back unchanged (with a log line); missing artwork
    // leaves its layer out (with a log line).
    Image doImageTransformOnImage(const Image &image) override;

    // "name": base name of the artwork; optional "median": the artwork's own average colour as a
    // colour string (used instead of measuring it).
    QVariantMap infosMustache;
    // One entry of the colour list ("name", "color", "intensity"); none: measured on the face.
    std::optional<QVariantMap> infosColor;
    // Reuse the layers of the previous call instead of computing them.
    bool isQuickTransformation = false;
    Image computedMustacheDark;
    Image computedMustacheLight;
    const FaceAnalyzer &face() const { return m_face; }

    // The dark artwork of name recoloured from its own left and right average colours (the
    // median string when given, else measured) toward hueLeft and hueRight across its width,
    // stretched to size. Null when the artwork is missing.
    Image getMustacheDarkOfSize(QSizeF size, const QString &name, const QString &median, RGBColor hueLeft,
                                RGBColor hueRight) const;
    // The light artwork of name stretched to size at that alpha. Null when missing.
    Image getMustacheLightOfSize(QSizeF size, const QString &name, float opacity) const;

    // "r, g, b": the first three parts split at ", ", each kept to its low 8 bits; further
    // parts are ignored. A missing or non-numeric part reads as 0.
    static RGBColor rgbStringToRgb(const QString &text);
    // Each value clamped to 0..255.
    static RGBColor getRgbForRed(int red, int green, int blue);
    // The first entry of the bundle's "Colors.plist" whose "name" is name; read on every call.
    // None when the list is missing or malformed or has no such entry.
    static std::optional<QVariantMap> colorInfosForColorName(const QString &name);

    // The colour pipeline from the three samples: S1 and S2 beside the upper lip (left-eye
    // side, right-eye side), S3 the darkest hairs over the left eyebrow.
    struct Colors {
        RGBColor hair;   // C after darkening, saturation limit, option 10 and the named colour
        RGBColor left;   // C - delta, C + delta: the light falloff across the face
        RGBColor right;
        float opacity = 0;  // of the light layer
    };
    static Colors mustacheColors(RGBColor s1, RGBColor s2, RGBColor s3, bool useOption, qint32 option,
                                 const std::optional<QVariantMap> &infosColor);

    // Where the box goes: its top edge is centred on anchor, width x height, turned by the
    // eye-line angle (mesh coordinates, origin bottom-left).
    struct Box {
        QPointF anchor;
        float width = 0;
        float height = 0;
    };
    static Box placement(const FaceAnalyzer &face, bool useOption, qint32 option);

private:
    FaceAnalyzer m_face;
};

} // namespace velm
