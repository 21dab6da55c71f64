#pragma once
// What the home screen asks of parts that are built elsewhere: the home banner, the more-apps
// corner button, the review request, the update notice, the tablet photo picker and the screens
// it opens. The product layer fills in what exists; an empty entry means "not there yet" and
// the home screen then shows and does nothing for it.
//
// Thread safety: main thread only.
#include <QWidget>
#include <functional>
#include <memory>

namespace velm {

namespace ui {
class ViewController;
}

class HomeBanner;

// What a banner tells the screen that owns it (sent on the main thread).
class HomeBannerDelegate {
public:
    virtual ~HomeBannerDelegate() = default;
    virtual void adBannerIsAvailable(HomeBanner *banner) = 0;
    virtual void adBannerDidTouch(HomeBanner *banner) = 0;
    virtual void adBannerShouldClose(HomeBanner *banner) = 0;
};

// The home banner (kind "home"): a view that downloads and decides on check() whether it has
// something to show, and then tells its delegate.
class HomeBanner {
public:
    virtual ~HomeBanner() = default;
    virtual QWidget *view() = 0;
    virtual void check() = 0;
};

// The more-apps corner button.
class MoreAppsCornerButton {
public:
    virtual ~MoreAppsCornerButton() = default;
    virtual QWidget *view() = 0;
    virtual void check() = 0;
};

// The tablet photo sources, started from the home screen's three buttons.
class HomePhotoPicker {
public:
    virtual ~HomePhotoPicker() = default;
    virtual bool isCameraAvailable() const = 0;
    virtual void takePhoto(QWidget *sender) = 0;
    virtual void choosePicture(QWidget *sender) = 0;
    virtual void chooseFacebook(QWidget *sender) = 0;
    // Removes the face-detection overlay when one is shown.
    virtual void removeDetectionView() = 0;
};

struct HomeScreenServices {
    std::function<std::unique_ptr<HomeBanner>(HomeBannerDelegate *delegate)> makeBanner;
    std::function<std::unique_ptr<MoreAppsCornerButton>()> makeMoreAppsButton;
    // A new review request shows its question (it keeps itself alive while shown).
    std::function<void()> askForReview;
    // A new update notice checks the server (at most once a day).
    std::function<void()> checkUpdateAlert;
    // Tablets: the picker, with the home screen's view controller as its base.
    std::function<std::unique_ptr<HomePhotoPicker>(ui::ViewController *base)> makePhotoPicker;
    // The user starts the photo road (the start button, or a tablet's photo-source buttons):
    // the face model starts loading then, not at launch.
    std::function<void()> photoRoadStarted;
    // Phones: the photo-source screen pushed by the start button.
    std::function<ui::ViewController *()> makePhotoSourceScreen;
    // The result screen showing a saved photo, first as the photo itself when showOriginal.
    std::function<ui::ViewController *(const QString &photoName, bool showOriginal)> makeResultScreen;
    // The information screen.
    std::function<ui::ViewController *()> makeInfoScreen;

    // The process-wide set, filled by the product layer at start-up.
    static HomeScreenServices &shared();
};

} // namespace velm
