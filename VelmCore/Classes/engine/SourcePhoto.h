#pragma once
// The photo picked for a new working photo, kept the way that costs least: a file's bytes
// (EncodedPhoto) decoded in part as each step needs it, or a picture already decoded (a
// camera frame, a downloaded photo). From it come the detection copy (large enough for the
// face detector: its longer side at least FaceDetector::kDetectionSide), the working photo
// cut around a face or centred (only the part of the photo the crop shows, at the scale it
// is drawn), and the full-resolution copy kept for a later re-crop.
//
// Faces are found on the detection copy; detectionScale turns its pixels into the photo's.
//
// Thread safety: a value type; const members may run on any thread (decoding is meant for a
// worker thread). The crops do not touch the photo state.
#include "DeviceProfile.h"
#include "EncodedPhoto.h"
#include "FaceDetector.h"
#include "Image.h"

namespace velm {

class SourcePhoto {
public:
    SourcePhoto() = default;
    explicit SourcePhoto(const EncodedPhoto &file) : m_file(file) {}
    explicit SourcePhoto(const Image &decoded) : m_image(decoded) {}

    // Reads and checks a photo file (EncodedPhoto::read); a null photo and *error on failure.
    static SourcePhoto read(const QString &path, QString *error);

    bool isNull() const { return m_file.isNull() && m_image.isNull(); }
    bool isEncoded() const { return !m_file.isNull(); }
    const EncodedPhoto &file() const { return m_file; }
    // Full-resolution upright size.
    QSize uprightSize() const;

    // The copy the face detector reads: upright, at the photo's own size (the detector scans
    // every photo so; one that cannot be decoded whole within the decode budget at the largest
    // of the halved scales, 1/2, 1/4, ..., that can and keeps its longer side over
    // FaceDetector::kDetectionSide, else as below), unless minLongerSide is smaller than
    // FaceDetector::kDetectionSide: then at its own size when it is no larger than
    // minLongerSide, else with its longer side at least minLongerSide pixels (the decoder's
    // nearest scale), and for a photo larger than FaceDetector::kOwnSizeSide taken down the
    // rest of the way.
    Image detectionCopy(QString *error, int minLongerSide = int(FaceDetector::kDetectionSide)) const;
    // The whole photo, upright, at full resolution.
    Image decodeFull(QString *error) const;

    // The working photo around a face (full-resolution upright pixels), as
    // FaceDetector::cropAroundFace makes it from the whole photo.
    FaceDetector::WorkingPhoto cropAroundFace(const QRectF &face, const DeviceProfile &device, QString *error) const;
    // The centred working photo, as FaceDetector::getCroppedImageWithNoFaces makes it.
    Image centredCrop(const DeviceProfile &device, QString *error) const;

    // Faces found on a detection copy of copySize, with their bounds in pixels of the upright
    // photo (fractions and thumbnails unchanged).
    QList<FaceInfo> facesInPhoto(const QList<FaceInfo> &faces, QSize copySize) const;
    // A face rectangle of the detection copy in pixels of the upright photo.
    QRectF rectInPhoto(const QRectF &rect, QSize copySize) const;

    // Writes the photo where a later step reads it back at full resolution (the chooser, the
    // re-crop around hand-placed eyes): a file's own bytes, or a decoded picture as JPEG of
    // quality 80; written to a temporary file and renamed into place.
    bool save(const QString &path, QString *error) const;

private:
    Image drawPlaced(const FaceDetector::Placement &place, QString *error) const;

    EncodedPhoto m_file;
    Image m_image;
};

} // namespace velm
