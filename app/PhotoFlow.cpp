#include "SocialLogin.h"
#include "VelmAppDelegate.h"
#include "PhotoFlow.h"

#include "ChoicesManager.h"
#include "Clock.h"
#include "ChoosePicViewController.h"
#include "FaceChooserViewController.h"
#include "HomeScreenServices.h"
#include "MarksViewController.h"
#include "NavigationController.h"
#include "PhotoFlowServices.h"
#include "PlatformFaceDetector.h"
#include "SourcePhoto.h"
#include "VelmImagePicker.h"

namespace velm {

void installPhotoFlow()
{
    HomeScreenServices &home = HomeScreenServices::shared();
    // The face model loads, off the main thread, while the user picks a photo; a launch that
    // picks none never maps dlib nor the model.
    home.photoRoadStarted = [] { PlatformFaceDetector::preload(); };
    home.makePhotoSourceScreen = [] { return new ChoosePicViewController; };
    home.makePhotoPicker = [](ui::ViewController *base) -> std::unique_ptr<HomePhotoPicker> {
        return std::make_unique<VelmImagePicker>(base);
    };

    PhotoFlowServices &flow = PhotoFlowServices::shared();
    flow.makeMarksScreen = [] { return new MarksViewController; };
    flow.makeFaceChooserScreen = [] { return new FaceChooserViewController; };

    // Activation reaches the social-network login, which keeps waiting for the browser.
    VelmAppDelegate::services().socialNetworkDidBecomeActive = [] { SocialLogin::applicationDidBecomeActive(); };
    // A login redirect handed over by the desktop reaches the pending social-network login.
    VelmAppDelegate::services().socialNetworkHandleUrl = [](const QUrl &url) {
        SocialLogin *login = SocialLogin::pending();
        return login && login->handleUrl(url);
    };
}

} // namespace velm

namespace velm {

bool openPhoto(ui::NavigationController *navigation, const QString &path, QString *error)
{
    // Checked here, decoded behind the detection overlay.
    const SourcePhoto photo = SourcePhoto::read(path, error);
    if (photo.isNull() || !navigation)
        return false;
    ChoicesManager::sharedManager().reset();
    auto *source = new ChoosePicViewController;
    navigation->pushViewController(source, false);
    source->imagePicker()->startDetectionOnPhoto(photo, source);
    return true;
}

} // namespace velm
