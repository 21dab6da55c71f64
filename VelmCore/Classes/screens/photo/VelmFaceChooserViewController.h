#pragma once
// The face chooser: pushed by the photo picker when several faces were found, it shows their
// thumbnails (the six largest faces at most, largest first) and, when the user touches one, cuts the working photo around that
// face from the full-resolution photo the picker kept, stores the face's eye and mouth
// positions (fractions of the face rectangle) and pushes the markers screen. It stays under the
// markers screen, so going back lets the user choose another face.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"
#include "FaceChooserLayout.h"
#include "FaceDetector.h"
#include "ViewController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPointer>

namespace velm {

namespace ui {
class ImageButton;
}

// A face's button: its frame picture, and the face's thumbnail 6 points inside it.
class FaceChooserButtonView : public QAbstractButton {
    Q_OBJECT
public:
    FaceChooserButtonView(const QPixmap &background, const QPixmap &thumbnail, QWidget *parent);
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_background, m_thumbnail;
};

class VelmFaceChooserViewController : public ui::ViewController {
    Q_OBJECT
public:
    explicit VelmFaceChooserViewController(QObject *parent = nullptr);

    // The detected faces, in the detector's order.
    void setFacesInfos(const QList<FaceInfo> &faces);
    const QList<FaceInfo> &facesInfos() const { return m_facesInfos; }
    // The faces on the buttons, in button order (FaceChooserLayout::offeredFaces).
    QList<FaceInfo> offeredFaces() const;
    QLabel *messageLabel() const { return m_messageLabel; }
    QList<FaceChooserButtonView *> faceButtons() const { return m_buttons; }
    QWidget *backButton() const;

    // The choice of the face on the button whose tag is tag; other tags are ignored.
    void goToFace(int tag);
    void back();

    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    DeviceProfile m_device;
    QList<FaceInfo> m_facesInfos;
    QList<int> m_offered;  // indices into m_facesInfos, in button order
    QPointer<QLabel> m_messageLabel;
    QPointer<ui::ImageButton> m_backButton;
    QList<FaceChooserButtonView *> m_buttons;
};

} // namespace velm
