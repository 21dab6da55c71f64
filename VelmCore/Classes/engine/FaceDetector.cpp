#include "FaceDetector.h"

#include "ChoicesManager.h"
#include "ImageUtils.h"
#include "Log.h"
#include "MainThread.h"
#include "PhotoDrawing.h"
#include "PhotoExtension.h"
#include "VelmGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace velm {

namespace {

// Where the chosen face lands in the working photo: its width as a share of the working
// width, its centre's height as a share of the working height.
constexpr float kFaceWidthSharePhone = 0.7f;
constexpr float kFaceWidthShareTablet = 0.6f;
constexpr float kFaceCentreHeightPhone = 0.48f;
constexpr float kFaceCentreHeightTablet = 0.52f;
// The room the caricature needs around a face, as multiples of the face rectangle about its
// centre: the cheeks swell past the face's sides, the ear markers stand beside them, the brows
// and forehead rise above it and the chin reaches below it. A close-up is enlarged only while
// this room stays inside the working photo (so the face spans at most 1 / 1.25 = 0.8 of the
// width).
constexpr double kWarpRoomWidth = 1.25;
constexpr double kWarpRoomHeight = 1.6;

bool isQuarterTurned(Orientation o)
{
    return o == Orientation::Left || o == Orientation::Right || o == Orientation::LeftMirrored ||
           o == Orientation::RightMirrored;
}

// Canvas side for a drawn length: whole pixels, the last one partly covered.
int canvasSide(double length)
{
    return std::max(1, int(std::ceil(length - 1e-9)));
}

QSize canvasSize(QSizeF size)
{
    return QSize(int(std::lround(size.width())), int(std::lround(size.height())));
}

} // namespace

FaceDetector::FaceDetector() : m_factory(&PlatformFaceDetector::create) {}

QImage FaceDetector::resetImage(const Image &photo)
{
    m_scaleRatio = 1.0;
    if (photo.isNull())
        return QImage();
    // Every photo is scanned at its own size, where the platform detector finds the faces
    // that dlib finds on it. A larger photo that is upright already is handed over as it is:
    // the detector reads it in place, and a copy of a 48-megapixel photo would take 140 MB.
    if (std::max(photo.bitmapSize().width(), photo.bitmapSize().height()) > kOwnSizeSide &&
        photo.orientation() == Orientation::Up)
        return photo.bitmap();
    const double w = photo.bitmapSize().width();
    const double h = photo.bitmapSize().height();
    const double cw = w, ch = h;
    m_scaleRatio = cw / w;
    const bool turned = isQuarterTurned(photo.orientation());
    const double uw = turned ? ch : cw;
    const double uh = turned ? cw : ch;
    // The photo sits on the copy's bottom edge: the platform measures from the bottom-left
    // corner, and the run turns its heights back with the photo's own height.
    const QSize canvas(canvasSide(uw), canvasSide(uh));
    return PhotoDrawing::drawUpright(photo, canvas, QRectF(0, canvas.height() - uh, uw, uh), QImage::Format_RGB888);
}

std::optional<QList<FaceInfo>> FaceDetector::detectFacesSynchronously(const Image &photo, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<QList<FaceInfo>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (photo.isNull())
        return fail(QStringLiteral("face detection: no photo"));
    if (!Image::isValidOrientation(static_cast<int>(photo.orientation())))
        return fail(QStringLiteral("Invalid image orientation"));

    const QImage copy = resetImage(photo);
    QString why;
    std::unique_ptr<PlatformFaceDetector> platform = m_factory ? m_factory(&why) : nullptr;
    std::optional<std::vector<PlatformFaceFeature>> features;
    if (platform)
        features = platform->featuresInImage(copy, &why);
    if (!features) {
        Log::write(QStringLiteral(">>>>>> CIDetector Problem -> openCv not available anymore"));
        if (why.isEmpty())
            why = QStringLiteral("the face detector is not available");
        Log::warning(why);
        return fail(why);
    }
    if (!why.isEmpty())
        Log::warning(why);  // faces left out, the others given

    // The platform's rectangles and points are copy pixels from the bottom-left corner.
    const double height = photo.uprightSize().height();
    const double r = m_scaleRatio;
    QList<FaceInfo> infos;
    for (const PlatformFaceFeature &feature : *features) {
        const QRectF b = feature.bounds;
        FaceInfo info;
        info.bounds = QRectF(b.x() / r, height - b.y() / r - b.height() / r, b.width() / r, b.height() / r);
        const QRectF &face = info.bounds;
        auto fraction = [&](const std::optional<QPointF> &p) {
            if (!p)
                return QPointF();
            const double x = p->x() / r;
            const double y = height - p->y() / r;
            return QPointF((x - face.x()) / face.width(), (y - face.y()) / face.height());
        };
        info.leftEyePos = fraction(feature.leftEyePosition);
        info.rightEyePos = fraction(feature.rightEyePosition);
        info.mouthPos = fraction(feature.mouthPosition);
        info.thumbnail = getThumbnailOfFace(face, photo);
        infos.append(info);
    }
    m_facesInfos = infos;
    if (error)
        error->clear();
    return infos;
}

void FaceDetector::detectFacesInImage(const Image &photo)
{
    std::thread([self = shared_from_this(), photo] { self->detectFacesAsynchroniously(photo); }).detach();
}

void FaceDetector::detectFacesAsynchroniously(const Image &photo)
{
    QString error;
    const std::optional<QList<FaceInfo>> faces = detectFacesSynchronously(photo, &error);
    std::weak_ptr<FaceDetectorDelegate> weakDelegate = m_delegate;
    auto self = shared_from_this();
    MainThread::postAndWait([&] {
        const auto delegate = weakDelegate.lock();
        if (!delegate)
            return;
        if (!faces) {
            if (!delegate->faceDetectorDidFail(error))
                delegate->faceDetectorDidNotFindFaces();
        } else if (faces->isEmpty()) {
            delegate->faceDetectorDidNotFindFaces();
        } else {
            FaceDetectionResult result;
            for (const FaceInfo &info : *faces)
                result.faces.append(info.bounds);
            result.faceDetector = self;
            delegate->faceDetectorDidFindFaces(result);
        }
    });
}

double FaceDetector::closeUpScale(QSizeF photoSize, const QRectF &face, QSizeF working, double shareScale,
                                  double centreHeight)
{
    const double sw = working.width(), sh = working.height();
    const double cx = face.center().x(), cy = face.center().y();
    const double ex = sw / 2, ey = sh * centreHeight;  // where the face's centre lands
    // The largest scale that keeps the warp room inside, the face's centre at its place.
    const double room = std::min({ex / (kWarpRoomWidth / 2 * face.width()),
                                  (sw - ex) / (kWarpRoomWidth / 2 * face.width()),
                                  ey / (kWarpRoomHeight / 2 * face.height()),
                                  (sh - ey) / (kWarpRoomHeight / 2 * face.height())});
    // The smallest scale at which the photo, so placed, covers the canvas: beyond it there is
    // nothing left to gain.
    auto reach = [](double need, double have) {
        return have > 0 ? need / have : std::numeric_limits<double>::infinity();
    };
    const double covering = std::max({reach(ex, cx), reach(sw - ex, photoSize.width() - cx), reach(ey, cy),
                                      reach(sh - ey, photoSize.height() - cy)});
    const double k = std::min(room, covering);
    return std::isfinite(k) && k > shareScale ? k : shareScale;
}

FaceDetector::Placement FaceDetector::placementAroundFace(QSizeF photoSize, const QRectF &face,
                                                         const DeviceProfile &device)
{
    if (photoSize.isEmpty() || !(face.width() > 0) || !std::isfinite(face.width()))
        return {};
    const QSizeF working = ImageUtils::getImageSizeForThisScreen(device);
    const double sw = working.width(), sh = working.height();
    const double pw = photoSize.width(), ph = photoSize.height();
    const float share = device.isTablet() ? kFaceWidthShareTablet : kFaceWidthSharePhone;
    const float centreHeight = device.isTablet() ? kFaceCentreHeightTablet : kFaceCentreHeightPhone;

    // The face spans its share of the width with its centre at the fixed place.
    float k = static_cast<float>(sw * share / face.width());
    if (pw * k < sw - 1e-3 || ph * k < sh - 1e-3)
        k = static_cast<float>(closeUpScale(photoSize, face, working, k, centreHeight));
    const double dw = pw * k, dh = ph * k;
    double ox = sw / 2 - (face.x() + face.width() / 2) * k;
    double oy = sh * centreHeight - (face.y() + face.height() / 2) * k;
    // A photo large enough to cover the canvas at that scale is moved so that it leaves no empty
    // band. A smaller one (a close-up) keeps the face's place, shown as large as its warp room
    // allows (closeUpScale); moving it to cover would push the face past the canvas's edges.
    // Its missing bands are filled from its own colours when it is drawn (PhotoExtension).
    // (A thousandth of a pixel allows for the single-precision scale.)
    if (dw >= sw - 1e-3 && dh >= sh - 1e-3) {
        if (ox > 0)
            ox = 0;
        if (oy > 0)
            oy = 0;
        if (ox + dw < sw)
            ox = sw - dw;
        if (oy + dh < sh)
            oy = sh - dh;
    }

    Placement out;
    out.canvas = canvasSize(working);
    out.drawn = QRectF(ox, oy, dw, dh);
    out.faceRect = QRectF(face.x() * k + ox, face.y() * k + oy, face.width() * k, face.height() * k);
    return out;
}

FaceDetector::WorkingPhoto FaceDetector::cropAroundFace(const Image &photo, const QRectF &face,
                                                        const DeviceProfile &device)
{
    if (photo.isNull())
        return {};
    const Placement place = placementAroundFace(QSizeF(photo.uprightSize()), face, device);
    if (place.canvas.isEmpty())
        return {};
    WorkingPhoto out;
    // The face is kept as the photo shows it: only the photo's edges away from it are feathered.
    out.image = Image(PhotoExtension::extend(PhotoDrawing::drawUpright(photo, place.canvas, place.drawn), place.drawn,
                                             place.faceRect));
    out.faceRect = place.faceRect;
    out.photoRect = place.drawn;
    return out;
}

Image FaceDetector::getCroppedImage(const Image &photo, const QRectF &face)
{
    const WorkingPhoto crop = cropAroundFace(photo, face, DeviceProfile::current());
    ChoicesManager::sharedManager().setFaceRect(crop.faceRect);
    ChoicesManager::sharedManager().setPhotoRect(crop.photoRect);
    return crop.image;
}

Image FaceDetector::getCroppedImageWithNoFaces(const Image &photo, const DeviceProfile &device)
{
    return centredCrop(photo, QRectF(), device).image;
}

FaceDetector::Placement FaceDetector::placementCentred(QSizeF photoSize, const QRectF &face, const DeviceProfile &device)
{
    if (photoSize.isEmpty())
        return {};
    const QSizeF working = ImageUtils::getImageSizeForThisScreen(device);
    const double sw = working.width(), sh = working.height();
    const double pw = photoSize.width(), ph = photoSize.height();
    double dw, dh;
    if (ph / pw >= sh / sw) {
        dw = static_cast<float>(sw);
        dh = static_cast<float>(ph * sw / pw);
    } else {
        dw = static_cast<float>(pw * sh / ph);
        dh = static_cast<float>(sh);
    }
    const double ox = (sw - dw) / 2, oy = (sh - dh) / 2;
    Placement out;
    out.canvas = canvasSize(working);
    out.drawn = QRectF(ox, oy, dw, dh);
    // The face moves with the photo: both offsets, not the horizontal one alone, or a photo
    // taller than the screen would leave faceRect above or below the face.
    const double k = dw / pw;
    out.faceRect = QRectF(face.x() * k + ox, face.y() * k + oy, face.width() * k, face.height() * k);
    return out;
}

FaceDetector::WorkingPhoto FaceDetector::centredCrop(const Image &photo, const QRectF &face, const DeviceProfile &device)
{
    if (photo.isNull())
        return {};
    const Placement place = placementCentred(QSizeF(photo.uprightSize()), face, device);
    WorkingPhoto out;
    out.image = Image(PhotoDrawing::drawUpright(photo, place.canvas, place.drawn));
    out.faceRect = place.faceRect;
    out.photoRect = place.drawn;
    return out;
}

Image FaceDetector::getSimpleCroppedImage(const Image &photo, const QRectF &face)
{
    const WorkingPhoto crop = centredCrop(photo, face, DeviceProfile::current());
    ChoicesManager::sharedManager().setFaceRect(crop.faceRect);
    ChoicesManager::sharedManager().setPhotoRect(crop.photoRect);
    return crop.image;
}

QRectF FaceDetector::getCenteredFaceInFaces(const QList<QRectF> &faces, QSizeF imageSize)
{
    if (faces.isEmpty())
        return QRectF();
    const QPointF centre(imageSize.width() / 2, imageSize.height() / 2);
    QRectF best = faces.first();
    double bestDistance = pointDistance(best.center(), centre);
    for (qsizetype i = 1; i < faces.size(); ++i) {
        const double d = pointDistance(faces.at(i).center(), centre);
        if (d < bestDistance) {
            best = faces.at(i);
            bestDistance = d;
        }
    }
    return best;
}

Image FaceDetector::getThumbnailOfFace(const QRectF &face, const Image &photo)
{
    const float k = static_cast<float>(kThumbnailSide / face.width());
    const QSizeF upright(photo.uprightSize());
    return Image(PhotoDrawing::drawUpright(photo, QSize(kThumbnailSide, kThumbnailSide),
                                           QRectF(-face.x() * k, -face.y() * k, upright.width() * k,
                                                  upright.height() * k)));
}

QRectF FaceDetector::defaultFaceSquare(const DeviceProfile &device)
{
    double s = device.screenScale();
    if (device.isTablet()) {
        if (s > 1.0)
            s = 1.0;
        return QRectF(84 * s, 100 * s, 600 * s, 600 * s);
    }
    return QRectF(53 * s, 86 * s, 220 * s, 220 * s);
}

} // namespace velm
