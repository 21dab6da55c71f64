/*
 * Builds the home screen's widgets in points from one of two fixed layouts, phone or tablet, and
 * returns them as plain pointers under root. The other methods then move the built widgets.
 * applyLongScreenLayout positions the hole first, then the logo and start button from it. The two
 * source methods hide a tablet button and centre those still shown.
 */
#include "HomeView.h"

#include "BundleImage.h"
#include "StringTable.h"

#include <cmath>

namespace velm {

using ui::BundleImage;
using ui::ImageButton;
using ui::ImageView;

namespace {

// Points. The frame images are drawn for these rectangles (tools/artwork/HomeArtwork.cpp): the
// photo frame is as wide as the home banner, 254 points on phones and 336 on tablets.
struct Layout {
    QPointF logoCentre;
    QRect hole;
    // Given in the hole's coordinates, because photoFrame is a child of the hole.
    QRect photoFrame;    // in the hole
    QPointF startCentre; // phones
    QRect info;
};

const Layout kPhone{QPointF(160, 40), QRect(20, 76, 280, 326), QRect(13, 14, 254, 298), QPointF(160, 441),
                    QRect(282, 8, 30, 30)};
const Layout kTablet{QPointF(384, 92), QRect(194, 170, 380, 600), QRect(22, 14, 336, 572), QPointF(),
                     QRect(722, 12, 34, 34)};
const QRect kTabletMessage(134, 790, 500, 64);
constexpr double kTabletButtonsY = 912;   // centre of the three source buttons
constexpr double kTabletButtonsGap = 130; // between their centres

double centreX(const QWidget *w)
{
    return w->x() + w->width() / 2.0;
}

double centreY(const QWidget *w)
{
    return w->y() + w->height() / 2.0;
}

// Positions are rounded to whole points, half away from zero. Example: a 95-point-wide widget
// centred at x = 160 goes to x = round(112.5) = 113.
void centreAt(QWidget *w, QPointF c)
{
    w->move(int(std::lround(c.x() - w->width() / 2.0)), int(std::lround(c.y() - w->height() / 2.0)));
}

} // namespace

HomeView HomeView::build(const DeviceProfile &device)
{
    HomeView v;
    const bool tablet = device.isTablet();
    const Layout &l = tablet ? kTablet : kPhone;
    auto image = [&](const char *name) { return BundleImage::pixmap(QString::fromLatin1(name), device); };

    v.root = new QWidget;
    v.root->setObjectName(QStringLiteral("HomeView"));
    v.root->resize(device.screenPoints.toSize());
    v.background = new ImageView(image(tablet ? "home-background-ipad.jpg" : "home-background.jpg"), v.root);
    v.background->setContentMode(ImageView::ContentMode::AspectFill);
    // The background fills the whole root and keeps its aspect, cropping what overflows.
    v.background->setGeometry(v.root->rect());

    v.logo = new ImageView(image(tablet ? "home-logo-ipad.png" : "home-logo.png"), v.root);
    centreAt(v.logo, l.logoCentre);
    v.hole = new ImageView(image(tablet ? "home-hole-ipad.png" : "home-hole.png"), v.root);
    v.hole->setGeometry(l.hole);
    v.photoFrame = new QWidget(v.hole);
    v.photoFrame->setObjectName(QStringLiteral("PhotoFrame"));
    v.photoFrame->setGeometry(l.photoFrame);

    if (tablet) {
        v.message = new QLabel(v.root);
        v.message->setGeometry(kTabletMessage);
        v.message->setAlignment(Qt::AlignCenter);
        v.message->setWordWrap(true);
        v.message->setStyleSheet(QStringLiteral("color: rgb(240, 226, 196); font-size: 18px; background: transparent;"));
        auto source = [&](const char *name, double dx) {
            // Tablet source buttons have no pressed image.
            auto *b = new ImageButton(image(name), QPixmap(), v.root);
            // Example on a 768-point-wide screen: the three centres are x = 254, 384 and 514.
            centreAt(b, QPointF(device.screenPoints.width() / 2.0 + dx, kTabletButtonsY));
            return b;
        };
        v.camera = source("home-bt-camera-ipad.png", -kTabletButtonsGap);
        v.library = source("home-bt-library-ipad.png", 0);
        v.facebook = source("home-bt-facebook-ipad.png", kTabletButtonsGap);
    } else {
        v.start = new ImageButton(image("home-bt-start.png"), image("home-bt-start-pressed.png"), v.root);
        v.start->setText(ui::StringTable::text(QStringLiteral("start button title")));
        QFont f = v.start->font();
        f.setPixelSize(19);
        v.start->setFont(f);
        centreAt(v.start, l.startCentre);
    }
    // The info button takes the layout's exact rectangle rather than being centred.
    v.info = new ImageButton(image(tablet ? "home-bt-info-ipad.png" : "home-bt-info.png"), QPixmap(), v.root);
    v.info->setGeometry(l.info);
    return v;
}

void HomeView::applyLongScreenLayout(double h)
{
    // The order matters: the logo and start button are placed from the hole's new position.
    // Example on a phone with h = 568: the hole's centre is at 299, so its top is 136; the logo's
    // centre is at 68; the hole's bottom is 462, so the start button's centre is at 515.
    centreAt(hole, QPointF(centreX(hole), h * 0.5 + 15));
    centreAt(logo, QPointF(centreX(logo), hole->y() * 0.5));
    const double b = hole->y() + hole->height();
    if (start)
        centreAt(start, QPointF(centreX(start), b + (h - b) * 0.5));
}

void HomeView::centreSourcesWithoutCamera(double w)
{
    // Phones have no camera button, so this does nothing there.
    if (!camera)
        return;
    camera->hide();
    // The two remaining buttons are centred 130 points apart, at the middle minus and plus 65.
    centreAt(library, QPointF(w * 0.5 - 65, centreY(library)));
    centreAt(facebook, QPointF(w * 0.5 + 65, centreY(facebook)));
}

void HomeView::hideSocialNetworkSource(double w)
{
    if (!facebook)
        return;
    facebook->hide();
    // If the camera was hidden earlier by centreSourcesWithoutCamera, the library button is left
    // alone and centred in the middle.
    if (camera && !camera->isHidden()) {
        centreAt(camera, QPointF(w * 0.5 - kTabletButtonsGap / 2, centreY(camera)));
        centreAt(library, QPointF(w * 0.5 + kTabletButtonsGap / 2, centreY(library)));
    } else {
        centreAt(library, QPointF(w * 0.5, centreY(library)));
    }
}

} // namespace velm
