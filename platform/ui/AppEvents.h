#pragma once
// The application's activation notices: "did become active" when the application comes to
// the front, "will resign active" when it leaves it. On the desktop these follow Qt's
// application state (the window gaining or losing the focus); tests send them by hand.
//
// Thread safety: main thread only.
#include <QObject>

namespace velm::ui {

class AppEvents : public QObject {
    Q_OBJECT
public:
    static AppEvents &instance();
    // Follows QGuiApplication's application state from now on (the app calls it once).
    void followApplicationState();

    void postDidBecomeActive() { emit didBecomeActive(); }
    void postWillResignActive() { emit willResignActive(); }

signals:
    void didBecomeActive();
    void willResignActive();

private:
    AppEvents() = default;
    bool m_active = false;
    bool m_following = false;
};

} // namespace velm::ui
