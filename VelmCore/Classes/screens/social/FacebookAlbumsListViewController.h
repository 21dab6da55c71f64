#pragma once
// The list of the user's albums with their covers. On appearing it reads the albums when the
// session is open, else logs in through the browser first. Choosing an album reads its photos
// and pushes the photo grid. Albums whose id is not a plain graph id are left out; a cover
// whose id is not one shows the placeholder. Covers come through the image cache.
//
// The album chosen is kept by id and name, so a list reloaded meanwhile cannot change which
// album is opened. Answers reach the screen only while it lives (its requests are its children).
//
// Thread safety: main thread only.
#include "AlertView.h"
#include "SocialGraph.h"
#include "SocialLogin.h"
#include "ViewController.h"

#include <QJsonArray>
#include <QPointer>

class QListWidget;
class QPushButton;

namespace velm {

class FacebookPhotoBrowser;

class FacebookAlbumsListViewController : public ui::ViewController {
    Q_OBJECT
public:
    // Alert tags: the no-album alert, and the failed-request alert (any button logs out).
    enum { kNoAlbumAlertTag = 0, kCancelAlertTag = 1, kErrorAlertTag = 2 };
    static constexpr int kRowHeight = 75;

    struct Album {
        QString id;
        QString name;
        QString cover;  // empty: placeholder
    };

    FacebookAlbumsListViewController();
    ~FacebookAlbumsListViewController() override;

    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void login();
    void loadFacebookData();
    void didSelectRow(int row);
    void cancel();
    void logout();
    void alertClicked(int tag, int buttonIndex);

    const QList<Album> &albums() const { return m_albums; }
    QListWidget *tableView() const { return m_table; }
    ui::AlertView *currentAlert() const { return m_alert; }
    // The address of an album's cover picture on the graph service (empty for no cover); the
    // image cache's key for it.
    QUrl coverAddress(const QString &cover) const;
    // The login in progress (null when none).
    SocialLogin *pendingLogin() const { return m_login; }

private:
    FacebookPhotoBrowser *browser() const;
    void sessionStateChanged(const SocialLogin::Outcome &outcome);
    void showErrorAlert(const SocialGraph::Error &error, int tag);
    void showAlert(const QString &title, const QString &message, const QString &cancel, const QStringList &others, int tag);
    void albumsAnswered(const SocialGraph::Result &result);
    void photosAnswered(const QString &albumName, const SocialGraph::Result &result);
    void reloadTable();

    SocialGraph m_graph;
    QPointer<SocialLogin> m_login;
    QList<Album> m_albums;
    QString m_chosenId;
    QString m_chosenName;
    bool m_openAfterLogin = false;
    QListWidget *m_table = nullptr;
    QPointer<ui::AlertView> m_alert;
    QPointer<QObject> m_requests;  // parent of the requests in flight; replaced to drop them
};

} // namespace velm
