#pragma once
// One screen: a view built in code on first use, and the appearance messages that the
// navigation controller and modal presentation send around their animations.
//
// Thread safety: main thread only.
#include "Animator.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace velm::ui {

class NavigationController;

class ViewController : public QObject {
    Q_OBJECT
public:
    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    // The screen's view: made by loadView, then viewDidLoad, on the first call.
    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }

    // The navigation controller whose stack holds this screen (null when none).
    NavigationController *navigationController() const { return m_navigationController; }

    // Presents another screen over this one's navigation controller (or this screen's own view),
    // full size, sliding up or, with flip, turning about the vertical axis. Ownership passes to
    // this screen until the presented screen is dismissed.
    void presentViewController(ViewController *controller, bool animated, bool flip = false);
    // Sent to the presenting screen or to the presented one: removes the presented screen.
    void dismissViewController(bool animated);
    ViewController *presentedViewController() const { return m_presented; }
    ViewController *presentingViewController() const { return m_presenting; }

    // Overrides. loadView makes a plain widget; the others do nothing.
    virtual QWidget *loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }

private:
    friend class NavigationController;
    QPointer<QWidget> m_view;
    NavigationController *m_navigationController = nullptr;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    QWidget *m_presentationHost = nullptr;
    bool m_flip = false;
};

} // namespace velm::ui
