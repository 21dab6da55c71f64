#include "ResultScreenServices.h"

#include "PhotoFlowServices.h"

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
    // The same detection as the photo flow's (and whatever stands in for it there).
    PhotoFlowServices::detect(photo, std::move(delegate));
}

} // namespace velm
