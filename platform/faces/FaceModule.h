#pragma once
// The face detector's dlib part is a module of its own ("velm_faces"), opened with dlopen the
// first time a detection is asked for: a run that detects nothing never maps dlib, BLAS or
// LAPACK, nor starts BLAS threads. The module exports one C symbol, velm_face_module, that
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
};

} // namespace velm

// The name under which the module exports its FaceModule.
#define VELM_FACE_MODULE_SYMBOL "velm_face_module"
