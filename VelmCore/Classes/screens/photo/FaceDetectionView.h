#pragma once
// The overlay shown while faces are looked for: the whole screen dimmed (black at 0.8), the
// detection picture "choice-face-detection.png" in the middle and the spinner on it, centred
// across the picture with its top 18 points below the picture's top. It fades in over 0.5 s.
// Its cancel button, where the album's own cancel sits under the dimming (Escape presses it),
// gives the user a way out of a detection that takes long.
//
// Thread safety: main thread only.
#include "CustomActivityIndicator2.h"
#include "DeviceProfile.h"
#include "ImageView.h"

#include <QWidget>

class QPushButton;

namespace velm {

class FaceDetectionView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFadeInDuration = 0.5;

    explicit FaceDetectionView(const DeviceProfile &device = DeviceProfile::current(), QWidget *parent = nullptr);

    ui::ImageView *picture() const { return m_picture; }
    CustomActivityIndicator2 *spinner() const { return m_spinner; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    // The user pressed the cancel button (or Escape).
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::ImageView *m_picture = nullptr;
    CustomActivityIndicator2 *m_spinner = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace velm
