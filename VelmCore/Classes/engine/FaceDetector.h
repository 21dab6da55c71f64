#pragma once
// Face detection on a picked photo and the working photo cut around a face.
//
// A FaceDetector serves one run: detectFacesInImage draws an upright copy of the photo in
// colour at its own size, asks the platform face detector for the faces on a thread of its own,
// describes each face (FaceInfo) in pixels of the upright photo, origin top-left, and tells
// its delegate on the main thread while the worker waits. The class operations then
// make the working photo: a screen-sized crop that puts the chosen face at a fixed place and
// size, or a centred crop when no face was found.
//
// Thread safety: create, start and read on the main thread. The run reads only the photo it
// was given; facesInfos is written by the run before the delegate is told and may be read
// from then on. A delegate destroyed during the run is not called. The crop operations may
// run on any thread, except getCroppedImage, which writes the photo state (main thread).
#include "DeviceProfile.h"
#include "Image.h"
#include "PlatformFaceDetector.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

namespace velm {

class FaceDetector;

// One detected face.
struct FaceInfo {
    Image thumbnail;  // 200 x 200 pixels showing the face
    QRectF bounds;    // pixels of the upright photo given to the detection, origin top-left
    // Fractions of bounds (0 at its left / top edge, 1 at its right / bottom edge); the zero
    // point when the detector did not report the feature.
    QPointF leftEyePos, rightEyePos, mouthPos;
};

struct FaceDetectionResult {
    QList<QRectF> faces;  // the bounds of each face, in the detector's order
    std::shared_ptr<FaceDetector> faceDetector;  // its facesInfos describe the faces
};

class FaceDetectorDelegate {
public:
    virtual ~FaceDetectorDelegate() = default;
    // Each optional: returns false when the delegate does not answer it. Sent on the main
    // thread while the detection thread waits.
    virtual bool faceDetectorDidFindFaces(const FaceDetectionResult &result)
    {
        (void)result;
        return false;
    }
    virtual bool faceDetectorDidNotFindFaces() { return false; }
    // The detection could not run (no face model, an invalid photo). A delegate that does not
    // answer it is sent faceDetectorDidNotFindFaces instead, so a waiting screen always gets
    // an answer.
    virtual bool faceDetectorDidFail(const QString &error)
    {
        (void)error;
        return false;
    }
};

class FaceDetector : public std::enable_shared_from_this<FaceDetector> {
public:
    using PlatformFactory = std::function<std::unique_ptr<PlatformFaceDetector>(QString *error)>;

    // The side at which a face of the smallest share the platform detector looks for (5 % of
    // the longer side) is as wide as the smallest face it finds well (80 pixels): a smaller
    // photo is enlarged to it by the platform detector, which scans it at its own size too.
    static constexpr double kDetectionSide =
        PlatformFaceDetector::kSmallestFaceSide / PlatformFaceDetector::kSmallestFaceShare;
    // Every photo is scanned at its own size, as dlib itself would scan it, so that the faces
    // dlib finds on it from its 80-pixel window up are found. A photo larger than this a side
    // that is upright already is handed over as its own bitmap, not copied.
    static constexpr double kOwnSizeSide = 2048;
    // The thumbnail side.
    static constexpr int kThumbnailSide = 200;

    FaceDetector();

    void setDelegate(std::weak_ptr<FaceDetectorDelegate> delegate) { m_delegate = std::move(delegate); }
    std::weak_ptr<FaceDetectorDelegate> delegate() const { return m_delegate; }
    // The platform detector made for each run; PlatformFaceDetector::create unless replaced.
    void setPlatformDetectorFactory(PlatformFactory factory) { m_factory = std::move(factory); }

    // The faces of the last run, in the detector's order.
    const QList<FaceInfo> &facesInfos() const { return m_facesInfos; }
    void setFacesInfos(const QList<FaceInfo> &infos) { m_facesInfos = infos; }
    // Marks an alternative detector that this system does not have; always false here.
    bool useOpenCv() const { return m_useOpenCv; }
    void setUseOpenCv(bool value) { m_useOpenCv = value; }
    // Detection copy size divided by the photo's bitmap size (1: the copy is at the photo's
    // own size).
    double scaleRatio() const { return m_scaleRatio; }

    // Starts a run on a new thread and returns at once. The object must be owned by a
    // std::shared_ptr; it keeps itself alive until it has reported, so the caller may drop
    // its reference right after this call.
    void detectFacesInImage(const Image &photo);
    // The same run on the calling thread, without any delegate message: the faces (an empty
    // list when there are none), or std::nullopt with *error when detection could not run.
    std::optional<QList<FaceInfo>> detectFacesSynchronously(const Image &photo, QString *error);

    // The detection copy: the photo drawn upright at its own size, in colour (Format_RGB888,
    // the detector's own layout: it takes each pixel's strongest gradient over the three
    // channels); a photo larger than kOwnSizeSide a side and upright already is its own bitmap
    // (the detector reads it in place); sets scaleRatio. A null photo gives a null image.
    QImage resetImage(const Image &photo);

    // The working photo around a face, and where the face lands in it.
    struct WorkingPhoto {
        Image image;
        QRectF faceRect;
        QRectF photoRect;  // where the photo lies in it (it may reach beyond its edges)
    };
    // Where a crop draws the upright photo (drawn, in canvas pixels) on its canvas, and where
    // the face lands; computed from the photo's upright size alone, so that a crop can be
    // drawn from a part of the photo decoded on its own.
    struct Placement {
        QSize canvas;
        QRectF drawn;
        QRectF faceRect;
    };
    // The placement of cropAroundFace; an empty canvas for an empty size or a face of no width.
    // A close-up (a photo that does not cover the working photo with the face at its share) is
    // drawn at closeUpScale with the face's centre at its fixed place.
    static Placement placementAroundFace(QSizeF photoSize, const QRectF &face, const DeviceProfile &device);
    // The scale of a close-up: at least shareScale (the face at its share of the width), and up
    // to the largest that keeps the caricature's room around the face (1.25 times the face's
    // width, 1.6 times its height, about its centre) inside the working size with the face's
    // centre at half its width and at centreHeight of its height; no larger than the scale at
    // which the photo, so placed, covers the working size.
    static double closeUpScale(QSizeF photoSize, const QRectF &face, QSizeF working, double shareScale,
                               double centreHeight);
    // The placement of centredCrop; an empty canvas for an empty size.
    static Placement placementCentred(QSizeF photoSize, const QRectF &face, const DeviceProfile &device);
    // Scales the photo so that the face spans 70 % (phone) or 60 % (tablet) of the working
    // width with its centre at half the width and 48 % (52 %) of the height; face is in
    // upright-photo pixels. A photo that covers the canvas at that scale is moved so that it
    // leaves no empty band; a smaller one keeps the face's size and place, and the bands it
    // leaves are filled from its own edges (PhotoExtension). A null photo or a face of no
    // width gives a null image and faceRect.
    static WorkingPhoto cropAroundFace(const Image &photo, const QRectF &face, const DeviceProfile &device);
    // cropAroundFace on the current device; stores the face rectangle in the photo state's
    // faceRect. Main thread.
    static Image getCroppedImage(const Image &photo, const QRectF &face);
    // The photo scaled to cover the working size and centred; the photo state is untouched.
    static Image getCroppedImageWithNoFaces(const Image &photo, const DeviceProfile &device = DeviceProfile::current());
    // The centred crop of getCroppedImageWithNoFaces, and where face (upright-photo pixels)
    // lands in it: scaled by the crop's scale and shifted by both of its offsets. A null photo
    // gives a null image and faceRect.
    static WorkingPhoto centredCrop(const Image &photo, const QRectF &face, const DeviceProfile &device);
    // centredCrop on the current device; stores the face's place in the photo state's
    // faceRect. Main thread.
    static Image getSimpleCroppedImage(const Image &photo, const QRectF &face);
    // Of a list of face rectangles, the one whose centre is nearest the centre of a photo of
    // imageSize; the earlier one on a tie. An empty list gives the null rectangle.
    static QRectF getCenteredFaceInFaces(const QList<QRectF> &faces, QSizeF imageSize);
    // 200 x 200 pixels: the photo scaled so that the face's width fills it, from the face's
    // top-left corner.
    static Image getThumbnailOfFace(const QRectF &face, const Image &photo);
    // The face square, in working-photo pixels, that the photo picker assumes when no face was
    // found: (53, 86, 220, 220) times the scale on a phone, (84, 100, 600, 600) on a tablet.
    static QRectF defaultFaceSquare(const DeviceProfile &device = DeviceProfile::current());

private:
    void detectFacesAsynchroniously(const Image &photo);

    std::weak_ptr<FaceDetectorDelegate> m_delegate;
    PlatformFactory m_factory;
    double m_scaleRatio = 1.0;
    bool m_useOpenCv = false;
    QList<FaceInfo> m_facesInfos;
};

} // namespace velm
