/*
 * Keeps a stack of screens and changes it through one routine, transition, which push, pop,
 * pop-to-root and setViewControllers all use. transition replaces m_stack at once, lays the new
 * top screen into the StackView and sends the will-appear and will-disappear calls. It then slides
 * the two views with Animator under a shield that covers the stack view. finishTransition runs
 * when the slide ends or before the next transition starts; it sends the did calls and deletes
 * screens that left the stack, so at most one slide is ever pending.
 */
#include "NavigationController.h"

#include <QResizeEvent>

namespace velm::ui {

namespace {

// The navigation controller's view: keeps the shown screen filling it.
class StackView : public QWidget {
public:
    explicit StackView(NavigationController *nav) : m_nav(nav) {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // During a slide the animation positions the views; setting their geometry here would snap
        // them back mid-move.
        if (m_nav->isTransitioning())
            return;
        for (QObject *child : children()) {
            if (auto *w = qobject_cast<QWidget *>(child); w && w->isVisible())
                w->setGeometry(rect());
        }
    }

private:
    NavigationController *m_nav;
};

} // namespace

NavigationController::NavigationController(ViewController *root, QObject *parent) : ViewController(parent)
{
    if (root) {
        // The root becomes a QObject child, so it is deleted with this controller.
        root->setParent(this);
        root->m_navigationController = this;
        m_stack.append(root);
    }
}

NavigationController::~NavigationController()
{
    setDelegate(nullptr);
    if (m_transition)
        Animator::cancel(m_transition);
    // Screens are QObject children: deleted with this object; their views go with ours.
}

QWidget *NavigationController::loadView()
{
    auto *view = new StackView(this);
    view->setObjectName(QStringLiteral("NavigationView"));
    // Hidden until a slide; then it lies over both screens and takes mouse presses so neither can
    // be clicked mid-move.
    m_shield = new QWidget(view);
    m_shield->hide();
    if (auto *root = rootViewController()) {
        root->view()->setParent(view);
        root->view()->show();
        // Lowered so the shield and screens pushed later lie above the root.
        root->view()->lower();
    }
    return view;
}

void NavigationController::viewWillAppear(bool animated)
{
    if (auto *top = topViewController())
        top->viewWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    if (auto *top = topViewController())
        top->viewDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated)
{
    if (auto *top = topViewController())
        top->viewWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    if (auto *top = topViewController())
        top->viewDidDisappear(animated);
}

void NavigationController::layoutChild(ViewController *controller)
{
    QWidget *v = controller->view();
    if (v->parentWidget() != view())
        v->setParent(view());
    v->setGeometry(view()->rect());
    v->show();
}

void NavigationController::setDelegate(NavigationControllerDelegate *delegate)
{
    m_delegate = delegate;
    // A delegate that is also a QObject is watched through a QPointer, so delegate() returns null
    // once it is destroyed; any other delegate is returned as given.
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
}

NavigationControllerDelegate *NavigationController::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    // A null screen, or one already on the stack, is ignored.
    if (!controller || m_stack.contains(controller))
        return;
    QList<ViewController *> next = m_stack;
    next.append(controller);
    transition(next, animated, true);
}

ViewController *NavigationController::popViewControllerAnimated(bool animated)
{
    if (m_transition)
        finishTransition();
    // The root alone cannot be popped; the result is null then.
    if (m_stack.size() < 2)
        return nullptr;
    // The returned screen is queued in m_discard and deleted when this transition finishes, so the
    // caller must not hold it past that.
    ViewController *top = m_stack.last();
    transition(m_stack.mid(0, m_stack.size() - 1), animated, false);
    return top;
}

void NavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (m_transition)
        finishTransition();
    if (m_stack.size() < 2)
        return;
    transition(m_stack.mid(0, 1), animated, false);
}

void NavigationController::setViewControllers(const QList<ViewController *> &controllers, bool animated)
{
    if (controllers.isEmpty())
        return;
    // Forward when the new top was not on the stack: replacing [A, B] with [A, C] slides C in,
    // while replacing it with [A] slides back to A.
    transition(controllers, animated, !m_stack.contains(controllers.last()));
}

void NavigationController::transition(const QList<ViewController *> &newStack, bool animated, bool forward)
{
    if (m_transition)
        finishTransition();
    // view() loads the stack view on first use, and layoutChild below needs it.
    view();  // the stack view must exist before screens are placed in it
    ViewController *from = topViewController();
    ViewController *to = newStack.last();
    // Screens dropped from the stack are only queued here, since their views may still be sliding;
    // finishTransition deletes them.
    for (ViewController *c : m_stack) {
        if (!newStack.contains(c))
            m_discard.append(c);
    }
    m_stack = newStack;
    for (ViewController *c : m_stack) {
        c->setParent(this);
        c->m_navigationController = this;
    }
    // The same top needs no slide; finishing at once still deletes any dropped screens.
    if (from == to) {
        finishTransition();
        return;
    }
    m_from = from;
    m_to = to;
    m_animated = animated;

    layoutChild(to);
    to->viewWillAppear(animated);
    if (from)
        from->viewWillDisappear(animated);
    if (auto *d = delegate())
        d->navigationControllerWillShow(this, to, animated);

    const int w = view()->width();
    QWidget *toView = to->view();
    QWidget *fromView = from ? from->view() : nullptr;
    // The screen that moves across the whole width lies on top.
    if (forward || !fromView)
        toView->raise();
    else
        fromView->raise();
    m_shield->setGeometry(view()->rect());
    m_shield->show();
    m_shield->raise();

    // Guards let the slide skip a view deleted mid-animation.
    QPointer<QWidget> toGuard(toView), fromGuard(fromView);
    auto apply = [=](double e) {
        // With w = 300, near is -100: halfway through a push the new view is at x 150 and the old
        // at -50; at the end they are at 0 and -100.
        const int near = -w / 3;
        if (forward) {
            if (toGuard)
                toGuard->move(int(std::lround(w * (1.0 - e))), 0);
            if (fromGuard)
                fromGuard->move(int(std::lround(near * e)), 0);
        } else {
            if (fromGuard)
                fromGuard->move(int(std::lround(w * e)), 0);
            if (toGuard)
                toGuard->move(int(std::lround(near * (1.0 - e))), 0);
        }
    };
    // Without animation the final positions are set at once, and Animator gets no step function.
    if (animated)
        apply(0.0);
    else
        apply(1.0);
    AnimationOptions options;
    options.duration = animated ? kSlideDuration : 0.0;
    options.curve = Curve::EaseInOut;
    m_transition = Animator::run(options, animated ? std::function<void(double)>(apply) : nullptr,
                                 [this](bool finished) {
                                     // Only a completed run finishes here; when a run is
                                     // cancelled, whoever cancels it calls finishTransition.
                                     if (finished)
                                         finishTransition();
                                 },
                                 this);
}

void NavigationController::finishTransition()
{
    if (m_transition) {
        const Animator::Id id = m_transition;
        // Cleared before cancelling, so nothing reached from the cancel sees a slide still
        // running.
        m_transition = 0;
        Animator::cancel(id);
    }
    m_shield->hide();
    ViewController *to = m_to;
    ViewController *from = m_from;
    m_to = nullptr;
    m_from = nullptr;
    if (to)
        to->view()->setGeometry(view()->rect());
    // The old view is hidden and moved back to x 0, ready to be shown again if it returns to the
    // top.
    if (from && from != to && from->isViewLoaded()) {
        from->view()->hide();
        from->view()->move(0, 0);
        from->viewDidDisappear(m_animated);
    }
    if (to)
        to->viewDidAppear(m_animated);
    if (auto *d = delegate(); to && d)
        d->navigationControllerDidShow(this, to, m_animated);
    // The list is copied and cleared first, so a transition started from a did-appear or delegate
    // call keeps its own discards.
    const auto discard = m_discard;
    m_discard.clear();
    for (const auto &c : discard) {
        // The QPointer skips screens already deleted, and a screen put back on the stack meanwhile
        // is kept.
        if (c && !m_stack.contains(c.data())) {
            c->m_navigationController = nullptr;
            delete c.data();
        }
    }
}

} // namespace velm::ui
