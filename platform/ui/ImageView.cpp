/*
 * Paints a pixmap into the widget according to a content mode, over a fill colour and under one
 * overall opacity. Each setter stores its value and schedules a repaint. BundleImage's point size
 * sets the initial widget size and drives the Center and aspect layouts.
 */
#include "ImageView.h"

#include "BundleImage.h"

#include <QPainter>
#include <algorithm>

namespace velm::ui {

ImageView::ImageView(const QPixmap &image, QWidget *parent) : QWidget(parent), m_image(image)
{
    setAttribute(Qt::WA_TranslucentBackground);
    resize(BundleImage::pointSizeOf(image));
}

void ImageView::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

void ImageView::sizeToFit()
{
    resize(BundleImage::pointSizeOf(m_image));
}

void ImageView::setContentMode(ContentMode mode)
{
    m_mode = mode;
    update();
}

void ImageView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void ImageView::setAlpha(double alpha)
{
    // Out-of-range values are pinned: 1.5 becomes 1.0 and -0.2 becomes 0.0.
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

void ImageView::paintEvent(QPaintEvent *)
{
    // At zero opacity nothing is painted, the background included.
    if (m_alpha <= 0.0)
        return;
    QPainter p(this);
    p.setOpacity(m_alpha);
    if (m_background.alpha() > 0)
        p.fillRect(rect(), m_background);
    if (m_image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF own = BundleImage::pointSizeOf(m_image);
    QRectF target(rect());
    if (m_mode == ContentMode::Center) {
        // Center keeps the image at its point size: a 40 x 20 image in a 100 x 50 view lands at
        // (30, 15), and a larger one overflows on every side.
        target = QRectF(QPointF((width() - own.width()) / 2.0, (height() - own.height()) / 2.0), own);
    } else if ((m_mode == ContentMode::AspectFit || m_mode == ContentMode::AspectFill) && !own.isEmpty()) {
        const QSizeF fit = own.scaled(size(), m_mode == ContentMode::AspectFit ? Qt::KeepAspectRatio
                                                                              : Qt::KeepAspectRatioByExpanding);
        target = QRectF(QPointF((width() - fit.width()) / 2.0, (height() - fit.height()) / 2.0), fit);
    }
    p.drawPixmap(target, m_image, QRectF(m_image.rect()));
}

} // namespace velm::ui
