/*
 * Builds and lays out the photo-source screen, which offers camera, album and social-network
 * buttons over a full-screen background, plus a tips picture. The buttons hand off to the screen's
 * VelmImagePicker, which it owns, after resetting the shared ChoicesManager. loadView places three
 * buttons centred in one row. viewDidLoad then asks the picker whether a camera exists and whether
 * a social-network service is available, and it hides and re-centres the buttons to match. On long
 * screens it also raises the tips. The back button and the Escape key both pop the screen.
 */
#include "ChoosePicViewController.h"

#include "SocialConfig.h"

#include "BundleImage.h"
#include "ChoicesManager.h"
#include "KeyCommands.h"
#include "NavigationController.h"
#include "PhotoFlowServices.h"
#include "StringTable.h"

namespace velm {

namespace {

// The interface's layout, in points: three 88-point buttons 12 points apart.
constexpr int kButtonsTop = 168;
// The tips picture's top edge sits this many points above the screen's bottom; viewDidLoad raises
// it 40 more on long screens.
constexpr int kTipsFromBottom = 150;

} // namespace

ChoosePicViewController::ChoosePicViewController(QObject *parent)
    : ui::ViewController(parent), m_device(DeviceProfile::current()),
      m_imagePicker(std::make_unique<VelmImagePicker>(this))
{
}

ChoosePicViewController::~ChoosePicViewController() = default;

QWidget *ChoosePicViewController::loadView()
{
    const int w = int(m_device.screenPoints.width()), h = int(m_device.screenPoints.height());
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("ChoosePic"));
    auto *background = new ui::ImageView(
        ui::BundleImage::pixmap(ui::BundleImage::deviceName(QStringLiteral("home-background.jpg"), m_device), m_device), root);
    background->setContentMode(ui::ImageView::ContentMode::AspectFill);
    background->setGeometry(0, 0, w, h);

    m_backButton = new ui::ImageButton(ui::BundleImage::pixmap(QStringLiteral("common-bt-back.png"), m_device), QPixmap(), root);
    m_backButton->move(8, 12);
    connect(m_backButton, &QAbstractButton::clicked, this, &ChoosePicViewController::back);
    // Escape triggers the same back() as tapping the button.
    ui::KeyCommands::setEscapeButton(m_backButton);

    m_messageLabel = new QLabel(root);
    m_messageLabel->setGeometry(24, 60, w - 48, 96);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    QFont f = m_messageLabel->font();
    f.setPixelSize(16);
    f.setBold(true);
    m_messageLabel->setFont(f);
    m_messageLabel->setStyleSheet(QStringLiteral("color: rgb(246, 234, 210); background: transparent;"));

    auto button = [&](const char *image, int x) {
        auto *b = new ui::ImageButton(ui::BundleImage::pixmap(QString::fromLatin1(image), m_device), QPixmap(), root);
        b->move(x, kButtonsTop);
        return b;
    };
    // The camera picture's point width sets the step for all three buttons, so the three pictures
    // must share that width.
    const int side = ui::BundleImage::pointSize(QStringLiteral("choose-bt-camera.png"), m_device).width();
    // Example: with 88-point buttons on a 320-point screen, left = (320 − 264 − 24) / 2 = 16,
    // which puts the buttons at x = 16, 116 and 216.
    const int gap = 12, left = (w - 3 * side - 2 * gap) / 2;
    m_cameraButton = button("choose-bt-camera.png", left);
    m_libraryButton = button("choose-bt-library.png", left + side + gap);
    m_facebookButton = button("choose-bt-facebook.png", left + 2 * (side + gap));
    connect(m_cameraButton, &QAbstractButton::clicked, this, [this] { takePhoto(m_cameraButton); });
    connect(m_libraryButton, &QAbstractButton::clicked, this, [this] { choosePicture(m_libraryButton); });
    connect(m_facebookButton, &QAbstractButton::clicked, this, [this] { chooseFacebook(m_facebookButton); });

    m_tipsImageView = new ui::ImageView(ui::BundleImage::pixmap(QStringLiteral("choose-tips.png"), m_device), root);
    m_tipsImageView->sizeToFit();
    m_tipsImageView->move((w - m_tipsImageView->width()) / 2, h - kTipsFromBottom);
    return root;
}

void ChoosePicViewController::viewDidLoad()
{
    const double w = m_device.screenPoints.width();
    if (m_imagePicker->isCameraAvailable()) {
        m_messageLabel->setText(ui::StringTable::text(QStringLiteral("choose message with camera")));
    } else {
        m_messageLabel->setText(ui::StringTable::text(QStringLiteral("choose message without camera")));
        m_cameraButton->hide();
        // The two remaining buttons straddle the centre with 5 points on each side, a 10-point
        // gap.
        m_libraryButton->move(int(w / 2 - m_libraryButton->width() - 5), m_libraryButton->y());
        m_facebookButton->move(int(w / 2 + 5), m_facebookButton->y());
    }
    if (m_device.haveLongScreen())
        m_tipsImageView->move(m_tipsImageView->x(), m_tipsImageView->y() - 40);

    // This runs after the camera check, so it re-centres whichever of the camera and library
    // buttons is still shown.
    if (!PhotoFlowServices::shared().socialNetworkAvailable && !SocialConfig::current().available()) {
        // Without a social-network service the remaining buttons stand centred.
        m_facebookButton->hide();
        QList<ui::ImageButton *> shown;
        for (ui::ImageButton *b : {m_cameraButton.data(), m_libraryButton.data()}) {
            // isHidden() reflects the explicit hide() above even before the view is shown; the
            // null check covers a deleted button.
            if (b && !b->isHidden())
                shown.append(b);
        }
        const int gap = 10;
        // Starting at −gap means n buttons add up to their widths plus (n − 1) gaps. Example: two
        // 88-point buttons give 186, so on a 320-point screen x = 160 − 93 = 67 and the buttons
        // land at 67 and 165.
        int total = -gap;
        for (ui::ImageButton *b : shown)
            total += b->width() + gap;
        int x = int(w / 2) - total / 2;
        for (ui::ImageButton *b : shown) {
            b->move(x, b->y());
            x += b->width() + gap;
        }
    }
}

void ChoosePicViewController::takePhoto(QWidget *sender)
{
    // The shared choices are reset before every source, so a new photo carries over nothing from
    // an earlier one.
    ChoicesManager::sharedManager().reset();
    m_imagePicker->takePhoto(sender);
}

void ChoosePicViewController::choosePicture(QWidget *sender)
{
    ChoicesManager::sharedManager().reset();
    m_imagePicker->choosePicture(sender);
}

void ChoosePicViewController::chooseFacebook(QWidget *sender)
{
    ChoicesManager::sharedManager().reset();
    m_imagePicker->chooseFacebook(sender);
}

void ChoosePicViewController::back()
{
    // Without a navigation controller the button does nothing.
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

} // namespace velm
