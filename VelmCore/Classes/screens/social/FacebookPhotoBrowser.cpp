/*
 * Builds the album browser with a new album list as its root screen, and manages the browser's
 * single loading overlay. Closing removes the overlay first. On a tablet it then asks the delegate
 * to close the browser; on a phone it dismisses itself from its presenter.
 */
#include "FacebookPhotoBrowser.h"

#include "DeviceProfile.h"
#include "FacebookAlbumsListViewController.h"

#include <QLabel>

namespace velm {

FacebookPhotoBrowser::FacebookPhotoBrowser(ui::ViewController *root) : ui::NavigationController(root) {}

FacebookPhotoBrowser *FacebookPhotoBrowser::initPhotoBrowser()
{
    return new FacebookPhotoBrowser(new FacebookAlbumsListViewController);
}

void FacebookPhotoBrowser::showHud(const QString &text)
{
    // The label is made once and reused, so repeated calls change its text and never stack a
    // second overlay.
    if (!m_hud) {
        m_hud = new QLabel(view());
        m_hud->setTextFormat(Qt::PlainText);
        m_hud->setAlignment(Qt::AlignCenter);
        m_hud->setStyleSheet(QStringLiteral("background: rgba(0,0,0,170); color: white; border-radius: 8px; font-size: 15px;"));
        m_hud->resize(140, 100);
    }
    m_hud->setText(text);
    // It is re-centred on every call because the view may have been resized since the label was
    // made.
    m_hud->move((view()->width() - m_hud->width()) / 2, (view()->height() - m_hud->height()) / 2);
    m_hud->show();
    m_hud->raise();
}

void FacebookPhotoBrowser::hideHud()
{
    if (m_hud)
        m_hud->deleteLater();
    // It is nulled at once, not when the deferred deletion runs, so isHudShown turns false
    // immediately and the next showHud builds a fresh label.
    m_hud = nullptr;
}

void FacebookPhotoBrowser::close()
{
    hideHud();
    if (DeviceProfile::current().isTablet()) {
        if (m_delegate)
            m_delegate->facebookPhotoBrowserShouldDismiss();
        return;
    }
    if (presentingViewController())
        presentingViewController()->dismissViewController(true);
}

} // namespace velm
