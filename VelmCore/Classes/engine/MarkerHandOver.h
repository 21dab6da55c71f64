#pragma once
// What the markers screen hands on when the user confirms: every shown marker written to the
// photo state in working-photo pixels, and, for a photo on which no face was found, the working
// photo cut again from the full-resolution photo around the hand-placed eyes, so the face gets
// the place and size a detected face would have had.
//
// Thread safety: pure functions of their arguments (the device is passed in); the callers run
// them on the main thread, where the photo state lives.
#include "DeviceProfile.h"
#include "Image.h"
#include "MarkerGroups.h"
#include "PhotoState.h"

#include <QPointF>
#include <QRectF>
#include <optional>

namespace velm {

// Marker centres in points of the marker layer; only those of the shown groups are read.
struct MarkerCentres {
    QPointF eyeL, eyeR, mouth, chin, earL, earR, eyebrowL, eyebrowR, nose;
};

class MarkerHandOver {
public:
    // Eye distance, in pixels of the full-resolution photo, below which the re-crop is skipped:
    // eyes (nearly) on top of each other give no face square to cut around.
    static constexpr double kMinRecropEyeDistance = 4.0;

    // Writes the centres of the shown groups, divided by scale (preview points per pixel), to
    // their fields; the other fields keep their values. A scale that is not a positive finite
    // number writes nothing.
    static void writeMarkers(PhotoState *state, const MarkerCentres &centres, const MarkerGroups &groups,
                             double scale);

    // The working photo cut again around hand-placed markers.
    struct Recrop {
        Image image;      // the new working photo
        QRectF faceRect;  // the face square inside it
        QRectF photoRect; // where the photo lies in it
        QRectF square;    // the face square in the full-resolution photo
        QPointF eyeL, eyeR, mouth, chin;  // the markers moved into it (pixels)
    };
    // Maps the eyes, mouth and chin (working-photo pixels of a photo of workingSize) into the
    // full-resolution photo, takes the square whose left and top edges lie one eye distance from
    // the left eye and whose side is three eye distances, and cuts the working photo around it
    // as around a detected face. std::nullopt, with nothing to change, when the full photo is
    // null, a marker is not finite, or the eyes are less than kMinRecropEyeDistance apart.
    static std::optional<Recrop> recropAroundEyes(const Image &fullPhoto, QSizeF workingSize, QPointF eyeL,
                                                  QPointF eyeR, QPointF mouth, QPointF chin,
                                                  const DeviceProfile &device);
    // Stores a re-crop in the state: the working photo and faceRect always, the eyes, mouth and
    // chin only for the shown groups (ears, eyebrows and nose are not moved).
    static void applyRecrop(PhotoState *state, const Recrop &recrop, const MarkerGroups &groups);
};

} // namespace velm
