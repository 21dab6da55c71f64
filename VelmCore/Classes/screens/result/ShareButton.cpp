/*
 * A self-painted QAbstractButton. The constructor loads the shared background and a bold title
 * font. sizeHint and paintEvent work out the same row of icon, gap and title, so the size hint
 * matches what gets drawn. setIcon stores the picture and repaints; the title uses
 * QAbstractButton's text.
 */
#include "ShareButton.h"

#include "BundleImage.h"

#include <QPainter>
#include <algorithm>

namespace velm {

ShareButton::ShareButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_background(ui::BundleImage::pixmap(QStringLiteral("share-button-bg.png")))
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // The button does not take keyboard focus when clicked.
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(kTitleSize);
    setFont(f);
}

void ShareButton::setIcon(const QPixmap &icon)
{
    m_icon = icon;
    update();
}

QSize ShareButton::sizeHint() const
{
    const QSize bg = ui::BundleImage::pointSizeOf(m_background);
    const QSize icon = ui::BundleImage::pointSizeOf(m_icon);
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
    // The 6-point gap is added only when there is both an icon and a title.
    const int gap = !m_icon.isNull() && textWidth > 0 ? 6 : 0;
    // Each side is at least the background's size. Otherwise the width is the content plus both
    // caps (a 30-wide icon and a 60-wide title give 30 + 6 + 60 + 28 = 124) and the height is the
    // icon plus 8.
    return QSize(std::max(bg.width(), icon.width() + gap + textWidth + 2 * kLeftCap),
                 std::max(bg.height(), icon.height() + 8));
}

void ShareButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // When disabled, everything painted afterwards, including icon and title, is drawn at half
    // opacity.
    if (!isEnabled())
        p.setOpacity(0.5);
    // The background goes through a buffer so that a press darkens only where it is drawn.
    const double dpr = devicePixelRatioF();
    // The buffer is in device pixels, and its device pixel ratio keeps drawing coordinates in
    // points.
    QPixmap buffer((QSizeF(size()) * dpr).toSize());
    buffer.setDevicePixelRatio(dpr);
    buffer.fill(Qt::transparent);
    {
        QPainter b(&buffer);
        b.setRenderHint(QPainter::SmoothPixmapTransform);
        ui::BundleImage::drawStretchable(b, m_background, QRectF(rect()), kLeftCap, kTopCap);
        if (isDown()) {
            // SourceAtop darkens only pixels the background already covers, leaving its
            // transparent corners clear.
            b.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            b.fillRect(rect(), QColor(0, 0, 0, 80));
        }
    }
    p.drawPixmap(0, 0, buffer);

    const QSize icon = ui::BundleImage::pointSizeOf(m_icon);
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
    const int gap = !m_icon.isNull() && textWidth > 0 ? 6 : 0;
    // x0 centres the icon and title as one group across the width.
    const double x0 = (width() - (icon.width() + gap + textWidth)) / 2.0;
    if (!m_icon.isNull())
        p.drawPixmap(QRectF(x0, (height() - icon.height()) / 2.0, icon.width(), icon.height()), m_icon,
                     QRectF(m_icon.rect()));
    if (textWidth > 0) {
        const QRectF textRect(x0 + icon.width() + gap, 0, textWidth, height());
        p.setFont(font());
        // The shadow is drawn one point higher at alpha 102, then the white title is drawn over
        // it.
        p.setPen(QColor(0, 0, 0, 102));
        p.drawText(textRect.translated(0, -1), Qt::AlignCenter, text());
        p.setPen(Qt::white);
        p.drawText(textRect, Qt::AlignCenter, text());
    }
}

} // namespace velm
