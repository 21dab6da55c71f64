/*
 * Draws a translucent speech bubble with centred text and a tail on its bottom edge, fading in
 * when shown. clampedTailX keeps the tail between the corners, bodyRect and bubblePath build the
 * shape from the widget size, and paintEvent draws it at the current alpha. follow keeps the
 * bubble at a fixed offset from an anchor widget through an event filter.
 */
#include "VelmFiltersMessage.h"

#include "Animator.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace velm {

VelmFiltersMessage::VelmFiltersMessage(const QRect &frame, const QString &message, QWidget *parent)
    : QWidget(parent), m_message(message)
{
    setGeometry(frame);
    m_tailX = middleTailX(size());
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VelmFiltersMessage::setAlpha(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

void VelmFiltersMessage::setTailX(double x)
{
    m_tailX = clampedTailX(size(), x);
    update();
}

void VelmFiltersMessage::show()
{
    QWidget::show();
    // Raised first so the bubble fades in above its siblings.
    raise();
    ui::AnimationOptions fade;
    fade.duration = kShowDuration;
    ui::Animator::animate(this, "alpha", 1.0, fade);
}

void VelmFiltersMessage::follow(QWidget *anchor, QPoint offset)
{
    // The old anchor stops being watched before the switch; passing null just detaches.
    if (m_anchor)
        m_anchor->removeEventFilter(this);
    m_anchor = anchor;
    m_offset = offset;
    if (!anchor)
        return;
    anchor->installEventFilter(this);
    // Clears the pointer when the anchor is destroyed, so eventFilter never reads a dead widget.
    connect(anchor, &QObject::destroyed, this, [this] { m_anchor = nullptr; });
    move(anchor->pos() + offset);
}

bool VelmFiltersMessage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_anchor && event->type() == QEvent::Move)
        move(m_anchor->pos() + m_offset);
    // Returns false so the anchor still handles its own Move event.
    return false;
}

double VelmFiltersMessage::clampedTailX(QSizeF size, double tailX)
{
    const double W = size.width() - 2;
    // The tail's feet must stay on the straight part of the bottom edge, between the two corner
    // arcs; a NaN, or a bubble too narrow for that, gets the middle instead.
    const double lowest = 1 + kCornerRadius + kTailWidth / 2, highest = W + 1 - kCornerRadius - kTailWidth / 2;
    if (std::isnan(tailX) || highest < lowest)
        return middleTailX(size);
    return std::clamp(tailX, lowest, highest);
}

// The 1-point margin keeps the 1-point outline inside the widget; the 9 points left under the body
// hold the tail.
QRectF VelmFiltersMessage::bodyRect(QSizeF size)
{
    // (1, 1) to (W + 1, H + 1), W and H the size less 2 and 10.
    return QRectF(1, 1, size.width() - 2, size.height() - 10);
}

QPainterPath VelmFiltersMessage::bubblePath(QSizeF size, double tailX)
{
    // The tail hangs from the body's bottom edge at tailX, its tip kTailDepth below it.
    const QRectF body = bodyRect(size);
    const double r = kCornerRadius;
    const double left = body.left(), top = body.top(), right = left + body.width(), bottom = top + body.height();
    const double mid = clampedTailX(size, tailX);
    QPainterPath path;
    path.moveTo(left, top + r);
    path.lineTo(left, bottom - r);
    // Quarter-circle arcs at each corner in turn (bottom left, bottom right, top right, top left),
    // with the tail inserted along the bottom edge.
    path.arcTo(QRectF(left, bottom - 2 * r, 2 * r, 2 * r), 180, 90);
    path.lineTo(mid - kTailWidth / 2, bottom);
    path.lineTo(mid, bottom + kTailDepth);
    path.lineTo(mid + kTailWidth / 2, bottom);
    path.lineTo(right - r, bottom);
    path.arcTo(QRectF(right - 2 * r, bottom - 2 * r, 2 * r, 2 * r), 270, 90);
    path.lineTo(right, top + r);
    path.arcTo(QRectF(right - 2 * r, top, 2 * r, 2 * r), 0, 90);
    path.lineTo(left + r, top);
    path.arcTo(QRectF(left, top, 2 * r, 2 * r), 90, 90);
    path.closeSubpath();
    return path;
}

void VelmFiltersMessage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One opacity covers fill, outline and text, so the fade dims the whole bubble.
    p.setOpacity(m_alpha);
    const QPainterPath path = bubblePath(size(), m_tailX);
    p.fillPath(path, QColor(0, 0, 0, 128));
    p.strokePath(path, QPen(QColor(255, 255, 255, 128), 1.0));
    QFont f = font();
    f.setBold(false);
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(QColor(232, 232, 212, 204));
    // Centred in the body, the tail left out: (1, 1) to (W + 1, H + 1).
    p.drawText(bodyRect(size()), Qt::AlignCenter | Qt::TextWordWrap, m_message);
}

} // namespace velm
