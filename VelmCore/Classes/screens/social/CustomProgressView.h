#pragma once
// A stretchable progress bar: a background image filling the bounds and a progress image
// inset by 4 points whose width follows the progress (clamped to 0..1, NaN read as 0), never
// narrower than 9 points so its rounded ends still show. Style 1 draws the grey images
// ("progress-grey-bg.png", "progress-grey-progress.png"), any other style the white ones; the
// background stretches with 8-point caps, the progress with 4-point caps.
//
// Thread safety: main thread only.
#include <QPixmap>
#include <QWidget>

namespace velm {

class CustomProgressView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBackgroundCap = 8;
    static constexpr int kProgressCap = 4;

    // Style 1: grey images; any other: white images.
    explicit CustomProgressView(int style, QWidget *parent = nullptr);
    void setProgress(double progress);
    double progress() const { return m_progress; }
    // The progress image's frame in the bar's coordinates.
    QRectF progressFrame() const { return m_progressFrame; }
    // The progress width for a bar width: max(9, clamp(p, 0, 1) * (width - 8)).
    static double progressWidth(double progress, double barWidth);
    // The bundle names of a style's background and progress images.
    static QString backgroundImageName(int style);
    static QString progressImageName(int style);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_background;
    QPixmap m_progressImage;
    double m_progress = 0;
    QRectF m_progressFrame;
};

} // namespace velm
