/*
 * Builds the full-screen overlay shown while faces are looked for. It holds a centred picture, the
 * spinner over that picture, and a cancel button whose click is re-emitted as cancelled. The whole
 * view starts fully transparent and animates to opaque over kFadeInDuration. Its own painting is
 * only the translucent black fill. Children draw over it.
 */
#include "FaceDetectionView.h"

#include "BundleImage.h"
#include "KeyCommands.h"
#include "StringTable.h"
#include "ViewAlpha.h"

#include <QPainter>
#include <QPushButton>

namespace velm {

FaceDetectionView::FaceDetectionView(const DeviceProfile &device, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FaceDetectionView"));
    const QSizeF screen = device.screenPoints;
    // Covers the whole screen from its parent's origin, so the dimming hides everything beneath
    // and takes its touches.
    setGeometry(0, 0, int(screen.width()), int(screen.height()));

    m_picture = new ui::ImageView(ui::BundleImage::pixmap(QStringLiteral("choice-face-detection.png"), device), this);
    m_picture->sizeToFit();
    // Integer centring. A 200-point picture on a 320-point screen sits at x = 60.
    m_picture->move(int((screen.width() - m_picture->width()) / 2), int((screen.height() - m_picture->height()) / 2));

    m_spinner = new CustomActivityIndicator2(this);
    // Placed after sizeToFit, because both offsets depend on the picture's final size.
    m_spinner->move(m_picture->x() + (m_picture->width() - m_spinner->width()) / 2, m_picture->y() + 18);
    // Started at once. The spinner itself pauses while the overlay is hidden.
    m_spinner->startAnimating();

    m_cancel = new QPushButton(ui::StringTable::text(QStringLiteral("cancel")), this);
    m_cancel->setObjectName(QStringLiteral("DetectionCancel"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->adjustSize();
    // Sits 6 points from the left, vertically centred in the top 44-point band.
    m_cancel->move(6, (44 - m_cancel->height()) / 2);
    // Registers the button with KeyCommands as the one Escape triggers.
    ui::KeyCommands::setEscapeButton(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &FaceDetectionView::cancelled);

    // Set to zero before the animation, so the first frame shown is transparent rather than
    // opaque.
    ui::ViewAlpha::setAlpha(this, 0.0);
    ui::AnimationOptions fade;
    fade.duration = kFadeInDuration;
    ui::ViewAlpha::animate(this, 1.0, fade);
}

void FaceDetectionView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // 0.8 * 255 + 0.5 = 204.5, truncated to an alpha of 204.
    p.fillRect(rect(), QColor(0, 0, 0, int(0.8 * 255 + 0.5)));
}

} // namespace velm
