#pragma once
// The spinner of the detection overlay and the result screen's curtain: 45 x 45 points cycling
// through "activity-indicator1.png" to "activity-indicator8.png", one frame every 1/30 s (the
// platform's pace for eight frames), repeating until stopped. Frames are delayed steps of the
// current Scheduler, so tests see them at known times. A spinner that is hidden, itself or with
// a view it lies in (the detection overlay under the screen pushed over it), takes no steps
// until it is shown again: a screen at rest does not wake the app 30 times a second.
//
// Thread safety: main thread only.
#include "Clock.h"
#include "ImageView.h"

#include <QList>
#include <QPixmap>

namespace velm {

class CustomActivityIndicator2 : public ui::ImageView {
    Q_OBJECT
public:
    static constexpr int kFrameCount = 8;
    static constexpr double kFrameInterval = 1.0 / 30.0;

    explicit CustomActivityIndicator2(QWidget *parent = nullptr);
    ~CustomActivityIndicator2() override;

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    // The frame shown, 0..7.
    int currentFrame() const { return m_frame; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void schedule();
    void step();

    QList<QPixmap> m_frames;
    int m_frame = 0;
    bool m_animating = false;
    Scheduler::Id m_pending = 0;
};

} // namespace velm
