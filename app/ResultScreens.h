#pragma once
// The product's result screen where the other screens push one: after the markers (to compute
// the caricature, or the filter the markers were placed for) and from the home screen's grid
// (to show a saved photo); and the markers screen the result screen goes back to.
#include <functional>

namespace velm {

namespace ui {
class NavigationController;
}

// Fills the entries of the home screen, the photo road and the result screen; call once at
// start-up, after installPhotoFlow.
void installResultScreens();

// The command line's --confirm: confirms the markers where they were placed as soon as the
// markers screen has settled, then calls settled once the result screen shows its result with
// the curtain gone, the bars in and the shake hint over.
void confirmMarkersAutomatically(ui::NavigationController *navigation, std::function<void()> settled);

// The command line's --open-filters: opens the filters panel of the result screen on top (as
// the filters button does); false when there is none to open.
bool openFiltersPanel(ui::NavigationController *navigation);

} // namespace velm
