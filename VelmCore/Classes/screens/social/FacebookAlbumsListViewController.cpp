/*
 * Lists the signed-in user's albums and opens the one chosen as a photo grid. When the screen
 * appears, it loads the albums if a session is open and otherwise starts a login; the login's
 * outcome either resumes a pending album, loads the albums, or closes the browser. The albums'
 * answer fills m_albums and the table, whose covers then arrive through the image cache. Choosing
 * a row fetches that album's photos and pushes a FacebookAlbumViewController. Graph requests and
 * cover loads are owned by m_requests, which cancel() deletes and replaces. Alerts share the
 * single m_alert slot, and their tags route taps through alertClicked.
 */
#include "FacebookAlbumsListViewController.h"

#include "AlertView.h"
#include "BundleImage.h"
#include "DeviceProfile.h"
#include "FacebookAlbumViewController.h"
#include "FacebookPhotoBrowser.h"
#include "HttpClient.h"
#include "ImageCache.h"
#include "SocialSession.h"
#include "SocialThumbnail.h"
#include "SocialTitleBar.h"
#include "StringTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

namespace {

QString text(const char *key)
{
    return ui::StringTable::text(QString::fromLatin1(key));
}

QIcon placeholderIcon()
{
    const QPixmap p = ui::BundleImage::pixmap(QStringLiteral("thumbnail_placeholder.png"));
    if (!p.isNull())
        return QIcon(p);
    // When the bundle placeholder is missing, a plain grey 75×75 square stands in for it.
    QPixmap grey(75, 75);
    grey.fill(QColor(200, 200, 200));
    return QIcon(grey);
}

} // namespace

// m_requests is a child of this screen and acts as the owner of every graph request and cover
// load.
FacebookAlbumsListViewController::FacebookAlbumsListViewController()
    : m_graph(SocialConfig::current()), m_requests(new QObject(this))
{
}

FacebookAlbumsListViewController::~FacebookAlbumsListViewController()
{
    // An alert still open is deleted with the screen. The login-failure alert is never stored
    // here, so it outlives the screen.
    if (m_alert)
        m_alert->deleteLater();
}

FacebookPhotoBrowser *FacebookAlbumsListViewController::browser() const
{
    return qobject_cast<FacebookPhotoBrowser *>(navigationController());
}

QWidget *FacebookAlbumsListViewController::loadView()
{
    auto *root = new QWidget;
    root->setStyleSheet(QStringLiteral("background: white;"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *logoutButton = new QPushButton(text("facebook disconnect"));
    logoutButton->setObjectName(QStringLiteral("LogoutButton"));
    connect(logoutButton, &QPushButton::clicked, this, &FacebookAlbumsListViewController::logout);
    QPushButton *cancelButton = nullptr;
    // Only phones get a Cancel button.
    if (!DeviceProfile::current().isTablet()) {
        cancelButton = new QPushButton(text("Cancel"));
        cancelButton->setObjectName(QStringLiteral("CancelButton"));
        connect(cancelButton, &QPushButton::clicked, this, &FacebookAlbumsListViewController::cancel);
    }
    QWidget *bar = makeSocialTitleBar(text("facebook photo browser title"), logoutButton, cancelButton);
    m_table = new QListWidget;
    m_table->setIconSize(QSize(kRowHeight, kRowHeight));
    m_table->setStyleSheet(QStringLiteral("QListWidget { border: none; color: black; font-size: 17px; }"
                                          "QListWidget::item { height: 75px; border-bottom: 1px solid #ddd; }"));
    // The row of the clicked item is its index in m_albums, because reloadTable adds one item per
    // album in the same order.
    connect(m_table, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { didSelectRow(m_table->row(item)); });
    column->addWidget(bar);
    column->addWidget(m_table, 1);
    return root;
}

void FacebookAlbumsListViewController::viewDidLoad() {}

void FacebookAlbumsListViewController::viewDidAppear(bool animated)
{
    (void)animated;
    // The browser's view may have been sized while it was not yet on screen.
    if (QWidget *parent = view()->parentWidget())
        view()->setGeometry(parent->rect());
    // A running login is also a reason to wait: this keeps a second login from starting.
    if (!m_albums.isEmpty() || m_login)
        return;  // coming back from an album
    if (SocialSession::load().isOpen())
        loadFacebookData();
    else
        login();
}

void FacebookAlbumsListViewController::login()
{
    // Only one login runs at a time.
    if (m_login)
        return;
    m_login = new SocialLogin(m_graph.config(), {QStringLiteral("user_photos")}, this);
    m_login->start([this](const SocialLogin::Outcome &outcome) { sessionStateChanged(outcome); });
}

void FacebookAlbumsListViewController::sessionStateChanged(const SocialLogin::Outcome &outcome)
{
    // deleteLater is used because this runs inside the login's own callback.
    if (m_login)
        m_login->deleteLater();
    m_login = nullptr;
    if (outcome.ok) {
        // A pick made while signed out set m_openAfterLogin; row -1 reuses the kept m_chosenId and
        // m_chosenName instead of reading a row.
        if (m_openAfterLogin && !m_chosenId.isEmpty()) {
            m_openAfterLogin = false;
            didSelectRow(-1);  // the album kept by id
        } else {
            loadFacebookData();
        }
        return;
    }
    // Cancelled or failed: the browser closes; an error is shown to the user.
    const QString message = outcome.message;
    // The window is read before cancel() closes the browser, so the alert still has a host.
    QWidget *host = view()->window();
    cancel();
    if (!outcome.cancelled && !message.isEmpty()) {
        // The alert has no delegate and belongs to the window: it stays after the browser
        // (and this screen) have gone, until the user answers it.
        auto *alert = new ui::AlertView(QStringLiteral("Error"), message, QStringLiteral("OK"), {});
        alert->present(host);
    }
}

void FacebookAlbumsListViewController::loadFacebookData()
{
    if (auto *b = browser())
        b->showHud(text("loading"));
    m_graph.getPaged(m_requests, QStringLiteral("me/albums"), [this](const SocialGraph::Result &r) { albumsAnswered(r); },
                     {{QStringLiteral("fields"), QLatin1String(SocialGraph::kAlbumFields)}});
}

void FacebookAlbumsListViewController::albumsAnswered(const SocialGraph::Result &r)
{
    if (auto *b = browser())
        b->hideHud();
    if (!r.ok) {
        showErrorAlert(r.error, kErrorAlertTag);
        return;
    }
    // A new answer replaces any earlier list rather than adding to it.
    m_albums.clear();
    for (const QJsonValue &v : r.items) {
        const QJsonObject o = v.toObject();
        const QString id = o.value(QStringLiteral("id")).toString();
        if (!SocialGraph::isSafeId(id))
            continue;  // an id that cannot go into an address
        // A cover id that fails the same check becomes empty, and that row keeps the placeholder.
        const QString cover = SocialGraph::coverPhotoId(o.value(QStringLiteral("cover_photo")));
        m_albums.append({id, o.value(QStringLiteral("name")).toString(), SocialGraph::isSafeId(cover) ? cover : QString()});
    }
    // On this alert, alertClicked logs out for button 0 and cancels for any other button.
    if (m_albums.isEmpty()) {
        showAlert(text("facebook no album title"), text("facebook no album text"), QString(),
                  {text("facebook disconnect"), text("cancel")}, kNoAlbumAlertTag);
        return;
    }
    reloadTable();
}

QUrl FacebookAlbumsListViewController::coverAddress(const QString &cover) const
{
    // An empty cover gives an empty address, which reloadTable skips.
    return cover.isEmpty() ? QUrl() : m_graph.address(cover + QStringLiteral("/picture"), {{QStringLiteral("type"), QStringLiteral("normal")}});
}

void FacebookAlbumsListViewController::reloadTable()
{
    if (!m_table)
        return;
    m_table->clear();
    // The placeholder is built once and shared by every row.
    const QIcon placeholder = placeholderIcon();
    for (const Album &album : std::as_const(m_albums)) {
        auto *item = new QListWidgetItem(placeholder, album.name);  // list items show plain text
        item->setSizeHint(QSize(0, kRowHeight));
        m_table->addItem(item);
    }
    // The covers come through the image cache, keyed by their graph address, which carries no
    // token: the token goes as a header to the graph origin only, and the picture host the
    // address redirects to gets none. A cover already cached shows at once, without a request.
    const SocialGraph graph = m_graph;
    for (int row = 0; row < m_albums.size(); ++row) {
        const QUrl address = coverAddress(m_albums[row].cover);
        if (address.isEmpty())
            continue;  // the placeholder stays
        const QString id = m_albums[row].id;
        ImageCache::shared().load(
            address, m_requests,
            [this, row, id](const QImage &cover) {
                // A late cover may belong to an older list. The id check keeps, for example, a
                // cover fetched for album A at row 2 off album B, now at row 2 after a reload.
                if (cover.isNull() || !m_table || row >= m_albums.size() || m_albums[row].id != id || !m_table->item(row))
                    return;
                m_table->item(row)->setIcon(QIcon(QPixmap::fromImage(aspectFill(cover, kRowHeight))));
            },
            [graph, address](QObject *owner, std::function<void(const QByteArray &)> done) {
                // Fetch errors are ignored: done receives whatever body came back, capped at
                // kImageBodyCap bytes, and a null image is dropped above.
                graph.fetchBytes(owner, address, HttpClient::kImageBodyCap,
                                 [done = std::move(done)](const QByteArray &body, const SocialGraph::Error &) { done(body); });
            });
    }
}

void FacebookAlbumsListViewController::didSelectRow(int row)
{
    // A row of -1 skips the lookup and uses the album chosen earlier.
    if (row >= 0) {
        if (row >= m_albums.size())
            return;
        m_chosenId = m_albums[row].id;
        m_chosenName = m_albums[row].name;
    }
    // When the session is closed, the pick is remembered and resumed in sessionStateChanged after
    // login.
    if (!SocialSession::load().isOpen()) {
        m_openAfterLogin = true;
        login();
        return;
    }
    if (auto *b = browser())
        b->showHud(text("loading"));
    // The name is copied now, so a later pick cannot retitle the grid this answer pushes.
    const QString name = m_chosenName;
    m_graph.getPaged(m_requests, m_chosenId + QStringLiteral("/photos"),
                     [this, name](const SocialGraph::Result &r) { photosAnswered(name, r); },
                     {{QStringLiteral("fields"), QLatin1String(SocialGraph::kPhotoFields)}});
}

void FacebookAlbumsListViewController::photosAnswered(const QString &albumName, const SocialGraph::Result &r)
{
    if (auto *b = browser())
        b->hideHud();
    if (!r.ok) {
        showErrorAlert(r.error, kErrorAlertTag);
        return;
    }
    QList<FacebookAlbumViewController::Entry> entries;
    for (const QJsonValue &v : r.items) {
        const QJsonObject o = v.toObject();
        // A photo missing either field gets an empty URL for it.
        entries.append({QUrl(o.value(QStringLiteral("picture")).toString()), QUrl(o.value(QStringLiteral("source")).toString())});
    }
    auto *grid = new FacebookAlbumViewController(entries);
    grid->setTitle(albumName);
    if (navigationController())
        navigationController()->pushViewController(grid, true);
}

void FacebookAlbumsListViewController::showErrorAlert(const SocialGraph::Error &error, int tag)
{
    // The title is the localized error word followed by the error code.
    showAlert(QStringLiteral("%1 %2").arg(text("error")).arg(error.code), error.message, text("Cancel"), {}, tag);
}

void FacebookAlbumsListViewController::showAlert(const QString &title, const QString &message, const QString &cancelTitle,
                                                 const QStringList &others, int tag)
{
    // A new alert replaces any open one, which is deleted.
    if (m_alert)
        m_alert->deleteLater();
    auto *alert = new ui::AlertView(title, message, cancelTitle, others);
    alert->setTag(tag);
    connect(alert, &ui::PromptView::clickedButtonAtIndex, this, [this, tag](int index) { alertClicked(tag, index); });
    m_alert = alert;
    alert->present(view()->window());
}

void FacebookAlbumsListViewController::alertClicked(int tag, int buttonIndex)
{
    switch (tag) {
    case kNoAlbumAlertTag:
        buttonIndex == 0 ? logout() : cancel();
        break;
    case kCancelAlertTag:
        cancel();
        break;
    case kErrorAlertTag:
        // Any button of the error alert logs out, so the next load starts with a fresh login.
        logout();
        break;
    default:
        break;
    }
}

void FacebookAlbumsListViewController::cancel()
{
    // Nothing in flight reaches the screen any more.
    delete m_requests.data();
    m_requests = new QObject(this);
    if (m_login) {
        // m_login is cleared before the deletion so that login() and viewDidAppear no longer see a
        // login running.
        SocialLogin *login = m_login;
        m_login = nullptr;
        login->deleteLater();
    }
    if (auto *b = browser())
        b->close();
}

void FacebookAlbumsListViewController::logout()
{
    // The session is closed first, so SocialSession::load() later reports it closed and the next
    // load goes through login.
    SocialSession::close();
    cancel();
}

} // namespace velm
