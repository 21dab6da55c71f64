#include "VelmResultViewController.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "Animator.h"
#include "BundleImage.h"
#include "ChoicesManager.h"
#include "Clock.h"
#include "ImageUtils.h"
#include "LibraryManager.h"
#include "Log.h"
#include "MailComposer.h"
#include "MainThread.h"
#include "Notice.h"
#include "PhotoAlbum.h"
#include "ResultSharing.h"
#include "Rideau.h"
#include "Settings.h"
#include "StringTable.h"
#include "UserInteraction.h"
#include "VelmHomeViewController.h"

#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>

namespace velm {

const char *const VelmResultViewController::kResultViewCountKey = "resultViewCount";

namespace {

QString text(const char *key)
{
    return ui::StringTable::text(QString::fromLatin1(key));
}

// A tap on the preview: a press and release inside it.
class TapFilter : public QObject {
public:
    TapFilter(QWidget *target, std::function<void()> onTap) : QObject(target), m_onTap(std::move(onTap))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressed = true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
            m_pressed = false;
            if (w->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                m_onTap();
        }
        return false;
    }

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

} // namespace

// Passes the workers' answers to the screen while it exists.
class VelmResultViewController::Receiver : public VelmTransformationDelegate, public FaceDetectorDelegate {
public:
    explicit Receiver(VelmResultViewController *screen) : m_screen(screen) {}

    bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &transformation) override
    {
        return m_screen && m_screen->velmTransformationDidFinish(transformation);
    }
    bool faceDetectorDidFindFaces(const FaceDetectionResult &result) override
    {
        if (m_screen)
            m_screen->faceDetectorDidFindFaces(result);
        return true;
    }
    bool faceDetectorDidNotFindFaces() override
    {
        if (m_screen)
            m_screen->faceDetectorDidNotFindFaces();
        return true;
    }
    bool faceDetectorDidFail(const QString &error) override
    {
        Log::write(QStringLiteral("face detection failed: %1 (result screen)").arg(error));
        return faceDetectorDidNotFindFaces();
    }

private:
    QPointer<VelmResultViewController> m_screen;
};

VelmResultViewController::VelmResultViewController(QObject *parent)
    : ui::ViewController(parent), m_device(DeviceProfile::current())
{
    m_receiver = std::make_shared<Receiver>(this);
}

VelmResultViewController::~VelmResultViewController()
{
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
    // The build has no advertising networks: the result banner shows the maker's own only.
    if (!m_adBanner && services.makeBanner) {
        m_adBanner = services.makeBanner(this, false);
        if (m_adBanner)
            m_adBanner->check();
    }
    // There is no share sheet on this platform: the save button keeps its own look.
    if (!services.makeFiltersPanel)
        m_views.layOutBottomBarWithoutFilters(m_device);

    if (!m_device.haveLongScreen())
        hideBarsAnimated(false);

    if (m_shouldDoProcess)
        createRideau();
    else
        LibraryManager::sharedManager().loadCurrentChoiceManagerWithName(m_photoName);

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
    m_rideau->raise();
}

void VelmResultViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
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
    nav->setDelegate(nullptr);
    if (controller != this)
        return;
    ChoicesManager &cm = ChoicesManager::sharedManager();
    if (m_shouldDoProcess) {
        ui::UserInteraction::setEnabled(view(), false);
        if (m_rideau)
            m_rideau->startAnimating();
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
            if (m_previewImage.isNull())
                setPreviewImage(cm.oldImage());
            finishComputation();
        }
    } else {
        setPreviewImage(m_showOriginal ? cm.originalImage() : cm.oldImage());
        m_views.preview->setAlpha(0);
        ui::Animator::animate(m_views.preview, "alpha", 1.0, ui::AnimationOptions{});
        if (m_showOriginal)
            cm.setShakeMessageShown(false);
        showAppearAnim();
        loadSpecialAd();
    }
    raiseResultViewCount();
}

void VelmResultViewController::raiseResultViewCount()
{
    const QString key = QString::fromLatin1(kResultViewCountKey);
    const qint64 count = Settings::contains(key) ? Settings::value(key).toLongLong() : 0;
    Settings::setValue(key, qint32(std::clamp<qint64>(count + 1, 1, INT_MAX)));
}

void VelmResultViewController::startTransformation(const std::shared_ptr<VelmTransformation> &transformation)
{
    if (!transformation)
        return;
    m_transformation = transformation;
    transformation->setDelegate(m_receiver);
    transformation->startTransformation();
}

bool VelmResultViewController::velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &transformation)
{
    if (!transformation)
        return false;
    const Image image = transformation->getImage();
    const bool filterRun = transformation->useOption;
    setActionButtonsEnabled(false);
    if (image.isNull()) {
        Log::write(QStringLiteral("the transformation gave no image: %1").arg(transformation->errorString()));
        computationFailed(filterRun);
    } else if (filterRun) {
        if (m_filtersPanel)
            m_filtersPanel->stopActivity();
        if (hideBarsAuto)
            hideBarsAnimated(true, 0);
        const bool flash = useFilterFlash;
        displayImage(image, flash && !m_shouldDoFilter ? kFilterFlashDelay : 0, flash);
        saveFilteredAsynchroniously();
    } else {
        displayImage(image, 0);
        saveAsynchroniously();
        ChoicesManager::sharedManager().setRollHasNewPhoto(true);
    }
    finishComputation();
    return true;
}

void VelmResultViewController::computationFailed(bool filterRun)
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    if (filterRun) {
        // The entry keeps the result it had; so does the photo state.
        if (m_filtersPanel) {
            m_filtersPanel->stopActivity();
            m_filtersPanel->setFilterSelectedWithId(m_previousFilterId);
        }
        cm.setFilterId(m_previousFilterId);
    } else if (m_previewImage.isNull()) {
        setPreviewImage(cm.originalImage());
    }
    if (m_savesRunning == 0)
        setActionButtonsEnabled(true);
    auto *alert = new ui::AlertView(text("result failed title"), text("result failed text"), text("ok"), {});
    alert->present(view()->window());
}

void VelmResultViewController::finishComputation()
{
    const double elapsed = Clock::current()->now() - m_transformationStartDate;
    m_animationDelay = elapsed < kMinimumCurtainTime ? float(kMinimumCurtainTime - elapsed) : 0.0f;
    showAppearAnimWithDelay(m_animationDelay);
    if (m_rideau) {
        QPointer<VelmResultViewController> self(this);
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
    ui::UserInteraction::setEnabled(view(), true);
    m_transformation.reset();
    m_shouldDoFilter = false;
    m_shouldDoProcess = false;
}

void VelmResultViewController::showAppearAnimWithDelay(double delay)
{
    m_showBarsAuto = true;
    QPointer<VelmResultViewController> self(this);
    Scheduler::current()->after(delay + kBarsAutoDelay, [self] {
        if (self)
            self->showBarAuto();
    });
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
        m_shakeView->move(int(std::lround(screen.width() / 2 - size.width() / 2.0 - 10)),
                          int(std::lround(screen.height() / 2 - size.height() / 2.0)));
        m_shakeView->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_shakeView->hide();
        if (m_rideau)
            m_rideau->raise();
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
    if (!m_adBanner || !m_adBanner->view() || m_adBanner->view()->parentWidget() != m_views.topBar)
        return 0;
    return m_adBanner->view()->height();
}

void VelmResultViewController::moveBar(QWidget *bar, int y, bool animated, double delay, quint64 *animation)
{
    if (*animation)
        ui::Animator::cancel(std::exchange(*animation, 0));
    if (!animated) {
        bar->move(bar->x(), y);
        return;
    }
    ui::AnimationOptions options;
    options.duration = kBarsDuration;
    options.delay = delay;
    *animation = ui::Animator::animate(bar, "pos", QPoint(bar->x(), y), options);
}

void VelmResultViewController::showBarsAnimated(bool animated)
{
    m_filtersViewIsOpen = false;
    moveBar(m_views.topBar, 0, animated, 0, &m_topBarAnimation);
    moveBar(m_views.bottomBar, screenHeight() - m_views.bottomBar->height() + filtersPanelHeight(), animated, 0,
            &m_bottomBarAnimation);
    m_barsVisible = true;
    m_showBarsAuto = false;
}

void VelmResultViewController::hideBarsAnimated(bool animated, double delay)
{
    m_filtersViewIsOpen = false;
    if (m_device.haveLongScreen()) {
        moveBar(m_views.topBar, -adBannerHeightInTree(), animated, delay, &m_topBarAnimation);
        moveBar(m_views.bottomBar, screenHeight() - m_views.bottomBar->height() + filtersPanelHeight(), animated, delay,
                &m_bottomBarAnimation);
    } else {
        moveBar(m_views.topBar, -m_views.topBar->height(), animated, delay, &m_topBarAnimation);
        moveBar(m_views.bottomBar, screenHeight(), animated, delay, &m_bottomBarAnimation);
    }
    m_barsVisible = false;
}

void VelmResultViewController::showBarAuto()
{
    if (m_showBarsAuto)
        showBarsAnimated(true);
}

void VelmResultViewController::tap()
{
    if (m_barsVisible)
        hideBarsAnimated(true);
    else
        showBarsAnimated(true);
}

// ---- shake hint and the before/after toggle ------------------------------------------------

void VelmResultViewController::showShakeMessage()
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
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
    wobble.curve = ui::Curve::Linear;
    ui::Animator::run(
        wobble,
        [hint, base](double t) {
            if (!hint)
                return;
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
    setPreviewImage(previewShows(cm.oldImage()) ? cm.originalImage() : cm.oldImage());
    m_views.saveButton->setEnabled(true);
    m_views.switchButton->setEnabled(true);
}

void VelmResultViewController::setPreviewImage(const Image &image)
{
    m_previewImage = image;
    QPixmap pm = QPixmap::fromImage(image.upright());
    m_views.preview->setImage(pm);
}

bool VelmResultViewController::previewShows(const Image &image) const
{
    return !image.isNull() && !m_previewImage.isNull() &&
           m_previewImage.bitmap().cacheKey() == image.bitmap().cacheKey() &&
           m_previewImage.orientation() == image.orientation();
}

void VelmResultViewController::displayImage(const Image &image, double delay, bool animated)
{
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
    m_views.switchButton->setEnabled(true);
}

// ---- filters -------------------------------------------------------------------------------

void VelmResultViewController::toggleFiltersView()
{
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    if (cm.haveMetadata() && canOpenFilters()) {
        if (!ResultScreenServices::shared().makeFiltersPanel)
            return;
        if (m_filtersViewIsOpen)
            closeFilters();
        else
            openFilters();
        return;
    }
    auto *alert = new ui::AlertView(text("filters no markers title"), text("filters no markers text"), text("ok"), {});
    alert->setTag(kNoMarkersAlertTag);
    QPointer<VelmResultViewController> self(this);
    connect(alert, &ui::PromptView::clickedButtonAtIndex, this, [self](int) {
        if (self)
            self->backToMarks();
    });
    alert->present(view()->window());
}

void VelmResultViewController::createFiltersView()
{
    auto &make = ResultScreenServices::shared().makeFiltersPanel;
    if (m_filtersPanel || !make)
        return;
    QPointer<VelmResultViewController> self(this);
    m_filtersPanel = make([self](int filterId) {
        if (self)
            self->didSelectFilterWithId(filterId);
    });
    if (!m_filtersPanel || !m_filtersPanel->view())
        return;
    QWidget *panel = m_filtersPanel->view();
    QWidget *bar = m_views.bottomBar;
    panel->setParent(bar);
    panel->move(0, bar->height());
    panel->show();
    bar->resize(bar->width(), bar->height() + panel->height());
    m_filtersPanel->setFilterSelectedWithId(ChoicesManager::sharedManager().filterId());
}

void VelmResultViewController::openFilters()
{
    m_showBarsAuto = false;
    createFiltersView();
    moveBar(m_views.bottomBar, screenHeight() - m_views.bottomBar->height(), true, 0, &m_bottomBarAnimation);
    m_filtersViewIsOpen = true;
}

void VelmResultViewController::closeFilters()
{
    // "filtersViewHide"
    moveBar(m_views.bottomBar, screenHeight() - m_views.bottomBar->height() + filtersPanelHeight(), true, 0,
            &m_bottomBarAnimation);
    m_filtersViewIsOpen = false;
}

void VelmResultViewController::didSelectFilterWithId(int filterId)
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    cm.setFaceRect(QRectF());
    if (filterId == cm.filterId() && previewShows(cm.originalImage())) {
        displayImage(cm.oldImage(), kFilterFlashDelay, true);
        hideBarsAnimated(true, kFilterBarsHideDelay);
        return;
    }
    if (filterId == cm.filterId() && !m_shouldDoFilter)
        return;
    m_views.startOverButton->setEnabled(false);
    m_views.saveButton->setEnabled(true);
    m_previousFilterId = cm.filterId();
    cm.setFilterId(filterId);

    const QString cached = LibraryManager::sharedManager().getCachesPathForImageName(m_photoName, filterId);
    if (!cached.isEmpty() && QFile::exists(cached)) {
        QString error;
        const Image image = Image::load(cached, &error);
        if (!image.isNull()) {
            displayImage(image, kFilterFlashDelay, true);
            saveFilteredAsynchroniously();
            hideBarsAnimated(true, kFilterBarsHideDelay);
            return;
        }
        Log::write(QStringLiteral("Error %1 (filter cache)").arg(error));
    }
    ui::UserInteraction::setEnabled(view(), false);
    if (m_filtersPanel)
        m_filtersPanel->startActivityOnFilter(filterId);
    doTransformationWithFilter(filterId);
    if (!m_transformation && !m_leaving)
        filterRunDidNotStart(m_previousFilterId);
}

void VelmResultViewController::filterRunDidNotStart(int previousFilterId)
{
    // Nothing computes this id: the screen is as it was before the choice.
    ChoicesManager::sharedManager().setFilterId(previousFilterId);
    if (m_filtersPanel) {
        m_filtersPanel->stopActivity();
        m_filtersPanel->setFilterSelectedWithId(previousFilterId);
    }
    if (m_savesRunning == 0)
        setActionButtonsEnabled(true);
    ui::UserInteraction::setEnabled(view(), true);
}

// ---- back to the markers -------------------------------------------------------------------

void VelmResultViewController::backToMarks()
{
    ui::UserInteraction::setEnabled(view(), false);
    // A new receiver per detection: an answer that comes after the time-out finds none.
    m_detectionReceiver = std::make_shared<Receiver>(this);
    if (m_detectionTimeout)
        Scheduler::current()->cancel(m_detectionTimeout);
    QPointer<VelmResultViewController> self(this);
    m_detectionTimeout = Scheduler::current()->after(kDetectionTimeout, [self] {
        if (self)
            self->detectionTimedOut();
    });
    ResultScreenServices::detect(ChoicesManager::sharedManager().originalImage(), m_detectionReceiver);
}

void VelmResultViewController::detectionTimedOut()
{
    m_detectionTimeout = 0;
    m_detectionReceiver.reset();
    Log::write(QStringLiteral("face detection did not answer after %1 s (result screen)").arg(kDetectionTimeout));
    faceDetectorDidNotFindFaces();
}

void VelmResultViewController::faceDetectorDidFindFaces(const FaceDetectionResult &result)
{
    if (m_detectionTimeout)
        Scheduler::current()->cancel(std::exchange(m_detectionTimeout, 0));
    m_detectionReceiver.reset();
    if (!result.faceDetector || result.faceDetector->facesInfos().isEmpty()) {
        faceDetectorDidNotFindFaces();
        return;
    }
    const FaceInfo &face = result.faceDetector->facesInfos().first();
    ChoicesManager &cm = ChoicesManager::sharedManager();
    cm.setNoFaceDetected(false);
    cm.setFaceRect(face.bounds);
    cm.setEyeLPos(face.leftEyePos);
    cm.setEyeRPos(face.rightEyePos);
    cm.setMouthPos(face.mouthPos);
    goToMarkers();
}

void VelmResultViewController::faceDetectorDidNotFindFaces()
{
    if (m_detectionTimeout)
        Scheduler::current()->cancel(std::exchange(m_detectionTimeout, 0));
    m_detectionReceiver.reset();
    ChoicesManager &cm = ChoicesManager::sharedManager();
    cm.setFaceRect(defaultFaceSquare(ImageUtils::getImagePixelSize(cm.originalImage()), m_device));
    cm.setEyeLPos(QPointF());
    cm.setEyeRPos(QPointF());
    cm.setMouthPos(QPointF());
    cm.setChinPos(QPointF());
    goToMarkers();
}

QRectF VelmResultViewController::defaultFaceSquare(QSizeF photoSize, const DeviceProfile &device)
{
    // The photo picker's square is 220 of 320 points wide on phones, 600 of 768 on tablets.
    const double share = FaceDetector::defaultFaceSquare(device).width() / ImageUtils::getImageSizeForThisScreen(device).width();
    const double side = photoSize.width() * (std::isfinite(share) ? share : 0.0);
    const QPointF centre(photoSize.width() / 2.0, photoSize.height() / 2.5);
    return QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side);
}

void VelmResultViewController::goToMarkers(const QStringList &markersType, bool doFilter)
{
    auto &make = ResultScreenServices::shared().makeMarksScreen;
    ui::NavigationController *nav = navigationController();
    ui::ViewController *marks = make && nav ? make(markersType, doFilter) : nullptr;
    if (!marks) {
        // No markers screen to go to: the user stays here and can go on.
        Log::write(QStringLiteral("no markers screen to go back to (result screen)"));
        ui::UserInteraction::setEnabled(view(), true);
        return;
    }
    m_leaving = true;
    QList<ui::ViewController *> stack = nav->viewControllers();
    stack.insert(std::max<qsizetype>(0, stack.indexOf(this)), marks);
    nav->setViewControllers(stack, false);
    nav->popViewControllerAnimated(true);
}

// ---- banner --------------------------------------------------------------------------------

void VelmResultViewController::adBannerIsAvailable(ResultBanner *banner)
{
    QWidget *v = banner ? banner->view() : nullptr;
    if (!v)
        return;
    QWidget *bar = m_views.topBar;
    if (v->parentWidget() != bar) {
        // The bar grows upward by the banner's height; its buttons stay where they were.
        const int bh = v->height();
        for (QObject *child : bar->children()) {
            if (auto *w = qobject_cast<QWidget *>(child); w && w->objectName() != QLatin1String("BarBackground"))
                w->move(w->x(), w->y() + bh);
        }
        bar->setGeometry(bar->x(), bar->y() - bh, bar->width(), bar->height() + bh);
        if (auto *bg = bar->findChild<QWidget *>(QStringLiteral("BarBackground"), Qt::FindDirectChildrenOnly))
            bg->setGeometry(0, bh, bar->width(), bar->height() - bh);
        if (banner->isAdNetwork() && m_barsVisible)
            moveBar(bar, 0, true, 0, &m_topBarAnimation);
    }
    v->setParent(bar);
    v->move(0, 0);
    v->show();
}

void VelmResultViewController::hideAdBanner()
{
    if (adBannerHeightInTree() == 0 || m_device.haveLongScreen())
        return;
    moveBar(m_views.topBar, -adBannerHeightInTree(), true, 0, &m_topBarAnimation);
}

// ---- start over and deletion ---------------------------------------------------------------

void VelmResultViewController::startOver()
{
    ui::NavigationController *nav = navigationController();
    if (!nav)
        return;
    ui::ViewController *root = nav->rootViewController();
    if (auto *home = qobject_cast<VelmHomeViewController *>(root))
        home->checkAdBanner();
    nav->setDelegate(dynamic_cast<ui::NavigationControllerDelegate *>(root));
    m_leaving = true;
    nav->popToRootViewControllerAnimated(true);
}

void VelmResultViewController::deleteAll()
{
    auto *sheet = new ui::ActionSheet(text("delete message"), text("delete resign"), text("delete confirm"), {});
    sheet->setTag(kDeleteSheetTag);
    QPointer<VelmResultViewController> self(this);
    connect(sheet, &ui::PromptView::clickedButtonAtIndex, this, [self, sheet](int index) {
        if (!self || index != sheet->destructiveButtonIndex())
            return;
        LibraryManager::sharedManager().deleteAllForName(self->m_photoName);
        self->startOver();
    });
    if (m_device.isTablet())
        sheet->showFromRect(m_views.deleteButton->geometry().translated(m_views.topBar->pos()), view(), true);
    else
        sheet->showInView(view(), true);
}

// ---- saves ---------------------------------------------------------------------------------

void VelmResultViewController::setActionButtonsEnabled(bool enabled)
{
    // Start over and delete would leave or remove an entry whose save is still running;
    // the filters would update an entry that does not exist yet.
    m_views.startOverButton->setEnabled(enabled);
    m_views.filtersButton->setEnabled(enabled);
    m_views.deleteButton->setEnabled(enabled);
}

void VelmResultViewController::beginSave()
{
    ++m_savesRunning;
    setActionButtonsEnabled(false);
}

void VelmResultViewController::saveAsynchroniously()
{
    ChoicesManager::sharedManager().setFilterId(0);
    beginSave();
    QPointer<VelmResultViewController> self(this);
    LibraryManager::sharedManager().saveCurrentChoiceManagerInBackground([self](const QString &name) {
        if (!self)
            return;
        self->m_photoName = name;
        ChoicesManager::sharedManager().setPhotoName(name);
        self->enableStartOver();
        self->loadSpecialAd();
    });
}

void VelmResultViewController::saveFilteredAsynchroniously()
{
    beginSave();
    QPointer<VelmResultViewController> self(this);
    LibraryManager::sharedManager().updateCurrentChoiceManagerAndCacheFilterInBackground(cacheFilteredImage, [self] {
        if (self)
            self->enableStartOver();
    });
}

void VelmResultViewController::enableStartOver()
{
    m_savesRunning = std::max(0, m_savesRunning - 1);
    if (m_savesRunning == 0)
        setActionButtonsEnabled(true);
}

// ---- sharing -------------------------------------------------------------------------------

void VelmResultViewController::saveInPhotosAlbum(QWidget *sender)
{
    const char *message = m_device.isTablet() ? "save library confirmation message ipad" : "save library confirmation message";
    auto *sheet = new ui::ActionSheet(text(message), text("save library confirmation no"), QString(),
                                      {text("save library confirmation yes")});
    sheet->setTag(kPhotoAlbumSheetTag);
    QPointer<VelmResultViewController> self(this);
    connect(sheet, &ui::PromptView::clickedButtonAtIndex, this, [self](int index) {
        if (self)
            self->confirmPhotoAlbumSave(index);
    });
    if (m_device.isTablet() && sender)
        sheet->showFromRect(QRect(sender->mapTo(view(), QPoint(0, 0)), sender->size()), view(), true);
    else
        sheet->showInView(view(), true);
}

void VelmResultViewController::confirmPhotoAlbumSave(int buttonIndex)
{
    if (buttonIndex != 0)
        return;
    m_views.saveButton->setEnabled(false);
    const QImage image = m_previewImage.upright();
    const double now = Clock::current()->now();
    QPointer<VelmResultViewController> self(this);
    // Encoding a full-size PNG takes a moment: off the main thread.
    std::thread([image, now, self] {
        QString error;
        const QString path = PhotoAlbum::saveImage(image, now, &error);
        MainThread::post([self, path, error] {
            if (self)
                self->photoAlbumSaveDidFinish(!path.isEmpty(), path.isEmpty() ? error : path);
        });
    }).detach();
}

void VelmResultViewController::photoAlbumSaveDidFinish(bool ok, const QString &pathOrError)
{
    m_views.saveButton->setEnabled(false);
    if (ok) {
        ui::Notice::show(ResultSharing::albumSaveNotice(pathOrError), view()->window());
        return;
    }
    Log::write(QStringLiteral("Error %1 (photo album)").arg(pathOrError));
    auto *alert = new ui::AlertView(text("save library failed title"), text("save library failed text"), text("ok"), {});
    alert->present(view()->window());
}

void VelmResultViewController::sendByMail()
{
    auto notAvailable = [this] {
        auto *alert = new ui::AlertView(text("email not available title"), text("email not available text"), text("ok"), {});
        alert->present(view()->window());
    };
    if (!MailComposer::canSendMail()) {
        notAvailable();
        return;
    }
    MailMessage message;
    QString error;
    if (!ResultSharing::mailMessage(m_previewImage, m_device, &message, &error)) {
        Log::write(QStringLiteral("Error %1 (mail)").arg(error));
        notAvailable();
        return;
    }
    QPointer<VelmResultViewController> self(this);
    MailComposer::compose(message, [self](bool ok) {
        if (ok || !self)
            return;
        Log::write(QStringLiteral("Error the mail client did not take the mail (mail)"));
        auto *alert = new ui::AlertView(text("email not available title"), text("email not available text"), text("ok"), {});
        alert->present(self->view()->window());
    });
}

void VelmResultViewController::showTwitter()
{
    // This platform has no microblog composer.
    auto *alert = new ui::AlertView(text("twitter not available < iOS 5 title"), text("twitter not available < iOS 5 text"),
                                    text("ok"), {});
    alert->present(view()->window());
}

void VelmResultViewController::showFacebook()
{
    // Until the post flow exists, this system has no way to post to the social network.
    Log::write(QStringLiteral("social network: posting is not available on this system"));
    auto *alert = new ui::AlertView(text("social network not available title"), text("social network not available text"),
                                    text("ok"), {});
    alert->present(view()->window());
}

} // namespace velm
