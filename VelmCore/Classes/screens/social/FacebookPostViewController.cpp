/*
 * Shows the screen for posting a photo to the social network: the account, a preview of the photo,
 * a message, the person's name and a post button. On appearing, it fills in the account if the
 * stored session is open; otherwise it logs in first. Pressing post asks for the publish
 * permission through a login when the session lacks it, then uploads the photo as PNG under a
 * progress overlay and closes the screen on the answer. A job owned by the application then reads
 * the uploaded photo and posts a story naming the person. m_login, m_sending and
 * m_askingPermission guard against overlapping logins and uploads.
 */
#include "FacebookPostViewController.h"

#include "BundleImage.h"
#include "ContentServer.h"
#include "CustomProgressView.h"
#include "DeviceProfile.h"
#include "LibraryManager.h"
#include "NavigationController.h"
#include "Log.h"
#include "SocialSession.h"
#include "SocialTitleBar.h"
#include "StringTable.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velm {

namespace {

// Looks a key up in the string table; the keys are Latin-1 literals.
QString text(const char *key)
{
    return ui::StringTable::text(QString::fromLatin1(key));
}

// The screen's view: the background picture covering the whole screen, cut to the screen's
// proportions about its middle (a phone shows it whole; a tablet a middle part, unstretched).
class PostBackground : public QWidget {
public:
    PostBackground() : m_image(ui::BundleImage::pixmap(QStringLiteral("facebook-post-bg.png"))) {}

protected:
    // The scale factor k picks the largest centred cut of the picture with the view's proportions.
    // For a 640x960 picture in a 768x1024 view, k = min(0.833, 0.9375) = 0.833, so the cut is
    // 640x853 and starts 53 pixels down, trimming the top and bottom equally.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A flat fill is drawn when there is no picture, and also for an empty view, where the
        // division by width or height would be meaningless.
        if (m_image.isNull() || width() <= 0 || height() <= 0) {
            p.fillRect(rect(), QColor(230, 233, 240));
            return;
        }
        const QSizeF source(m_image.size());
        const double k = std::min(source.width() / width(), source.height() / height());
        const QSizeF cut(width() * k, height() * k);
        p.drawPixmap(QRectF(rect()), m_image,
                     QRectF((source.width() - cut.width()) / 2, (source.height() - cut.height()) / 2, cut.width(), cut.height()));
    }

private:
    QPixmap m_image;
};

// A stretchable frame picture drawn behind one child, which sits at the given insets.
class FramedBox : public QWidget {
public:
    // The insets become the layout's margins, so the content sits inside the frame's border while
    // the frame picture stretches over the whole box.
    FramedBox(const QString &image, int cap, QMargins insets, QWidget *content)
        : m_image(ui::BundleImage::pixmap(image)), m_cap(cap)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(insets);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        ui::BundleImage::drawStretchable(p, m_image, QRectF(rect()), m_cap, m_cap);
    }

private:
    QPixmap m_image;
    int m_cap;
};

// A row of the screen: the widget with the screen's side margins.
QWidget *withSideMargins(QWidget *w)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(w);
    return row;
}

} // namespace

// The graph client takes the configuration current when the screen is made; publish later copies
// it for the follow-up requests.
FacebookPostViewController::FacebookPostViewController() : m_graph(SocialConfig::current()) {}

// Builds the address of the object page the story points at. It returns empty when no repeater
// base is configured, and publish treats that as "post no story". The type is namespaced as the
// story namespace followed by ":person".
QUrl FacebookPostViewController::personUrl(const SocialConfig &config, const QString &person, const QString &message,
                                           const QString &imageUrl, const QString &link)
{
    if (config.repeaterBase.isEmpty())
        return {};
    return ContentServer::url(config.repeaterBase, QStringLiteral("/repeater.php"),
                              {{QStringLiteral("fb:app_id"), config.appId},
                               {QStringLiteral("og:type"), config.storyNamespace + QStringLiteral(":person")},
                               {QStringLiteral("og:title"), person},
                               {QStringLiteral("og:description"), message},
                               {QStringLiteral("og:image"), imageUrl},
                               {QStringLiteral("url"), link}});
}

// Builds the column in this order: title bar, account row, photo preview, message field, person
// field, then the post button. The button starts disabled and is enabled by activeUI once the
// session is known to be open.
QWidget *FacebookPostViewController::loadView()
{
    auto *root = new PostBackground;
    root->setObjectName(QStringLiteral("FacebookPostView"));
    root->setStyleSheet(QStringLiteral(
        "QLabel { color: #1d2129; background: transparent; }"
        "QPlainTextEdit, QLineEdit { background: transparent; border: none; color: #1d2129; font-size: 15px;"
        " selection-background-color: #6d87c4; }"
        "QPushButton#PostButton { color: white; font-weight: bold; font-size: 16px; border: 1px solid #2c4178;"
        " border-radius: 8px; padding: 9px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6d87c4, stop:0.5 #4c66a4, stop:1 #3b5491); }"
        "QPushButton#PostButton:pressed { background: #2f4475; }"
        "QPushButton#PostButton:disabled { color: rgba(255,255,255,150); border-color: #8a97b8;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #a9b7d6, stop:1 #8c9dc4); }"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(8);
    auto *cancelButton = new QPushButton(text("Cancel"));
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto *logoutButton = new QPushButton(text("facebook disconnect"));
    // Cancel goes through cancelPressed, so during a permission login it abandons only that login
    // instead of closing the screen.
    connect(cancelButton, &QPushButton::clicked, this, &FacebookPostViewController::cancelPressed);
    connect(logoutButton, &QPushButton::clicked, this, &FacebookPostViewController::logout);
    column->addWidget(makeSocialTitleBar(text("facebook title"), cancelButton, logoutButton));

    // The account: its picture (the placeholder until the network's arrives) and its name.
    auto *accountRow = new QWidget;
    auto *account = new QHBoxLayout(accountRow);
    account->setContentsMargins(0, 0, 0, 0);
    account->setSpacing(10);
    m_userImage = new QLabel;
    m_userImage->setFixedSize(kUserImageSize, kUserImageSize);
    m_userImage->setPixmap(ui::BundleImage::pixmap(QStringLiteral("facebook-user-placeholder.png")));
    auto *accountTitle = new QLabel(text("facebook account"));
    accountTitle->setTextFormat(Qt::PlainText);
    accountTitle->setStyleSheet(QStringLiteral("color: #6a7288; font-size: 13px;"));
    m_accountLabel = new QLabel;
    m_accountLabel->setTextFormat(Qt::PlainText);
    m_accountLabel->setStyleSheet(QStringLiteral("color: #3b5491; font-weight: bold; font-size: 16px;"));
    auto *names = new QVBoxLayout;
    names->addStretch(1);
    names->addWidget(accountTitle);
    names->addWidget(m_accountLabel);
    names->addStretch(1);
    account->addWidget(m_userImage);
    account->addLayout(names, 1);
    column->addWidget(withSideMargins(new FramedBox(QStringLiteral("facebook-post-field-frame.png"), kFieldCap, QMargins(7, 7, 7, 7), accountRow)));

    // The photo on its mat, centred.
    m_imagePreview = new QLabel;
    m_imagePreview->setAlignment(Qt::AlignCenter);
    // The picture given by the presenter (the one on its screen), else the library's thumbnail.
    const Image thumbnail = !m_image.isNull() ? m_image
                            : m_photoType == QLatin1String("old") ? LibraryManager::sharedManager().getOldThumbnailForName(m_userInfo)
                                                                  : LibraryManager::sharedManager().getOriginalThumbnailForName(m_userInfo);
    const double scale = DeviceProfile::current().screenScale();
    // This size is used when there is no thumbnail: a 4:3 box at the preview height, using integer
    // arithmetic (a height of 90 would give 120 by 90).
    QSize shown(kPreviewHeight * 4 / 3, kPreviewHeight);
    if (!thumbnail.isNull()) {
        // The picture is scaled in device pixels and then tagged with the screen scale, so its
        // logical size is pixels divided by scale. At scale 2, a 300x200 result shows as 150x100,
        // and the label is fixed to that size.
        QImage picture = thumbnail.upright().scaled(QSize(int(kPreviewMaxWidth * scale), int(kPreviewHeight * scale)),
                                                    Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(scale);
        shown = (QSizeF(picture.size()) / scale).toSize();
        m_imagePreview->setPixmap(QPixmap::fromImage(picture));
    }
    m_imagePreview->setFixedSize(shown);
    auto *previewBox = new FramedBox(QStringLiteral("facebook-post-photo-frame.png"), kPhotoFrameCap, kPhotoFrameInsets, m_imagePreview);
    auto *previewRow = new QHBoxLayout;
    previewRow->addStretch(1);
    previewRow->addWidget(previewBox);
    previewRow->addStretch(1);
    column->addLayout(previewRow);

    m_messageField = new QPlainTextEdit;
    m_messageField->setPlaceholderText(text("facebook message placeholder"));
    m_messageField->setFrameShape(QFrame::NoFrame);
    m_messageField->setFixedHeight(kMessageHeight);
    m_whosField = new QLineEdit;
    m_whosField->setPlaceholderText(text("facebook who's placeholder"));
    m_whosField->setFrame(false);
    m_postButton = new QPushButton(text("facebook post button"));
    m_postButton->setObjectName(QStringLiteral("PostButton"));
    m_postButton->setEnabled(false);
    connect(m_postButton, &QPushButton::clicked, this, &FacebookPostViewController::send);
    column->addWidget(withSideMargins(new FramedBox(QStringLiteral("facebook-post-field-frame.png"), kFieldCap, QMargins(6, 4, 6, 4), m_messageField)));
    column->addWidget(withSideMargins(new FramedBox(QStringLiteral("facebook-post-field-frame.png"), kFieldCap, QMargins(10, 7, 10, 7), m_whosField)));
    column->addWidget(withSideMargins(m_postButton));
    column->addStretch(1);
    return root;
}

// The view is sized to its parent on every appearance. A login or upload already under way returns
// early, so reappearing never starts a second login or a duplicate account read.
void FacebookPostViewController::viewDidAppear(bool animated)
{
    (void)animated;
    if (QWidget *parent = view()->parentWidget())
        view()->setGeometry(parent->rect());
    if (m_login || m_sending)
        return;
    if (SocialSession::load().isOpen())
        activeUI();
    else
        login({}, false);
}

void FacebookPostViewController::login(const QStringList &scope, bool thenSend)
{
    // Only one login runs at a time; a second call while one is pending does nothing.
    if (m_login)
        return;
    m_postButton->setEnabled(false);
    m_login = new SocialLogin(m_graph.config(), scope, this);
    // This marks the login as a permission request, so cancelPressed can tell it apart from the
    // initial login.
    m_askingPermission = thenSend;
    m_login->start([this, thenSend](const SocialLogin::Outcome &outcome) {
        // m_login is cleared before activeUI and send run, because send returns early while a
        // login is pending.
        if (m_login)
            m_login->deleteLater();
        m_login = nullptr;
        m_askingPermission = false;
        if (outcome.ok) {
            activeUI();
            // Sent again only when the permission came with the login: a login that leaves it
            // out is a refusal too, and asking again at once would never end.
            if (thenSend && hasPublishPermission())
                send();
            return;
        }
        // A permission login that fails leaves the message and person as typed. Only a failed
        // initial login closes the screen, with an alert unless the user cancelled or there is no
        // message to show.
        if (thenSend) {  // refused, failed or given up: the user may press the button again
            m_postButton->setEnabled(true);
            return;
        }
        if (!outcome.cancelled && !outcome.message.isEmpty())
            showAlert(QStringLiteral("Error"), outcome.message, QStringLiteral("OK"));
        cancel();
    });
}

// Reads the user's name and then the picture. Errors are only logged, leaving the placeholder and
// an empty name. The post button stays disabled while an upload is running.
void FacebookPostViewController::activeUI()
{
    m_graph.get(this, QStringLiteral("me"), [this](const SocialGraph::Result &r) {
        if (!r.ok) {
            Log::write(r.error.message);
            return;
        }
        m_accountLabel->setText(r.object.value(QStringLiteral("name")).toString());
        m_graph.fetchImage(this, m_graph.address(QStringLiteral("me/picture"), {{QStringLiteral("type"), QStringLiteral("normal")}}),
                           [this](const QImage &image, const SocialGraph::Error &) {
                               if (!image.isNull())
                                   setUserImage(image);
                           });
    }, {{QStringLiteral("fields"), QLatin1String(SocialGraph::kUserFields)}});
    m_whosField->setFocus();
    m_postButton->setEnabled(!m_sending);
}

// Fills a square by expanding, then crops the middle. For a 100-pixel side, a 200x150 picture
// scales to 133x100 and is cut from x = 16, giving the centred 100x100.
void FacebookPostViewController::setUserImage(const QImage &image)
{
    // Cut to the square from the middle, at the screen's scale.
    const double scale = DeviceProfile::current().screenScale();
    const int side = int(kUserImageSize * scale);
    QImage square = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    square = square.copy((square.width() - side) / 2, (square.height() - side) / 2, side, side);
    square.setDevicePixelRatio(scale);
    m_userImage->setPixmap(QPixmap::fromImage(square));
}

// The permission list is read from the stored session on every call, so a login that has just
// granted it is seen at once.
bool FacebookPostViewController::hasPublishPermission()
{
    return SocialSession::load().permissions().contains(QStringLiteral("publish_actions"));
}

void FacebookPostViewController::send()
{
    // A double press while uploading or logging in is ignored, so one press yields at most one
    // upload.
    if (m_sending || m_login)
        return;
    // Asked at every press: a refusal leaves the screen as it was.
    if (!hasPublishPermission()) {
        // Asked at every press: a refusal leaves the screen as it was.
        login({QStringLiteral("publish_actions"), QStringLiteral("user_photos")}, true);
        return;
    }
    publish();
}

void FacebookPostViewController::cancelPressed()
{
    // While the browser asks for the publish permission, Cancel gives up that ask only: the
    // message and the person stay, and the post button works again.
    if (m_login && m_askingPermission) {
        m_login->cancel();
        return;
    }
    cancel();
}

// Chooses the photo the same way as the preview but at full size. A missing photo shows an alert
// and leaves the screen open with nothing sent.
void FacebookPostViewController::publish()
{
    // What the preview shows: the presenter's picture, else the library file.
    const Image photo = !m_image.isNull() ? m_image
                        : m_photoType == QLatin1String("old") ? LibraryManager::sharedManager().getOldPhotoForName(m_userInfo)
                                                              : LibraryManager::sharedManager().getOriginalPhotoForName(m_userInfo);
    if (photo.isNull()) {
        showAlert(QStringLiteral("Error"), text("facebook photo missing"), text("dismiss"));
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.upright().save(&buffer, "PNG");

    // What the story needs is taken now: the screen closes when the upload ends.
    const QString person = m_whosField->text().trimmed().isEmpty() ? QStringLiteral("someone") : m_whosField->text().trimmed();
    const QString message = m_messageField->toPlainText();
    // From here until the upload answers, send and viewDidAppear return early and activeUI keeps
    // the button disabled.
    m_sending = true;
    m_postButton->setEnabled(false);
    m_whosField->clearFocus();
    m_messageField->clearFocus();

    // A dark layer covers the whole view, with the label 55 pixels above the middle and the
    // progress bar just below it. Both are tracked through guarded pointers, so callbacks can
    // check whether they still exist.
    auto *overlay = new QWidget(view());
    overlay->setGeometry(view()->rect());
    overlay->setObjectName(QStringLiteral("SendingView"));
    overlay->setAttribute(Qt::WA_StyledBackground);
    overlay->setStyleSheet(QStringLiteral("QWidget#SendingView { background: rgba(0,0,0,178); }"));
    auto *label = new QLabel(text("sending image"), overlay);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: transparent; color: white; font-size: 17px; font-weight: bold;"));
    label->setGeometry(0, overlay->height() / 2 - 55, overlay->width(), 30);
    auto *bar = new CustomProgressView(2, overlay);
    bar->setGeometry(overlay->width() / 2 - 60, overlay->height() / 2 - 10, 120, 18);
    bar->setProgress(0);
    overlay->show();
    m_sendingView = overlay;
    m_progressBar = bar;

    // The read and the story belong to a job of their own that outlives the screen.
    auto *job = new QObject(QCoreApplication::instance());
    // The follow-up requests use this copy of the graph rather than m_graph, so they never touch
    // the screen after it is gone.
    const SocialGraph graph = m_graph;
    m_graph.uploadPhoto(job, message, png, [this, self = QPointer<FacebookPostViewController>(this), job, graph, person,
                                            message](const SocialGraph::Result &r) {
        // Any answer closes the screen, after an alert on failure. This happens only if the screen
        // still exists; the story steps below run either way.
        if (self) {
            m_sending = false;
            if (m_sendingView)
                m_sendingView->deleteLater();
            if (!r.ok)
                showAlert(QStringLiteral("Error"), r.error.message, text("dismiss"));
            cancel();
        }
        const QString id = r.object.value(QStringLiteral("id")).toString();
        // The id is used as a request path, so it must pass isSafeId first.
        if (!r.ok || !SocialGraph::isSafeId(id)) {
            job->deleteLater();
            return;
        }
        graph.get(job, id, [job, graph, person, message](const SocialGraph::Result &photo) {
            const QString source = photo.object.value(QStringLiteral("source")).toString();
            const QString link = photo.object.value(QStringLiteral("link")).toString();
            const QUrl personAddress = personUrl(graph.config(), person, message, source, link);
            const QString ns = graph.config().storyNamespace;
            // The story is skipped when the photo read failed, no repeater base is configured, or
            // the namespace is unfit to be part of the action path.
            if (!photo.ok || personAddress.isEmpty() || !SocialGraph::isSafeId(ns)) {
                Log::write(QStringLiteral("story not posted"));
                job->deleteLater();
                return;
            }
            SocialGraph::Query form{{QStringLiteral("person"), personAddress.toString(QUrl::FullyEncoded)}};
            // The image is attached only when the photo's source passes checkedAddress; the
            // person's address is sent either way.
            if (!SocialConfig::checkedAddress(source).isEmpty())
                form.append({QStringLiteral("image[0][url]"), source});
            graph.post(job, QStringLiteral("me/%1:make_quandel").arg(ns), form, [job](const SocialGraph::Result &story) {
                Log::write(story.ok ? QStringLiteral("open graph ok") : story.error.message);
                job->deleteLater();
            });
        }, {{QStringLiteral("fields"), QLatin1String(SocialGraph::kUploadedPhotoFields)}});
    }, [self = QPointer<FacebookPostViewController>(this)](qint64 sent, qint64 total) {
        // The progress bar shows the fraction of bytes sent, and is updated only while the screen
        // and its bar still exist.
        if (self && self->m_progressBar)
            self->m_progressBar->setProgress(double(sent) / double(total));
    });
}

void FacebookPostViewController::showAlert(const QString &title, const QString &message, const QString &button)
{
    // The alert is kept in m_alert and shown over the window rather than the view.
    auto *alert = new ui::AlertView(title, message, button, {});
    m_alert = alert;
    alert->present(view()->window());
}

void FacebookPostViewController::cancel()
{
    // A pending login is dropped first so its callback cannot act on a closing screen.
    if (m_login) {
        m_login->deleteLater();
        m_login = nullptr;
    }
    ViewController *presenter = presentingViewController();
    // When the screen was pushed inside a navigation stack, it is the stack's presenter that
    // dismisses it.
    if (!presenter && navigationController())
        presenter = navigationController()->presentingViewController();
    if (presenter)
        presenter->dismissViewController(true);
}

void FacebookPostViewController::logout()
{
    // The stored session is closed, so the next appearance of a posting or album screen logs in
    // again.
    SocialSession::close();
    cancel();
}

} // namespace velm
