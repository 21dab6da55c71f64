#pragma once
// The shake of the device. A desktop has no motion sensor, so a keyboard shortcut and an entry
// of the window's context menu (a right click anywhere in the window) stand in for it:
//
//   Ctrl+Shift+S   "Shake"
//
// A shake goes to the first responder, the one object that has asked for motion events (a
// screen, from its viewDidAppear). The first responder counts as none once it is destroyed.
//
// Thread safety: main thread only.
#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

namespace velm::ui {

class MotionResponder {
public:
    virtual ~MotionResponder() = default;
    // A shake has ended.
    virtual void motionEnded() = 0;
};

class MotionEvents : public QObject {
    Q_OBJECT
public:
    static MotionEvents &instance();
    static QKeySequence shakeShortcut();

    // Makes the responder the first responder; owner is the object whose lifetime it follows
    // (the screen itself). Adds the shortcut and the menu entry to the owner's window when the
    // window has none yet.
    void becomeFirstResponder(QObject *owner, MotionResponder *responder, QWidget *window);
    // Stops sending shakes to the responder when it is the first responder.
    void resignFirstResponder(MotionResponder *responder);
    MotionResponder *firstResponder() const;

    // Adds the shortcut and the context-menu entry to a top-level window (once per window).
    void installOn(QWidget *window);
    // A shake: sent to the first responder, if any.
    void shake();

private:
    MotionEvents() = default;
    QPointer<QObject> m_owner;
    MotionResponder *m_responder = nullptr;
};

} // namespace velm::ui
