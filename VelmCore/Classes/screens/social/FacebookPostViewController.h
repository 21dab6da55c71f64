#pragma once
// The post screen: the account's name and picture, the photo to post, a message, the person the
// story is about ("who's") and a post button. Posting uploads the library photo with the
// message, reads the uploaded photo back, and posts the story about the person (or "someone")
// through the maker's repeater address. Without the publish permission the browser asks for it
// at each press of the post button; a refusal changes nothing, and Cancel while it is being asked
// gives up the ask only (the message stays). The sending bar follows the upload's bytes.
//
// The person and the message are captured when the post starts: the story that follows the
// upload runs after the screen has closed and reads nothing of it. The picture posted is the one
// the presenter gave (setImage: what its screen shows), else the library photo, read through the
// library store by its checked name; a missing photo uploads nothing.
//
// Thread safety: main thread only.
#include "AlertView.h"
#include "CustomProgressView.h"
#include "Image.h"
#include "SocialGraph.h"
#include "SocialLogin.h"
#include "ViewController.h"

#include <QMargins>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velm {

class FacebookPostViewController : public ui::ViewController {
    Q_OBJECT
public:
    // Layout in points. The frames are stretchable pictures: the fields' with 12-point caps,
    // the photo's mat with 16-point caps and the photo set in by kPhotoFrameInsets.
    static constexpr int kUserImageSize = 50;
    static constexpr int kPreviewHeight = 120;
    static constexpr int kPreviewMaxWidth = 260;
    static constexpr int kMessageHeight = 80;
    static constexpr int kFieldCap = 12;
    static constexpr int kPhotoFrameCap = 16;
    static constexpr QMargins kPhotoFrameInsets{9, 8, 9, 10};

    FacebookPostViewController();

    // The library name of the photo and which image: "old" is the result, anything else the
    // working photo.
    void setUserInfo(const QString &name) { m_userInfo = name; }
    void setPhotoType(const QString &type) { m_photoType = type; }
    // The picture to show and post, before the view loads; a null image reads the library.
    void setImage(const Image &image) { m_image = image; }

    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;

    void send();
    // The title bar's Cancel: ends a pending permission ask, else cancel().
    void cancelPressed();
    void cancel();
    void logout();

    QLabel *accountLabel() const { return m_accountLabel; }
    QLabel *userImage() const { return m_userImage; }
    QLabel *imagePreview() const { return m_imagePreview; }
    // The sending overlay while an upload runs (null otherwise).
    QWidget *sendingView() const { return m_sendingView; }
    QPlainTextEdit *messageField() const { return m_messageField; }
    QLineEdit *whosField() const { return m_whosField; }
    QPushButton *postButton() const { return m_postButton; }
    ui::AlertView *currentAlert() const { return m_alert; }
    bool isSending() const { return m_sending; }
    // The sending overlay's bar while an upload runs (null otherwise).
    CustomProgressView *progressBar() const { return m_progressBar; }

    // The repeater address of the story's person, every value percent-encoded.
    static QUrl personUrl(const SocialConfig &config, const QString &person, const QString &message, const QString &imageUrl,
                          const QString &link);

private:
    void login(const QStringList &scope, bool thenSend);
    void activeUI();
    void publish();
    void showAlert(const QString &title, const QString &message, const QString &button);
    void setUserImage(const QImage &image);
    static bool hasPublishPermission();

    SocialGraph m_graph;
    QString m_userInfo;
    QString m_photoType;
    QPointer<SocialLogin> m_login;
    bool m_askingPermission = false;
    Image m_image;
    bool m_sending = false;
    QLabel *m_accountLabel = nullptr;
    QLabel *m_userImage = nullptr;
    QLabel *m_imagePreview = nullptr;
    QPlainTextEdit *m_messageField = nullptr;
    QLineEdit *m_whosField = nullptr;
    QPushButton *m_postButton = nullptr;
    QPointer<QWidget> m_sendingView;
    QPointer<CustomProgressView> m_progressBar;
    QPointer<ui::AlertView> m_alert;
};

} // namespace velm
