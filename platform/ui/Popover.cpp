/*
 * Builds a popover as a transparent overlay covering the whole window, with a framed panel drawn
 * on it. presentFromRect works out where the panel and arrow go, moves the content's view into the
 * panel and calls the content's appear callbacks around showing it. A press outside the panel, or
 * Escape, dismisses it and emits didDismiss. m_shown guards against dismissing twice.
 */
#include "Popover.h"

#include "AppWindow.h"
#include "KeyCommands.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velm::ui {

namespace {
constexpr int kBorder = 8;  // frame around the content
constexpr int kArrow = 13;  // arrow height
constexpr int kMargin = 6;  // distance kept from the window's edges
} // namespace

Popover::Popover(ViewController *content) : m_content(content)
{
    // The content becomes a child, so it also goes when the popover is deleted.
    if (content)
        content->setParent(this);
    // Escape dismisses the popover as a touch outside it does; a panel inside it that has its
    // own Escape comes later among the children, so it goes first.
    connect(KeyCommands::addEscapeAction(this), &QAbstractButton::clicked, this, [this] {
        dismissPopoverAnimated(true);
        emit didDismiss();
    });
    hide();
}

Popover::~Popover()
{
    // Deleting the content here removes it from the children, so the QObject teardown does not
    // delete it again.
    if (m_content)
        delete m_content.data();
}

QRect Popover::panelGeometry() const
{
    return m_panel;
}

void Popover::presentFromRect(const QRect &rect, QWidget *view, bool animated)
{
    (void)animated;
    QWidget *window = view ? view->window() : AppWindow::keyWindow();
    if (!window || !m_content)
        return;
    setParent(window);
    // The overlay covers the window, so any press outside the panel reaches mousePressEvent.
    setGeometry(window->rect());
    const QRect anchor = view ? QRect(view->mapTo(window, rect.topLeft()), rect.size()) : rect;
    const QSize outer(m_contentSize.width() + 2 * kBorder, m_contentSize.height() + 2 * kBorder);
    // With the default 320 x 480 content, outer is 336 x 496. Below an anchor whose bottom is 100,
    // it fits only if 100 + 13 + 496 + 6 = 615 ≤ height; otherwise it goes above.
    m_arrowUp = anchor.bottom() + kArrow + outer.height() + kMargin <= height();
    const int y = m_arrowUp ? anchor.bottom() + kArrow : anchor.top() - kArrow - outer.height();
    int x = anchor.center().x() - outer.width() / 2;
    // The max keeps the upper bound at least kMargin, as std::clamp requires. A panel wider than
    // the window is pinned at kMargin.
    x = std::clamp(x, kMargin, std::max(kMargin, width() - outer.width() - kMargin));
    m_panel = QRect(QPoint(x, std::max(kMargin, y)), outer);
    // The tip stays 20 points inside the panel's ends, away from the 10-point rounded corners.
    m_arrowTip = QPoint(std::clamp(anchor.center().x(), m_panel.left() + 20, m_panel.right() - 20),
                        m_arrowUp ? anchor.bottom() : anchor.top());

    QWidget *content = m_content->view();
    content->setParent(this);
    content->setGeometry(m_panel.adjusted(kBorder, kBorder, -kBorder, -kBorder));
    m_content->viewWillAppear(animated);
    content->show();
    show();
    raise();
    m_shown = true;
    m_content->viewDidAppear(animated);
}

void Popover::dismissPopoverAnimated(bool animated)
{
    if (!m_shown)
        return;
    // Cleared first, so the second of Escape and an outside press does nothing.
    m_shown = false;
    if (m_content)
        m_content->viewWillDisappear(animated);
    hide();
    if (m_content)
        m_content->viewDidDisappear(animated);
}

void Popover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(m_panel), 10, 10);
    QPolygonF arrow;
    // The arrow's base sits one point inside the panel, so the shapes overlap and simplified()
    // merges them into one outline.
    const double edge = m_arrowUp ? m_panel.top() + 1 : m_panel.bottom() - 1;
    arrow << QPointF(m_arrowTip.x() - kArrow, edge) << QPointF(m_arrowTip) << QPointF(m_arrowTip.x() + kArrow, edge);
    path.addPolygon(arrow);
    path.setFillRule(Qt::WindingFill);
    p.setPen(QPen(QColor(212, 190, 140, 160), 1));
    p.setBrush(QColor(38, 29, 24, 245));
    p.drawPath(path.simplified());
}

void Popover::mousePressEvent(QMouseEvent *event)
{
    // Accepted even inside the panel, so a press on the frame reaches nothing beneath.
    event->accept();
    if (m_panel.contains(event->position().toPoint()))
        return;
    dismissPopoverAnimated(true);
    emit didDismiss();
}

} // namespace velm::ui
