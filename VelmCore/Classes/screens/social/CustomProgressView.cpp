#include "CustomProgressView.h"

#include "BundleImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velm {

CustomProgressView::CustomProgressView(int style, QWidget *parent)
    : QWidget(parent),
      m_background(ui::BundleImage::pixmap(backgroundImageName(style))),
      m_progressImage(ui::BundleImage::pixmap(progressImageName(style)))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QString CustomProgressView::backgroundImageName(int style)
{
    return style == 1 ? QStringLiteral("progress-grey-bg.png") : QStringLiteral("progress-white-bg.png");
}

QString CustomProgressView::progressImageName(int style)
{
    return style == 1 ? QStringLiteral("progress-grey-progress.png") : QStringLiteral("progress-white-progress.png");
}

double CustomProgressView::progressWidth(double progress, double barWidth)
{
    const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    return std::max(9.0, p * (barWidth - 8));
}

void CustomProgressView::setProgress(double progress)
{
    m_progress = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    // The bounds are read here as well as in resizeEvent: a bar sized before it is shown gets
    // its resize event only when it appears.
    m_progressFrame = QRectF(4, 4, progressWidth(m_progress, width()), height() - 8);
    update();
}

void CustomProgressView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The background follows the bounds (it is drawn over rect()); the progress view keeps
    // its inset and follows the new width.
    setProgress(m_progress);
}

void CustomProgressView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    ui::BundleImage::drawStretchable(p, m_background, QRectF(rect()), kBackgroundCap, kBackgroundCap);
    if (m_progressFrame.height() > 0)
        ui::BundleImage::drawStretchable(p, m_progressImage, m_progressFrame, kProgressCap, kProgressCap);
}

} // namespace velm
