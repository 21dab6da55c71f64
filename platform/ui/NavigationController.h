#pragma once
// A stack of screens in one view: push slides the new screen in from the right, pop slides it
// out to the right, and the screen below moves by a third of the width behind it. One
// delegate is told before a screen is shown and once it has been shown, after the animation
// (or on the next turn of the main loop without animation).
//
// Owns every screen on its stack; a popped screen is deleted once its animation has ended.
// A push or pop asked for while another runs first brings the running one to its end.
//
// Thread safety: main thread only.
#include "ViewController.h"

#include <QList>

namespace velm::ui {

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShow(NavigationController *nav, ViewController *controller, bool animated)
    {
        (void)nav, (void)controller, (void)animated;
    }
    virtual void navigationControllerDidShow(NavigationController *nav, ViewController *controller, bool animated)
    {
        (void)nav, (void)controller, (void)animated;
    }
};

class NavigationController : public ViewController {
    Q_OBJECT
public:
    // Seconds of a push or pop slide.
    static constexpr double kSlideDuration = 0.35;

    explicit NavigationController(ViewController *root, QObject *parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController *controller, bool animated);
    // Returns the popped screen (deleted once the slide has ended), or null at the root.
    ViewController *popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);
    // Replaces the whole stack; the last screen is shown (animated like a push when it is new).
    void setViewControllers(const QList<ViewController *> &controllers, bool animated);

    QList<ViewController *> viewControllers() const { return m_stack; }
    ViewController *topViewController() const { return m_stack.isEmpty() ? nullptr : m_stack.last(); }
    ViewController *rootViewController() const { return m_stack.isEmpty() ? nullptr : m_stack.first(); }
    bool isTransitioning() const { return m_transition != 0; }

    // Not owned. A delegate that is also a QObject (a screen) counts as none once deleted.
    void setDelegate(NavigationControllerDelegate *delegate);
    NavigationControllerDelegate *delegate() const;

    QWidget *loadView() override;
    // The navigation controller's own appearance is its top screen's.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void transition(const QList<ViewController *> &newStack, bool animated, bool forward);
    void finishTransition();
    void layoutChild(ViewController *controller);

    QList<ViewController *> m_stack;
    NavigationControllerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    Animator::Id m_transition = 0;
    QWidget *m_shield = nullptr;
    // The running transition: who leaves, who arrives, and which screens to delete at its end.
    QPointer<ViewController> m_from, m_to;
    QList<QPointer<ViewController>> m_discard;
    bool m_animated = false;

    friend class ViewController;
};

} // namespace velm::ui
