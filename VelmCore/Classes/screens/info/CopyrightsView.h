#pragma once
// The copyrights panel of the information screen: a dimmed layer over its host view with a
// framed page of the bundle's "copyrights.html" and a close button. It fades in over 1.5 s
// and goes at once when closed.
//
// The page is shown by a QTextBrowser with its own link handling off: http, https and mailto
// links go to the address opener and the page stays; a link to a fragment of the page
// scrolls to it; anything else (file:, javascript:, relative paths) is ignored, so the small
// panel never navigates away from the page.
//
// Thread safety: main thread only.
#include <QWidget>

class QTextBrowser;
class QUrl;

namespace velm {

namespace ui {
class ImageButton;
}

class CopyrightsView : public QWidget {
    Q_OBJECT
public:
    // Covers host (its whole rectangle) and fades in.
    explicit CopyrightsView(QWidget *host);
    void close();

    QTextBrowser *page() const { return m_page; }
    ui::ImageButton *closeButton() const { return m_closeButton; }
    // What a click on a link does (tests call it as the browser would).
    void linkActivated(const QUrl &url);

    static constexpr double kFadeInSeconds = 1.5;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTextBrowser *m_page = nullptr;
    ui::ImageButton *m_closeButton = nullptr;
};

} // namespace velm
