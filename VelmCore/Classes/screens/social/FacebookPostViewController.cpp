#include "FacebookPostViewController.h"

#include "BundleImage.h"
#include "ContentServer.h"
#include "CustomProgressView.h"
#include "LibraryManager.h"
#include "NavigationController.h"
#include "Log.h"
#include "SocialSession.h"
#include "StringTable.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

namespace {

QString text(const char *key)
{
    return ui::StringTable::text(QString::fromLatin1(key));
}

} // namespace

FacebookPostViewController::FacebookPostViewController() : m_graph(SocialConfig::current()) {}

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

QWidget *FacebookPostViewController::loadView()
{
    auto *root = new QWidget;
    root->setStyleSheet(QStringLiteral("background: #eef0f5; color: black;"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 10);
    auto *bar = new QWidget;
    bar->setFixedHeight(44);
    bar->setStyleSheet(QStringLiteral("background: #3b5491; color: white;"));
    auto *row = new QHBoxLayout(bar);
    auto *cancelButton = new QPushButton(text("Cancel"));
    auto *logoutButton = new QPushButton(text("facebook disconnect"));
    auto *title = new QLabel(text("facebook title"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 17px;"));
    row->addWidget(cancelButton);
    row->addWidget(title, 1);
    row->addWidget(logoutButton);
    connect(cancelButton, &QPushButton::clicked, this, &FacebookPostViewController::cancel);
    connect(logoutButton, &QPushButton::clicked, this, &FacebookPostViewController::logout);
    column->addWidget(bar);

    auto *account = new QHBoxLayout;
    account->setContentsMargins(10, 6, 10, 0);
    m_userImage = new QLabel;
    m_userImage->setFixedSize(50, 50);
    m_userImage->setStyleSheet(QStringLiteral("background: #c8ccd6;"));
    auto *accountTitle = new QLabel(text("facebook account"));
    accountTitle->setTextFormat(Qt::PlainText);
    accountTitle->setStyleSheet(QStringLiteral("color: #666;"));
    m_accountLabel = new QLabel;
    m_accountLabel->setTextFormat(Qt::PlainText);
    m_accountLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto *names = new QVBoxLayout;
    names->addWidget(accountTitle);
    names->addWidget(m_accountLabel);
    account->addWidget(m_userImage);
    account->addLayout(names, 1);
    column->addLayout(account);

    m_imagePreview = new QLabel;
    m_imagePreview->setAlignment(Qt::AlignCenter);
    m_imagePreview->setMinimumHeight(150);
    const Image thumbnail = m_photoType == QLatin1String("old") ? LibraryManager::sharedManager().getOldThumbnailForName(m_userInfo)
                                                                : LibraryManager::sharedManager().getOriginalThumbnailForName(m_userInfo);
    if (!thumbnail.isNull())
        m_imagePreview->setPixmap(QPixmap::fromImage(thumbnail.upright().scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    column->addWidget(m_imagePreview);

    m_messageField = new QPlainTextEdit;
    m_messageField->setPlaceholderText(text("facebook message placeholder"));
    m_messageField->setStyleSheet(QStringLiteral("background: white;"));
    m_messageField->setFixedHeight(90);
    m_whosField = new QLineEdit;
    m_whosField->setPlaceholderText(text("facebook who's placeholder"));
    m_whosField->setStyleSheet(QStringLiteral("background: white;"));
    m_postButton = new QPushButton(text("facebook post button"));
    m_postButton->setEnabled(false);
    connect(m_postButton, &QPushButton::clicked, this, &FacebookPostViewController::send);
    for (QWidget *w : {static_cast<QWidget *>(m_messageField), static_cast<QWidget *>(m_whosField), static_cast<QWidget *>(m_postButton)}) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(10, 4, 10, 0);
        line->addWidget(w);
        column->addLayout(line);
    }
    column->addStretch(1);
    return root;
}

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
    if (m_login)
        return;
    m_postButton->setEnabled(false);
    m_login = new SocialLogin(m_graph.config(), scope, this);
    m_login->start([this, thenSend](const SocialLogin::Outcome &outcome) {
        if (m_login)
            m_login->deleteLater();
        m_login = nullptr;
        if (outcome.ok) {
            activeUI();
            if (thenSend)
                send();
            return;
        }
        if (thenSend) {  // a refused permission: the user may press the button again
            m_postButton->setEnabled(true);
            return;
        }
        if (!outcome.cancelled && !outcome.message.isEmpty())
            showAlert(QStringLiteral("Error"), outcome.message, QStringLiteral("OK"));
        cancel();
    });
}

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
                                   m_userImage->setPixmap(QPixmap::fromImage(image.scaled(50, 50, Qt::KeepAspectRatioByExpanding,
                                                                                          Qt::SmoothTransformation)));
                           });
    });
    m_whosField->setFocus();
    m_postButton->setEnabled(!m_sending);
}

void FacebookPostViewController::send()
{
    if (m_sending || m_login)
        return;
    if (!SocialSession::load().permissions().contains(QStringLiteral("publish_actions"))) {
        if (m_askedPublish) {
            // Asked once already: the user declined; no endless asking.
            showAlert(QStringLiteral("Error"), text("facebook permission refused"), text("dismiss"));
            return;
        }
        m_askedPublish = true;
        login({QStringLiteral("publish_actions"), QStringLiteral("user_photos")}, true);
        return;
    }
    publish();
}

void FacebookPostViewController::publish()
{
    const Image photo = m_photoType == QLatin1String("old") ? LibraryManager::sharedManager().getOldPhotoForName(m_userInfo)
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
    m_sending = true;
    m_postButton->setEnabled(false);
    m_whosField->clearFocus();
    m_messageField->clearFocus();

    auto *overlay = new QWidget(view());
    overlay->setGeometry(view()->rect());
    overlay->setStyleSheet(QStringLiteral("background: rgba(0,0,0,178);"));
    auto *label = new QLabel(text("sending image"), overlay);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    label->setGeometry(0, overlay->height() / 2 - 55, overlay->width(), 30);
    auto *bar = new CustomProgressView(2, overlay);
    bar->setGeometry(overlay->width() / 2 - 60, overlay->height() / 2 - 10, 120, 18);
    bar->setProgress(0.5);
    overlay->show();
    m_sendingView = overlay;

    // The read and the story belong to a job of their own that outlives the screen.
    auto *job = new QObject(QCoreApplication::instance());
    const SocialGraph graph = m_graph;
    m_graph.uploadPhoto(job, message, png, [this, self = QPointer<FacebookPostViewController>(this), job, graph, person,
                                            message](const SocialGraph::Result &r) {
        if (self) {
            m_sending = false;
            if (m_sendingView)
                m_sendingView->deleteLater();
            if (!r.ok)
                showAlert(QStringLiteral("Error"), r.error.message, text("dismiss"));
            cancel();
        }
        const QString id = r.object.value(QStringLiteral("id")).toString();
        if (!r.ok || !SocialGraph::isSafeId(id)) {
            job->deleteLater();
            return;
        }
        graph.get(job, id, [job, graph, person, message](const SocialGraph::Result &photo) {
            const QString source = photo.object.value(QStringLiteral("source")).toString();
            const QString link = photo.object.value(QStringLiteral("link")).toString();
            const QUrl personAddress = personUrl(graph.config(), person, message, source, link);
            const QString ns = graph.config().storyNamespace;
            if (!photo.ok || personAddress.isEmpty() || !SocialGraph::isSafeId(ns)) {
                Log::write(QStringLiteral("story not posted"));
                job->deleteLater();
                return;
            }
            SocialGraph::Query form{{QStringLiteral("person"), personAddress.toString(QUrl::FullyEncoded)}};
            if (!SocialConfig::checkedAddress(source).isEmpty())
                form.append({QStringLiteral("image[0][url]"), source});
            graph.post(job, QStringLiteral("me/%1:make_quandel").arg(ns), form, [job](const SocialGraph::Result &story) {
                Log::write(story.ok ? QStringLiteral("open graph ok") : story.error.message);
                job->deleteLater();
            });
        });
    });
}

void FacebookPostViewController::showAlert(const QString &title, const QString &message, const QString &button)
{
    auto *alert = new ui::AlertView(title, message, button, {});
    m_alert = alert;
    alert->present(view()->window());
}

void FacebookPostViewController::cancel()
{
    if (m_login) {
        m_login->deleteLater();
        m_login = nullptr;
    }
    ViewController *presenter = presentingViewController();
    if (!presenter && navigationController())
        presenter = navigationController()->presentingViewController();
    if (presenter)
        presenter->dismissViewController(true);
}

void FacebookPostViewController::logout()
{
    SocialSession::close();
    cancel();
}

} // namespace velm
