/*
 * Owns one screen's view, built lazily, and presents or dismisses another screen full size over
 * it, either sliding up from the bottom or turning through a FlipView. Both paths send the
 * appearance messages in the same order: the will-messages at once, the did-messages when the
 * animation ends, or straight away when not animated. The presenter keeps the presented screen
 * through m_presented, and the presented one points back through m_presenting, so a dismiss sent
 * to either side is done by the presenter.
 */
#include "ViewController.h"

#include "NavigationController.h"

#include <QPainter>
#include <cmath>

namespace velm::ui {

namespace {

// Stands in for the two screens while a flip turns them: the leaving screen narrows to its
// vertical axis, then the arriving one widens from it.
class FlipView : public QWidget {
public:
    FlipView(QWidget *parent, const QPixmap &front, const QPixmap &back) : QWidget(parent), m_front(front), m_back(back)
    {
        setGeometry(parent->rect());
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setProgress(double t)
    {
        m_t = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const bool firstHalf = m_t < 0.5;
        // |cos(t*pi)| runs from 1 at t = 0 to 0 at t = 0.5 and back to 1 at t = 1; at t = 0.25 the
        // picture is about 71% of the width.
        const double squeeze = std::abs(std::cos(m_t * M_PI));
        const QPixmap &pm = firstHalf ? m_front : m_back;
        const double w = width() * squeeze;
        // The height loss peaks at the midpoint: a 480-pixel-high view loses 0.06 * 480 = 28.8
        // pixels at both top and bottom.
        const double shrinkH = height() * 0.06 * (1.0 - squeeze);  // a hint of perspective
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRectF((width() - w) / 2.0, shrinkH, w, height() - 2 * shrinkH), pm, pm.rect());
    }

private:
    QPixmap m_front, m_back;
    double m_t = 0;
};

constexpr double kPresentDuration = 0.4;

} // namespace

ViewController::ViewController(QObject *parent) : QObject(parent) {}

ViewController::~ViewController()
{
    // The view is deleted with its screen, even though presentation reparents it into a host
    // widget.
    if (m_view)
        delete m_view.data();
}

QWidget *ViewController::view()
{
    if (!m_view) {
        // viewDidLoad runs after m_view is set, so an override may call view() without making a
        // second view.
        m_view = loadView();
        viewDidLoad();
    }
    return m_view;
}

QWidget *ViewController::loadView()
{
    return new QWidget;
}

void ViewController::presentViewController(ViewController *controller, bool animated, bool flip)
{
    // Only one screen can be presented at a time; a second call while one is up is ignored.
    if (!controller || m_presented)
        return;
    // Under a navigation controller the presented view covers its whole view, bars included.
    QWidget *host = m_navigationController ? m_navigationController->view() : view();
    // Made a QObject child, so the presented screen is deleted with its presenter if not dismissed
    // first.
    controller->setParent(this);
    controller->m_presenting = this;
    controller->m_presentationHost = host;
    controller->m_flip = flip;
    m_presented = controller;

    QWidget *v = controller->view();
    v->setParent(host);
    v->setGeometry(host->rect());
    v->hide();
    // The screen that receives the disappear messages: the navigation controller's top screen,
    // which may not be this one.
    ViewController *below = m_navigationController ? m_navigationController->topViewController() : this;
    QPointer<ViewController> belowGuard(below), self(this);
    QPointer<ViewController> presented(controller);
    controller->viewWillAppear(animated);
    if (below)
        below->viewWillDisappear(animated);
    // Captures by value through QPointers, so a screen deleted during the animation is skipped;
    // the view below is hidden only when the presented one is in place.
    auto finish = [=](bool) {
        if (!presented)
            return;
        presented->view()->move(0, 0);
        presented->view()->show();
        presented->view()->raise();
        if (belowGuard && belowGuard->isViewLoaded())
            belowGuard->view()->hide();
        if (belowGuard)
            belowGuard->viewDidDisappear(animated);
        presented->viewDidAppear(animated);
    };
    if (!animated) {
        finish(true);
        return;
    }
    AnimationOptions options;
    options.duration = kPresentDuration;
    if (flip) {
        // Pictures of the host as it is now and of the arriving view are taken before the
        // animation, so the FlipView draws only pictures while it turns.
        auto *flipView = new FlipView(host, host->grab(), v->grab());
        flipView->show();
        flipView->raise();
        QPointer<FlipView> fv(flipView);
        Animator::run(options, [fv](double t) { if (fv) fv->setProgress(t); },
                      [fv, finish](bool ok) {
                          finish(ok);
                          delete fv.data();
                      },
                      controller);
        return;
    }
    // Starts just below the host's bottom edge and slides up to the top.
    v->move(0, host->height());
    v->show();
    v->raise();
    options.curve = Curve::EaseOut;
    Animator::animate(v, "pos", QPoint(0, 0), options, finish);
}

void ViewController::dismissViewController(bool animated)
{
    // Sent to the presented screen: its presenter does the work.
    if (!m_presented && m_presenting) {
        m_presenting->dismissViewController(animated);
        return;
    }
    ViewController *presented = m_presented;
    if (!presented)
        return;
    QWidget *host = presented->m_presentationHost;
    ViewController *below = m_navigationController ? m_navigationController->topViewController() : this;
    QPointer<ViewController> belowGuard(below);
    QPointer<ViewController> presentedGuard(presented);
    // Cleared at once, so a new presentation may begin while this one still animates out.
    m_presented = nullptr;
    presented->viewWillDisappear(animated);
    if (below) {
        // The screen below is shown and resized before the animation, so it is visible behind the
        // leaving view.
        below->view()->show();
        below->view()->setGeometry(host->rect());
        below->viewWillAppear(animated);
    }
    auto finish = [=](bool) {
        if (presentedGuard) {
            presentedGuard->viewDidDisappear(animated);
            // The presented screen is deleted once its did-disappear message has been sent.
            delete presentedGuard.data();
        }
        if (belowGuard)
            belowGuard->viewDidAppear(animated);
    };
    if (!animated) {
        finish(true);
        return;
    }
    AnimationOptions options;
    options.duration = kPresentDuration;
    QWidget *v = presented->view();
    if (presented->m_flip) {
        // Turns from the leaving view to the screen below; with no screen below, the back side is
        // an empty picture and draws as black.
        auto *flipView = new FlipView(host, v->grab(), below ? below->view()->grab() : QPixmap());
        v->hide();
        flipView->show();
        flipView->raise();
        QPointer<FlipView> fv(flipView);
        Animator::run(options, [fv](double t) { if (fv) fv->setProgress(t); },
                      [fv, finish](bool ok) {
                          delete fv.data();
                          finish(ok);
                      });
        return;
    }
    options.curve = Curve::EaseIn;
    // Slides the view down past the host's bottom edge before it is deleted.
    Animator::animate(v, "pos", QPoint(0, host->height()), options, finish);
}

} // namespace velm::ui
