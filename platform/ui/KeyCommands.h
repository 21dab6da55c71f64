#pragma once
// The desktop's keys, for every screen of a window:
//
//   Escape           an alert or action sheet on screen: its cancel button (an alert with a
//                    single button: that button); otherwise the back or cancel button of the
//                    screen in front (the topmost one marked with setEscapeButton), or the
//                    close action of a panel open in front (addEscapeAction with a condition)
//   Enter, Return    an alert or action sheet on screen: its default button
//                    (PromptView::defaultButtonIndex)
//   Ctrl+Q, Ctrl+W   closes the window, as its close button does
//
// A prompt on screen takes every Escape and Enter, also when it has no button for the key, so
// that no key reaches the screen under it. Held keys do not repeat these commands.
//
// Thread safety: main thread only.
#include <functional>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace velm::ui {

class KeyCommands {
public:
    // Marks the button that Escape presses while its screen is in front. It must be a back or
    // cancel button; a hidden or disabled one is passed over.
    static void setEscapeButton(QAbstractButton *button);
    // For a screen whose Escape has no button on screen (a screen without a back button that
    // can still be cancelled): an invisible button marked for Escape, a child of parent, whose
    // clicked signal the screen connects to its cancel action.
    static QAbstractButton *addEscapeAction(QWidget *parent);
    // The same for a panel that opens and closes without being shown or hidden (it slides in
    // and out): the action counts only while applies() answers true; otherwise Escape passes
    // it over, to the marked buttons under it.
    static QAbstractButton *addEscapeAction(QWidget *parent, std::function<bool()> applies);
    // The marked button that Escape would press in the window now (null when none).
    static QAbstractButton *escapeButton(QWidget *window);
    // Acts on a key pressed in the window; returns whether the key was used.
    static bool handleKey(QWidget *window, const QKeyEvent *event);
};

} // namespace velm::ui
