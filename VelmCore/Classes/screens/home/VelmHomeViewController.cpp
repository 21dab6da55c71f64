/*
 * Drives the home screen through its view lifecycle. loadView builds the widgets with HomeView and
 * wires the buttons. viewDidLoad adds the optional banner, the activation hook, layout changes and
 * the more-apps button. Each viewWillAppear makes the library grid once, refreshes it and applies
 * the HomeAppearancePolicy decision. The roll flag from that decision waits in m_makeRollAnim
 * until viewDidAppear schedules it, and m_cancelScroll (cleared on each appearance and set by
 * actions that leave the screen) stops the delayed roll. Factories and hooks from
 * HomeScreenServices and PhotoFlowServices are checked before use, so absent ones skip their step.
 */
#include "VelmHomeViewController.h"

#include "AppEvents.h"
#include "ChoicesManager.h"
#include "Clock.h"
#include "LibraryGridLayout.h"
#include "PhotoFlowServices.h"
#include "SocialConfig.h"
#include "StringTable.h"

namespace velm {

// The picker is made only on tablets; on phones m_imagePicker stays null and the picker actions
// (takePhoto, choosePicture, chooseFacebook) only reset the choices.
VelmHomeViewController::VelmHomeViewController(QObject *parent)
    : ui::ViewController(parent), m_device(DeviceProfile::current())
{
    auto &services = HomeScreenServices::shared();
    if (m_device.isTablet() && services.makePhotoPicker)
        m_imagePicker = services.makePhotoPicker(this);
}

VelmHomeViewController::~VelmHomeViewController()
{
    disconnect(m_activeConnection);
    // The QPointer is null if the popover is already gone, so only a live popover is deleted.
    if (m_popover)
        delete m_popover.data();
}

QWidget *VelmHomeViewController::loadView()
{
    m_views = HomeView::build(m_device);
    if (m_views.start)
        connect(m_views.start, &QAbstractButton::clicked, this, &VelmHomeViewController::start);
    // The other two source buttons are wired whenever the camera button exists, so HomeView must
    // build all three together.
    if (m_views.camera) {
        connect(m_views.camera, &QAbstractButton::clicked, this, [this] { takePhoto(m_views.camera); });
        connect(m_views.library, &QAbstractButton::clicked, this, [this] { choosePicture(m_views.library); });
        connect(m_views.facebook, &QAbstractButton::clicked, this, [this] { chooseFacebook(m_views.facebook); });
    }
    // The info button is wired with no check, so HomeView::build must always create it.
    connect(m_views.info, &QAbstractButton::clicked, this, [this] { showInfo(m_views.info); });
    return m_views.root;
}

void VelmHomeViewController::viewDidLoad()
{
    auto &services = HomeScreenServices::shared();
    // The guard keeps an existing banner if viewDidLoad runs again.
    if (!m_adBanner && services.makeBanner)
        m_adBanner = services.makeBanner(this);  // added to the screen only once available

    // The connection is kept so the destructor can drop it explicitly.
    m_activeConnection = connect(&ui::AppEvents::instance(), &ui::AppEvents::didBecomeActive, this,
                                 &VelmHomeViewController::appDidBecomeActive);

    if (m_device.haveLongScreen())
        m_views.applyLongScreenLayout(m_device.screenPoints.height());

    if (m_device.isTablet()) {
        // Without a picker or a camera, the message text changes and the remaining source buttons
        // are centred across the screen width.
        if (m_imagePicker && m_imagePicker->isCameraAvailable()) {
            m_views.message->setText(ui::StringTable::text(QStringLiteral("choose message with camera")));
        } else {
            m_views.message->setText(ui::StringTable::text(QStringLiteral("choose message without camera")));
            m_views.centreSourcesWithoutCamera(m_device.screenPoints.width());
        }
        // Shown when a social-network service is configured, as on the photo-source screen.
        if (!PhotoFlowServices::shared().socialNetworkAvailable && !SocialConfig::current().available())
            m_views.hideSocialNetworkSource(m_device.screenPoints.width());
    }

    if (services.makeMoreAppsButton) {
        m_moreAppsButton = services.makeMoreAppsButton();
        if (m_moreAppsButton) {
            QWidget *b = m_moreAppsButton->view();
            b->setParent(view());
            const QRect hole = m_views.hole->geometry();
            // The button sits in the bottom-right corner of the hole view. Example: a hole at (10,
            // 300) sized 300 x 100 puts a 50 x 40 button at (260, 360).
            b->move(hole.x() + hole.width() - b->width(), hole.y() + hole.height() - b->height());
            b->show();
        }
    }
}

void VelmHomeViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // The grid is made on the first appearance and lowered inside the photo frame, so a banner
    // raised there stays above it. Its frame is inset 6 on the left and 4 on the right: a 320-wide
    // frame gives a grid 310 wide at x 6.
    if (!m_library) {
        m_library = new LibraryGridViewController(this);
        m_library->setDelegate(this);
        QWidget *grid = m_library->view();
        grid->setParent(m_views.photoFrame);
        grid->setGeometry(6, 0, m_views.photoFrame->width() - 10, m_views.photoFrame->height());
        grid->show();
        grid->lower();
    }
    // The grid reloads on every appearance, so photos saved on other screens show.
    m_library->update();

    ChoicesManager &cm = ChoicesManager::sharedManager();
    ui::GridView *grid = m_library->gridView();
    // The policy sees the stored flags, the saved offset and the grid's geometry. applyAppearance
    // then scrolls the grid and writes the flags back to ChoicesManager.
    HomeAppearancePolicy::Input in;
    in.firstScreenDidAppear = cm.firstScreenDidAppear();
    in.rollHasNewPhoto = cm.rollHasNewPhoto();
    in.shouldAskForReview = cm.shouldAskForReview();
    in.galleryOffset = cm.galleryOffset();
    in.contentHeight = grid->contentSize().height();
    in.frameWidth = grid->width();
    in.frameHeight = grid->height();
    in.rowHeight = LibraryGridLayout::gridCellSize(m_device).height();
    applyAppearance(HomeAppearancePolicy::decide(in));

    if (m_moreAppsButton)
        m_moreAppsButton->check();
    // Any selection left from the last touch is cleared without animation.
    if (grid->selectedIndex() >= 0)
        grid->deselectItemAtIndex(grid->selectedIndex(), false);
}

void VelmHomeViewController::applyAppearance(const HomeAppearancePolicy::Decision &d)
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    ui::GridView *grid = m_library->gridView();
    // Any other scroll decision leaves the grid where it is; this placement is not animated.
    if (d.scroll == HomeAppearancePolicy::Scroll::ShowRect)
        grid->scrollRectToVisible(d.rect, false);
    else if (d.scroll == HomeAppearancePolicy::Scroll::SetOffset)
        grid->setContentOffset(d.offset, false);
    // The flag is stored for viewDidAppear, which schedules the roll.
    m_makeRollAnim = d.makeRollAnim;
    if (d.setFirstScreenDidAppear)
        cm.setFirstScreenDidAppear(true);
    if (d.clearRollHasNewPhoto)
        cm.setRollHasNewPhoto(false);
    if (d.askForReview && HomeScreenServices::shared().askForReview)
        HomeScreenServices::shared().askForReview();
}

void VelmHomeViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // Cleared here so that only a departure after this appearance cancels the roll.
    m_cancelScroll = false;
    if (m_makeRollAnim) {
        // The QPointer makes the callback do nothing if the controller is destroyed within the 0.5
        // s.
        QPointer<VelmHomeViewController> self(this);
        Scheduler::current()->after(0.5, [self] {
            if (self)
                self->scrollEffect();
        });
    }
    if (HomeScreenServices::shared().checkUpdateAlert)
        HomeScreenServices::shared().checkUpdateAlert();
}

void VelmHomeViewController::scrollEffect()
{
    // Checked when the timer fires, since start, showInfo on phones and computeTestRun set
    // m_cancelScroll as they leave.
    if (!m_library || m_cancelScroll)
        return;
    ui::GridView *grid = m_library->gridView();
    // The target comes from the policy's rollTarget using the current content and frame sizes, and
    // this scroll is animated.
    grid->scrollRectToVisible(HomeAppearancePolicy::rollTarget(grid->contentSize().height(), grid->width(), grid->height()),
                              true);
}

void VelmHomeViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    // The offset saved here is the galleryOffset the policy receives at the next appearance.
    if (m_library)
        ChoicesManager::sharedManager().setGalleryOffset(m_library->gridView()->contentOffset());
}

void VelmHomeViewController::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    if (m_imagePicker)
        m_imagePicker->removeDetectionView();
}

void VelmHomeViewController::appDidBecomeActive()
{
    if (m_moreAppsButton)
        m_moreAppsButton->check();
}

namespace {
// Shared by the four actions that enter the photo flow; it calls the hook only if set.
void photoRoadStarted()
{
    if (auto &started = HomeScreenServices::shared().photoRoadStarted)
        started();
}
} // namespace

void VelmHomeViewController::start()
{
    photoRoadStarted();
    // Each entry into the photo flow begins with ChoicesManager reset.
    ChoicesManager::sharedManager().reset();
    m_cancelScroll = true;
    startAction();
}

void VelmHomeViewController::startAction()
{
    // Nothing is pushed without the factory or a navigation controller, or when the factory
    // returns null.
    auto &make = HomeScreenServices::shared().makePhotoSourceScreen;
    if (!make || !navigationController())
        return;
    if (ui::ViewController *screen = make())
        navigationController()->pushViewController(screen, true);
}

void VelmHomeViewController::takePhoto(QWidget *sender)
{
    photoRoadStarted();
    ChoicesManager::sharedManager().reset();
    if (m_imagePicker)
        m_imagePicker->takePhoto(sender);
}

void VelmHomeViewController::choosePicture(QWidget *sender)
{
    photoRoadStarted();
    ChoicesManager::sharedManager().reset();
    if (m_imagePicker)
        m_imagePicker->choosePicture(sender);
}

void VelmHomeViewController::chooseFacebook(QWidget *sender)
{
    photoRoadStarted();
    ChoicesManager::sharedManager().reset();
    if (m_imagePicker)
        m_imagePicker->chooseFacebook(sender);
}

void VelmHomeViewController::showInfo(QWidget *sender)
{
    auto &make = HomeScreenServices::shared().makeInfoScreen;
    if (!make)
        return;
    ui::ViewController *info = make();
    if (!info)
        return;
    // On tablets, the info screen shows in a 320 x 480 popover anchored at the button, and any
    // previous popover is deleted first so one exists at a time. This path leaves m_cancelScroll
    // unset.
    if (m_device.isTablet()) {
        if (m_popover)
            delete m_popover.data();
        m_popover = new ui::Popover(info);
        m_popover->setPopoverContentSize(QSize(320, 480));
        m_popover->presentFromRect(sender->geometry(), view(), true);
        return;
    }
    // On phones, the info screen is presented over this one and the pending roll is cancelled.
    m_cancelScroll = true;
    presentViewController(info, true, true);
}

void VelmHomeViewController::testPhoto()
{
    computeTestRun(HomeDeveloperActions::testPhotoRun());
}

void VelmHomeViewController::testGrid()
{
    computeTestRun(HomeDeveloperActions::testGridRun());
}

void VelmHomeViewController::bis(QWidget *)
{
    computeTestRun(HomeDeveloperActions::bisRun());
}

void VelmHomeViewController::computeTestRun(const std::optional<HomeDeveloperActions::TestRun> &run)
{
    // An absent run, or a run that apply cannot prepare, ends here with nothing pushed.
    if (!run || !HomeDeveloperActions::apply(*run, m_device))
        return;
    auto &make = PhotoFlowServices::shared().makeResultScreen;
    if (!make || !navigationController())
        return;
    ui::ViewController *result = make(false, QString());
    if (!result)
        return;
    m_cancelScroll = true;
    // The result screen starts its work when told that its push has ended.
    if (auto *d = dynamic_cast<ui::NavigationControllerDelegate *>(result))
        navigationController()->setDelegate(d);
    // If the result screen does not implement the navigation delegate, it is pushed with the
    // delegate unchanged.
    navigationController()->pushViewController(result, true);
}

void VelmHomeViewController::checkAdBanner()
{
    if (!m_adBanner || !m_library)
        return;
    // Sent just before this screen comes back, before its appearance reloads the grid: the
    // count is taken again here, so that a photo saved meanwhile (the third) counts now.
    m_library->update();
    // Example: with 2 photos the banner is left as it is; with 3 or more it is hidden and checked
    // again.
    if (m_library->numPhotos() < 3)
        return;
    m_adBanner->view()->hide();
    m_adBanner->check();
}

void VelmHomeViewController::didTouchPhotoWithName(const QString &name)
{
    // The reset comes before the factory check, so it happens even when no screen is pushed.
    ChoicesManager::sharedManager().reset();
    auto &make = HomeScreenServices::shared().makeResultScreen;
    if (!make || !navigationController() || !m_library)
        return;
    ui::ViewController *result = make(name, m_library->isOriginal());
    if (!result)
        return;
    // The result screen starts its work when told that its push has ended.
    if (auto *d = dynamic_cast<ui::NavigationControllerDelegate *>(result))
        navigationController()->setDelegate(d);
    navigationController()->pushViewController(result, true);
}

void VelmHomeViewController::adBannerIsAvailable(HomeBanner *banner)
{
    QWidget *v = banner->view();
    // The banner is reparented only when needed, and raise keeps it above the grid lowered in
    // viewWillAppear.
    if (v->parentWidget() != m_views.photoFrame) {
        v->setParent(m_views.photoFrame);
        v->raise();
    }
    v->show();
    // The banner starts at y = -height, fully above the frame, which clips its children, then
    // slides down to (0, 0) over 1 s.
    v->setGeometry(0, -v->height(), v->width(), v->height());
    ui::AnimationOptions options;
    options.duration = 1.0;
    options.curve = ui::Curve::EaseOut;
    ui::Animator::animate(v, "pos", QPoint(0, 0), options);
}

void VelmHomeViewController::adBannerDidTouch(HomeBanner *banner)
{
    banner->view()->hide();
}

void VelmHomeViewController::adBannerShouldClose(HomeBanner *banner)
{
    QWidget *v = banner->view();
    ui::AnimationOptions options;
    options.duration = 0.5;
    options.curve = ui::Curve::EaseIn;
    // The banner slides back to y = -height over 0.5 s; it stays shown but lies outside the
    // frame's visible area.
    ui::Animator::animate(v, "pos", QPoint(0, -v->height()), options);
}

void VelmHomeViewController::navigationControllerDidShow(ui::NavigationController *nav, ui::ViewController *, bool)
{
    // After this, the navigation controller has no delegate until a pushed screen installs one.
    nav->setDelegate(nullptr);
}

} // namespace velm
