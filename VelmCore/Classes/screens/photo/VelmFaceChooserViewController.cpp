/*
 * Runs the screen for choosing among several detected faces. setFacesInfos stores the faces and
 * computes m_offered, the indices shown in button order. loadView builds the background, back
 * button and message label, and viewDidLoad then adds one FaceChooserButtonView per layout slot. A
 * touch calls goToFace, which reads the photo path that ChoicesManager holds, cuts the working
 * photo around that face, writes the face state and pushes the markers screen. setFacesInfos must
 * come before the view loads, because viewDidLoad reads both lists.
 */
#include "VelmFaceChooserViewController.h"

#include "AlertView.h"
#include "BundleImage.h"
#include "ChoicesManager.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "KeyCommands.h"
#include "Log.h"
#include "SourcePhoto.h"
#include "NavigationController.h"
#include "PhotoFlowServices.h"
#include "StringTable.h"
#include "VelmMarksViewController.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

namespace velm {

FaceChooserButtonView::FaceChooserButtonView(const QPixmap &background, const QPixmap &thumbnail, QWidget *parent)
    : QAbstractButton(parent), m_background(background), m_thumbnail(thumbnail)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void FaceChooserButtonView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The frame picture is stretched over the whole button, whatever its own size.
    p.drawPixmap(QRectF(rect()), m_background, QRectF(m_background.rect()));
    if (!m_thumbnail.isNull()) {
        const double inset = FaceChooserLayout::kThumbnailInset;
        // The thumbnail fills the button less 6 points on each side, so a 150-point button shows a
        // 138 x 138 thumbnail.
        p.drawPixmap(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_thumbnail, QRectF(m_thumbnail.rect()));
    }
    // A translucent black wash marks the pressed state, drawn over both pictures.
    if (isDown())
        p.fillRect(rect(), QColor(0, 0, 0, 70));
}

VelmFaceChooserViewController::VelmFaceChooserViewController(QObject *parent)
    : ui::ViewController(parent), m_device(DeviceProfile::current())
{
}

QWidget *VelmFaceChooserViewController::backButton() const
{
    return m_backButton;
}

QWidget *VelmFaceChooserViewController::loadView()
{
    const QSizeF screen = m_device.screenPoints;
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("FaceChooser"));
    auto *background = new ui::ImageView(
        ui::BundleImage::pixmap(ui::BundleImage::deviceName(QStringLiteral("home-background.jpg"), m_device), m_device), root);
    background->setContentMode(ui::ImageView::ContentMode::AspectFill);
    background->setGeometry(0, 0, int(screen.width()), int(screen.height()));

    m_backButton = new ui::ImageButton(ui::BundleImage::pixmap(QStringLiteral("common-bt-back.png"), m_device), QPixmap(), root);
    m_backButton->move(8, 12);
    // The back button pops this screen, and Escape triggers it.
    connect(m_backButton, &QAbstractButton::clicked, this, &VelmFaceChooserViewController::back);
    ui::KeyCommands::setEscapeButton(m_backButton);

    m_messageLabel = new QLabel(root);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    QFont f = m_messageLabel->font();
    f.setPixelSize(m_device.isTablet() ? 20 : 15);
    f.setBold(true);
    m_messageLabel->setFont(f);
    m_messageLabel->setStyleSheet(QStringLiteral("color: rgb(246, 234, 210); background: transparent;"));
    const double top = FaceChooserLayout::topMargin(m_device);
    const int w = int(screen.width());
    // The tablet label sits above the buttons: with a 250-point margin it spans y 140 to 220, 120
    // points in from each side. The phone label fills the top band beside the back button, 6 to 54
    // for a 60-point margin.
    m_messageLabel->setGeometry(m_device.isTablet() ? QRect(120, int(top) - 110, w - 240, 80)
                                                    : QRect(78, 6, w - 156, int(top) - 12));
    return root;
}

void VelmFaceChooserViewController::setFacesInfos(const QList<FaceInfo> &faces)
{
    m_facesInfos = faces;
    QList<QRectF> bounds;
    for (const FaceInfo &f : faces)
        bounds.append(f.bounds);
    // Only the rectangles decide the order, and the indices refer back to m_facesInfos, which
    // keeps detector order.
    m_offered = FaceChooserLayout::offeredFaces(bounds);
}

QList<FaceInfo> VelmFaceChooserViewController::offeredFaces() const
{
    QList<FaceInfo> faces;
    for (int i : m_offered)
        faces.append(m_facesInfos.at(i));
    return faces;
}

void VelmFaceChooserViewController::viewDidLoad()
{
    const int n = int(m_facesInfos.size());
    // The full face count drives the layout. Past six, the six buttons match the six offered
    // indices.
    const FaceChooserLayout layout = FaceChooserLayout::make(n, m_device);
    // Formats the stored message with the capped count, so 9 faces read as 6.
    m_messageLabel->setText(ui::StringTable::format(QStringLiteral("face chooser message"), {layout.messageCount}));
    for (const FaceChooserButton &b : layout.buttons) {
        QPixmap thumbnail;
        if (b.enabled)
            thumbnail = QPixmap::fromImage(m_facesInfos.at(m_offered.at(b.tag)).thumbnail.upright());
        auto *button = new FaceChooserButtonView(ui::BundleImage::pixmap(b.background, m_device), thumbnail, view());
        button->setGeometry(b.frame.toRect());
        button->setEnabled(b.enabled);
        // Disabled slots get no shadow and no click handler, so they show only the empty frame.
        if (b.enabled) {
            auto *shadow = new QGraphicsDropShadowEffect(button);
            shadow->setColor(QColor(0, 0, 0, 128));
            shadow->setOffset(0, 0);
            shadow->setBlurRadius(5);
            button->setGraphicsEffect(shadow);
            const int tag = b.tag;
            // Captures the tag by value, so each button names its own slot.
            connect(button, &QAbstractButton::clicked, this, [this, tag] { goToFace(tag); });
        }
        // Shown explicitly, because the buttons are added to a view that may already be visible.
        button->show();
        m_buttons.append(button);
    }
}

void VelmFaceChooserViewController::goToFace(int tag)
{
    // Rejects tags past the offered list, e.g. tag 1 when only one face exists.
    if (tag < 0 || tag >= m_offered.size())
        return;
    const FaceInfo &face = m_facesInfos.at(m_offered.at(tag));
    ChoicesManager &cm = ChoicesManager::sharedManager();
    QString error;
    // Only the part of the picked photo the working photo shows is decoded.
    const SourcePhoto photo = cm.originalPhotoPath().isEmpty() ? SourcePhoto() : SourcePhoto::read(cm.originalPhotoPath(), &error);
    const FaceDetector::WorkingPhoto crop =
        photo.isNull() ? FaceDetector::WorkingPhoto() : photo.cropAroundFace(face.bounds, DeviceProfile::current(), &error);
    const Image working = crop.image;
    // Stays on the chooser with the photo state untouched, so the user can only go back.
    if (working.isNull()) {
        // Without the picked photo there is nothing to place markers on.
        Log::write(QStringLiteral("face chooser: the picked photo is gone: %1").arg(error));
        auto *alert = new ui::AlertView(ui::StringTable::text(QStringLiteral("photo unreadable title")),
                                        ui::StringTable::text(QStringLiteral("photo unreadable message")),
                                        ui::StringTable::text(QStringLiteral("ok")), {});
        alert->present(view());
        return;
    }
    // Written just before the push, so a failure above never leaves a half-written face state.
    cm.setNoFaceDetected(false);
    cm.setFaceRect(crop.faceRect);
    cm.setPhotoRect(crop.photoRect);
    cm.setOriginalImage(working);
    cm.setEyeLPos(face.leftEyePos);
    cm.setEyeRPos(face.rightEyePos);
    cm.setMouthPos(face.mouthPos);
    if (navigationController())
        navigationController()->pushViewController(PhotoFlowServices::marksScreen(), true);
}

void VelmFaceChooserViewController::back()
{
    // Pops animated, back to the screen beneath the chooser.
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

} // namespace velm
