#pragma once
// An image view that cycles through a list of images, as the phone's image views do with
// their animation images: each image shows for duration / count seconds, where a duration of
// 0 means the platform's pace of 1/30 s an image; it repeats endlessly until stopped. The
// frames are delayed steps of the current Scheduler, so tests see them at known times.
//
// Thread safety: main thread only.
#include "Clock.h"
#include "ImageView.h"

#include <QList>
#include <QPixmap>

namespace velm::ui {

class AnimatedImageView : public ImageView {
    Q_OBJECT
public:
    // The platform's default time an image stays up when no duration is given.
    static constexpr double kDefaultFrameInterval = 1.0 / 30.0;

    explicit AnimatedImageView(const QPixmap &image = QPixmap(), QWidget *parent = nullptr);
    ~AnimatedImageView() override;

    void setAnimationImages(const QList<QPixmap> &images);
    const QList<QPixmap> &animationImages() const { return m_frames; }
    // Seconds for one pass over the images; 0 (the default) gives count / 30.
    void setAnimationDuration(double seconds) { m_duration = seconds; }
    double frameInterval() const;

    // Shows the first animation image and steps through them. Without images, nothing.
    void startAnimating();
    // Stops and shows the still image given to the constructor or setImage.
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    // The index of the animation image shown while animating.
    int currentFrame() const { return m_frame; }

private:
    void schedule();
    void step();

    QPixmap m_still;
    QList<QPixmap> m_frames;
    double m_duration = 0.0;
    int m_frame = 0;
    bool m_animating = false;
    Scheduler::Id m_pending = 0;
};

} // namespace velm::ui
