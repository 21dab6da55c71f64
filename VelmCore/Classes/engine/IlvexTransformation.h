#pragma once
// The face transplant: the user's face set into a sample portrait. The mesh phase moves the
// user's eyes slightly apart; the image phase draws the sample, matches the user's skin to the
// sample's (contrast between the two sides, saturation of a very red or blue-green face, then a
// recolouring from the user's cheek and forehead colours to the sample's) and pastes the face,
// scaled and turned so that its eyes land on the sample's eyes, through a face-shaped mask.
//
// Inputs: the user's photo (the constructor's image), frontFaceInfos (its eye, mouth and chin
// positions), additionalImage (the sample portrait) and backFaceInfos (the sample's positions);
// see FaceInfos for the keys. withBundleSample sets the last three from the bundle's "IXphoto1".
// Output: an image of getFinalImageSize, the sample filling the width from the top.
//
// Missing or unusable inputs (a missing position, a distance under 1 px, no sample or mask
// image) give a null image and errorString says which.
//
// Thread safety: runs on the transformation's worker; reads only its own inputs and the
// thread-safe named-image cache.
#include "DeviceProfile.h"
#include "FaceAnalyzer.h"
#include "RGBColor.h"
#include "VelmTransformation.h"

#include <QVariantMap>

namespace velm {

class IlvexTransformation : public VelmTransformation {
public:
    using VelmTransformation::VelmTransformation;

    // A run on the user's photo with its positions, the sample portrait "IXphoto1.jpg" and its
    // positions "IXphoto1.plist" from the bundle. A missing sample leaves additionalImage null
    // or backFaceInfos empty, which the run reports.
    static std::shared_ptr<IlvexTransformation> withBundleSample(const Image &photo, const QVariantMap &frontInfos);

    QVariantMap frontFaceInfos;
    QVariantMap backFaceInfos;

    // Output size: the working-photo size of the device (ImageUtils::getImageSizeForThisScreen).
    QSizeF getFinalImageSize() const;

    // The warp: both eyes pulled 0.1 eye distance outward inside a safe circle around the point
    // between the eyes.
    void doOpenGLTransformOnScene(VelmScene &scene) override;
    Image doImageTransformOnImage(const Image &image) override;

    // Skin colours left and right of a face: forehead and cheek medians averaged, or the
    // cheeks alone when the forehead looks covered (by hair).
    struct SkinHues {
        RGBColor left, right;
        bool foreheadCovered = false;
    };
    // Measured on a copy at 0.5 / screen scale; eye points in the image's pixels (origin
    // top-left). Sample rectangles are 0.6 d x 0.24 d (d the eye distance): foreheads d/2 above
    // each eye, cheeks 0.4 d below, nudged 0.05 d along the direction of the eye midpoint.
    static SkinHues extractHueInImage(const Image &image, QPointF eyeL, QPointF eyeR, const DeviceProfile &device);

    // The fit of the user's face (front) to the sample's (back), mesh coordinates.
    struct Fit {
        double sx = 0, sy = 0;  // back eye distance / front; back eye-midpoint-to-chin / front
        double angle = 0;       // mean of the eye, mouth and chin turns, radians
    };
    static Fit fitFaces(const FaceAnalyzer &front, const FaceAnalyzer &back);
    // The mouth point given to the mask: the user's mouth carried onto the sample (from the
    // back eye midpoint, scaled by sy), or the sample's own mouth when that lies no lower.
    static QPointF maskMouth(const FaceAnalyzer &front, const FaceAnalyzer &back, double sy);

    // The colour corrections of the user's face before recolouring.
    // Contrast factor (back side difference - front side difference) / 255, applied when < 0.
    static float contrastCorrection(SkinHues back, SkinHues front);
    // True when either side has |red - max(green, blue)| > 110 (the face gets saturation 110).
    static bool needsSaturationCorrection(SkinHues front);

    // The mask canvas (getFinalImageSize, white) with "mask_ilvex.png" drawn so that its
    // reference eyes and mouth land on the given canvas points (origin bottom-left). Dark lets
    // the face through, white holds it back. Null when the mask image is missing.
    QImage createMaskImageForBaseEyeL(QPointF eyeL, QPointF eyeR, QPointF mouth) const;

    // The mask's reference points in its own pixels from its bottom-left corner.
    static constexpr QPointF kMaskEyeL{229, 525}, kMaskEyeR{404, 525}, kMaskMouth{316, 360};

    const FaceAnalyzer &frontFace() const { return m_front; }
    const FaceAnalyzer &backFace() const { return m_back; }

private:
    FaceAnalyzer m_front;
    FaceAnalyzer m_back;
    QString m_frontError;  // why the front positions cannot be used; empty when they can
};

} // namespace velm
