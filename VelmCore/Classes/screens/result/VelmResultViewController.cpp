// The result screen: its view, the push, the curtain's timeline, the bars and the preview.
#include "VelmResultViewController.h"
#include "VelmResultViewControllerReceiver.h"

#include "AdNetwork.h"
#include "Animator.h"
#include "BundleImage.h"
#include "ChoicesManager.h"
#include "FiltersButtonPan.h"
#include "Clock.h"
#include "LibraryManager.h"
#include "PhotoName.h"
#include "Log.h"
#include "Rideau.h"
#include "Settings.h"
#include "SocialConfig.h"
#include "StringTable.h"
#include "UserInteraction.h"
#include "ViewAlpha.h"

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <climits>
#include <cmath>

namespace velm {

// Settings key counting how often the result screen has been shown; raiseResultViewCount increases
// it.
const char *const VelmResultViewController::kResultViewCountKey = "resultViewCount";

namespace {

// A tap on the preview: a press and release inside it.
class TapFilter : public QObject {
public:
    // The preview becomes the filter's QObject parent, so the filter is deleted along with it.
    TapFilter(QWidget *target, std::function<void()> onTap) : QObject(target), m_onTap(std::move(onTap))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::MouseButtonPress) {
            // Any press arms the tap; the release decides, so a drag that leaves and comes back
            // inside still counts.
            m_pressed = true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
            m_pressed = false;
            if (w->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                m_onTap();
        }
        // The events are never consumed, so the preview still receives them.
        return false;
    }

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

} // namespace


VelmResultViewController::VelmResultViewController(QObject *parent)
    : ui::ViewController(parent), m_device(DeviceProfile::current())
{
    m_receiver = std::make_shared<Receiver>(this);
}

VelmResultViewController::~VelmResultViewController()
{
    // Stops motion delivery and any pending detection timeout, so no callback reaches a destroyed
    // controller.
    ui::MotionEvents::instance().resignFirstResponder(this);
    if (m_detectionTimeout)
        Scheduler::current()->cancel(m_detectionTimeout);
}

// ---- view ----------------------------------------------------------------------------------

QWidget *VelmResultViewController::loadView()
{
    m_views = ResultView::build(m_device);
    connect(m_views.startOverButton, &QAbstractButton::clicked, this, &VelmResultViewController::startOver);
    connect(m_views.switchButton, &QAbstractButton::clicked, this, &VelmResultViewController::shaked);
    connect(m_views.deleteButton, &QAbstractButton::clicked, this, &VelmResultViewController::deleteAll);
    // The save action is given its own button as the argument.
    connect(m_views.saveButton, &QAbstractButton::clicked, this, [this] { saveInPhotosAlbum(m_views.saveButton); });
    connect(m_views.mailButton, &QAbstractButton::clicked, this, &VelmResultViewController::sendByMail);
    connect(m_views.twitterButton, &QAbstractButton::clicked, this, &VelmResultViewController::showTwitter);
    connect(m_views.facebookButton, &QAbstractButton::clicked, this, &VelmResultViewController::showFacebook);
    connect(m_views.filtersButton, &QAbstractButton::clicked, this, &VelmResultViewController::toggleFiltersView);
    return m_views.root;
}

void VelmResultViewController::viewDidLoad()
{
    ResultScreenServices &services = ResultScreenServices::shared();
    // The banner is made at most once and only when a factory exists; the factory may return null.
    if (!m_adBanner && services.makeBanner) {
        m_adBanner = services.makeBanner(this, AdNetworkSettings::canUseExternalAds());
        if (m_adBanner)
            m_adBanner->check();
    }
    // There is no share sheet on this platform: the save button keeps its own look.
    m_views.layOutBottomBar(m_device, bool(services.makeFiltersPanel), SocialConfig::current().available());
    if (services.makeFiltersPanel) {
        QPointer<VelmResultViewController> screen(this);
        // The pan may outlive the screen, hence the QPointer. The phase is passed on by its
        // integer value, so both enums must list their values in the same order.
        new FiltersButtonPan(m_views.filtersButton, [screen](FiltersButtonPan::Phase phase, double dy) {
            if (screen)
                screen->dragFiltersButton(PanPhase(int(phase)), dy);
        });
    }

    // Short screens start with the bars hidden, without animation.
    if (!m_device.haveLongScreen())
        hideBarsAnimated(false);

    // There are three cases: computing shows the curtain; a valid saved photo is read in the
    // background behind a wait view; otherwise nothing is loaded here.
    if (m_shouldDoProcess) {
        createRideau();
    } else if (PhotoName::isValid(m_photoName)) {
        // (A screen of no saved photo has nothing to read.)
        m_loadingSavedPhoto = true;
        // Touches stay off until savedPhotoDidLoad turns them back on.
        ui::UserInteraction::setEnabled(view(), false);
        // The wait slides in with the push: over the preview, under the bars.
        m_savedPhotoWait = new SavedPhotoWaitView(m_device, view());
        m_savedPhotoWait->stackUnder(m_views.topBar);
        m_savedPhotoWait->show();
        QPointer<VelmResultViewController> screen(this);
        LibraryManager::sharedManager().readEntryInBackground(m_photoName, [screen](const LibraryManager::SavedEntry &entry) {
            if (screen)
                screen->savedPhotoDidLoad(entry);
        });
    }

    QPointer<VelmResultViewController> self(this);
    new TapFilter(m_views.preview, [self] {
        if (self)
            self->tap();
    });
}

void VelmResultViewController::createRideau()
{
    if (m_rideau)
        delete m_rideau.data();
    m_rideau = new Rideau(m_device, view());
    m_rideau->show();
    // raise puts the curtain above the bars, which were created earlier.
    m_rideau->raise();
}

void VelmResultViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // The screen receives motion events only while it is shown; viewDidDisappear and the
    // destructor resign it.
    ui::MotionEvents::instance().becomeFirstResponder(this, this, view()->window());
}

void VelmResultViewController::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    ui::MotionEvents::instance().resignFirstResponder(this);
}

// ---- the push and the computation ----------------------------------------------------------

void VelmResultViewController::navigationControllerDidShow(ui::NavigationController *nav, ui::ViewController *controller,
                                                           bool)
{
    // The delegate is cleared on every call, even for another controller, so this callback fires
    // only once.
    nav->setDelegate(nullptr);
    if (controller != this)
        return;
    ChoicesManager &cm = ChoicesManager::sharedManager();
    if (m_shouldDoProcess) {
        ui::UserInteraction::setEnabled(view(), false);
        if (m_rideau)
            m_rideau->startAnimating();
        // The start time is taken before the work begins, so updateAnimationDelay can measure the
        // curtain's minimum time.
        m_transformationStartDate = Clock::current()->now();
        if (m_shouldDoFilter) {
            didSelectFilterWithId(cm.filterId());
            loadSpecialAd();
        } else {
            doMainTransformation();
        }
        // A preparation that started no run (a cached image, or an id without an effect) still
        // ends like a computation: the curtain lifts and touches come back.
        if (m_shouldDoProcess && !m_transformation && !m_leaving) {
            // The current result is used only if no preview image was set during preparation.
            if (m_previewImage.isNull())
                setPreviewImage(cm.oldImage());
            finishComputation();
        }
    } else if (m_loadingSavedPhoto) {
        // The read is still running, so savedPhotoDidLoad will reveal the photo when it finishes.
        m_revealWhenLoaded = true;
    } else {
        revealSavedPhoto();
    }
    // Counted on every show of this controller, whichever path it took.
    raiseResultViewCount();
}

void VelmResultViewController::savedPhotoDidLoad(const LibraryManager::SavedEntry &entry)
{
    // The choices must be loaded first, because revealSavedPhoto reads its images from
    // ChoicesManager.
    LibraryManager::loadCurrentChoiceManagerWithEntry(entry);
    m_loadingSavedPhoto = false;
    ui::UserInteraction::setEnabled(view(), true);
    // The reveal happens here only if the push already ended; otherwise
    // navigationControllerDidShow will reveal it.
    if (m_revealWhenLoaded) {
        m_revealWhenLoaded = false;
        revealSavedPhoto();
    }
}

void VelmResultViewController::revealSavedPhoto()
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    setPreviewImage(m_showOriginal ? cm.originalImage() : cm.oldImage());
    m_views.preview->setAlpha(0);
    ui::Animator::animate(m_views.preview, "alpha", 1.0, ui::AnimationOptions{});
    if (m_savedPhotoWait) {
        // The wait fades out as the photo fades in.
        QPointer<SavedPhotoWaitView> wait(m_savedPhotoWait);
        ui::ViewAlpha::animate(wait, 0.0, ui::AnimationOptions{}, [wait](bool) {
            if (wait)
                delete wait.data();
        });
        // The member is cleared at once, so a second reveal does not fade the same view again; the
        // animation's callback deletes it.
        m_savedPhotoWait.clear();
    }
    // Showing the original clears the shake-hint flag, so the hint may appear again.
    if (m_showOriginal)
        cm.setShakeMessageShown(false);
    showAppearAnim();
    loadSpecialAd();
}

void VelmResultViewController::raiseResultViewCount()
{
    const QString key = QString::fromLatin1(kResultViewCountKey);
    // A missing key counts as 0. The clamp keeps the stored qint32 within 1..INT_MAX, so a count
    // already at INT_MAX stays there.
    const qint64 count = Settings::contains(key) ? Settings::value(key).toLongLong() : 0;
    Settings::setValue(key, qint32(std::clamp<qint64>(count + 1, 1, INT_MAX)));
}

float VelmResultViewController::updateAnimationDelay()
{
    const double elapsed = Clock::current()->now() - m_transformationStartDate;
    // The curtain waits out the rest of its minimum time: if the work ended 0.4 s short of
    // kMinimumCurtainTime the delay is 0.4, and once past it the delay is 0.
    m_animationDelay = elapsed < kMinimumCurtainTime ? float(kMinimumCurtainTime - elapsed) : 0.0f;
    return m_animationDelay;
}

void VelmResultViewController::finishComputation()
{
    // This also stores m_animationDelay, which the curtain's timings below read.
    showAppearAnimWithDelay(updateAnimationDelay());
    if (m_rideau) {
        QPointer<VelmResultViewController> self(this);
        // shouldStopRideau runs kStopRideauLead before the slide starts, clamped at time 0.
        Scheduler::current()->after(std::max(0.0, double(m_animationDelay) - kStopRideauLead), [self] {
            if (self)
                self->shouldStopRideau();
        });
        ui::AnimationOptions slide;
        slide.delay = m_animationDelay;
        slide.duration = kCurtainSlideDuration;
        QPointer<Rideau> curtain(m_rideau);
        // "rideauHide": once out of sight the curtain goes.
        ui::Animator::animate(m_rideau, "pos", QPoint(-m_rideau->width(), m_rideau->y()), slide, [curtain](bool) {
            if (curtain)
                delete curtain.data();
        });
    }
    // The flags are cleared only now, because showAppearAnimWithDelay reads m_shouldDoProcess to
    // decide whether to ask for a review.
    ui::UserInteraction::setEnabled(view(), true);
    m_transformation.reset();
    m_recomputingPlainResult = false;
    m_shouldDoFilter = false;
    m_shouldDoProcess = false;
}

void VelmResultViewController::showAppearAnimWithDelay(double delay)
{
    // showBarsAnimated clears this flag, so bars the user already showed are not shown again by
    // the timer; hiding them again does not re-arm it.
    m_showBarsAuto = true;
    QPointer<VelmResultViewController> self(this);
    Scheduler::current()->after(delay + kBarsAutoDelay, [self] {
        if (self)
            self->showBarAuto();
    });
    // Tablets never get the shake hint.
    if (m_device.isTablet()) {
        if (m_shouldDoProcess)
            requestReview();
        return;
    }
    if (displayShake && !ChoicesManager::sharedManager().shakeMessageShown()) {
        const QPixmap hint = ui::BundleImage::pixmap(QStringLiteral("result-shake.png"), m_device);
        if (m_shakeView)
            delete m_shakeView.data();
        m_shakeView = new ui::ImageView(hint, view());
        const QSize size = ui::BundleImage::pointSizeOf(hint);
        const QSizeF screen = m_device.screenPoints;
        // The hint is centred 10 points left of the screen's middle.
        m_shakeView->move(int(std::lround(screen.width() / 2 - size.width() / 2.0 - 10)),
                          int(std::lround(screen.height() / 2 - size.height() / 2.0)));
        m_shakeView->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The picture shows the desktop's ways to shake: the window's shortcut and its menu.
        m_shakeView->setAccessibleName(ui::StringTable::text(QStringLiteral("result shake hint")));
        m_shakeView->setToolTip(m_shakeView->accessibleName());
        m_shakeView->hide();
        // Keeps the curtain above the hint until it slides away.
        if (m_rideau)
            m_rideau->raise();
        // showShakeMessage checks again whether the hint is still wanted.
        Scheduler::current()->after(kShakeHintDelay, [self] {
            if (self)
                self->showShakeMessage();
        });
    }
    if (m_shouldDoProcess)
        requestReview();
}

void VelmResultViewController::requestReview()
{
    auto &ask = ResultScreenServices::shared().shouldAskForReview;
    // Without the service the answer is false.
    ChoicesManager::sharedManager().setShouldAskForReview(ask ? ask() : false);
}

// ---- bars ----------------------------------------------------------------------------------

int VelmResultViewController::screenHeight() const
{
    return int(float(m_device.screenPoints.height()));
}

int VelmResultViewController::filtersPanelHeight() const
{
    return m_filtersPanel && m_filtersPanel->view() ? m_filtersPanel->view()->height() : 0;
}

int VelmResultViewController::adBannerHeightInTree() const
{
    // The banner counts only while it sits inside the top bar.
    if (!m_adBanner || !m_adBanner->view() || m_adBanner->view()->parentWidget() != m_views.topBar)
        return 0;
    return m_adBanner->view()->height();
}

int VelmResultViewController::topBarY(bool visible) const
{
    if (visible)
        return 0;
    // A long screen keeps its buttons and hides only the banner strip.
    return m_device.haveLongScreen() ? -adBannerHeightInTree() : -m_views.topBar->height();
}

void VelmResultViewController::moveBar(QWidget *bar, int y, bool animated, double delay, quint64 *animation, double duration)
{
    // A running move is cancelled before a new one starts; std::exchange also zeroes the stored
    // handle.
    if (*animation)
        ui::Animator::cancel(std::exchange(*animation, 0));
    // The time window of the move is recorded only for the top bar; an immediate move gives start
    // = end = now.
    if (animation == &m_topBarAnimation) {
        m_topBarMoveStart = Clock::current()->now() + (animated ? delay : 0);
        m_topBarMoveEnd = m_topBarMoveStart + (animated ? duration : 0);
    }
    if (!animated) {
        bar->move(bar->x(), y);
        return;
    }
    ui::AnimationOptions options;
    options.duration = duration;
    options.delay = delay;
    *animation = ui::Animator::animate(bar, "pos", QPoint(bar->x(), y), options);
}

void VelmResultViewController::showBarsAnimated(bool animated)
{
    m_filtersViewIsOpen = false;
    moveBar(m_views.topBar, topBarY(true), animated, 0, &m_topBarAnimation);
    // The shown position is the screen height minus the bar height plus the filters panel height:
    // 568 - 44 + 0 = 524.
    moveBar(m_views.bottomBar, screenHeight() - m_views.bottomBar->height() + filtersPanelHeight(), animated, 0,
            &m_bottomBarAnimation);
    m_barsVisible = true;
    m_showBarsAuto = false;
}

void VelmResultViewController::hideBarsAnimated(bool animated, double delay)
{
    m_filtersViewIsOpen = false;
    moveBar(m_views.topBar, topBarY(false), animated, delay, &m_topBarAnimation);
    // Long screens keep the bottom bar at its shown position; other screens move it just below the
    // bottom.
    if (m_device.haveLongScreen())
        moveBar(m_views.bottomBar, screenHeight() - m_views.bottomBar->height() + filtersPanelHeight(), animated, delay,
                &m_bottomBarAnimation);
    else
        moveBar(m_views.bottomBar, screenHeight(), animated, delay, &m_bottomBarAnimation);
    m_barsVisible = false;
}

void VelmResultViewController::showBarAuto()
{
    // The filters message is checked whatever m_showBarsAuto holds.
    if (shouldShowFilterMessage())
        showFiltersMessage();
    if (m_showBarsAuto)
        showBarsAnimated(true);
}

void VelmResultViewController::tap()
{
    if (m_barsVisible) {
        hideBarsAnimated(true);
        if (m_filtersMessage)
            hideFiltersMessage();
    } else {
        showBarsAnimated(true);
        if (shouldShowFilterMessage())
            showFiltersMessage();
    }
}

// ---- shake hint and the before/after toggle ------------------------------------------------

void VelmResultViewController::showShakeMessage()
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    // Nothing happens if there is no hint view or the hint has already been shown.
    if (!m_shakeView || cm.shakeMessageShown())
        return;
    m_shakeView->show();
    m_shakeView->raise();
    QPointer<ui::ImageView> hint(m_shakeView);
    const QPoint base = hint->pos();
    // "shakeMessageAnimation": 20 points to the right and back, six times, 0.06 s each way,
    // ease-in.
    constexpr int kRepeats = 6;
    constexpr double kLeg = 0.06;
    ui::AnimationOptions wobble;
    wobble.duration = kRepeats * 2 * kLeg;
    // The outer curve is linear, so the only easing is the per-leg ease.
    wobble.curve = ui::Curve::Linear;
    ui::Animator::run(
        wobble,
        [hint, base](double t) {
            if (!hint)
                return;
            // t runs from 0 to 1 over 12 legs, and the leg index is clamped to 11. Even legs ease
            // out from the base position, odd legs ease back. At t = 0.3, legs = 3.6, leg 3 is odd
            // and the offset is 1 - ease(0.6). At t of 1 or more the offset is forced to 0.
            const double legs = t * kRepeats * 2;
            const int leg = std::min(int(legs), kRepeats * 2 - 1);
            const double e = ui::Animator::ease(ui::Curve::EaseIn, legs - leg);
            const double offset = leg % 2 == 0 ? e : 1.0 - e;
            hint->move(base.x() + int(std::lround(20 * (t >= 1.0 ? 0.0 : offset))), base.y());
        },
        [hint](bool) {
            if (!hint)
                return;
            ui::AnimationOptions fade;
            fade.duration = 0.3;
            fade.curve = ui::Curve::EaseIn;
            ui::Animator::animate(hint, "alpha", 0.0, fade);
            // The hint counts as shown only after the wobble ends; the fade leaves the view in
            // place.
            ChoicesManager::sharedManager().setShakeMessageShown(true);
        },
        hint);
}

void VelmResultViewController::motionEnded()
{
    switchImages();
}

void VelmResultViewController::switchImages()
{
    if (fadeSwitch)
        shaked();
    else
        switchImagesImmediately();
}

void VelmResultViewController::shaked()
{
    ChoicesManager::sharedManager().setShakeMessageShown(true);
    // The switch button stays disabled until switchImagesImmediately swaps the images and
    // re-enables it.
    m_views.switchButton->setEnabled(false);
    ui::AnimationOptions out;
    out.duration = 0.05;
    QPointer<VelmResultViewController> self(this);
    // "shakeFlashAnimation"
    ui::Animator::animate(m_views.preview, "alpha", 0.0, out, [self](bool) {
        if (!self)
            return;
        self->switchImagesImmediately();
        ui::Animator::animate(self->m_views.preview, "alpha", 1.0, ui::AnimationOptions{});
    });
}

void VelmResultViewController::switchImagesImmediately()
{
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    // If the preview shows the result it switches to the original; in every other case, including
    // showing neither, it shows the result.
    setPreviewImage(previewShows(cm.oldImage()) ? cm.originalImage() : cm.oldImage());
    m_views.saveButton->setEnabled(true);
    m_views.switchButton->setEnabled(true);
}

void VelmResultViewController::setPreviewImage(const Image &image)
{
    m_previewImage = image;
    // upright bakes the orientation into the pixels before conversion.
    QPixmap pm = QPixmap::fromImage(image.upright());
    m_views.preview->setImage(pm);
}

bool VelmResultViewController::previewShows(const Image &image) const
{
    // Identity is judged by the bitmap's cacheKey and the orientation, not by pixels; a null image
    // never matches.
    return !image.isNull() && !m_previewImage.isNull() &&
           m_previewImage.bitmap().cacheKey() == image.bitmap().cacheKey() &&
           m_previewImage.orientation() == image.orientation();
}

void VelmResultViewController::displayImage(const Image &image, double delay, bool animated)
{
    // The result is stored first. The animated path re-reads it in its callback, so a later
    // setOldImage made during the flash is the one shown.
    ChoicesManager::sharedManager().setOldImage(image);
    QPointer<VelmResultViewController> self(this);
    if (animated) {
        m_views.switchButton->setEnabled(false);
        ui::AnimationOptions out;
        out.duration = 0.05;
        out.delay = delay;
        // "filterFlashAnimation"
        ui::Animator::animate(m_views.preview, "alpha", 0.0, out, [self](bool) {
            if (!self)
                return;
            // The re-entry with delay 0 and no animation sets the preview and re-enables the
            // switch button.
            self->displayImage(ChoicesManager::sharedManager().oldImage(), 0);
            ui::Animator::animate(self->m_views.preview, "alpha", 1.0, ui::AnimationOptions{});
        });
        return;
    }
    if (delay > 0) {
        // displayDelayed: whatever is the result by then.
        Scheduler::current()->after(delay, [self] {
            if (self)
                self->setPreviewImage(ChoicesManager::sharedManager().oldImage());
        });
    } else {
        setPreviewImage(image);
    }
    // The switch button is re-enabled at once, even while a delayed display is still waiting.
    m_views.switchButton->setEnabled(true);
}

} // namespace velm
