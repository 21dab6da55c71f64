/*
 * Builds the curtain entirely in its constructor: a black, screen-sized widget whose children
 * stack in the order they are created, so the spinner lies above the text picture, which lies
 * above the background. The header accessors only hand out these children.
 */
#include "Rideau.h"

#include "BundleImage.h"
#include "CustomActivityIndicator2.h"
#include "ImageView.h"

#include <cmath>

namespace velm {

namespace {
void centreAt(QWidget *w, QPointF c)
{
    w->move(int(std::lround(c.x() - w->width() / 2.0)), int(std::lround(c.y() - w->height() / 2.0)));
}
} // namespace

Rideau::Rideau(const DeviceProfile &device, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Rideau"));
    const QSize size = device.screenPoints.toSize();
    setGeometry(QRect(QPoint(0, 0), size));
    // An opaque curtain: nothing of the screen shows through, and it takes the touches.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    const QString name = device.isTablet() ? QStringLiteral("result-rideau-ipad.jpg") : QStringLiteral("common-background.jpg");
    m_background = new ui::ImageView(ui::BundleImage::pixmap(name, device), this);
    // Center mode keeps the picture at its own size instead of scaling it.
    m_background->setContentMode(ui::ImageView::ContentMode::Center);
    m_background->setGeometry(rect());

    m_text = new ui::ImageView(ui::BundleImage::pixmap(QStringLiteral("result-rideau-text.png"), device), this);
    // The text sits 30 points below the middle and the spinner 80 above it, so their centres are
    // 110 points apart.
    centreAt(m_text, QPointF(size.width() / 2.0, size.height() / 2.0 + 30));

    m_spinner = new CustomActivityIndicator2(this);
    centreAt(m_spinner, QPointF(size.width() / 2.0, size.height() / 2.0 - 80));
    m_spinner->startAnimating();
}

} // namespace velm
