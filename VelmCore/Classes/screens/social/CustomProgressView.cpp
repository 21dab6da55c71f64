#include "CustomProgressView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velm {

CustomProgressView::CustomProgressView(int style, QWidget *parent) : QWidget(parent), m_style(style)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

double CustomProgressView::progressWidth(double progress, double barWidth)
{
    const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    return std::max(9.0, p * (barWidth - 8));
}

void CustomProgressView::setProgress(double progress)
{
    m_progress = progress;
    m_progressFrame = QRectF(4, 4, progressWidth(progress, width()), height() - 8);
    update();
}

void CustomProgressView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_progressFrame = QRectF(4, 4, 9, height() - 8);
    setProgress(m_progress);
}

void CustomProgressView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool grey = m_style == 1;
    p.setPen(QPen(grey ? QColor(150, 150, 150) : QColor(255, 255, 255), 1));
    p.setBrush(grey ? QColor(220, 220, 220) : QColor(255, 255, 255, 60));
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(grey ? QColor(110, 110, 110) : QColor(255, 255, 255));
    p.drawRoundedRect(m_progressFrame, m_progressFrame.height() / 2, m_progressFrame.height() / 2);
}

} // namespace velm
