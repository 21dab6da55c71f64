/*
 * Draws a button from one or two pixmaps. While held down it shows the pressed pixmap, or the
 * normal one with a translucent black laid only over its opaque pixels. It is drawn at half
 * opacity when disabled, with an optional bold white title over a dark copy one pixel higher. Its
 * size comes from the normal pixmap's point size only when sizeToFit runs, so setImages repaints
 * but does not resize.
 */
#include "ImageButton.h"

#include "BundleImage.h"

#include <QPainter>

namespace velm::ui {

ImageButton::ImageButton(const QPixmap &normal, const QPixmap &pressed, QWidget *parent)
    : QAbstractButton(parent), m_normal(normal), m_pressed(pressed)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    sizeToFit();
}

void ImageButton::setImages(const QPixmap &normal, const QPixmap &pressed)
{
    m_normal = normal;
    m_pressed = pressed;
    update();
}

void ImageButton::sizeToFit()
{
    resize(sizeHint());
}

QSize ImageButton::sizeHint() const
{
    return BundleImage::pointSizeOf(m_normal);
}

void ImageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const bool down = isDown();
    // With no pressed image the normal one is drawn while down, and the shading below stands in
    // for the pressed look.
    const QPixmap &pm = down && !m_pressed.isNull() ? m_pressed : m_normal;
    if (!pm.isNull())
        p.drawPixmap(QRectF(rect()), pm, QRectF(pm.rect()));
    if (down && m_pressed.isNull()) {
        // Darken only where the image is drawn.
        QPixmap shade(pm.size());
        shade.fill(Qt::transparent);
        QPainter s(&shade);
        s.drawPixmap(0, 0, pm);
        // SourceIn keeps the fill only where the pixmap just drawn is opaque, so transparent
        // corners stay clear; alpha 90 of 255 darkens by about 35 percent.
        s.setCompositionMode(QPainter::CompositionMode_SourceIn);
        s.fillRect(shade.rect(), QColor(0, 0, 0, 90));
        s.end();
        p.drawPixmap(QRectF(rect()), shade, QRectF(shade.rect()));
    }
    if (!text().isEmpty()) {
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0, 0, 0, 100));
        // The dark copy, drawn first and one pixel higher, shows as an edge above the white title
        // drawn next.
        p.drawText(rect().translated(0, -1), Qt::AlignCenter, text());
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}

} // namespace velm::ui
