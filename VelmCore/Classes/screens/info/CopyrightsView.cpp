#include "CopyrightsView.h"

#include "Bundle.h"
#include "BundleImage.h"
#include "ImageButton.h"
#include "KeyCommands.h"
#include "LinkOpener.h"
#include "Log.h"
#include "ViewAlpha.h"

#include <QFile>
#include <QPainter>
#include <QTextBrowser>
#include <qdrawutil.h>
#include <QUrl>

namespace velm {

namespace {

// The panel's layout in a 320 x 480-point frame, centred in the host.
constexpr QRect kPanel(30, 84, 260, 315);
// The page sits kInset inside the panel, so it covers only the image's middle, not its drawn
// edges.
constexpr int kInset = 6;
constexpr int kCloseSide = 36;
// The close button is centred on the panel's top-right corner: 30 + 260 = 290 across, 84 down.
constexpr QPoint kCloseCentre(290, 84);

// The panel's background: an image stretched between caps of 6 points.
class StretchedImage : public QWidget {
public:
    StretchedImage(QPixmap image, QWidget *parent) : QWidget(parent), m_image(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // qDrawBorderPixmap keeps the 6-point edges unscaled and stretches only the middle, so the
        // frame looks the same at any panel size.
        qDrawBorderPixmap(&p, rect(), QMargins(kInset, kInset, kInset, kInset), m_image);
    }

private:
    QPixmap m_image;
};

QString copyrightsPage()
{
    QFile file(Bundle::path(QStringLiteral("copyrights.html")));
    if (!file.open(QIODevice::ReadOnly)) {
        Log::warning(QStringLiteral("copyrights page missing from the bundle"));
        // An unreadable file gives an empty page rather than an error.
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

CopyrightsView::CopyrightsView(QWidget *host) : QWidget(host)
{
    setObjectName(QStringLiteral("CopyrightsView"));
    // Without a host, the view takes a 320 x 480 frame, which makes the origin (0, 0).
    setGeometry(host ? host->rect() : QRect(0, 0, 320, 480));
    // Example: in a 768 x 1024 host the origin is (224, 272), so the panel lands at (254, 356).
    const QPoint origin((width() - 320) / 2, (height() - 480) / 2);

    auto *panel = new StretchedImage(ui::BundleImage::pixmap(QStringLiteral("infos-bg-copyrights.png")), this);
    panel->setGeometry(kPanel.translated(origin));

    m_closeButton = new ui::ImageButton(ui::BundleImage::pixmap(QStringLiteral("infos-bt-close.png")), QPixmap(), this);
    m_closeButton->setObjectName(QStringLiteral("copyrightsClose"));
    m_closeButton->resize(kCloseSide, kCloseSide);
    // With a zero origin, the centre (290, 84) minus 18 puts the 36-point button at (272, 66),
    // overlapping the panel's top-right.
    m_closeButton->move(origin + kCloseCentre - QPoint(kCloseSide / 2, kCloseSide / 2));
    connect(m_closeButton, &QAbstractButton::clicked, this, &CopyrightsView::close);
    ui::KeyCommands::setEscapeButton(m_closeButton);

    m_page = new QTextBrowser(this);
    m_page->setObjectName(QStringLiteral("copyrightsPage"));
    // Links never navigate the panel: they are answered by linkActivated.
    m_page->setOpenLinks(false);
    m_page->setOpenExternalLinks(false);
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setGeometry(kPanel.adjusted(kInset, kInset, -kInset, -kInset).translated(origin));
    m_page->setStyleSheet(QStringLiteral("QTextBrowser { background: rgb(230, 243, 246); color: rgb(40, 28, 22); }"));
    m_page->setHtml(copyrightsPage());
    connect(m_page, &QTextBrowser::anchorClicked, this, &CopyrightsView::linkActivated);
    // The page stays under the close button, which overlaps its top-right area.
    m_page->stackUnder(m_closeButton);

    // The view starts invisible and animates to opaque over kFadeInSeconds; raise puts it above
    // siblings created earlier in the host.
    ui::ViewAlpha::setAlpha(this, 0.0);
    show();
    raise();
    ui::ViewAlpha::animate(this, 1.0, {.duration = kFadeInSeconds});
}

void CopyrightsView::close()
{
    hide();
    // The view is hidden at once, and deleteLater destroys it when control returns to the event
    // loop.
    deleteLater();
}

void CopyrightsView::linkActivated(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A link such as "#notes" has no scheme or path, only a fragment.
    if (scheme.isEmpty() && url.path().isEmpty() && url.hasFragment()) {
        m_page->scrollToAnchor(url.fragment());
        return;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        // A link the desktop could not open (no browser) is told, as a failing mail program
        // is; the alert goes to the window even when the panel has been closed meanwhile.
        ui::LinkOpener::openLink(url.toString(), this);
        return;
    }
    // Relative links are logged as "relative", and others by their scheme.
    Log::write(QStringLiteral("copyrights page: link ignored (%1)").arg(scheme.isEmpty() ? QStringLiteral("relative") : scheme));
}

void CopyrightsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The half-transparent black covers the whole host, under the panel.
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

} // namespace velm
