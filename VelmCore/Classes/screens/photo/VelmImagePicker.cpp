/*
 * Runs the photo road from picking a photo to the next screen. It presents the camera, album or
 * social-network picker, then takes the photo under a FaceDetectionView overlay. A detection copy
 * is decoded off the main thread and sent to PhotoFlowServices::detect, whose answers arrive
 * through a Receiver. Depending on the faces found, it pushes the face chooser, cuts a working
 * photo and pushes the markers screen, or offers a centred crop after an alert. m_generation is
 * bumped by each forgetDetection, and every background thread or scheduled step drops its answer
 * if that number has changed. State meant for ChoicesManager waits in m_stateOnGoingOn until the
 * next screen is pushed.
 */
#include "VelmImagePicker.h"

#include "SocialConfig.h"

#include "AlertView.h"
#include "BundleImage.h"
#include "CameraOverlay.h"
#include "ChoicesManager.h"
#include "Clock.h"
#include "ImageUtils.h"
#include "ImageView.h"
#include "Log.h"
#include "MainThread.h"
#include "NavigationController.h"
#include "PhotoFlowServices.h"
#include "Settings.h"
#include "StringTable.h"
#include "TemporaryFolder.h"
#include "VelmFaceChooserViewController.h"
#include "VelmMarksViewController.h"
#include "ViewAlpha.h"

#include <QBuffer>
#include <QGraphicsDropShadowEffect>
#include <optional>
#include <thread>
#include <utility>

namespace velm {

// Stores 1 for the front camera and 0 for the rear, from the last camera photo.
const char *const VelmImagePicker::kLastCameraDeviceKey = "lastCameraDevice";

namespace {

// Tint of the album's bar.
const QColor kPickerTint(202, 177, 114);
// The tablet's popover content size.
const QSize kPopoverSize(320, 480);

// Touches on or off for what a view shows, but never for the detection overlay laid over it,
// whose cancel button stays live.
void setContentEnabled(QWidget *view, bool enabled)
{
    // Only direct children are touched, so the overlay, a direct child, keeps its cancel button
    // live, while deeper widgets follow their parent's state.
    for (QWidget *child : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<FaceDetectionView *>(child))
            child->setEnabled(enabled);
    }
}

} // namespace

// Receives one detection's answers for the picker; a newer detection, a time-out or the
// picker's end disconnects it, so a late answer goes nowhere.
class VelmImagePicker::Receiver : public FaceDetectorDelegate {
public:
    // A QPointer, so a deleted picker also ends the forwarding, not only disconnect.
    explicit Receiver(VelmImagePicker *picker) : m_picker(picker) {}
    void disconnect() { m_picker = nullptr; }
    bool faceDetectorDidFindFaces(const FaceDetectionResult &result) override
    {
        if (m_picker)
            m_picker->faceDetectorDidFindFaces(result);
        return true;
    }
    bool faceDetectorDidNotFindFaces() override
    {
        if (m_picker)
            m_picker->faceDetectorDidNotFindFaces();
        return true;
    }
    bool faceDetectorDidFail(const QString &error) override
    {
        if (m_picker)
            m_picker->faceDetectorDidFail(error);
        return true;
    }

private:
    QPointer<VelmImagePicker> m_picker;
};

VelmImagePicker::VelmImagePicker(ui::ViewController *baseViewController, QObject *parent)
    : QObject(parent), m_base(baseViewController), m_device(DeviceProfile::current())
{
}

VelmImagePicker::~VelmImagePicker()
{
    // Cancels the pending time-out and step, and cuts the receiver, before the members they reach
    // are destroyed.
    forgetDetection();
    hideInstructionView();
    if (m_detectionView)
        delete m_detectionView.data();
    if (m_popover)
        m_popover->deleteLater();
}

// ---- sources ---------------------------------------------------------------------------------

bool VelmImagePicker::isCameraAvailable() const
{
    return ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSource::Camera);
}

void VelmImagePicker::takePhoto(QWidget *sender)
{
    launchImagePickerWith(ui::ImagePickerSource::Camera, sender);
}

void VelmImagePicker::choosePicture(QWidget *sender)
{
    launchImagePickerWith(ui::ImagePickerSource::SavedPhotosAlbum, sender);
}

void VelmImagePicker::chooseFacebook(QWidget *sender)
{
    // Needs both a configured service and a base screen to present on.
    if (!SocialConfig::current().available() || !m_base) {
        Log::write(QStringLiteral("photo picker: the social-network albums are not available"));
        return;
    }
    // An overlay left from an earlier pick would otherwise stay over the browser.
    removeDetectionView();
    FacebookPhotoBrowser *browser = FacebookPhotoBrowser::initPhotoBrowser();
    browser->setDelegate(this);
    // Remembered so answers from an older, closed browser can be told apart.
    m_facebookBrowser = browser;
    if (m_device.isTablet()) {
        if (m_popover)
            m_popover->deleteLater();
        m_popover = new ui::Popover(browser);
        m_popover->setPopoverContentSize(QSize(320, 480));
        connect(m_popover, &ui::Popover::didDismiss, this, [this] {
            if (m_popover)
                m_popover->deleteLater();
            m_popover = nullptr;
        });
        // With no sender, the popover points at a 1 x 1 rectangle at the base view's centre.
        const QRect from = sender ? sender->geometry() : QRect(m_base->view()->rect().center(), QSize(1, 1));
        m_popover->presentFromRect(from, m_base->view(), true);
    } else {
        m_base->presentViewController(browser, true);
    }
}

void VelmImagePicker::facebookPhotoBrowserDidPickImage(FacebookPhotoBrowser *browser, const QImage &image)
{
    if (browser != m_facebookBrowser)
        return;  // a browser already closed
    // Social photos are then handled as album photos.
    m_photoSourceType = ui::ImagePickerSource::SavedPhotosAlbum;
    facebookPhotoBrowserShouldDismiss();
    // On a phone the browser was presented modally. On a tablet the popover call above closes it.
    if (!m_device.isTablet())
        dismissPresented();
    m_facebookBrowser = nullptr;
    // Detection always runs over the base screen here, since the browser is gone.
    startDetectionOnImage(Image(image), m_base);
}

void VelmImagePicker::facebookPhotoBrowserShouldDismiss()
{
    if (m_popover) {
        m_popover->dismissPopoverAnimated(true);
        m_popover->deleteLater();
        m_popover = nullptr;
    }
}

bool VelmImagePicker::launchImagePickerWith(ui::ImagePickerSource source, QWidget *sender)
{
    using ui::ImagePickerController;
    // False means nothing was presented.
    if (!ImagePickerController::isSourceTypeAvailable(source) || !m_base)
        return false;
    auto *picker = new ImagePickerController;
    // Clears any overlay left over from the previous photo before a new picker opens.
    removeDetectionView();
    picker->setSourceType(source);

    if (source == ui::ImagePickerSource::Camera) {
        // The camera of the last camera photo when it is still there; else the front camera
        // for a first photo; else the system's choice.
        const QVariant stored = Settings::value(QLatin1String(kLastCameraDeviceKey));
        if (stored.isValid()) {
            // Any stored value but 1 means the rear camera, and an unavailable camera leaves the
            // platform's choice.
            const auto device = stored.toInt() == 1 ? ui::CameraDevice::Front : ui::CameraDevice::Rear;
            if (ImagePickerController::isCameraDeviceAvailable(device))
                picker->setCameraDevice(device);
        } else if (ImagePickerController::isCameraDeviceAvailable(ui::CameraDevice::Front)) {
            picker->setCameraDevice(ui::CameraDevice::Front);
        }
        auto *overlay = new CameraOverlay(m_base->view()->geometry(), m_device);
        if (m_displayEyesLevelLabel)
            overlay->addEyesLevelLabel();
        overlay->fitToPreview();
        picker->setCameraViewOffset(CameraOverlay::previewOffset(m_device));
        picker->setCameraOverlayView(overlay);
    }
    picker->setDelegate(this);
    picker->setAllowsEditing(false);
    picker->setNavigationBarTint(kPickerTint);

    // Only the tablet album goes in a popover, with the instruction picture beside it. The camera
    // and every phone picker are presented modally.
    if (m_device.isTablet() && source == ui::ImagePickerSource::SavedPhotosAlbum) {
        if (m_popover)
            m_popover->deleteLater();
        m_popover = new ui::Popover(picker);
        m_popover->setPopoverContentSize(kPopoverSize);
        connect(m_popover, &ui::Popover::didDismiss, this, [this] {
            // A touch outside closed it: the instruction picture goes with it.
            hideInstructionView();
            if (m_popover)
                m_popover->deleteLater();
            m_popover = nullptr;
        });
        // Same anchor rule as the social browser. Its centre also places the instruction picture.
        const QRect from = sender ? sender->geometry() : QRect(m_base->view()->rect().center(), QSize(1, 1));
        m_popover->presentFromRect(from, m_base->view(), true);
        showInstructionView(from.center());
    } else {
        m_base->presentViewController(picker, true);
    }
    return true;
}

// ---- the platform picker's answers -------------------------------------------------------------

void VelmImagePicker::imagePickerDidFinishPicking(ui::ImagePickerController *picker, const ui::PickedPhoto &photo)
{
    // Saves which camera took the photo, so the next camera launch reopens it.
    if (photo.source == ui::ImagePickerSource::Camera)
        Settings::setValue(QLatin1String(kLastCameraDeviceKey), photo.cameraDevice == ui::CameraDevice::Front ? 1 : 0);
    m_photoSourceType = photo.source;
    if (photo.source == ui::ImagePickerSource::Camera)
        picker->setCameraOverlayView(nullptr);
    // The picker's own controls go dead while detection runs, so no second photo can be picked.
    setContentEnabled(picker->view(), false);

    ui::ViewController *host = picker;
    // On a phone the overlay sits on the still-presented picker. On a tablet the picker closes
    // first and the overlay goes on the base screen.
    if (m_device.isTablet()) {
        if (photo.source != ui::ImagePickerSource::Camera && m_popover) {
            m_popover->dismissPopoverAnimated(true);
            m_popover->deleteLater();
            m_popover = nullptr;
            hideInstructionView();
        } else {
            dismissPresented();
        }
        host = m_base;
    }
    // A file is preferred and decoded later off the main thread. Otherwise the in-memory image is
    // used.
    if (!photo.file.isNull())
        startDetectionOnPhoto(SourcePhoto(photo.file), host);
    else
        startDetectionOnImage(photo.image, host);
}

void VelmImagePicker::imagePickerDidCancel(ui::ImagePickerController *picker)
{
    (void)picker;
    // The instruction picture only goes with the album popover, so it is removed either way.
    hideInstructionView();
    if (m_popover) {
        m_popover->dismissPopoverAnimated(true);
        m_popover->deleteLater();
        m_popover = nullptr;
    } else {
        dismissPresented();
    }
}

void VelmImagePicker::imagePickerDidFailToLoad(ui::ImagePickerController *picker, const QString &error)
{
    Log::write(QStringLiteral("photo picker: %1").arg(error));
    // Closes the picker as a cancel would, then tells the user why.
    imagePickerDidCancel(picker);
    showFailureAlert(QStringLiteral("photo unreadable title"), QStringLiteral("photo unreadable message"));
}

// ---- detection -------------------------------------------------------------------------------

void VelmImagePicker::startDetectionOnImage(const Image &photo, ui::ViewController *host)
{
    startDetectionOnPhoto(SourcePhoto(photo), host);
}

void VelmImagePicker::startDetectionOnPhoto(const SourcePhoto &photo, ui::ViewController *host)
{
    // The minimum overlay time is measured from here.
    m_dateStartDetection = Clock::current()->now();
    // Each detection gets a fresh overlay, and a null host gets none.
    if (m_detectionView)
        delete m_detectionView.data();
    m_host = host;
    if (host) {
        m_detectionView = new FaceDetectionView(m_device, host->view());
        connect(m_detectionView, &FaceDetectionView::cancelled, this, &VelmImagePicker::cancelDetection);
        m_detectionView->show();
        m_detectionView->raise();
    }
    // m_source is kept for saving the photo and mapping faces once the detector answers.
    m_source = photo;
    m_currentImageSize = QSizeF(photo.uprightSize());

    // Must precede the new receiver and time-out: it bumps the generation, which drops earlier
    // decodes and cuts, and disconnects the previous receiver.
    forgetDetection();
    m_receiver = std::make_shared<Receiver>(this);
    // A detection that never answers must not hold the overlay up for ever.
    QPointer<VelmImagePicker> self(this);
    std::weak_ptr<Receiver> current = m_receiver;
    m_timeout = Scheduler::current()->after(kDetectionTimeout, [self, current] {
        // Fails only if this detection's receiver is still current. A newer detection leaves this
        // timer harmless.
        if (self && !current.expired() && self->m_receiver == current.lock()) {
            self->m_timeout = 0;
            Log::write(QStringLiteral("photo picker: the face detection did not answer"));
            self->failDetection();
        }
    });
    if (!photo.isEncoded()) {
        // A photo that is not encoded is copied on the main thread at the default side.
        detectionCopyReady(photo.detectionCopy(nullptr), QString());
        return;
    }
    // A file is decoded behind the overlay, at the size the detection reads.
    const quint64 generation = m_generation;
    // Read on the main thread, before the worker starts.
    const int side = PhotoFlowServices::detectionSide();
    // The photo is captured by value, and the answer is posted back and dropped if the generation
    // has moved on.
    std::thread([self, photo, side, generation] {
        QString error;
        const Image copy = photo.detectionCopy(&error, side);
        MainThread::post([self, copy, error, generation] {
            if (self && self->m_generation == generation)
                self->detectionCopyReady(copy, error);
        });
    }).detach();
}

void VelmImagePicker::detectionCopyReady(const Image &copy, const QString &error)
{
    // An undecodable file ends the detection and closes what was presented before the alert.
    if (copy.isNull()) {
        Log::write(QStringLiteral("photo picker: %1").arg(error));
        forgetDetection();
        m_source = SourcePhoto();
        removeDetectionView();
        dismissPresented();
        showFailureAlert(QStringLiteral("photo unreadable title"), QStringLiteral("photo unreadable message"));
        return;
    }
    // Kept so detector rectangles, made on this reduced copy, can be mapped back to the photo.
    m_copySize = copy.uprightSize();
    // The detector holds the receiver weakly, and forgetDetection both disconnects and releases
    // it.
    PhotoFlowServices::detect(copy, m_receiver);
}

void VelmImagePicker::cancelDetection()
{
    forgetDetection();
    m_source = SourcePhoto();
    removeDetectionView();
    // Undoes the disable from imagePickerDidFinishPicking when the picker is the host.
    if (m_host && m_host->isViewLoaded())
        setContentEnabled(m_host->view(), true);
}

void VelmImagePicker::forgetDetection()
{
    // Every pending posted answer and scheduled step compares against this number, so bumping it
    // drops them all.
    ++m_generation;
    m_cutting = false;
    if (m_timeout)
        Scheduler::current()->cancel(m_timeout);
    m_timeout = 0;
    if (m_goOnStep)
        Scheduler::current()->cancel(m_goOnStep);
    m_goOnStep = 0;
    // Clears the deferred state write and the kept path, so neither carries over into the next
    // detection.
    m_stateOnGoingOn = {};
    m_keptPhotoPath.clear();
    if (m_receiver)
        m_receiver->disconnect();
    m_receiver.reset();
}

void VelmImagePicker::faceDetectorDidFindFaces(const FaceDetectionResult &result)
{
    // An answer with no rectangles counts as no face.
    if (result.faces.isEmpty()) {
        faceDetectorDidNotFindFaces();
        return;
    }
    // m_source survives this call. It is still needed below.
    forgetDetection();
    // The detection ran on a reduced copy: faces in the photo's own pixels from here on.
    const QList<FaceInfo> infos =
        m_source.facesInPhoto(result.faceDetector ? result.faceDetector->facesInfos() : QList<FaceInfo>(), m_copySize);
    QList<QRectF> faces;
    for (const QRectF &r : result.faces)
        faces.append(m_source.rectInPhoto(r, m_copySize));
    const bool useOpenCv = result.faceDetector && result.faceDetector->useOpenCv();
    // Several faces without OpenCV go to the chooser. One face, or OpenCV, is cut directly.
    if (result.faces.size() != 1 && !useOpenCv) {
        const QString kept = saveTempOriginalImage();
        // The chooser needs a saved file, so failing to save ends in the detection-failed alert.
        if (kept.isEmpty()) {
            failDetection();
            return;
        }
        m_source = SourcePhoto();
        // The chooser reads the kept photo; the photo state learns of it only when the
        // chooser is pushed, so a cancel before that leaves the state as it was.
        m_stateOnGoingOn = [kept] { ChoicesManager::sharedManager().setOriginalPhotoPath(kept); };
        showFaceChooser(infos);
        return;
    }
    // The centred face is chosen by the photo's own upright size.
    cutWorkingPhoto(FaceDetector::getCenteredFaceInFaces(faces, m_currentImageSize), infos);
}

void VelmImagePicker::faceDetectorDidNotFindFaces()
{
    forgetDetection();
    // An empty path, when saving fails, simply leaves the stored path unchanged later.
    m_keptPhotoPath = saveTempOriginalImage();
    cutWorkingPhoto(std::nullopt, {});
}

void VelmImagePicker::cutWorkingPhoto(const std::optional<QRectF> &face, const QList<FaceInfo> &infos)
{
    QPointer<VelmImagePicker> self(this);
    const quint64 generation = m_generation;
    const SourcePhoto source = m_source;
    const DeviceProfile device = m_device;
    // The worker owns its copy, so a fail or cancel here need not clear m_source.
    m_source = SourcePhoto();
    m_cutting = true;
    // A cancel before it ends (the overlay is still up) drops the answer.
    std::thread([self, generation, source, device, face, infos] {
        QString error;
        FaceDetector::WorkingPhoto crop;
        if (face)
            crop = source.cropAroundFace(*face, device, &error);
        else
            crop.image = source.centredCrop(device, &error);
        MainThread::post([self, generation, crop, error, found = face.has_value(), infos] {
            if (self && self->m_generation == generation)
                self->workingPhotoReady(crop, error, found, infos);
        });
    }).detach();
}

void VelmImagePicker::workingPhotoReady(const FaceDetector::WorkingPhoto &crop, const QString &error, bool faceFound,
                                        const QList<FaceInfo> &infos)
{
    m_cutting = false;
    ChoicesManager &cm = ChoicesManager::sharedManager();
    // With no face, the overlay closes now with an alert, so the state is written at once and the
    // face rectangle is the device's default square.
    if (!faceFound) {
        // The overlay goes with the alert, so the state is written at once.
        if (!m_keptPhotoPath.isEmpty())
            cm.setOriginalPhotoPath(m_keptPhotoPath);
        m_keptPhotoPath.clear();
        cm.setNoFaceDetected(true);
        cm.setOriginalImage(crop.image);
        cm.setPhotoRect(crop.photoRect);
        cm.setFaceRect(FaceDetector::defaultFaceSquare(m_device));
        noFace();
        return;
    }
    if (crop.image.isNull()) {
        Log::write(QStringLiteral("photo picker: no working photo: %1").arg(error));
        // Cutting failed even though a face was found: the detection-failed alert.
        failDetection();
        return;
    }
    // Written when the markers screen is pushed: until then the overlay's cancel may still
    // send the user back with the photo state untouched.
    m_stateOnGoingOn = [crop, infos] {
        ChoicesManager &cm = ChoicesManager::sharedManager();
        cm.setNoFaceDetected(false);
        cm.setFaceRect(crop.faceRect);
        cm.setPhotoRect(crop.photoRect);
        cm.setOriginalImage(crop.image);
        if (!infos.isEmpty()) {
            // Eye and mouth positions come from the first entry, which is the only one for a
            // single face.
            cm.setEyeLPos(infos.first().leftEyePos);
            cm.setEyeRPos(infos.first().rightEyePos);
            cm.setMouthPos(infos.first().mouthPos);
        }
    };
    next();
}

void VelmImagePicker::faceDetectorDidFail(const QString &error)
{
    Log::warning(QStringLiteral("photo picker: the face detection failed: %1").arg(error));
    // Redundant with failDetection's own call, and harmless: a second call only bumps the
    // generation again.
    forgetDetection();
    failDetection();
}

void VelmImagePicker::failDetection()
{
    // Also the time-out's path, so it must undo everything a running detection holds.
    forgetDetection();
    m_source = SourcePhoto();
    removeDetectionView();
    dismissPresented();
    showFailureAlert(QStringLiteral("detection failed title"), QStringLiteral("detection failed message"));
}

QString VelmImagePicker::saveTempOriginalImage()
{
    // A fixed name, so each save replaces the previous kept photo.
    const QString path = TemporaryFolder::filePath(QStringLiteral("original.jpg"));
    // Returns an empty string for no temporary folder, no photo or a failed save. Callers treat
    // empty as not kept.
    if (path.isEmpty() || m_source.isNull())
        return QString();
    QString error;
    if (!m_source.save(path, &error)) {
        Log::warning(QStringLiteral("photo picker: cannot keep the photo in %1: %2").arg(path, error));
        return QString();
    }
    return path;
}

// ---- going on --------------------------------------------------------------------------------

void VelmImagePicker::afterMinimumOverlayTime(const std::function<void()> &step)
{
    const double elapsed = Clock::current()->now() - m_dateStartDetection;
    // Strictly greater. Elapsed exactly equal still goes through a zero-second wait.
    if (elapsed > kMinimumOverlayTime) {
        step();
        return;
    }
    // Waits only for the rest: started 0.3 s ago means wait the minimum less 0.3 s.
    waitForMinimumOverlayTime(kMinimumOverlayTime - elapsed, step);
}

void VelmImagePicker::waitForMinimumOverlayTime(double seconds, const std::function<void()> &step)
{
    QPointer<VelmImagePicker> self(this);
    const quint64 generation = m_generation;
    // Keeps a single pending step, so a second request replaces the first.
    if (m_goOnStep)
        Scheduler::current()->cancel(m_goOnStep);
    m_goOnStep = Scheduler::current()->after(seconds, [self, generation, step] {
        // A cancel or a new pick since then leaves the user where they are.
        if (!self || self->m_generation != generation)
            return;
        self->m_goOnStep = 0;
        // The overlay stays its full time by the clock, even when the timer fired early.
        const double left = kMinimumOverlayTime - (Clock::current()->now() - self->m_dateStartDetection);
        if (left > 0) {
            // Re-arms for the remainder rather than stepping early.
            self->waitForMinimumOverlayTime(left, step);
            return;
        }
        step();
    });
}

void VelmImagePicker::writeStateOnGoingOn()
{
    // Taken out before it runs, so the write happens at most once even if it re-enters.
    const std::function<void()> write = std::exchange(m_stateOnGoingOn, {});
    if (write)
        write();
}

void VelmImagePicker::next()
{
    // Reached after a face was cut, or from the no-face alert's second button.
    afterMinimumOverlayTime([this] { nextDelayed(); });
}

void VelmImagePicker::nextDelayed()
{
    // With nowhere to push, the deferred state stays unwritten.
    if (!m_base || !m_base->navigationController())
        return;
    writeStateOnGoingOn();
    VelmMarksViewController *marks = PhotoFlowServices::marksScreen();
    // Pushes animated only on a tablet, then closes the phone's picker beneath the overlay.
    m_base->navigationController()->pushViewController(marks, m_device.isTablet());
    dismissPresented();
}

void VelmImagePicker::showFaceChooser(const QList<FaceInfo> &faces)
{
    afterMinimumOverlayTime([this, faces] { showFaceChooserDelayed(faces); });
}

void VelmImagePicker::showFaceChooserDelayed(const QList<FaceInfo> &faces)
{
    if (!m_base || !m_base->navigationController())
        return;
    writeStateOnGoingOn();
    VelmFaceChooserViewController *chooser = PhotoFlowServices::faceChooserScreen();
    chooser->setFacesInfos(faces);
    m_base->navigationController()->pushViewController(chooser, true);
    // Dismissed after the push, so the overlay on the picker goes with it.
    dismissPresented();
}

void VelmImagePicker::noFace()
{
    // The alert replaces the overlay and the picker. The state was already written by
    // workingPhotoReady.
    removeDetectionView();
    dismissPresented();
    auto *alert = new ui::AlertView(ui::StringTable::text(QStringLiteral("no face title")),
                                    ui::StringTable::text(QStringLiteral("no face message")),
                                    ui::StringTable::text(QStringLiteral("no face cancel button")),
                                    {ui::StringTable::text(QStringLiteral("no face try button"))});
    alert->setTag(kNoFaceAlertTag);
    // alert is captured to read its tag back when a button is clicked.
    connect(alert, &ui::PromptView::clickedButtonAtIndex, this, [this, alert](int index) {
        alertClicked(alert->tag(), index);
    });
    alert->present(m_base ? m_base->view() : nullptr);
}

void VelmImagePicker::alertClicked(int tag, int buttonIndex)
{
    // "Place markers" leads to the markers screen on the centred crop; "another photo" leaves
    // the user where they are.
    if (tag == kNoFaceAlertTag && buttonIndex == 1)
        next();
}

void VelmImagePicker::showFailureAlert(const QString &titleKey, const QString &messageKey)
{
    auto *alert = new ui::AlertView(ui::StringTable::text(titleKey), ui::StringTable::text(messageKey),
                                    ui::StringTable::text(QStringLiteral("ok")), {});
    // The tag is set, but no click handler is connected, so the button only closes the alert.
    alert->setTag(kFailureAlertTag);
    alert->present(m_base ? m_base->view() : nullptr);
}

void VelmImagePicker::dismissPresented()
{
    // Dismisses only when something is presented, so repeated calls are harmless.
    if (m_base && m_base->presentedViewController())
        m_base->dismissViewController(true);
}

void VelmImagePicker::removeDetectionView()
{
    if (m_detectionView)
        delete m_detectionView.data();
    m_detectionView = nullptr;
}

void VelmImagePicker::setDetectionView(FaceDetectionView *view)
{
    if (!view)
        m_detectionView = nullptr;
}

// ---- tablets: the instruction picture beside the popover ----------------------------------------

void VelmImagePicker::showInstructionView(QPoint centre)
{
    hideInstructionView();
    if (!m_base)
        return;
    // Parented to the window so it can sit outside the base view's bounds.
    QWidget *window = m_base->view()->window();
    const QPixmap image = ui::BundleImage::pixmap(QStringLiteral("home-choose-instructions-ipad.png"), m_device);
    auto *view = new ui::ImageView(image, window);
    view->sizeToFit();
    // Ignores the mouse, so touches reach the popover and the screen beneath.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *shadow = new QGraphicsDropShadowEffect(view);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(20);
    view->setGraphicsEffect(shadow);
    const QPoint inWindow = m_base->view()->mapTo(window, centre);
    // Centred horizontally on the anchor, with its centre 650 points above it.
    view->move(inWindow.x() - view->width() / 2, inWindow.y() - 650 - view->height() / 2);
    view->show();
    view->raise();
    // Held by QPointer, so hideInstructionView copes with a window already destroyed.
    m_instructionWindow = view;
}

void VelmImagePicker::hideInstructionView()
{
    if (m_instructionWindow)
        delete m_instructionWindow.data();
    m_instructionWindow = nullptr;
}

QWidget *VelmImagePicker::instructionWindow() const
{
    return m_instructionWindow;
}

} // namespace velm
