#pragma once
// Whether a view takes touches, as the phone's views have a flag for it: with touches off,
// presses, releases, moves, wheel and key presses aimed at the view or anything inside it are
// dropped before they arrive, while the view keeps drawing as it was (unlike a disabled
// widget, nothing greys out, and the children's own enabled states are left alone).
//
//   UserInteraction::setEnabled(screenView, false);   // while a computation runs
//
// Application-wide shortcuts (the shake stand-in) still fire.
//
// Thread safety: main thread only.
#include <QWidget>

namespace velm::ui {

class UserInteraction {
public:
    static void setEnabled(QWidget *view, bool enabled);
    // False while the view or one of its ancestors has touches off.
    static bool isEnabled(const QWidget *view);
};

} // namespace velm::ui
