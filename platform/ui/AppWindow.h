#pragma once
// The application window: a phone- or tablet-sized top-level widget showing one root screen,
// with views that lie above every screen (the corner images) and the alerts above those. It
// answers the desktop's keys (KeyCommands) wherever the keyboard focus lies inside it.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace velm::ui {

class ViewController;

class AppWindow : public QWidget {
    Q_OBJECT
public:
    // A window of the device's screen size in points.
    explicit AppWindow(const DeviceProfile &device = DeviceProfile::current(), QWidget *parent = nullptr);
    ~AppWindow() override;

    // The screen filling the window; owned by the window.
    void setRootViewController(ViewController *controller);
    ViewController *rootViewController() const;
    // Shows the window (the root screen is told it appears) and makes it the one alerts and
    // popovers go to.
    void makeKeyAndVisible();
    // Adds a view above the root screen and every view added before it.
    void addSubview(QWidget *view);

    // The window made key last (null before any).
    static AppWindow *keyWindow();
    // The window drawn at the device's scale, as the phone's screenshot would be.
    QImage snapshot() const;
    double deviceScale() const { return m_scale; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<ViewController> m_root;
    double m_scale = 1.0;
};

} // namespace velm::ui
