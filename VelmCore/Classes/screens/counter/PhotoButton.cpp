/*
 * Paints the button itself rather than through a style: the photo, or the placeholder when none is
 * set, fills the whole rectangle, and a translucent black layer marks the pressed state.
 */
#include "PhotoButton.h"

#include "BundleImage.h"

#include <QPainter>

namespace velm {

PhotoButton::PhotoButton(QWidget *parent) : QAbstractButton(parent)
{
    m_placeholder = ui::BundleImage::pixmap(QStringLiteral("photo-button.png"));
    m_photo = m_placeholder;
    resize(sizeHint());
}

void PhotoButton::setPhoto(const Image &photo)
{
    m_photo = photo.isNull() ? m_placeholder : QPixmap::fromImage(photo.upright());
    update();
}

QSize PhotoButton::sizeHint() const
{
    const QSize s = ui::BundleImage::pointSizeOf(m_placeholder);
    // Falls back to 80 x 80 points when the placeholder gives no size.
    return s.isEmpty() ? QSize(80, 80) : s;
}

void PhotoButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setClipRect(rect());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_photo.isNull())
        p.drawPixmap(rect(), m_photo);
    // Pressed: darkened, as a button darkens its image while touched. Disabled: unchanged.
    if (isDown())
        p.fillRect(rect(), QColor(0, 0, 0, 90));
}

} // namespace velm
