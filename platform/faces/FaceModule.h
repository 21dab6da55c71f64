#pragma once
// The face detector's dlib part is a module of its own ("velm_faces"), opened with dlopen the
// first time a detection is asked for: a run that detects nothing never maps the detector's
// code nor its model. The module exports one C symbol, velm_face_module, that
// gives its one FaceModule.
//
// Thread safety: as PlatformFaceDetector.
#include "PlatformFaceDetector.h"

namespace velm {

class FaceModule {
public:
    virtual ~FaceModule() = default;
    // PlatformFaceDetector::create and preload for a model file.
    virtual std::unique_ptr<PlatformFaceDetector> create(const QString &modelPath, QString *error) = 0;
    virtual void preload(const QString &modelPath) = 0;
    // Waits for the model loads in flight; none starts afterwards (a create or preload then
    // fails or does nothing). Called as the process exits, before its libraries are unloaded
    // under a load still running.
    virtual void finishLoads() = 0;
};

} // namespace velm

// The name under which the module exports its FaceModule.
#define VELM_FACE_MODULE_SYMBOL "velm_face_module"
