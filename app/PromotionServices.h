#pragma once
// The promotion pieces that the product's screens carry: the home screen's more-apps corner
// button, and the installed-application answers refreshed at every activation.
#include <QString>
#include <functional>

namespace velm {

namespace ui {
class NavigationController;
}

// Fills the home screen's more-apps entry and follows the activations; call once at start-up,
// before the main interface is built (the scheme answers must be refreshed before the home
// screen checks its list on an activation).
void installPromotion();

// The command line's --more-apps: opens the panel as soon as the corner button has slid in.
void openMoreAppsWhenShown();

// The command line's --special-offer: makes the newest library photo the working photo and a
// special-offer screen for it, and pushes the screen above the home screen once its result has
// arrived (shown runs then). False with *error when the library is empty. Whether an offer
// comes at all depends on the configuration, the library and the foreground time (the log
// says where it stopped).
bool showSpecialOffer(ui::NavigationController *navigation, std::function<void()> shown, QString *error);

} // namespace velm
