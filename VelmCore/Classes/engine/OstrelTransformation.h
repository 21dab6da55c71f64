#pragma once
// The ageing effect. Its mesh phase lets the jowls, the skin under the eyes, the outer eye
// corners and the outer brow ends sag and thins the lips; its image phase measures the skin on
// the forehead and cheeks, whitens the hair found around the face, multiplies eight wrinkle
// images recoloured to that skin onto the face, and takes 60 % of the colour out of the whole
// picture.
//
// Options: none (the ageing alone: the two under-eye stretches run), 8 (the caricature warp
// and overlays as well, the result screen's filter), and, when nested or requested by nothing
// yet, 2 (with the fattening: wider jowls, "texture_fat.png"), 3 (older: stronger brows,
// opaque wrinkles, "texture_older.png"), 4 (with the bald head: its skull warp after the
// ageing warp, its cap on the whitened photo, the hair found on the unwarped photo, and the
// result enlarged about the bottom middle so the cap reaches the top), 10 (with the moustache)
// and 14 (with the make-up: no hair whitening, no forehead wrinkles).
//
// Unlike the other effects it computes its face geometry itself; its point between the eyes
// is the midpoint of the eyes. Positions are mesh pixels (origin bottom-left) except the skin
// measurement, which works on the photo-state markers (origin top-left).
//
// Thread safety: runs on the transformation's thread; reads only its photo-state copy and
// device profile. The wrinkle images come from the thread-safe named-image cache.
#include "BitmapContext.h"
#include "RGBColor.h"
#include "RawImage.h"
#include "VelmTransformation.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <future>
#include <memory>
#include <vector>

namespace velm {

class OstrelTransformation : public VelmTransformation {
public:
    using VelmTransformation::VelmTransformation;

    // The warp (and, with option 8, the caricature's warp on the same scene).
    void doOpenGLTransformOnScene(VelmScene &scene) override;
    // Skin measurement, hair whitening, nested image phases, wrinkles and desaturation. The
    // mesh phase must have run (it sets the face geometry). A null image comes back null.
    Image doImageTransformOnImage(const Image &image) override;

    // Fills rgbLeft/rgbRight, the luminosities and foreheadHair from the image (photo
    // markers, a copy at half the screen scale). A sample area outside the photo is not
    // averaged in: the other area of the same side (or the other side) stands in.
    void extractHueInImage(const Image &image);

    // One wrinkle overlay: bundle image, face point, width in eye distances, anchor (the face
    // point's place on the overlay as fractions from its bottom-left corner), skin side (0
    // left, 1 right, 2 both) and the image's own left and right luminosities.
    struct Wrinkle {
        QString name;
        QPointF point;
        float scale = 0;
        QPointF anchor;
        int side = 0;
        qint32 luminosityLeft = 0;
        qint32 luminosityRight = 0;
    };
    // The overlays in drawing order for this run's option (the mesh phase's geometry).
    std::vector<Wrinkle> wrinkles() const;

    // Recolours the wrinkle image to the skin (the drawer's targets are the image's own
    // luminosity plus the skin's above 190, raised to at least its own with lightenOnly,
    // lowered to at most with darkenOnly) and draws it sized to the face.
    void drawImageWithLuminosity(const Image &image, float scale, QPointF anchor, BitmapContext &context,
                                 bool darkenOnly, bool lightenOnly, int side, qint32 luminosityLeft,
                                 qint32 luminosityRight) const;
    // The skin values a recolouring reads, copied so that it may run off the transformation's
    // thread.
    struct Skin {
        RGBColor left, right;
        qint32 luminosityLeft = 0, luminosityRight = 0;
    };
    Skin skin() const { return {rgbLeft, rgbRight, leftLuminosity, rightLuminosity}; }
    // The wrinkle image recoloured to the skin as drawImageWithLuminosity draws it; null for a
    // null image. Any thread.
    static Image recolouredWrinkle(const Image &image, const Skin &skin, bool darkenOnly, bool lightenOnly, int side,
                                   qint32 luminosityLeft, qint32 luminosityRight);
    // The targets of that recolouring.
    static std::pair<qint32, qint32> wrinkleTargets(qint32 imageLeft, qint32 imageRight, qint32 skinLeft,
                                                    qint32 skinRight, bool darkenOnly, bool lightenOnly);
    // Draws the image eyesDistance x scale wide and as tall as its aspect times
    // mouthDistance / eyesDistance, with the current frame's origin at the anchor fraction.
    // Nothing for a null image or a size that is not finite and positive.
    void drawImage(const Image &image, float scale, QPointF anchor, BitmapContext &context) const;
    // Each colour byte c becomes c - (c - g) x value, g the integer mean of the three; alpha
    // unchanged. A null context is left alone.
    static void desaturateContext(BitmapContext &context, float value);
    // An image of finalSize at scale 1 with image drawn into srcRect (origin bottom-left).
    static Image cropImage(const Image &image, QSizeF finalSize, QRectF srcRect);
    // Enlargement that makes room for the bald head's top space t in an image of height H:
    // H / (H - t + 0.01 H) when that is finite and positive and t > 0; otherwise 1.
    static double baldCropScale(double height, double topSpace);
    // Logs and returns the average lightness of the left half, the right half and the whole of
    // each of the eight wrinkle images (a development aid).
    struct ImageLuminosities {
        QString name;
        qint32 left = 0, right = 0, whole = 0;
    };
    static std::vector<ImageLuminosities> getHardCodedValues();

    // Face geometry of the mesh phase (mesh pixels).
    QPointF eyeLPos, eyeRPos, mouthPos, chinPos;
    float eyesDistance = 0;
    QPointF pointBetweenEyes;
    float mouthDistance = 0;
    float eyesAngle = 0;
    float chinMouthDistance = 0;
    QPointF faceDirectionV;
    QPointF betweenEyes;

    // Skin of the last measurement.
    RGBColor rgbLeft, rgbRight;
    qint32 leftLuminosity = 0, rightLuminosity = 0;
    QRectF hueFrameLeft, hueFrameLeftDown, hueFrameRight, hueFrameRightDown;
    bool foreheadHair = false;

protected:
    // Starts decoding the artwork of the image phase (wrinkles, hair cloud, the caricature's
    // overlays with option 8) on a helper thread.
    void willStartRun() override;

private:
    void computeGeometry();
    // The buffer the skin is measured on: the image at half the screen scale.
    RawImage skinBuffer(const Image &image) const;
    // extractHueInImage on that buffer.
    void extractHueInBuffer(const RawImage &buffer);
    // reduced: the input's skin buffer, which the hair steps share when their scale is its own.
    Image whitenHair(const Image &image, const std::shared_ptr<const RawImage> &reduced);

    // The artwork decoding started by willStartRun; waited for at the latest by the destructor.
    std::future<void> m_artworkLoading;
};

} // namespace velm
