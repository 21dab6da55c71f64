/*
 * Builds the wait view in its constructor alone. It covers the screen from the origin and lets
 * mouse events pass through. On top of a filled backdrop, a plate and then the spinner are centred
 * by the same lambda, so the plate stays beneath the spinner.
 */
#include "SavedPhotoWaitView.h"

#include "BundleImage.h"
#include "CustomActivityIndicator2.h"
#include "ImageView.h"

#include <QFrame>
#include <cmath>

namespace velm {

SavedPhotoWaitView::SavedPhotoWaitView(const DeviceProfile &device, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SavedPhotoWaitView"));
    const QSize size = device.screenPoints.toSize();
    setGeometry(QRect(QPoint(0, 0), size));
    // Presses go to the widgets underneath; blocking touches is left to the result screen.
    setAttribute(Qt::WA_TransparentForMouseEvents);

    const QString name = device.isTablet() ? QStringLiteral("home-background-ipad.jpg") : QStringLiteral("home-background.jpg");
    m_background = new ui::ImageView(ui::BundleImage::pixmap(name, device), this);
    m_background->setContentMode(ui::ImageView::ContentMode::AspectFill);
    m_background->setGeometry(rect());

    // The spinner's gold dots would melt into the brown rays: they turn on a dark plate in the
    // look of the app's panels.
    auto *plate = new QFrame(this);
    plate->setObjectName(QStringLiteral("SavedPhotoWaitPlate"));
    plate->setStyleSheet(QStringLiteral("#SavedPhotoWaitPlate { background: rgba(38, 29, 24, 220);"
                                        " border: 1px solid rgb(140, 124, 92); border-radius: 12px; }"));
    plate->resize(kPlateSize, kPlateSize);
    // The screen size is captured by value and the widget's current size is used, so each widget
    // must be sized first; on 320 by 568 the plate lands at (123, 247).
    auto centre = [size](QWidget *w) {
        w->move(int(std::lround((size.width() - w->width()) / 2.0)), int(std::lround((size.height() - w->height()) / 2.0)));
    };
    centre(plate);
    m_spinner = new CustomActivityIndicator2(this);
    centre(m_spinner);
    m_spinner->startAnimating();
}

} // namespace velm
