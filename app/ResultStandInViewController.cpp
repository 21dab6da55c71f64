/*
 * Builds a black full-screen view that shows the upright working photo from the shared photo
 * state. A ring is painted on each marker that is not at the origin, and the photo is
 * aspect-fitted to the screen. A back button pops this controller.
 */
#include "ResultStandInViewController.h"

#include "BundleImage.h"
#include "ChoicesManager.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "NavigationController.h"

#include <QPainter>

namespace velm {

ResultStandInViewController::ResultStandInViewController(QObject *parent)
    : ui::ViewController(parent), m_device(DeviceProfile::current())
{
}

QWidget *ResultStandInViewController::loadView()
{
    const int w = int(m_device.screenPoints.width()), h = int(m_device.screenPoints.height());
    auto *root = new QWidget;
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, Qt::black);
    root->setPalette(pal);

    // The working photo with a ring on each marker that was written.
    const PhotoState &s = ChoicesManager::sharedManager().state();
    // The rings are painted into the photo's own pixels before it is scaled, so they stay on their
    // markers at any fit. The radius is width/80: a 640-wide photo gives 8 px rings with a 4 px
    // pen.
    QImage photo = s.originalImage.upright();
    if (!photo.isNull()) {
        QPainter p(&photo);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = photo.width() / 80.0;
        p.setPen(QPen(QColor(255, 204, 92), r / 2));
        for (QPointF m : {s.eyeLPos, s.eyeRPos, s.mouthPos, s.chinPos, s.earLPos, s.earRPos, s.eyebrowLPos,
                          s.eyebrowRPos, s.nosePos}) {
            // QPointF::isNull is true for (0,0), which stands for a marker never written, so that
            // point gets no ring.
            if (!m.isNull())
                p.drawEllipse(m, r, r);
        }
    }
    auto *preview = new ui::ImageView(QPixmap::fromImage(photo), root);
    preview->setContentMode(ui::ImageView::ContentMode::AspectFit);
    preview->setGeometry(0, 0, w, h);

    auto *back = new ui::ImageButton(ui::BundleImage::pixmap(QStringLiteral("common-bt-back.png"), m_device), QPixmap(), root);
    back->move(8, 12);
    connect(back, &QAbstractButton::clicked, this, [this] {
        // The guard is needed because the controller may not be on a navigation stack.
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
    });
    return root;
}

} // namespace velm
