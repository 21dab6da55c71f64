/*
 * Builds one tile of the more-apps panel and handles its touches. The constructor stacks the
 * background image, the icon view (filled later if the image cache delivers the icon) and the
 * caption. The panel then sets the colour fields and calls checkFreeOrNew() to add a badge. A
 * press dims the icon; a release restores it and opens either the installed application or its
 * store link.
 */
#include "MoreAppsIcon.h"

#include "BundleImage.h"
#include "ContentServer.h"
#include "DeviceProfile.h"
#include "ImageCache.h"
#include "ImageView.h"
#include "LinkOpener.h"
#include "MoreAppsBadge.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <cmath>

namespace velm {

MoreAppsIcon::MoreAppsIcon(const std::optional<MoreApp> &infos, bool installed, QWidget *parent)
    : QWidget(parent), m_infos(infos), m_isInstalled(installed)
{
    // 75 wide so that the 55-point icon square at x 10 leaves 10 points on each side for the
    // caption.
    setFixedSize(75, 80);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *background = new ui::ImageView(ui::BundleImage::pixmap(QStringLiteral("moreapps-icon-background.png")), this);
    background->sizeToFit();
    background->move(iconRect().topLeft());
    background->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without infos nothing else is built, so m_iconView stays null; every later handler returns
    // on !m_infos before it touches the icon view.
    if (!m_infos) {
        setAttribute(Qt::WA_TransparentForMouseEvents);  // a placeholder takes no touches
        return;
    }

    m_iconView = new ui::ImageView(QPixmap(), this);
    m_iconView->setGeometry(iconRect());
    m_iconView->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString base = ContentServer::baseAddress();
    // There is no address when the content server has none or the icon name is rejected; the view
    // then keeps its empty pixmap.
    const QUrl url = base.isEmpty() ? QUrl() : MoreAppsChecker::iconUrl(base, m_infos->icon, DeviceProfile::current().screenScale());
    if (!url.isEmpty()) {
        ui::ImageView *view = m_iconView;
        ImageCache::shared().load(url, view, [view](const QImage &img) {
            // A failed load leaves the view as it is instead of blanking it.
            if (!img.isNull())
                view->setImage(QPixmap::fromImage(img));
        });
    }

    auto *caption = new QLabel(this);
    caption->setTextFormat(Qt::PlainText);  // a name from the server is never markup
    // The caption starts at y 50, so it overlaps the last 5 points of the icon square, and it
    // spans the full 75-point width.
    caption->setGeometry(0, 50, 75, 30);
    caption->setAlignment(Qt::AlignCenter);
    QFont bold = caption->font();
    bold.setBold(true);
    bold.setPixelSize(12);
    caption->setFont(bold);
    caption->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128); background: transparent;"));
    caption->setText(QFontMetrics(bold).elidedText(m_infos->name, Qt::ElideRight, 75));
    auto *shadow = new QGraphicsDropShadowEffect(caption);
    shadow->setBlurRadius(0);
    shadow->setOffset(0, -1);
    shadow->setColor(Qt::black);
    caption->setGraphicsEffect(shadow);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MoreAppsIcon::placeAt(const QPointF &point)
{
    move(int(std::lround(point.x())) - iconRect().x(), int(std::lround(point.y())) - iconRect().y());
}

void MoreAppsIcon::checkFreeOrNew()
{
    if (!m_infos || m_isInstalled || !(m_infos->isNew || m_infos->isFree))
        return;
    const bool free = m_infos->isFree;
    m_badgeText = free ? QStringLiteral("free") : QStringLiteral("new");
    // The badge sits on the icon square's top-left corner and is 35 points square; an entry that
    // is both free and new gets the free colours and text.
    const QRectF frame(iconRect().x(), iconRect().y(), kBadgeSize, kBadgeSize);
    auto *badge = free ? new MoreAppsBadge(frame, freeColorStart, freeColorEnd, freeTextColor, freeShadowOpacity, m_badgeText, this)
                       : new MoreAppsBadge(frame, newColorStart, newColorEnd, newTextColor, newShadowOpacity, m_badgeText, this);
    badge->show();
}

void MoreAppsIcon::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_infos)
        return;
    // Only a press inside the icon square dims it; presses on the caption margins are still
    // accepted but do nothing.
    if (iconRect().contains(event->position().toPoint())) {
        m_pressed = true;
        m_iconView->setAlpha(0.75);
    }
}

void MoreAppsIcon::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void MoreAppsIcon::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_infos)
        return;
    // Every left release restores full opacity; whether anything opens depends only on whether the
    // release point lies in the icon square.
    const bool inside = iconRect().contains(event->position().toPoint());
    m_pressed = false;
    m_iconView->setAlpha(1.0);
    if (!inside)
        return;
    if (m_isInstalled)
        ui::LinkOpener::openApplication(m_infos->urlScheme, this);
    else
        ui::LinkOpener::openLink(m_infos->itunesLink, this);
}

} // namespace velm
