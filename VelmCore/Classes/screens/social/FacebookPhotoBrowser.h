#pragma once
// The social-network album browser: a navigation stack of the album list and one album's photo
// grid. Choosing a photo downloads it at full size and hands the image to the delegate (the
// photo picker), which closes the browser. The browser holds the one loading overlay of its
// screens, so a re-login never leaves a second one behind.
//
// Thread safety: main thread only.
#include "NavigationController.h"

#include <QImage>
#include <QPointer>

class QLabel;

namespace velm {

class FacebookPhotoBrowser;

class FacebookPhotoBrowserDelegate {
public:
    virtual ~FacebookPhotoBrowserDelegate() = default;
    virtual void facebookPhotoBrowserDidPickImage(FacebookPhotoBrowser *browser, const QImage &image) = 0;
    // Tablet only: the browser asks to be closed (its popover is the delegate's).
    virtual void facebookPhotoBrowserShouldDismiss() {}
};

class FacebookPhotoBrowser : public ui::NavigationController {
    Q_OBJECT
public:
    // A browser whose root screen is a new album list.
    static FacebookPhotoBrowser *initPhotoBrowser();

    FacebookPhotoBrowserDelegate *delegate() const { return m_delegate; }
    // Not retained: the delegate outlives the browser.
    void setDelegate(FacebookPhotoBrowserDelegate *delegate) { m_delegate = delegate; }

    // The loading overlay over the browser's view (one at a time).
    void showHud(const QString &text);
    void hideHud();
    bool isHudShown() const { return !m_hud.isNull(); }

    // Closes the browser: on a tablet asks the delegate, on a phone dismisses itself.
    void close();

private:
    explicit FacebookPhotoBrowser(ui::ViewController *root);
    FacebookPhotoBrowserDelegate *m_delegate = nullptr;
    QPointer<QLabel> m_hud;
};

} // namespace velm
