/*
 * Steps through the animation images with at most one pending Scheduler call, whose id m_pending
 * holds (0 when none). startAnimating saves the still image and shows frame 0. Each step advances
 * the frame and schedules the next, and stopAnimating cancels the pending call and puts the still
 * back.
 */
#include "AnimatedImageView.h"

#include <QPointer>

namespace velm::ui {

AnimatedImageView::AnimatedImageView(const QPixmap &image, QWidget *parent) : ImageView(image, parent), m_still(image)
{
}

AnimatedImageView::~AnimatedImageView()
{
    // Cancels the step in flight; the QPointer in schedule also keeps a late step from touching a
    // destroyed view.
    if (m_pending)
        Scheduler::current()->cancel(m_pending);
}

void AnimatedImageView::setAnimationImages(const QList<QPixmap> &images)
{
    m_frames = images;
    // New frames while animating restart at frame 0, and an empty list stops. The step already
    // scheduled carries on with the new list.
    if (m_animating) {
        m_frame = 0;
        if (m_frames.isEmpty())
            stopAnimating();
        else
            setImage(m_frames.first());
    }
}

double AnimatedImageView::frameInterval() const
{
    // Example: a 1.2 s duration over 12 images gives 0.1 s an image.
    if (m_duration > 0 && !m_frames.isEmpty())
        return m_duration / m_frames.size();
    return kDefaultFrameInterval;
}

void AnimatedImageView::startAnimating()
{
    if (m_animating || m_frames.isEmpty())
        return;
    // Whatever shows when the animation starts becomes the image stopAnimating restores.
    m_still = image();
    m_animating = true;
    m_frame = 0;
    ImageView::setImage(m_frames.first());
    schedule();
}

void AnimatedImageView::stopAnimating()
{
    if (m_pending)
        Scheduler::current()->cancel(m_pending);
    m_pending = 0;
    if (!m_animating)
        return;
    m_animating = false;
    ImageView::setImage(m_still);
}

void AnimatedImageView::schedule()
{
    QPointer<AnimatedImageView> self(this);
    m_pending = Scheduler::current()->after(frameInterval(), [self] {
        if (self)
            self->step();
    });
}

void AnimatedImageView::step()
{
    m_pending = 0;
    if (!m_animating || m_frames.isEmpty())
        return;
    // Wraps around: with 3 images the frames go 0, 1, 2, 0.
    m_frame = (m_frame + 1) % int(m_frames.size());
    ImageView::setImage(m_frames.at(m_frame));
    schedule();
}

} // namespace velm::ui
