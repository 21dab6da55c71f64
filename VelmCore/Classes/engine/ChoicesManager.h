#pragma once
// The single, process-wide record of the photo being worked on and of a few interface flags
// that outlive a screen.
//
// Thread safety: main thread only. Workers get a PhotoState copy through snapshot(), taken on
// the main thread when their work starts.
#include "PhotoState.h"

namespace velm {

class ChoicesManager {
public:
    // The shared instance; created on first use, lives until the process ends. It cannot be
    // copied or destroyed by a caller.
    static ChoicesManager &sharedManager();
    ChoicesManager(const ChoicesManager &) = delete;
    ChoicesManager &operator=(const ChoicesManager &) = delete;

    // Starts a new photo: clears both images, photoRect, filterId, the markers, noFaceDetected, step,
    // isImageBank, photoName and the variant tags, and deletes the previous photo's
    // full-resolution copy (originalPhotoPath). faceRect, haveMetadata, galleryOffset and the
    // interface flags keep their values.
    void reset();
    // Sets the nine markers to the zero point.
    void resetMarkers();

    // A copy of the whole state for a worker.
    PhotoState snapshot() const { return m_state; }
    // Direct access for code that sets several fields at once (main thread).
    PhotoState &state() { return m_state; }
    const PhotoState &state() const { return m_state; }

#define VELM_FIELD(Type, name, Setter) \
    const Type &name() const { return m_state.name; } \
    void Setter(const Type &value) { m_state.name = value; }
    VELM_FIELD(Image, originalImage, setOriginalImage)
    VELM_FIELD(Image, oldImage, setOldImage)
    VELM_FIELD(Image, maskImage, setMaskImage)
    VELM_FIELD(QPointF, eyeLPos, setEyeLPos)
    VELM_FIELD(QPointF, eyeRPos, setEyeRPos)
    VELM_FIELD(QPointF, mouthPos, setMouthPos)
    VELM_FIELD(QPointF, chinPos, setChinPos)
    VELM_FIELD(QPointF, nosePos, setNosePos)
    VELM_FIELD(bool, directorCreated, setDirectorCreated)
    VELM_FIELD(QRectF, faceRect, setFaceRect)
    VELM_FIELD(QRectF, photoRect, setPhotoRect)
    VELM_FIELD(bool, adjustMessageShown, setAdjustMessageShown)
    VELM_FIELD(bool, shakeMessageShown, setShakeMessageShown)
    VELM_FIELD(bool, firstScreenDidAppear, setFirstScreenDidAppear)
    VELM_FIELD(bool, rollHasNewPhoto, setRollHasNewPhoto)
    VELM_FIELD(bool, shouldAskForReview, setShouldAskForReview)
    VELM_FIELD(bool, noFaceDetected, setNoFaceDetected)
    VELM_FIELD(bool, haveMetadata, setHaveMetadata)
    VELM_FIELD(bool, isImageBank, setIsImageBank)
    VELM_FIELD(qint32, step, setStep)
    VELM_FIELD(qint32, filterId, setFilterId)
    VELM_FIELD(QString, photoName, setPhotoName)
    VELM_FIELD(QString, frontPhoto, setFrontPhoto)
    VELM_FIELD(QString, backPhoto, setBackPhoto)
    VELM_FIELD(QString, effectVersion, setEffectVersion)
    VELM_FIELD(QString, effectVersion2, setEffectVersion2)
    VELM_FIELD(QPointF, earLPos, setEarLPos)
    VELM_FIELD(QPointF, earRPos, setEarRPos)
    VELM_FIELD(QPointF, eyebrowLPos, setEyebrowLPos)
    VELM_FIELD(QPointF, eyebrowRPos, setEyebrowRPos)
    VELM_FIELD(QPointF, galleryOffset, setGalleryOffset)
    VELM_FIELD(QString, originalPhotoPath, setOriginalPhotoPath)
#undef VELM_FIELD

private:
    ChoicesManager() = default;
    ~ChoicesManager() = default;
    PhotoState m_state;
};

} // namespace velm
