/*
 * Builds the result screen's widget tree in code from a DeviceProfile. build makes a black root, a
 * preview, and two bars whose first child is a background image, then creates the buttons inside
 * the bars and places them with point arithmetic. All centring goes through centreAt and spread.
 * layOutBottomBar runs spread again on the buttons still visible, using the spacing build worked
 * out for five buttons, so the ones left keep the same gaps between them.
 */
#include "ResultView.h"

#include "BundleImage.h"
#include "StringTable.h"

#include <cmath>

namespace velm {

using ui::BundleImage;

namespace {

// Sizes of the icon-only bottom buttons and the height of the start-over button, in points.
// layOutBottomBar reads the width back from saveButton.
constexpr int kButtonHeightPhone = 36, kButtonHeightTablet = 46;
constexpr int kIconButtonWidthPhone = 54, kIconButtonWidthTablet = 88;

// The widget's current size is used, so it must be resized before this call; for example, a
// 54-wide widget centred at x 30 moves to x 3.
void centreAt(QWidget *w, QPointF c)
{
    w->move(int(std::lround(c.x() - w->width() / 2.0)), int(std::lround(c.y() - w->height() / 2.0)));
}

// Places buttons of equal width across a bar, centres evenly spaced.
void spread(const QList<QWidget *> &buttons, double width, double centreY, double margin)
{
    // The first centre sits at margin + bw/2 and the last at width - margin - bw/2. Example on a
    // 320-wide phone with margin 6 and bw 54: step is (320 - 12 - 54) / 4 = 63.5, giving centres
    // at 33, 96.5, 160, 223.5 and 287.
    const int n = int(buttons.size());
    if (n == 0)
        return;
    // Every button is assumed to be as wide as the first.
    const double bw = buttons.first()->width();
    const double step = n > 1 ? (width - 2 * margin - bw) / (n - 1) : 0;
    for (int i = 0; i < n; ++i)
        centreAt(buttons[i], QPointF(n > 1 ? margin + bw / 2 + i * step : width / 2, centreY));
}

} // namespace

// Both bars are 60 points tall on tablets and 44 on phones.
int ResultView::topBarHeight(const DeviceProfile &device)
{
    return device.isTablet() ? 60 : 44;
}

int ResultView::bottomBarHeight(const DeviceProfile &device)
{
    return device.isTablet() ? 60 : 44;
}

ResultView ResultView::build(const DeviceProfile &device)
{
    ResultView v;
    const bool tablet = device.isTablet();
    const QSizeF screen = device.screenPoints;
    const int w = int(screen.width()), h = int(screen.height());
    const int topH = topBarHeight(device), bottomH = bottomBarHeight(device);
    const int buttonH = tablet ? kButtonHeightTablet : kButtonHeightPhone;
    const int iconW = tablet ? kIconButtonWidthTablet : kIconButtonWidthPhone;
    auto image = [&](const char *name) { return BundleImage::pixmap(QString::fromLatin1(name), device); };

    v.root = new QWidget;
    v.root->setObjectName(QStringLiteral("ResultView"));
    v.root->resize(w, h);
    v.root->setAutoFillBackground(true);
    QPalette pal = v.root->palette();
    pal.setColor(QPalette::Window, Qt::black);
    v.root->setPalette(pal);

    // The working photo is the screen's width at most 480 points tall on phones.
    const int previewH = tablet ? h : std::min(h, 480);
    // On long screens the preview starts under the top bar, but never so low that it runs past the
    // bottom: h 568, previewH 480 and topH 44 give min(44, 88) = 44.
    const int previewY = device.haveLongScreen() ? std::min(topH, h - previewH) : 0;
    v.preview = new ui::ImageView(QPixmap(), v.root);
    v.preview->setObjectName(QStringLiteral("Preview"));
    v.preview->setContentMode(ui::ImageView::ContentMode::AspectFit);
    v.preview->setGeometry(0, previewY, w, previewH);

    // The background view is created first, so buttons added to the bar later are drawn above it.
    auto bar = [&](const char *name, int y, int height) {
        auto *b = new QWidget(v.root);
        b->setGeometry(0, y, w, height);
        auto *bg = new ui::ImageView(image(name), b);
        bg->setObjectName(QStringLiteral("BarBackground"));
        bg->setGeometry(b->rect());
        return b;
    };
    v.topBar = bar(tablet ? "result-top-bar-ipad.png" : "result-top-bar.png", 0, topH);
    v.topBar->setObjectName(QStringLiteral("TopBar"));
    v.bottomBar = bar(tablet ? "result-bottom-bar-ipad.png" : "result-bottom-bar.png", h - bottomH, bottomH);
    v.bottomBar->setObjectName(QStringLiteral("BottomBar"));

    // These centres are in bar coordinates, since the buttons are children of the bars.
    const double topCentre = topH / 2.0, bottomCentre = bottomH / 2.0;
    v.startOverButton = new ShareButton(ui::StringTable::text(QStringLiteral("result start over")), v.topBar);
    v.startOverButton->setIcon(image("result-icon-new.png"));
    // The width comes from ShareButton::sizeHint (background, icon and title), but the height is
    // forced to buttonH.
    v.startOverButton->resize(v.startOverButton->sizeHint().width(), buttonH);
    // The inset is 14 points on tablets and 6 on phones; the delete button mirrors it from the
    // right edge.
    v.startOverButton->move(tablet ? 14 : 6, int(std::lround(topCentre - buttonH / 2.0)));

    v.switchButton = new ui::ImageButton(image("result-bt-switch.png"), QPixmap(), v.topBar);
    // The image buttons keep their own size and are only centred.
    centreAt(v.switchButton, QPointF(w / 2.0, topCentre));
    v.deleteButton = new ui::ImageButton(image("result-bt-delete.png"), QPixmap(), v.topBar);
    centreAt(v.deleteButton, QPointF(w - (tablet ? 14 : 6) - v.deleteButton->width() / 2.0, topCentre));

    auto share = [&](const char *icon, const char *name) {
        auto *b = new ShareButton(QString(), v.bottomBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(image(icon));
        b->resize(iconW, buttonH);
        return b;
    };
    v.saveButton = share("result-icon-album.png", "SaveButton");
    v.mailButton = share("result-icon-mail.png", "MailButton");
    v.filtersButton = share("result-icon-filters.png", "FiltersButton");
    v.twitterButton = share("result-icon-microblog.png", "TwitterButton");
    v.facebookButton = share("result-icon-social.png", "FacebookButton");
    // On tablets the margin centres five buttons with 40-point gaps: a width of 768 with iconW 88
    // gives (768 - 440 - 160) / 2 = 84, so the step is 128, which is 88 + 40.
    const double margin = tablet ? (w - 5 * iconW - 4 * 40) / 2.0 : 6;
    spread({v.saveButton, v.mailButton, v.filtersButton, v.twitterButton, v.facebookButton}, w, bottomCentre, margin);
    return v;
}

void ResultView::layOutBottomBar(const DeviceProfile &device, bool withFilters, bool withSocialNetwork)
{
    // This desktop has no microblog composer: its button could only say so.
    twitterButton->hide();
    filtersButton->setVisible(withFilters);
    facebookButton->setVisible(withSocialNetwork);
    QList<QWidget *> shown{saveButton, mailButton};
    if (withFilters)
        shown << filtersButton;
    if (withSocialNetwork)
        shown << facebookButton;
    // The buttons left keep the five-button bar's spacing, as one group in the bar's middle.
    const double w = bottomBar->width(), bw = saveButton->width();
    // This repeats build's margin so the step matches the full bar. On a 320-wide phone the step
    // is 63.5; with three buttons groupWidth is 181 and the margin 69.5, which puts their centres
    // at 96.5, 160 and 223.5.
    const double fullMargin = device.isTablet() ? (w - 5 * bw - 4 * 40) / 2.0 : 6;
    const double step = (w - 2 * fullMargin - bw) / 4;
    const double groupWidth = (shown.size() - 1) * step + bw;
    spread(shown, w, bottomBar->height() / 2.0, (w - groupWidth) / 2.0);
}

} // namespace velm
