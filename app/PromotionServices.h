#pragma once
// The promotion pieces that the product's screens carry: the home screen's more-apps corner
// button, and the installed-application answers refreshed at every activation.
namespace velm {

// Fills the home screen's more-apps entry and follows the activations; call once at start-up,
// before the main interface is built (the scheme answers must be refreshed before the home
// screen checks its list on an activation).
void installPromotion();

// The command line's --more-apps: opens the panel as soon as the corner button has slid in.
void openMoreAppsWhenShown();

} // namespace velm
