/*
 * Animates a 45 x 45 spinner by stepping through eight bundled frames, one every kFrameInterval,
 * on the current Scheduler. startAnimating and stopAnimating set m_animating. schedule and step
 * pass one pending Scheduler id (m_pending) back and forth, so at most one step waits at a time.
 * Hiding cancels that id but keeps m_animating and the frame index, and showing schedules again,
 * so the cycle goes on from the same frame.
 */
#include "CustomActivityIndicator2.h"

#include "BundleImage.h"

#include <QPointer>

namespace velm {

CustomActivityIndicator2::CustomActivityIndicator2(QWidget *parent) : ui::ImageView(QPixmap(), parent)
{
    // Frames 1 to 8 go in list positions 0 to 7, so m_frame indexes m_frames directly.
    for (int i = 1; i <= kFrameCount; ++i)
        m_frames.append(ui::BundleImage::pixmap(QStringLiteral("activity-indicator%1.png").arg(i)));
    setImage(m_frames.first());
    resize(45, 45);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CustomActivityIndicator2::~CustomActivityIndicator2()
{
    // Cancels a step still waiting, so the Scheduler keeps no entry for this widget once it is
    // gone.
    stopAnimating();
}

void CustomActivityIndicator2::startAnimating()
{
    // A second start would queue a second chain of steps and double the pace.
    if (m_animating)
        return;
    m_animating = true;
    schedule();
}

void CustomActivityIndicator2::stopAnimating()
{
    if (m_pending)
        Scheduler::current()->cancel(m_pending);
    m_pending = 0;
    m_animating = false;
}

void CustomActivityIndicator2::showEvent(QShowEvent *event)
{
    ui::ImageView::showEvent(event);
    // Only reschedules when no step is pending, so a show without a hide queues nothing extra.
    if (m_animating && !m_pending)
        schedule();
}

void CustomActivityIndicator2::hideEvent(QHideEvent *event)
{
    ui::ImageView::hideEvent(event);
    // Still animating: the frames go on from where they were once it is shown again.
    if (m_pending)
        Scheduler::current()->cancel(m_pending);
    m_pending = 0;
}

void CustomActivityIndicator2::schedule()
{
    QPointer<CustomActivityIndicator2> self(this);
    // The QPointer turns a step that fires after the widget is deleted into a no-op.
    m_pending = Scheduler::current()->after(kFrameInterval, [self] {
        if (self)
            self->step();
    });
}

void CustomActivityIndicator2::step()
{
    // Cleared first, so stopAnimating and hideEvent never cancel an id that has already fired.
    m_pending = 0;
    if (!m_animating)
        return;
    // Wraps from 7 back to 0: eight steps show each frame once and return to the first.
    m_frame = (m_frame + 1) % kFrameCount;
    setImage(m_frames.at(m_frame));
    schedule();
}

} // namespace velm
