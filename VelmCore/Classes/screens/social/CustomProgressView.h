#pragma once
// A stretchable progress bar: a background image filling the bounds and a progress image
// inset by 4 points whose width follows the progress (clamped to 0..1, NaN read as 0), never
// narrower than 9 points so its rounded ends still show.
//
// Thread safety: main thread only.
#include <QWidget>

namespace velm {

class CustomProgressView : public QWidget {
    Q_OBJECT
public:
    // Style 1: grey images; any other: white images.
    explicit CustomProgressView(int style, QWidget *parent = nullptr);
    void setProgress(double progress);
    // The progress image's frame in the bar's coordinates.
    QRectF progressFrame() const { return m_progressFrame; }
    // The progress width for a bar width: max(9, clamp(p, 0, 1) * (width - 8)).
    static double progressWidth(double progress, double barWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_style;
    double m_progress = 0;
    QRectF m_progressFrame;
};

} // namespace velm
