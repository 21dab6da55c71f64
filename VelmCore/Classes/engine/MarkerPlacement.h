#pragma once
// Where the markers screen first puts the eye, mouth and chin markers, before the user touches
// them: from the detector's fractions of the face rectangle, or from default places inside it
// for a feature the detector did not report. The screen and the command line share these
// rules, so a photo run without help gets exactly the markers the user would see.
//
// Units: faceRect and stored markers are working-photo pixels (the eyes and mouth as fractions
// of faceRect right after a detection, the zero point for "not found"); the results are marker
// centres in the screen's marker layer, in points: pixels times imageScale.
//
// Thread safety: pure functions; may run on any thread.
#include "DeviceProfile.h"
#include "PhotoState.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace velm {

// Sizes of the marker images, in points; they decide when the chin meets the bottom limit.
struct MarkerSizes {
    QSizeF mouth;
    QSizeF chin;
};

// Marker centres in points.
struct PlacedMarkers {
    QPointF eyeL, eyeR, mouth, chin;
};

// The two markers of a pair, in points, and the eye line's angle they are turned to.
struct PlacedPair {
    QPointF left, right;
    double angle = 0;
};

class MarkerPlacement {
public:
    // The size of a marker image when the bundle has none to measure.
    static constexpr double kFallbackMarkerSide = 44.0;

    // Preview points per working-photo pixel: the screen's width over the photo's pixel width
    // (0.5 for a 640-pixel photo on a 320-point phone). A photo of no width gives 0.
    static double imageScale(const DeviceProfile &device, const Image &workingPhoto);
    // The mouth and chin marker images of the device ("pointer_mouth.png", "pointer_chin.png",
    // or their "-ipad" variants) measured in the bundle; a missing image counts as a square of
    // kFallbackMarkerSide.
    static MarkerSizes bundleMarkerSizes(const DeviceProfile &device);
    // The line the chin marker's bottom edge may not pass: 420 points on a phone, 1000 on a
    // tablet.
    static double chinLimit(const DeviceProfile &device);

    // True only when both coordinates are exactly 0.
    static bool isZero(QPointF p) { return p.x() == 0.0 && p.y() == 0.0; }
    // A null rectangle, or one of zero width or height.
    static bool isEmptyFace(const QRectF &face) { return face.isNull() || face.width() == 0 || face.height() == 0; }

    // An eye marker: the stored fraction of the face rectangle, or (zero) a third of the way
    // down the face and a third (left) or two thirds (right) across.
    static QPointF eyeCentre(const QRectF &face, QPointF stored, bool left, double scale);
    // The mouth marker: the stored fraction, or (zero) five sixths down the face, centred
    // across. Without a face rectangle: 1.15 eye distances below the midpoint of the stored
    // eyes (pixels), square to the eye line.
    static QPointF mouthCentre(const QRectF &face, QPointF storedMouth, QPointF storedEyeL, QPointF storedEyeR,
                               double scale);
    // The chin marker from the marker centres: 0.65 mouth-to-eye-midpoint distances below the
    // mouth (0.6, from the stored eyes, without a face rectangle).
    static QPointF chinCentre(const QRectF &face, QPointF eyeL, QPointF eyeR, QPointF mouth, QPointF storedEyeL,
                              QPointF storedEyeR, double scale);
    // A chin marker whose bottom edge passes the limit is moved up to end 10 points past it;
    // then a mouth marker whose bottom edge lies below the chin marker's top edge is moved up
    // to sit on it.
    static void applyChinLimit(QPointF *chin, QPointF *mouth, const MarkerSizes &sizes, double limit);

    // The ears, always from the stored eyes taken as pixels: 0.35 eye distances below the eye
    // midpoint (square to the eye line), one eye distance to each side along it. Coincident
    // eyes put both ears on the eye midpoint, level.
    static PlacedPair earCentres(QPointF storedEyeL, QPointF storedEyeR, double scale);
    // The eyebrows: 0.2 eye distances above the eye midpoint, half an eye distance to each side.
    static PlacedPair eyebrowCentres(QPointF storedEyeL, QPointF storedEyeR, double scale);
    // The nose: the stored fraction of the face rectangle; or (zero) 0.3 of the way from the
    // stored mouth to the stored eye midpoint (pixels); or, when any of those three is zero,
    // two thirds down the face, centred across.
    static QPointF noseCentre(const QRectF &face, QPointF storedNose, QPointF storedEyeL, QPointF storedEyeR,
                              QPointF storedMouth, double scale);

    // The eye, mouth and chin groups as the markers screen places them when it loads. Writes
    // the eyes to *state in pixels (as the screen does at once); the mouth and chin are
    // written by the caller when the user confirms (centre divided by the scale).
    static PlacedMarkers placeEyesMouthChin(PhotoState *state, double scale, const MarkerSizes &sizes,
                                            const DeviceProfile &device);
};

} // namespace velm
