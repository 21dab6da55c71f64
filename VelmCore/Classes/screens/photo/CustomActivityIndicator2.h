#pragma once
// The spinner of the detection overlay and the result screen's curtain: 45 x 45 points cycling
// through "activity-indicator1.png" to "activity-indicator8.png", one frame every 1/30 s (the
// platform's pace for eight frames), repeating until stopped. Frames are delayed steps of the
// current Scheduler, so tests see them at known times.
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

private:
    void step();

    QList<QPixmap> m_frames;
    int m_frame = 0;
    bool m_animating = false;
    Scheduler::Id m_pending = 0;
};

} // namespace velm
