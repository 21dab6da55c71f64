#pragma once
// The photo-source screen (phones): pushed by the home screen's start button, it offers the
// camera, the photo album and the social network's albums. Each choice starts a new photo in
// the photo state, then goes to the screen's photo picker, which pushes the face chooser or the
// markers screen above this screen.
//
// Without a camera the camera button is hidden and the two others stand centred, 10 points
// apart; the social network's button stays hidden while its browser is not available.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "VelmImagePicker.h"
#include "ViewController.h"

#include <QLabel>
#include <QPointer>
#include <memory>

namespace velm {

class ChoosePicViewController : public ui::ViewController {
    Q_OBJECT
public:
    explicit ChoosePicViewController(QObject *parent = nullptr);
    ~ChoosePicViewController() override;

    void takePhoto(QWidget *sender);
    void choosePicture(QWidget *sender);
    void chooseFacebook(QWidget *sender);
    void back();

    VelmImagePicker *imagePicker() const { return m_imagePicker.get(); }
    ui::ImageButton *cameraButton() const { return m_cameraButton; }
    ui::ImageButton *libraryButton() const { return m_libraryButton; }
    ui::ImageButton *facebookButton() const { return m_facebookButton; }
    ui::ImageView *tipsImageView() const { return m_tipsImageView; }
    QLabel *messageLabel() const { return m_messageLabel; }

    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    DeviceProfile m_device;
    std::unique_ptr<VelmImagePicker> m_imagePicker;
    QPointer<ui::ImageButton> m_cameraButton, m_libraryButton, m_facebookButton, m_backButton;
    QPointer<ui::ImageView> m_tipsImageView;
    QPointer<QLabel> m_messageLabel;
};

} // namespace velm
