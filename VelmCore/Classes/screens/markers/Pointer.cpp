/*
 * Loads the marker's image, keeps its centre in m_center and sizes the widget to the image, so the
 * widget's position always follows from the centre. Mouse press, move and release become
 * touchBegan, touchMoved and touchEnded in parent coordinates; these compute the new centre with
 * MarkerDrag, carry the marker's loupe along and report each step to the delegate.
 */
#include "Pointer.h"

#include "BundleImage.h"
#include "MarkerDrag.h"
#include "MarkerLoupeView.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace velm {

QString Pointer::imageNameForType(const QString &type, const DeviceProfile &device)
{
    const bool tablet = device.isTablet();
    struct Row {
        const char *type, *phone, *tablet;
    };
    static const Row rows[] = {
        {"eye", "pointer.png", "pointer-eye-ipad.png"},
        {"chin", "pointer_chin.png", "pointer-chin-ipad.png"},
        {"mouth", "pointer_mouth.png", "pointer-mouth-ipad.png"},
        {"ear", "pointer_ear.png", "pointer-ear-ipad.png"},
        {"eyebrow", "pointer_eyebrow.png", "pointer-eyebrow-ipad.png"},
        {"nose", "pointer_nose.png", "pointer-nose-ipad.png"},
    };
    for (const Row &r : rows) {
        // The first matching type wins; a string with no row is returned as it is and used as an
        // image name.
        if (type == QLatin1String(r.type))
            return QString::fromLatin1(tablet ? r.tablet : r.phone);
    }
    return type;
}

Pointer::Pointer(const QString &type, const DeviceProfile &device, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Pointer-") + type);
    m_image = ui::BundleImage::pixmap(imageNameForType(type, device), device);
    // The widget is the image's size in points, and all its geometry is in points.
    m_size = QSizeF(ui::BundleImage::pointSizeOf(m_image));
    resize(m_size.toSize());
    setCursor(Qt::OpenHandCursor);
    // The first centre is half the marker's size, which puts its frame at the parent's origin
    // until the screen places it.
    setCenter(QPointF(m_size.width() / 2, m_size.height() / 2));
}

void Pointer::setCenter(QPointF center)
{
    m_center = center;
    // A 40 by 40 marker centred at (100.1, 50.1) moves to (80.1, 30.1), which rounds to (80, 30);
    // m_center keeps the fractions.
    move(QPointF(center.x() - m_size.width() / 2, center.y() - m_size.height() / 2).toPoint());
}

void Pointer::invert()
{
    m_inverted = true;
    // Any rotation is cleared; a later rotateTo turns the mirrored image.
    m_angle = 0;
    update();
}

void Pointer::rotateTo(float angle)
{
    m_angle = angle;
    update();
}

void Pointer::touchBegan(QPointF location)
{
    // The dragged marker comes above its siblings.
    raise();
    // The offset is taken once per touch and reused for every move.
    m_touchDecal = MarkerDrag::touchOffset(m_center, location);
    if (m_loupe) {
        // show runs before setPosition; setPosition keeps the scale and shift show has just set,
        // so the loupe still grows from the marker's new place.
        m_loupe->show();
        m_loupe->setText(m_messageText);
        m_loupe->setPosition(m_center);
    }
    if (m_delegate)
        m_delegate->pointerTouched(this);
}

void Pointer::touchMoved(QPointF location, const QObject *touchView)
{
    if (touchView != this)
        return;
    QRectF bounds = m_delegate ? m_delegate->pointerBounds(this) : QRectF();
    // An empty rectangle from the delegate means the whole parent.
    if (bounds.isEmpty() && parentWidget())
        bounds = QRectF(QPointF(0, 0), QSizeF(parentWidget()->size()));
    setCenter(MarkerDrag::movedCentre(location, m_touchDecal, bounds));
    if (m_loupe)
        m_loupe->setPosition(m_center);
    if (m_delegate)
        m_delegate->pointerMoved(this);
}

void Pointer::touchEnded()
{
    if (m_loupe)
        m_loupe->hide();
    if (m_delegate)
        m_delegate->pointerEnd(this);
}

void Pointer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    // m_angle is in radians, and QPainter turns by degrees.
    p.rotate(double(m_angle) * 180.0 / M_PI);
    if (m_inverted)
        p.scale(-1, 1);
    p.drawPixmap(QRectF(-m_size.width() / 2, -m_size.height() / 2, m_size.width(), m_size.height()), m_image,
                 QRectF(m_image.rect()));
}

void Pointer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons are ignored, so the event goes on to the parent.
        event->ignore();
        return;
    }
    m_tracking = true;
    setCursor(Qt::ClosedHandCursor);
    // The event's position is mapped to the parent, as the touch methods expect.
    touchBegan(mapToParent(event->position()));
}

void Pointer::mouseMoveEvent(QMouseEvent *event)
{
    // Moves count only after a left press has started tracking.
    if (m_tracking)
        touchMoved(mapToParent(event->position()), this);
}

void Pointer::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button during a drag does not end it.
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    setCursor(Qt::OpenHandCursor);
    touchEnded();
}

} // namespace velm
