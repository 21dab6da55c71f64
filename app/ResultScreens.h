#pragma once
// The product's result screen where the other screens push one: after the markers (to compute
// the caricature, or the filter the markers were placed for) and from the home screen's grid
// (to show a saved photo); and the markers screen the result screen goes back to.
#include <QString>
#include <functional>

namespace velm {

namespace ui {
class NavigationController;
}

// Fills the entries of the home screen, the photo road and the result screen; call once at
// start-up, after installPhotoFlow.
void installResultScreens();

// The command line's --confirm, which never waits for a person: takes the first face the face
// chooser offers, confirms the markers where they were placed as soon as the markers screen has
// settled, then calls settled once the result screen shows its result with the curtain gone,
// the bars in and the shake hint over. An alert that stops the road (no face found, a photo that
// cannot be read, a detection that failed) would wait for an answer: failed is called instead
// with its title and message, and nothing more is done. An alert that leaves the road going (the
// what's-new notice) is left where it is.
void confirmMarkersAutomatically(ui::NavigationController *navigation, std::function<void()> settled,
                                 std::function<void(const QString &alert)> failed);

// The command line's --open-filters: opens the filters panel of the result screen on top (as
// the filters button does); false when there is none to open.
bool openFiltersPanel(ui::NavigationController *navigation);

} // namespace velm
