#pragma once
// The platform's face detector: faces in an upright image, each with its rectangle and, when
// found, the positions of the left eye, the right eye and the mouth. Coordinates follow the
// platform's convention: pixels of the image given, origin at its BOTTOM-left corner, y up.
// "Left eye" is the eye nearer the image's left edge.
//
// The real detector (create) is dlib's HOG frontal face detector with the 68-point shape
// predictor of Debian's libdlib-data, both converted at build time into one model file that
// maps in a few milliseconds (faces/FaceModel.h). The model is loaded once per process on a
// background thread (preload starts it early; the first create waits for it) and shared by
// every detector; a missing or unreadable model file makes create fail with a clear error.
// The detector scans the image in colour (dlib's HOG takes each pixel's strongest gradient over
// the three channels) at its own size, where faces from about 70 pixels wide are found, and,
// when the image is smaller than that asks for, a copy enlarged so that a face of
// kSmallestFaceShare of its longer side is kSmallestFaceSide pixels wide, and one enlarged
// twice; of the windows on one face the best one is kept, and a small window beside a face
// (an earring, a badge) is a part of that head, not a face (faces/FaceWindows.h).
//
// Thread safety: one detector object per thread at a time (dlib's detector keeps scratch
// state, its operator() is not const); create, preload and setModelPath may be called from
// any thread. create blocks until the model is loaded: call it off the main thread.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace velm {

struct PlatformFaceFeature {
    QRectF bounds;  // origin bottom-left
    std::optional<QPointF> leftEyePosition;
    std::optional<QPointF> rightEyePosition;
    std::optional<QPointF> mouthPosition;
};

class PlatformFaceDetector {
public:
    virtual ~PlatformFaceDetector() = default;

    // The faces of an upright image, in the detector's order (an empty list: no face).
    // std::nullopt, with *error set, when the detector gives no feature list at all. A list with
    // *error set leaves out faces that were found but could not be described (the face model
    // written over while their landmarks were read); *error says how many and why.
    virtual std::optional<std::vector<PlatformFaceFeature>> featuresInImage(const QImage &image, QString *error) = 0;

    // A dlib detector sharing the process's model. Waits for the model to load; returns
    // nullptr and sets *error (one line naming the file) when it is missing or unreadable.
    static std::unique_ptr<PlatformFaceDetector> create(QString *error);
    // Starts loading the model on a background thread and returns at once.
    static void preload();

    // Faces from this share of the image's longer side up are found.
    static constexpr double kSmallestFaceShare = 0.05;
    // The width of the smallest face the detector finds well: its window's.
    static constexpr double kSmallestFaceSide = 80.0;

    // The converted model file: an installed program's own (share/quandel under its prefix),
    // else the one the build made, unless replaced (tests). Each path is loaded at most once per
    // process, failures included.
    static QString modelPath();
    static void setModelPath(const QString &path);
    static const char *const kDefaultModelPath;
};

} // namespace velm
