/*
 * Holds one process-wide table of replaceable hooks for the photo screens, and static helpers that
 * use a hook when set or the core behaviour otherwise. Callers go through the static helpers, so a
 * test or the product layer changes behaviour just by filling an entry of shared().
 */
#include "PhotoFlowServices.h"

#include "MarkerGroups.h"
#include "VelmFaceChooserViewController.h"
#include "VelmMarksViewController.h"

namespace velm {

PhotoFlowServices &PhotoFlowServices::shared()
{
    // A function-local static is built on first use and lives to program exit, so every caller
    // gets the same entries.
    static PhotoFlowServices services;
    return services;
}

void PhotoFlowServices::detect(const Image &photo, std::weak_ptr<FaceDetectorDelegate> delegate)
{
    if (shared().startDetection) {
        // The starter is given the same weak delegate, so it too cannot keep the receiver alive.
        shared().startDetection(photo, std::move(delegate));
        return;
    }
    // The detector keeps itself alive for its run.
    auto detector = std::make_shared<FaceDetector>();
    detector->setDelegate(std::move(delegate));
    // Reports to the delegate passed in; the local shared_ptr is released when this returns.
    detector->detectFacesInImage(photo);
}

int PhotoFlowServices::detectionSide()
{
    // An override of the detection copy's side when set, else the detector's own constant.
    return shared().detectionCopySide.value_or(int(FaceDetector::kDetectionSide));
}

VelmMarksViewController *PhotoFlowServices::marksScreen()
{
    if (shared().makeMarksScreen)
        return shared().makeMarksScreen();
    auto *screen = new VelmMarksViewController;
    // The fallback screen gets the product's marker group names before it is returned unpushed.
    screen->setMarkersType(MarkerGroups::productNames());
    return screen;
}

VelmFaceChooserViewController *PhotoFlowServices::faceChooserScreen()
{
    if (shared().makeFaceChooserScreen)
        return shared().makeFaceChooserScreen();
    return new VelmFaceChooserViewController;
}

} // namespace velm
