#pragma once
// The state of the photo being worked on, as a plain value. ChoicesManager holds the live
// copy on the main thread; a worker (transformation, library save) receives a copy taken on
// the main thread when its work starts and never reads the live one.
//
// Coordinates: markers and faceRect are working-photo pixels, origin top-left, except between
// a detection and the markers screen, when the eye and mouth markers hold fractions (0..1) of
// faceRect. The zero point means "not placed".
#include "Image.h"

#include <QPointF>
#include <QRectF>
#include <QString>

namespace velm {

struct PhotoState {
    Image originalImage;  // the working photo
    Image oldImage;       // the result currently shown
    Image maskImage;      // kept for stored state; unused
    QPointF eyeLPos, eyeRPos;
    QPointF mouthPos;
    QPointF chinPos;
    QPointF nosePos;
    bool directorCreated = false;
    QRectF faceRect;
    // Where the photo lies in the working photo (working-photo pixels): a close-up drawn smaller
    // than the working photo leaves fill beyond it, which the overlays leave alone. Null when
    // the photo covers the working photo or where it lies is not known (a photo reopened from
    // the library): the overlays are drawn everywhere.
    QRectF photoRect;
    bool adjustMessageShown = false;
    bool shakeMessageShown = false;
    bool firstScreenDidAppear = false;
    bool rollHasNewPhoto = false;
    bool shouldAskForReview = false;
    bool noFaceDetected = false;
    bool haveMetadata = false;
    bool isImageBank = false;
    qint32 step = 0;
    qint32 filterId = 0;
    QString photoName;       // null until the photo is saved
    QString frontPhoto, backPhoto;
    QString effectVersion;   // moustache image name ("mustache1")
    QString effectVersion2;  // moustache colour name; null or "auto": measured on the face
    QPointF earLPos, earRPos;
    QPointF eyebrowLPos, eyebrowRPos;
    QPointF galleryOffset;
    // The picked photo at full resolution, kept in the process's private temporary folder
    // while no face was found or several were (the face chooser and the hand-placed markers
    // crop it again); empty otherwise.
    QString originalPhotoPath;
};

} // namespace velm
