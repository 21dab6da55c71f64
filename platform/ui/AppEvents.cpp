/*
 * Turns Qt's application state changes into the two activation signals, once for each real change.
 */
#include "AppEvents.h"

#include <QGuiApplication>

namespace velm::ui {

AppEvents &AppEvents::instance()
{
    static AppEvents *events = new AppEvents;  // lives as long as the process
    return *events;
}

void AppEvents::followApplicationState()
{
    // Later calls do nothing, so the connection is made only once.
    if (m_following || !qGuiApp)
        return;
    m_following = true;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        // m_active starts false, so an initial inactive state or a repeated state emits nothing.
        // Hand-posted notices do not change it.
        if (active == m_active)
            return;
        m_active = active;
        if (active)
            emit didBecomeActive();
        else
            emit willResignActive();
    });
}

} // namespace velm::ui
