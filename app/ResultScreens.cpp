#include "ResultScreens.h"

#include "ChoicesManager.h"
#include "Clock.h"
#include "HomeScreenServices.h"
#include "MarksViewController.h"
#include "NavigationController.h"
#include "PhotoFlowServices.h"
#include "ResultScreenServices.h"
#include "ResultViewController.h"
#include "Rideau.h"
#include "VelmFiltersView.h"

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
    QPointer<VelmMarksViewController> confirming;
    bool done = false;
};

void poll(const std::shared_ptr<AutoConfirm> &state)
{
    ui::NavigationController *nav = state->navigation;
    if (!nav || state->done)
        return;
    if (!nav->isTransitioning()) {
        ui::ViewController *top = nav->topViewController();
        if (auto *marks = qobject_cast<VelmMarksViewController *>(top); marks && state->confirming != marks) {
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

void confirmMarkersAutomatically(ui::NavigationController *navigation, std::function<void()> settled)
{
    auto state = std::make_shared<AutoConfirm>();
    state->navigation = navigation;
    state->settled = std::move(settled);
    poll(state);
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
