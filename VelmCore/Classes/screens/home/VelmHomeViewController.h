#pragma once
// The home screen, root of the navigation stack: the saved-photo grid inside its frame, the
// start button (phones) or the three photo-source buttons (tablets), the information button,
// and the parts joined from elsewhere through HomeScreenServices (banner, more-apps button,
// review request, update notice, picker, the screens it opens).
//
// Each appearance refreshes the grid and places it by HomeAppearancePolicy; the roll to the
// newest photo runs 0.5 s after the screen has appeared, unless the user has left by a
// button in between.
//
// Thread safety: main thread only.
#include "AdBannerCheckingScreen.h"
#include "DeviceProfile.h"
#include "HomeAppearancePolicy.h"
#include "HomeDeveloperActions.h"
#include "HomeView.h"
#include "HomeScreenServices.h"
#include "LibraryGridViewController.h"
#include "NavigationController.h"
#include "Popover.h"

#include <QPointer>
#include <memory>

namespace velm {

class VelmHomeViewController : public ui::ViewController,
                               public ui::NavigationControllerDelegate,
                               public LibraryGridDelegate,
                               public HomeBannerDelegate,
                               public AdBannerCheckingScreen {
    Q_OBJECT
public:
    explicit VelmHomeViewController(QObject *parent = nullptr);
    ~VelmHomeViewController() override;

    // Actions of the buttons.
    void start();                              // phones
    void startAction();
    void takePhoto(QWidget *sender);           // tablets
    void choosePicture(QWidget *sender);       // tablets
    void chooseFacebook(QWidget *sender);      // tablets
    void showInfo(QWidget *sender);

    // Developer actions (HomeDeveloperActions): no button leads to them. Each puts its test
    // picture and markers in the photo state and pushes the result screen to compute; a missing
    // picture ends with a log line and pushes nothing.
    void testPhoto();
    void testGrid();
    void bis(QWidget *sender = nullptr);

    // Sent by the screens that return here (the result screen's start over): when the banner
    // exists and the grid, reloaded first, counts at least 3 photos, hides the banner and
    // starts its check.
    void checkAdBanner() override;
    // Sent on every activation of the application.
    virtual void appDidBecomeActive();
    // The delayed roll to the bottom of the grid.
    void scrollEffect();

    // Grid delegate.
    bool answersDidTouchPhoto() const override { return true; }
    void didTouchPhotoWithName(const QString &name) override;
    // Banner delegate.
    void adBannerIsAvailable(HomeBanner *banner) override;
    void adBannerDidTouch(HomeBanner *banner) override;
    void adBannerShouldClose(HomeBanner *banner) override;
    // Navigation delegate: once a screen has been shown, this screen stops being the delegate.
    void navigationControllerDidShow(ui::NavigationController *nav, ui::ViewController *controller,
                                     bool animated) override;

    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The parts of the screen (tests and the product layer).
    LibraryGridViewController *library() const { return m_library; }
    HomeBanner *adBanner() const { return m_adBanner.get(); }
    QWidget *photoFrame() const { return m_views.photoFrame; }
    QWidget *holeView() const { return m_views.hole; }
    QWidget *logo() const { return m_views.logo; }
    ui::ImageButton *startButton() const { return m_views.start; }
    ui::ImageButton *infoButton() const { return m_views.info; }
    ui::ImageButton *cameraButton() const { return m_views.camera; }
    ui::ImageButton *libraryButton() const { return m_views.library; }
    ui::ImageButton *facebookButton() const { return m_views.facebook; }
    QLabel *messageLabel() const { return m_views.message; }
    ui::Popover *popover() const { return m_popover; }
    bool makeRollAnim() const { return m_makeRollAnim; }
    bool cancelScroll() const { return m_cancelScroll; }

private:
    void applyAppearance(const HomeAppearancePolicy::Decision &decision);
    void computeTestRun(const std::optional<HomeDeveloperActions::TestRun> &run);

    DeviceProfile m_device;
    std::unique_ptr<HomePhotoPicker> m_imagePicker;
    std::unique_ptr<HomeBanner> m_adBanner;
    std::unique_ptr<MoreAppsCornerButton> m_moreAppsButton;
    QPointer<LibraryGridViewController> m_library;
    QPointer<ui::Popover> m_popover;

    HomeView m_views;

    bool m_makeRollAnim = false;
    bool m_cancelScroll = false;
    QMetaObject::Connection m_activeConnection;
};

} // namespace velm
