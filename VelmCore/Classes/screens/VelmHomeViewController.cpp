/*
 * Builds the home screen. loadView lays out the background, logo and decorative hole holding the
 * photo frame, then either the phone's start button or the tablet's message and three source
 * buttons, each placed in points from a fixed layout. viewDidLoad reflows for long screens and a
 * missing camera, and adds the optional banner and more-apps views. viewWillAppear embeds the
 * library grid in the photo frame once, then applies HomeAppearancePolicy's decision about
 * scrolling, the roll animation and review. Each outside screen or service comes from a
 * HomeScreenServices hook that may be empty; when it is, that action does nothing.
 */
#include "VelmHomeViewController.h"

#include "AppEvents.h"
#include "BundleImage.h"
#include "ChoicesManager.h"
#include "Clock.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "LibraryGridLayout.h"
#include "StringTable.h"

namespace velm {

using ui::BundleImage;
using ui::ImageButton;
using ui::ImageView;

namespace {

// The screen's layout in points (the interface file of the phone platform).
struct Layout {
    QPointF logoCentre;
    // In root coordinates; photoFrame is relative to the hole, since the frame is made as the
    // hole's child.
    QRect hole;          // the decorative frame
    QRect photoFrame;    // inside the hole
    QPointF startCentre; // phones
    QRect info;
};

Layout phoneLayout()
{
    // Logo and start button are centred at x = 160, the hole's own centre (20 + 280 / 2 = 160).
    return {QPointF(160, 40), QRect(20, 76, 280, 326), QRect(13, 14, 254, 298), QPointF(160, 441),
            QRect(282, 8, 30, 30)};
}

Layout tabletLayout()
{
    // Tablets have no start button, so startCentre stays null; the hole's centre 194 + 380 / 2 =
    // 384 matches the logo's x.
    return {QPointF(384, 92), QRect(194, 170, 380, 600), QRect(22, 14, 336, 572), QPointF(),
            QRect(722, 12, 34, 34)};
}

// The three source buttons sit at half the screen width plus -130, 0 and +130; without a camera,
// viewDidLoad moves the remaining two to -65 and +65.
constexpr int kTabletButtonsY = 912;   // centre of the three source buttons
constexpr int kTabletButtonsGap = 130; // between their centres

// A centre in parent coordinates, kept as a double so an odd width keeps its half point.
double centreX(const QWidget *w)
{
    return w->x() + w->width() / 2.0;
}

double centreY(const QWidget *w)
{
    return w->y() + w->height() / 2.0;
}

// Moves by centre without resizing and rounds to whole points; e.g. a widget 57 wide centred at x
// = 160 gets x = lround(131.5) = 132.
void centreAt(QWidget *w, QPointF c)
{
    w->move(int(std::lround(c.x() - w->width() / 2.0)), int(std::lround(c.y() - w->height() / 2.0)));
}

} // namespace

// The picker is made only on tablets, whose source buttons use it; on phones it stays null, and
// takePhoto, choosePicture and chooseFacebook then only reset the choices.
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
    // A popover that is still alive is deleted along with the screen; the guarded pointer skips
    // one that is already gone.
    if (m_popover)
        delete m_popover.data();
}

QWidget *VelmHomeViewController::holeView() const
{
    return m_holeView;
}

QWidget *VelmHomeViewController::logo() const
{
    return m_logo;
}

// The root takes the device's screen size in points; the background is its first child, so every
// later child draws above it.
QWidget *VelmHomeViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("HomeView"));
    root->resize(m_device.screenPoints.toSize());
    m_background = new ImageView(BundleImage::pixmap(BundleImage::deviceName(QStringLiteral("home-background.jpg"), m_device), m_device), root);
    m_background->setContentMode(ImageView::ContentMode::AspectFill);
    m_background->setGeometry(QRect(QPoint(0, 0), m_device.screenPoints.toSize()));
    if (m_device.isTablet())
        buildTablet(root);
    else
        buildPhone(root);
    return root;
}

void VelmHomeViewController::buildPhone(QWidget *root)
{
    const Layout l = phoneLayout();
    m_logo = new ImageView(BundleImage::pixmap(QStringLiteral("home-logo.png"), m_device), root);
    centreAt(m_logo, l.logoCentre);
    m_holeView = new ImageView(BundleImage::pixmap(QStringLiteral("home-hole.png"), m_device), root);
    m_holeView->setGeometry(l.hole);
    // The frame is a child of the hole, so its geometry is relative to it; viewWillAppear puts the
    // library grid inside it.
    m_photoFrame = new QWidget(m_holeView);
    m_photoFrame->setObjectName(QStringLiteral("PhotoFrame"));
    m_photoFrame->setGeometry(l.photoFrame);
    m_startButton = new ImageButton(BundleImage::pixmap(QStringLiteral("home-bt-start.png"), m_device),
                                    BundleImage::pixmap(QStringLiteral("home-bt-start-pressed.png"), m_device), root);
    m_startButton->setText(ui::StringTable::text(QStringLiteral("start button title")));
    QFont f = m_startButton->font();
    f.setPointSizeF(15);
    m_startButton->setFont(f);
    centreAt(m_startButton, l.startCentre);
    connect(m_startButton, &QAbstractButton::clicked, this, &VelmHomeViewController::start);
    m_infoButton = new ImageButton(BundleImage::pixmap(QStringLiteral("home-bt-info.png"), m_device), QPixmap(), root);
    m_infoButton->setGeometry(l.info);
    connect(m_infoButton, &QAbstractButton::clicked, this, [this] { showInfo(m_infoButton); });
}

void VelmHomeViewController::buildTablet(QWidget *root)
{
    const Layout l = tabletLayout();
    m_logo = new ImageView(BundleImage::pixmap(QStringLiteral("home-logo-ipad.png"), m_device), root);
    centreAt(m_logo, l.logoCentre);
    m_holeView = new ImageView(BundleImage::pixmap(QStringLiteral("home-hole-ipad.png"), m_device), root);
    m_holeView->setGeometry(l.hole);
    m_photoFrame = new QWidget(m_holeView);
    m_photoFrame->setObjectName(QStringLiteral("PhotoFrame"));
    m_photoFrame->setGeometry(l.photoFrame);

    // Its text is set in viewDidLoad, once it is known whether a camera is available.
    m_messageLabel = new QLabel(root);
    m_messageLabel->setGeometry(134, 790, 500, 64);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(QStringLiteral("color: rgb(240, 226, 196); font-size: 18px; background: transparent;"));

    // Centres each source button on the shared row; dx is the offset from the screen's horizontal
    // centre.
    auto makeSource = [&](const char *image, int dx) {
        auto *b = new ImageButton(BundleImage::pixmap(QString::fromLatin1(image), m_device), QPixmap(), root);
        centreAt(b, QPointF(m_device.screenPoints.width() / 2.0 + dx, kTabletButtonsY));
        return b;
    };
    m_cameraButton = makeSource("home-bt-camera-ipad.png", -kTabletButtonsGap);
    m_libraryButton = makeSource("home-bt-library-ipad.png", 0);
    m_facebookButton = makeSource("home-bt-facebook-ipad.png", kTabletButtonsGap);
    connect(m_cameraButton, &QAbstractButton::clicked, this, [this] { takePhoto(m_cameraButton); });
    connect(m_libraryButton, &QAbstractButton::clicked, this, [this] { choosePicture(m_libraryButton); });
    connect(m_facebookButton, &QAbstractButton::clicked, this, [this] { chooseFacebook(m_facebookButton); });

    m_infoButton = new ImageButton(BundleImage::pixmap(QStringLiteral("home-bt-info-ipad.png"), m_device), QPixmap(), root);
    m_infoButton->setGeometry(l.info);
    connect(m_infoButton, &QAbstractButton::clicked, this, [this] { showInfo(m_infoButton); });
}

void VelmHomeViewController::viewDidLoad()
{
    auto &services = HomeScreenServices::shared();
    // Guarded so that a banner already made is kept; it stays off screen until adBannerIsAvailable
    // places it.
    if (!m_adBanner && services.makeBanner)
        m_adBanner = services.makeBanner(this);  // added to the screen only once available

    m_activeConnection = connect(&ui::AppEvents::instance(), &ui::AppEvents::didBecomeActive, this,
                                 &VelmHomeViewController::appDidBecomeActive);

    const double h = m_device.screenPoints.height();
    // On long screens the hole is centred 15 points below mid-height, the logo midway above it and
    // the start button midway below it. On a 568-point screen the hole (326 high) centres at 299
    // with its top at 136, the logo at 68, the bottom at 462 and the start button at 515.
    if (m_device.haveLongScreen()) {
        centreAt(m_holeView, QPointF(centreX(m_holeView), h * 0.5 + 15));
        centreAt(m_logo, QPointF(centreX(m_logo), m_holeView->y() * 0.5));
        const double b = m_holeView->y() + m_holeView->height();
        centreAt(m_startButton, QPointF(centreX(m_startButton), b + (h - b) * 0.5));
    }

    if (m_device.isTablet()) {
        // Without a picker, the camera counts as unavailable.
        const bool camera = m_imagePicker && m_imagePicker->isCameraAvailable();
        if (camera) {
            m_messageLabel->setText(ui::StringTable::text(QStringLiteral("choose message with camera")));
        } else {
            m_messageLabel->setText(ui::StringTable::text(QStringLiteral("choose message without camera")));
            m_cameraButton->hide();
            // The camera button is hidden and the other two close in to 65 points either side of
            // the centre, keeping their y.
            const double w = m_device.screenPoints.width();
            centreAt(m_libraryButton, QPointF(w * 0.5 - 65, centreY(m_libraryButton)));
            centreAt(m_facebookButton, QPointF(w * 0.5 + 65, centreY(m_facebookButton)));
        }
    }

    // The more-apps view is parented to the root and pinned to the hole's bottom-right corner,
    // using the hole's root coordinates.
    if (services.makeMoreAppsButton) {
        m_moreAppsButton = services.makeMoreAppsButton();
        if (m_moreAppsButton) {
            QWidget *b = m_moreAppsButton->view();
            b->setParent(view());
            const QRect hole = m_holeView->geometry();
            b->move(hole.x() + hole.width() - b->width(), hole.y() + hole.height() - b->height());
            b->show();
        }
    }
}

void VelmHomeViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // Built on the first appearance only. It is inset 6 points on the left and 4 on the right, and
    // lower() keeps it beneath siblings such as the banner that adBannerIsAvailable raises. Every
    // appearance refreshes it.
    if (!m_library) {
        m_library = new LibraryGridViewController(this);
        m_library->setDelegate(this);
        QWidget *grid = m_library->view();
        grid->setParent(m_photoFrame);
        grid->setGeometry(6, 0, m_photoFrame->width() - 10, m_photoFrame->height());
        grid->show();
        grid->lower();
    }
    m_library->update();

    ChoicesManager &cm = ChoicesManager::sharedManager();
    ui::GridView *grid = m_library->gridView();
    // The policy gets the stored gallery offset and the grid's measures, read after update() so
    // the content height counts the current photos.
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
    // Drops any selection left on the grid, without animation.
    if (grid->selectedIndex() >= 0)
        grid->deselectItemAtIndex(grid->selectedIndex(), false);
}

void VelmHomeViewController::applyAppearance(const HomeAppearancePolicy::Decision &d)
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    ui::GridView *grid = m_library->gridView();
    // Only these two scroll kinds move the grid; any other value leaves it where it is.
    if (d.scroll == HomeAppearancePolicy::Scroll::ShowRect)
        grid->scrollRectToVisible(d.rect, false);
    else if (d.scroll == HomeAppearancePolicy::Scroll::SetOffset)
        grid->setContentOffset(d.offset, false);
    // viewDidAppear reads this to decide whether to schedule the roll.
    m_makeRollAnim = d.makeRollAnim;
    if (d.setFirstScreenDidAppear)
        cm.setFirstScreenDidAppear(true);
    if (d.clearRollHasNewPhoto)
        cm.setRollHasNewPhoto(false);
    // A review request needs both the policy's decision and a hook.
    if (d.askForReview && HomeScreenServices::shared().askForReview)
        HomeScreenServices::shared().askForReview();
}

void VelmHomeViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // Re-armed on each appearance; start and the phone info screen set it, so a roll still pending
    // then does nothing.
    m_cancelScroll = false;
    if (m_makeRollAnim) {
        // The roll runs half a second later through a guarded pointer, so a screen destroyed
        // meanwhile is skipped.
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
    if (!m_library || m_cancelScroll)
        return;
    ui::GridView *grid = m_library->gridView();
    // Animated scroll to the rectangle that HomeAppearancePolicy derives from the grid's content
    // height and frame.
    grid->scrollRectToVisible(HomeAppearancePolicy::rollTarget(grid->contentSize().height(), grid->width(), grid->height()),
                              true);
}

void VelmHomeViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    // Saves the scroll position, which the next viewWillAppear passes to the policy as
    // galleryOffset.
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
    // Re-checks the more-apps button each time the application returns to the foreground, as
    // viewWillAppear also does.
    if (m_moreAppsButton)
        m_moreAppsButton->check();
}

void VelmHomeViewController::start()
{
    // Each entry point clears the last session's choices before a new photo is picked.
    ChoicesManager::sharedManager().reset();
    m_cancelScroll = true;
    startAction();
}

void VelmHomeViewController::startAction()
{
    auto &make = HomeScreenServices::shared().makePhotoSourceScreen;
    // Needs both a factory and a navigation controller; a null screen from the factory is ignored.
    if (!make || !navigationController())
        return;
    if (ui::ViewController *screen = make())
        navigationController()->pushViewController(screen, true);
}

void VelmHomeViewController::takePhoto(QWidget *sender)
{
    ChoicesManager::sharedManager().reset();
    if (m_imagePicker)
        m_imagePicker->takePhoto(sender);
}

void VelmHomeViewController::choosePicture(QWidget *sender)
{
    ChoicesManager::sharedManager().reset();
    if (m_imagePicker)
        m_imagePicker->choosePicture(sender);
}

void VelmHomeViewController::chooseFacebook(QWidget *sender)
{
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
    // Tablets show the info screen in a 320 x 480 popover anchored at the tapped button, replacing
    // any popover still open. Phones present it modally and cancel the pending roll.
    if (m_device.isTablet()) {
        if (m_popover)
            delete m_popover.data();
        m_popover = new ui::Popover(info);
        m_popover->setPopoverContentSize(QSize(320, 480));
        m_popover->presentFromRect(sender->geometry(), view(), true);
        return;
    }
    m_cancelScroll = true;
    presentViewController(info, true, true);
}

void VelmHomeViewController::checkAdBanner()
{
    // Runs only when the library holds three photos or more; the banner is hidden while it checks
    // and is shown again through adBannerIsAvailable.
    if (!m_adBanner || !m_library || m_library->numPhotos() < 3)
        return;
    m_adBanner->view()->hide();
    m_adBanner->check();
}

void VelmHomeViewController::didTouchPhotoWithName(const QString &name)
{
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
    // Reparented into the frame only once, and raised above the grid. It then starts one banner
    // height above the frame's top and slides down to (0, 0) over one second.
    if (v->parentWidget() != m_photoFrame) {
        v->setParent(m_photoFrame);
        v->raise();
    }
    v->show();
    v->setGeometry(0, -v->height(), v->width(), v->height());
    ui::AnimationOptions options;
    options.duration = 1.0;
    options.curve = ui::Curve::EaseOut;
    ui::Animator::animate(v, "pos", QPoint(0, 0), options);
}

void VelmHomeViewController::adBannerDidTouch(HomeBanner *banner)
{
    // A touched banner is only hidden; a later check and availability report bring it back.
    banner->view()->hide();
}

void VelmHomeViewController::adBannerShouldClose(HomeBanner *banner)
{
    QWidget *v = banner->view();
    ui::AnimationOptions options;
    options.duration = 0.5;
    options.curve = ui::Curve::EaseIn;
    // Slides it back above the frame's top edge in half a second, without hiding it.
    ui::Animator::animate(v, "pos", QPoint(0, -v->height()), options);
}

void VelmHomeViewController::navigationControllerDidShow(ui::NavigationController *nav, ui::ViewController *, bool)
{
    // When this screen is the navigation delegate, the end of any transition removes it as
    // delegate.
    nav->setDelegate(nullptr);
}

} // namespace velm
