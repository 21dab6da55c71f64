#pragma once
// The home screen's developer actions, which no button leads to: each puts a test picture and
// its eye, mouth and chin markers in the photo state, for the result screen to compute.
//
//   testPhoto   the bundle's test portrait "test-photo.png", with its fixed markers
//   testGrid    the bundle's grid "test-grid.png", with markers where a face would have them,
//               to show how the warp moves the picture
//   bis         "bisOriginal.png" and "bisMask.png" of the process's private temporary folder
//               (never another folder), with the markers stored in the settings under
//               "bisEyeLPosX", "bisEyeLPosY", ... "bisChinPosY" (nothing in the app writes them)
//
// The picture is cut to the working size as a photo without a face is (centred, covering),
// and the markers, given in the picture's pixels, move with it.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"
#include "Image.h"

#include <QPointF>
#include <QString>
#include <optional>

namespace velm {

class HomeDeveloperActions {
public:
    struct TestRun {
        Image photo;
        Image mask;  // bis only; may be null
        QPointF eyeL, eyeR, mouth, chin;  // pixels of photo, origin top-left
    };

    // Each gives the run, or std::nullopt with a log line when its picture is missing or
    // unreadable.
    static std::optional<TestRun> testPhotoRun();
    static std::optional<TestRun> testGridRun();
    static std::optional<TestRun> bisRun();

    // A marker coordinate from the settings: a finite number (stored as a number or as the text
    // of one), in single precision. Anything else (absent, text that is not a number, NaN, an
    // infinity) counts as absent and gives 0, with a log line when the key was present.
    static float storedCoordinate(const QString &key);

    // Resets the photo state and puts the run in it: the working photo cut from run.photo for
    // the device, the markers moved with it, the mask as given. Returns false (and changes
    // nothing) for a run without a photo.
    static bool apply(const TestRun &run, const DeviceProfile &device);
};

} // namespace velm
