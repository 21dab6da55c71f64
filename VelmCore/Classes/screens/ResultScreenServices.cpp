#include "ResultScreenServices.h"

namespace velm {

ResultScreenServices &ResultScreenServices::shared()
{
    static ResultScreenServices services;
    return services;
}

void ResultScreenServices::detect(const Image &photo, std::weak_ptr<FaceDetectorDelegate> delegate)
{
    if (shared().startDetection) {
        shared().startDetection(photo, std::move(delegate));
        return;
    }
    // The detector keeps itself alive until it has reported.
    auto detector = std::make_shared<FaceDetector>();
    detector->setDelegate(std::move(delegate));
    detector->detectFacesInImage(photo);
}

} // namespace velm
