// The result screen: the computation's outcome and the way back to the markers.
#include "VelmResultViewController.h"
#include "VelmResultViewControllerReceiver.h"

#include "AlertView.h"
#include "ChoicesManager.h"
#include "Clock.h"
#include "ImageUtils.h"
#include "LibraryManager.h"
#include "Log.h"
#include "StringTable.h"
#include "UserInteraction.h"

#include <QFile>
#include <algorithm>
#include <cmath>

namespace velm {

namespace {

QString text(const char *key)
{
    return ui::StringTable::text(QString::fromLatin1(key));
}

} // namespace

// ---- the computation's outcome -------------------------------------------------------------

void VelmResultViewController::startTransformation(const std::shared_ptr<VelmTransformation> &transformation)
{
    // A null transformation is ignored and leaves any transformation already held in place.
    if (!transformation)
        return;
    // Holding it here keeps it alive until it reports. didSelectFilterWithId reads a null
    // m_transformation after its hook as "nothing started".
    m_transformation = transformation;
    // The delegate is set before the start, so a report made during the start still reaches this
    // screen.
    transformation->setDelegate(m_receiver);
    transformation->startTransformation();
}

bool VelmResultViewController::velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &transformation)
{
    if (!transformation)
        return false;
    const Image image = transformation->getImage();
    // The plain result computed again for a filter choice updates the entry like a filter.
    const bool filterRun = transformation->useOption || m_recomputingPlainResult;
    // The buttons stay off here. On failure computationFailed turns them back on when no save
    // runs; on success they wait for the save started below.
    setActionButtonsEnabled(false);
    if (image.isNull()) {
        Log::warning(QStringLiteral("the transformation gave no image: %1").arg(transformation->errorString()));
        computationFailed(filterRun);
    } else if (filterRun) {
        if (m_filtersPanel)
            m_filtersPanel->stopActivity();
        if (hideBarsAuto)
            hideBarsAnimated(true, 0);
        const bool flash = useFilterFlash;
        // With the flash on, a filter chosen from the panel shows after 0.8 s with a flash. A
        // filter prepared behind the curtain (m_shouldDoFilter) shows at once, still flashing.
        displayImage(image, flash && !m_shouldDoFilter ? kFilterFlashDelay : 0, flash);
        saveFilteredAsynchroniously();
    } else {
        displayImage(image, 0);
        saveAsynchroniously();
        ChoicesManager::sharedManager().setRollHasNewPhoto(true);
    }
    // finishComputation runs on every outcome, after the image or the failure has been handled.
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
            // The panel's selection and the chosen id go back to the filter shown before the
            // choice.
            m_filtersPanel->setFilterSelectedWithId(m_previousFilterId);
        }
        cm.setFilterId(m_previousFilterId);
    } else if (m_previewImage.isNull()) {
        setPreviewImage(cm.originalImage());
    }
    // While a library save runs the buttons stay off; the save's end turns them on.
    if (m_savesRunning == 0)
        setActionButtonsEnabled(true);
    auto *alert = new ui::AlertView(text("result failed title"), text("result failed text"), text("ok"), {});
    alert->present(view()->window());
}

// ---- back to the markers -------------------------------------------------------------------

void VelmResultViewController::backToMarks()
{
    // Touches stay off until goToMarkers leaves, or turns them back on when no markers screen
    // exists.
    ui::UserInteraction::setEnabled(view(), false);
    // A new receiver per detection: an answer that comes after the time-out finds none.
    m_detectionReceiver = std::make_shared<Receiver>(this);
    // Any earlier time-out is cancelled, so only one is ever pending.
    if (m_detectionTimeout)
        Scheduler::current()->cancel(m_detectionTimeout);
    // The guard makes a time-out that fires after the screen is destroyed do nothing.
    QPointer<VelmResultViewController> self(this);
    m_detectionTimeout = Scheduler::current()->after(kDetectionTimeout, [self] {
        if (self)
            self->detectionTimedOut();
    });
    ResultScreenServices::detect(ChoicesManager::sharedManager().originalImage(), m_detectionReceiver);
}

void VelmResultViewController::detectionTimedOut()
{
    // Clearing the timer id makes isWaitingForDetection false. Dropping the receiver leaves a late
    // answer with nowhere to go.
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
    // A missing detector or an empty face list is handled as no face. Otherwise only the first
    // face is used.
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
    // All landmarks are cleared so the markers screen starts from the default square alone.
    cm.setFaceRect(defaultFaceSquare(ImageUtils::getImagePixelSize(cm.originalImage()), m_device));
    cm.setEyeLPos(QPointF());
    cm.setEyeRPos(QPointF());
    cm.setMouthPos(QPointF());
    cm.setChinPos(QPointF());
    goToMarkers();
}

// For example, with the phone's share 220 / 320 = 0.6875 and a 1000 × 1500 photo: side 687.5,
// centre (500, 600), square (156.25, 256.25, 687.5, 687.5).
QRectF VelmResultViewController::defaultFaceSquare(QSizeF photoSize, const DeviceProfile &device)
{
    // The photo picker's square is 220 of 320 points wide on phones, 600 of 768 on tablets.
    const double share = FaceDetector::defaultFaceSquare(device).width() / ImageUtils::getImageSizeForThisScreen(device).width();
    // A non-finite share, from a zero-width screen size, gives a zero-sized square.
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
    // m_leaving tells didSelectFilterWithId that a missing transformation is a departure, not a
    // filter run that failed to start.
    m_leaving = true;
    QList<ui::ViewController *> stack = nav->viewControllers();
    // The markers screen goes just below this one; if this screen is not in the stack, indexOf
    // gives -1 and it goes at the bottom.
    stack.insert(std::max<qsizetype>(0, stack.indexOf(this)), marks);
    nav->setViewControllers(stack, false);
    // The stack is replaced without animation, then the animated pop reveals the markers screen.
    nav->popViewControllerAnimated(true);
}

} // namespace velm
