#pragma once
// A tablet popover: a framed panel holding a screen, with an arrow pointing at the rectangle
// it was presented from. A touch outside the panel dismisses it (and sends didDismiss).
//
// The popover owns its content screen; deleting a popover that is shown removes it at once.
//
// Thread safety: main thread only.
#include "ViewController.h"

#include <QPointer>
#include <QWidget>

namespace velm::ui {

class Popover : public QWidget {
    Q_OBJECT
public:
    explicit Popover(ViewController *content);
    ~Popover() override;

    ViewController *contentViewController() const { return m_content; }
    // The content's size in points (320 x 480 unless set).
    void setPopoverContentSize(const QSize &size) { m_contentSize = size; }
    QSize popoverContentSize() const { return m_contentSize; }

    // rect is in view's coordinates; the panel goes below the rectangle when it fits, else
    // above it.
    void presentFromRect(const QRect &rect, QWidget *view, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return m_shown; }
    // The panel's rectangle in the window (tests).
    QRect panelGeometry() const;

signals:
    // Sent when a touch outside the panel dismissed it.
    void didDismiss();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<ViewController> m_content;
    QSize m_contentSize{320, 480};
    QRect m_panel;
    QPoint m_arrowTip;
    bool m_arrowUp = true;
    bool m_shown = false;
};

} // namespace velm::ui
