#pragma once
// What the photo road's core screens ask of the product layer and of the world around them:
// the screens they push (the product's subclasses), how a detection is started, and whether
// the social-network source exists yet. The product layer fills it at start-up; tests replace
// entries with fakes. An empty entry falls back to the core behaviour named below.
//
// Thread safety: main thread only.
#include "FaceDetector.h"

#include <QString>
#include <functional>
#include <memory>

namespace velm {

namespace ui {
class ViewController;
}
class VelmFaceChooserViewController;
class VelmMarksViewController;

struct PhotoFlowServices {
    // Starts a face detection of the photo that reports to delegate on the main thread (a
    // FaceDetector on its own thread when empty).
    using DetectionStarter = std::function<void(const Image &photo, std::weak_ptr<FaceDetectorDelegate> delegate)>;
    DetectionStarter startDetection;

    // The markers screen with the product's marker groups (the core screen with "eyes",
    // "mouth" and "chin" when empty).
    std::function<VelmMarksViewController *()> makeMarksScreen;
    // The face chooser (the core screen when empty).
    std::function<VelmFaceChooserViewController *()> makeFaceChooserScreen;
    // The result screen, to compute the working photo's result (or, with shouldDoFilter, the
    // filter of photoName). When empty, confirming the markers pushes nothing.
    std::function<ui::ViewController *(bool shouldDoFilter, const QString &photoName)> makeResultScreen;
    // The result screen showing the saved photo photoName as its result, computing nothing:
    // where a markers screen opened for a filter is cancelled. When empty, that screen only
    // goes back.
    std::function<ui::ViewController *(const QString &photoName)> makeSavedResultScreen;

    // Forces the social-network buttons on (tests); otherwise they show when a social-network
    // service is configured (SocialConfig).
    bool socialNetworkAvailable = false;

    static PhotoFlowServices &shared();

    // The entries with their fallbacks.
    static void detect(const Image &photo, std::weak_ptr<FaceDetectorDelegate> delegate);
    static VelmMarksViewController *marksScreen();
    static VelmFaceChooserViewController *faceChooserScreen();
};

} // namespace velm
