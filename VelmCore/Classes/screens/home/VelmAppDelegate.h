#pragma once
// The application delegate: installs the navigation stack in the window at launch, runs the
// what's-new check, lays the four corner images over the window's corners (above every
// screen, letting touches through), and keeps the foreground clock in the settings:
//
//   "lastDidBecomeActive"       now, at every activation
//   "lastTimeInterstitial"      now, at every activation
//   "specialAdTimeAccumulated"  += now - "lastDidBecomeActive", at every resignation (nothing
//                               is added while no activation has been stored)
//
// Times are seconds since 2001 from the injected clock. A URL opened into the application goes
// to the social-network client, whose answer is returned.
//
// Thread safety: main thread only.
#include "AppWindow.h"
#include "ImageView.h"
#include "NavigationController.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

namespace velm {

class VelmHomeViewController;

class VelmAppDelegate : public QObject {
    Q_OBJECT
public:
    // What the delegate hands to parts built elsewhere; empty entries do nothing (an empty
    // URL handler answers false).
    struct Services {
        std::function<void()> whatsNewCheck;
        std::function<void()> socialNetworkDidBecomeActive;
        std::function<bool(const QUrl &)> socialNetworkHandleUrl;
    };
    static Services &services();

    // The object graph of the main interface: the window (owned by the delegate), the
    // navigation controller (owned by the window once launched) whose root is the home screen.
    VelmAppDelegate(ui::AppWindow *window, ui::NavigationController *navigationController,
                    VelmHomeViewController *viewController, QObject *parent = nullptr);
    ~VelmAppDelegate() override;

    ui::AppWindow *window() const { return m_window.get(); }
    ui::NavigationController *navigationController() const { return m_navigationController; }
    VelmHomeViewController *viewController() const { return m_viewController; }
    // The four corner image views, in the order top-left, top-right, bottom-left, bottom-right.
    QList<ui::ImageView *> cornerViews() const { return m_corners; }

    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    bool openURL(const QUrl &url);

private:
    std::unique_ptr<ui::AppWindow> m_window;
    ui::NavigationController *m_navigationController;
    VelmHomeViewController *m_viewController;
    QList<ui::ImageView *> m_corners;
};

} // namespace velm
