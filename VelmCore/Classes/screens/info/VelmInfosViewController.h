#pragma once
// The information screen: the version, the maker's texts, buttons to the maker's web,
// social-network and microblog pages and to five sibling products' pages, and the copyrights
// panel. The home screen opens it in a popover on tablets and as a full-screen modal screen
// with a flip on phones; on phones it also carries the more-apps corner button.
//
// Every address is the string-table text of its key, handed to the address opener; an empty
// text (a missing string) opens nothing and logs a line.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"
#include "HomeScreenServices.h"
#include "ImageButton.h"
#include "ViewController.h"

#include <QLabel>
#include <QPointer>
#include <memory>

namespace velm {

class CopyrightsView;

class VelmInfosViewController : public ui::ViewController {
    Q_OBJECT
public:
    explicit VelmInfosViewController(QObject *parent = nullptr);
    ~VelmInfosViewController() override;

    // The string-table keys of the eight link buttons, in the order of the actions below.
    static const QStringList &linkKeys();

    void close();
    void openSite();
    void openFacebook();
    void openTwitter();
    void openPendral();
    void openSurmel();
    void openDravik();
    void openIlvex();
    void openOstrel();
    void openCopyrights();
    // Opens the string-table address of key; an empty entry opens nothing (a log line), and a
    // link that could not be opened is told over the screen.
    void openAddressOfKey(const QString &key);

    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The parts of the screen (tests).
    QLabel *siteLabel() const { return m_siteLabel; }
    QLabel *facebookLabel() const { return m_facebookLabel; }
    QLabel *twitterLabel() const { return m_twitterLabel; }
    QLabel *alsoLabel() const { return m_alsoLabel; }
    QLabel *copyrightLabel() const { return m_copyrightLabel; }
    QLabel *creditsLabel() const { return m_creditsLabel; }
    QLabel *versionLabel() const { return m_versionLabel; }
    ui::ImageButton *backButton() const { return m_backButton; }
    QWidget *mainView() const { return m_mainView; }
    QWidget *moreAppsButton() const { return m_moreAppsButton ? m_moreAppsButton->view() : nullptr; }
    // The link buttons in the order of linkKeys(), and the copyrights button.
    const QList<ui::ImageButton *> &linkButtons() const { return m_linkButtons; }
    ui::ImageButton *copyrightsButton() const { return m_copyrightsButton; }
    CopyrightsView *copyrightsView() const;

private:
    // The footer text is centred, or beside the more-apps corner while the corner shows.
    void placeCredits();

    DeviceProfile m_device;
    QPointer<QLabel> m_siteLabel, m_facebookLabel, m_twitterLabel, m_alsoLabel, m_copyrightLabel, m_creditsLabel,
        m_versionLabel;
    QPointer<ui::ImageButton> m_backButton, m_copyrightsButton;
    QPointer<QWidget> m_mainView;
    QList<ui::ImageButton *> m_linkButtons;
    std::unique_ptr<MoreAppsCornerButton> m_moreAppsButton;
    QPointer<CopyrightsView> m_copyrights;
};

} // namespace velm
