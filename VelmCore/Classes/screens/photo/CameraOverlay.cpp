/*
 * Builds a widget that shows the framing picture over the camera's preview and lets touches pass
 * through. The construction step sizes the picture to itself at the top-left. The later steps,
 * each optional, change that layout: the label adds text once, rotation resizes the widget on
 * tablets, and fitting scales the widget and its picture together through the static framing rule.
 * Every layout choice is decided by the DeviceProfile copied at construction, not by the live
 * screen.
 */
#include "CameraOverlay.h"

#include "BundleImage.h"
#include "StringTable.h"

#include <QGraphicsDropShadowEffect>

namespace velm {

CameraOverlay::CameraOverlay(const QRect &frame, const DeviceProfile &device, QWidget *parent)
    : QWidget(parent), m_device(device)
{
    setObjectName(QStringLiteral("CameraOverlay"));
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString name = device.isTablet() ? QStringLiteral("camera-overlay-ipad.png") : QStringLiteral("camera_overlay.png");
    m_image = new ui::ImageView(ui::BundleImage::pixmap(name, device), this);
    m_image->setContentMode(ui::ImageView::ContentMode::Center);
    m_image->sizeToFit();
    m_image->move(0, 0);
}

void CameraOverlay::addEyesLevelLabel()
{
    // The QPointer guard makes repeated calls add only one label; a new label is made only if the
    // first has been deleted.
    if (m_label)
        return;
    m_label = new QLabel(ui::StringTable::text(QStringLiteral("eyes level")), this);
    const bool tablet = m_device.isTablet();
    // Fixed point rectangles in overlay coordinates, one for tablets and one for phones.
    m_label->setGeometry(tablet ? QRect(585, 420, 170, 30) : QRect(258, 162, 60, 50));
    QFont f = m_label->font();
    f.setPixelSize(tablet ? 17 : 14);
    m_label->setFont(f);
    m_label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setWordWrap(true);
    auto *shadow = new QGraphicsDropShadowEffect(m_label);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setOffset(0, 1);
    // A zero blur with a 1-point offset draws a sharp half-transparent black copy of the text just
    // below it.
    shadow->setBlurRadius(0);
    m_label->setGraphicsEffect(shadow);
    m_label->show();
}

void CameraOverlay::deviceDidRotate(bool landscape)
{
    // Phones keep their construction frame through rotation.
    if (!m_device.isTablet())
        return;
    const int w = int(m_device.screenPoints.width()), h = int(m_device.screenPoints.height());
    // In landscape the width and height are swapped and the frame starts 20 points down.
    const QRect r = landscape ? QRect(0, 20, h, w) : QRect(0, 0, w, h);
    setGeometry(r);
    m_image->setGeometry(r);
}

void CameraOverlay::fitToPreview()
{
    const QRectF before(geometry());
    const QRectF after = framing(before, m_device);
    // Off long screens framing() returns the frame unchanged, so the picture keeps its Center mode
    // and natural size.
    if (after == before)
        return;
    // The picture is scaled by the same factor as the view, 0.9 on a long screen; a zero-width
    // frame falls back to 1 so nothing divides by zero.
    const double k = before.width() > 0 ? after.width() / before.width() : 1.0;
    setGeometry(after.toRect());
    // ScaleToFill lets the pixmap stretch to the smaller rectangle instead of being clipped.
    m_image->setContentMode(ui::ImageView::ContentMode::ScaleToFill);
    m_image->setGeometry(QRectF(QPointF(0, 0), QSizeF(m_image->size()) * k).toRect());
}

QRectF CameraOverlay::framing(const QRectF &frame, const DeviceProfile &device)
{
    if (!device.haveLongScreen())
        return frame;
    const double w = device.screenPoints.width(), h = device.screenPoints.height();
    // The band above a 4:3 preview centred on the screen, in single precision.
    const float band = (float(h) + (-4.0f * float(w) / 3.0f)) / 2.0f;
    const QPointF centre(frame.center().x(), 0.9 * frame.center().y() + double(band));
    const QSizeF size = frame.size() * 0.9;
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

QPointF CameraOverlay::previewOffset(const DeviceProfile &device)
{
    if (device.screenPoints == QSizeF(320, 568))
        return QPointF(0, 31);
    return QPointF();
}

} // namespace velm
