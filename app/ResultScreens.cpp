#include "ResultScreens.h"

#include "AlertView.h"
#include "ChoicesManager.h"
#include "ChoosePicViewController.h"
#include "Clock.h"
#include "HomeScreenServices.h"
#include "MarksViewController.h"
#include "NavigationController.h"
#include "PhotoFlowServices.h"
#include "PromptView.h"
#include "ResultScreenServices.h"
#include "ResultViewController.h"
#include "Rideau.h"
#include "VelmFaceChooserViewController.h"
#include "VelmFiltersView.h"
#include "VelmImagePicker.h"

#include <QPointer>

namespace velm {

void installResultScreens()
{
    PhotoFlowServices::shared().makeResultScreen = [](bool shouldDoFilter, const QString &photoName) {
        auto *screen = new ResultViewController;
        screen->setShouldDoProcess(true);
        screen->setShouldDoFilter(shouldDoFilter);
        screen->setPhotoName(photoName);
        return screen;
    };
    PhotoFlowServices::shared().makeSavedResultScreen = [](const QString &photoName) {
        auto *screen = new ResultViewController;
        screen->setPhotoName(photoName);
        screen->setShowOriginal(false);
        return screen;
    };
    HomeScreenServices::shared().makeResultScreen = [](const QString &photoName, bool showOriginal) {
        auto *screen = new ResultViewController;
        screen->setPhotoName(photoName);
        screen->setShowOriginal(showOriginal);
        return screen;
    };
    ResultScreenServices::shared().makeMarksScreen = [](const QStringList &markersType, bool shouldDoFilter) {
        auto *screen = new MarksViewController;
        screen->setMarkersType(markersType);
        screen->setShouldDoFilter(shouldDoFilter);
        return screen;
    };
    // The filters panel of the bundle's list.
    ResultScreenServices::shared().makeFiltersPanel = [](std::function<void(int)> didSelect) {
        return VelmFiltersView::makePanel(std::move(didSelect));
    };
    // The face detector of the photo road, so both roads detect alike.
    ResultScreenServices::shared().startDetection = [](const Image &photo, std::weak_ptr<FaceDetectorDelegate> delegate) {
        PhotoFlowServices::detect(photo, std::move(delegate));
    };
}

namespace {

constexpr double kPollInterval = 0.1;
constexpr double kMarkersSettle = 1.0;  // the help banner's slide
constexpr double kBarsSettle = 1.0;     // the bars' 0.5 s slide, with room to spare

struct AutoConfirm {
    QPointer<ui::NavigationController> navigation;
    std::function<void()> settled;
    std::function<void(const QString &)> failed;
    QPointer<VelmFaceChooserViewController> choosing;
    QPointer<VelmMarksViewController> confirming;
    bool done = false;
};

// The words of the alert in front: its title, then its message when it has one.
QString alertText(const ui::PromptView *prompt)
{
    const auto *alert = qobject_cast<const ui::AlertView *>(prompt);
    const QString message = alert ? alert->message() : QString();
    if (prompt->title().isEmpty())
        return message;
    return message.isEmpty() ? prompt->title() : prompt->title() + QStringLiteral(": ") + message;
}

// Whether the photo road has stopped on the screen in front: the photo-source screen once its
// detection has ended without going on (no face, a failure), or the face chooser once a face
// was chosen without going on (a photo that cannot be read). Alerts that do not stop the road
// (the what's-new notice at a first launch) are left where they are, as a person would.
bool roadStopped(ui::ViewController *top, const AutoConfirm &state)
{
    if (auto *source = qobject_cast<ChoosePicViewController *>(top)) {
        const VelmImagePicker *picker = source->imagePicker();
        return picker && !picker->detectionView() && !picker->isCuttingWorkingPhoto();
    }
    return top && top == state.choosing.data();
}

void poll(const std::shared_ptr<AutoConfirm> &state)
{
    ui::NavigationController *nav = state->navigation;
    if (!nav || state->done)
        return;
    if (!nav->isTransitioning()) {
        ui::ViewController *top = nav->topViewController();
        const QList<ui::PromptView *> prompts = ui::PromptView::visiblePrompts();
        if (!prompts.isEmpty() && roadStopped(top, *state)) {
            state->done = true;
            state->failed(alertText(prompts.last()));
            return;
        }
        if (auto *chooser = qobject_cast<VelmFaceChooserViewController *>(top); chooser && state->choosing != chooser) {
            // The first face offered, as a touch on the first button.
            state->choosing = chooser;
            chooser->goToFace(0);
        } else if (auto *marks = qobject_cast<VelmMarksViewController *>(top); marks && state->confirming != marks) {
            state->confirming = marks;
            QPointer<VelmMarksViewController> guard(marks);
            Scheduler::current()->after(kMarkersSettle, [guard] {
                if (guard)
                    guard->validPointers();
            });
        } else if (auto *result = qobject_cast<VelmResultViewController *>(top)) {
            const bool hintOver = !result->shakeView() || ChoicesManager::sharedManager().shakeMessageShown();
            if (!result->transformation() && !result->rideau() && result->barsVisible() && hintOver) {
                state->done = true;
                Scheduler::current()->after(kBarsSettle, state->settled);
                return;
            }
        }
    }
    Scheduler::current()->after(kPollInterval, [state] { poll(state); });
}

} // namespace

void confirmMarkersAutomatically(ui::NavigationController *navigation, std::function<void()> settled,
                                 std::function<void(const QString &alert)> failed)
{
    auto state = std::make_shared<AutoConfirm>();
    state->navigation = navigation;
    state->settled = std::move(settled);
    state->failed = std::move(failed);
    // From the event loop: failed may end it.
    Scheduler::current()->after(0, [state] { poll(state); });
}

bool openFiltersPanel(ui::NavigationController *navigation)
{
    auto *result = navigation ? qobject_cast<VelmResultViewController *>(navigation->topViewController()) : nullptr;
    if (!result || !result->views().filtersButton->isVisible())
        return false;
    result->toggleFiltersView();
    return result->filtersViewIsOpen();
}

} // namespace velm
