#pragma once
// The make-up: a glamour make-over of the user's face. The mesh phase slims the nose, plumps
// the lips (less when the teeth show) and opens the eyes; the image phase lightens the skin,
// lays skin-coloured face sides, eye shadow, lipstick, blush and a beauty spot on it, crowns it
// with a hairdo recoloured to the skin, and enlarges the picture from its bottom centre when
// the hairdo's top lies inside it.
//
// Inputs: the photo state's working photo and eye, mouth and chin markers; additionalImage
// (the hairdo), additionalInfos (its face positions, see FaceInfos) and the two skin colours
// it was painted around. withBundleHair sets them from the bundle's "hair.png".
// Output: an image of the rendered photo's size (the working-photo size of the device,
// getFinalImageSize, for a working photo of this device).
//
// Option 13 composes the effect with the fattening, option 14 with the ageing (each made by
// the mesh phase when optionalTransformation is empty; the fattening's face sides are used with
// option 13).
//
// Failures (no hairdo image, missing hairdo positions, eyes less than 1 px apart) give a null
// image and errorString says which; a missing make-up image is left out with a log line.
//
// Thread safety: runs on the transformation's worker; reads only its own photo-state copy and
// the thread-safe named-image cache. The beauty spot's side comes from randomSource, or from a
// generator made for the run.
#include "BitmapContext.h"
#include "FaceAnalyzer.h"
#include "RGBColor.h"
#include "VelmTransformation.h"

#include <functional>
#include <memory>

namespace velm {

class TrevoloTransformation : public VelmTransformation {
public:
    using VelmTransformation::VelmTransformation;

    // A run on the working photo with the bundle's hairdo "hair.png", its positions and colours.
    static std::shared_ptr<TrevoloTransformation> withBundleHair(const Image &photo);

    RGBColor additionalImageLeftHue;
    RGBColor additionalImageRightHue;
    // The effect composed for options 13 and 14 (its mesh phase bends the same scene, its image
    // phase runs on the made-up canvas). Null: the make-up alone.
    std::shared_ptr<VelmTransformation> optionalTransformation;
    // 32 random bits for the beauty spot's side; tests replace it.
    std::function<quint32()> randomSource;

    QSizeF getFinalImageSize() const;

    void doOpenGLTransformOnScene(VelmScene &scene) override;
    Image doImageTransformOnImage(const Image &image) override;

    // The canvas of the given size with "face_mask.png" drawn on the face: its reference left
    // eye on eyeL, turned with the eye line and scaled by eye distance / 85.5 (mesh
    // coordinates). Null when the image is missing.
    static Image faceMaskForEyeLPos(QPointF eyeL, QPointF eyeR, QSizeF size);
    // Draws the image centred on the point at its pixel size times scale, turned by angle and,
    // with flip, mirrored left to right; the context's blend mode and alpha apply.
    static void drawImage(const Image &image, QPointF point, BitmapContext &context, float scale, float angle, bool flip);

    // Each channel plus n, held to 0..255.
    static RGBColor rgbDataAddLuminosity(RGBColor color, int n);
    // Each channel c - (n / 255)(c - g), g the channels' mean rounded down, truncated and held
    // to 0..255.
    static RGBColor rgbDataSetSaturation(RGBColor color, int n);

    // The teeth show when the bright pick of the inner mouth is more than 80 grey levels above
    // the darker pick of the wider mouth.
    static bool teethShowing(RGBColor inner, RGBColor outer);
    // The teeth on a canvas (rows top first) around the mouth (canvas coordinates, y up),
    // within the ellipse of the given width and height turned by angle: a mask of the canvas's
    // size, 255 on teeth (bright pixels of low chroma, much less red than the skin colour), 0
    // elsewhere.
    static QImage teethMask(const QImage &canvas, QPointF mouth, QSizeF reach, double angle, RGBColor skin);
    // How much the skin is lightened for a sum of the two sides' greys: 0 above 341, 50 up to
    // a half-sum of 120, then 170 - half-sum.
    static int lighteningAmount(int greySum);
    // The enlargement of the finished picture: canvas height / top when the hairdo's top lies
    // inside the canvas (0 < top < height), else 1.
    static double headroomScale(double top, double canvasHeight);
    // The offset of the beauty spot along the face's horizontal: 0.35 (toward the left eye)
    // when bits % 10 < 5, else -0.35.
    static double beautySpotSide(quint32 bits);
    // The hairdo's target colours from the lightened skin colours: both lightened toward white
    // and slightly desaturated, the darker one replaced by the two's mean.
    struct HairHues {
        RGBColor left, right;
    };
    static HairHues hairHues(RGBColor skinLeft, RGBColor skinRight);

    const FaceAnalyzer &frontFace() const { return m_front; }
    bool lastTeethShowing() const { return m_teeth; }
    // The beauty spot's point of the last image phase (mesh coordinates, before enlargement).
    QPointF lastBeautySpot() const { return m_spot; }
    // The enlargement of the last image phase.
    double lastHeadroomScale() const { return m_headroom; }

private:
    FaceAnalyzer m_front;
    QString m_frontError;  // why the user's markers cannot place the make-up; empty when they can
    bool m_teeth = false;
    QPointF m_spot;
    double m_headroom = 1.0;
};

} // namespace velm
