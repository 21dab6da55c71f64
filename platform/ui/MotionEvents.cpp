/*
 * Keeps one process-wide first responder for shakes and delivers a shake to it when the action
 * added to a window fires. The responder is handed out only while its owner lives: the owner is
 * held by QPointer, which clears on destruction, while the raw responder pointer would not.
 */
#include "MotionEvents.h"

#include <QAction>
#include <QWidget>

namespace velm::ui {

namespace {
const char *const kInstalledProperty = "velmShakeInstalled";
}

MotionEvents &MotionEvents::instance()
{
    // Allocated once and never deleted, so it outlives every window whose action is connected to
    // it.
    static MotionEvents *events = new MotionEvents;
    return *events;
}

QKeySequence MotionEvents::shakeShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
}

void MotionEvents::becomeFirstResponder(QObject *owner, MotionResponder *responder, QWidget *window)
{
    m_owner = owner;
    m_responder = responder;
    if (window)
        installOn(window);
}

void MotionEvents::resignFirstResponder(MotionResponder *responder)
{
    // A responder that is not the current one changes nothing.
    if (m_responder == responder) {
        m_responder = nullptr;
        m_owner = nullptr;
    }
}

MotionResponder *MotionEvents::firstResponder() const
{
    return m_owner ? m_responder : nullptr;
}

void MotionEvents::installOn(QWidget *window)
{
    // The property marks a window already given the action, so a second call adds no duplicate
    // shortcut.
    if (!window || window->property(kInstalledProperty).toBool())
        return;
    window->setProperty(kInstalledProperty, true);
    auto *action = new QAction(tr("Shake"), window);
    action->setShortcut(shakeShortcut());
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, &MotionEvents::shake);
    window->addAction(action);
    // This menu policy makes a right click list the window's actions, Shake among them.
    window->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MotionEvents::shake()
{
    if (MotionResponder *r = firstResponder())
        r->motionEnded();
}

} // namespace velm::ui
