#include "VelmInfosViewController.h"

#include "BundleImage.h"
#include "CopyrightsView.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "KeyCommands.h"
#include "LinkOpener.h"
#include "Log.h"
#include "ReviewRequest.h"
#include "StringTable.h"

#include <QEvent>

namespace velm {

namespace {

// The screen's layout in a 320 x 480-point frame (points).
constexpr int kFrameWidth = 320, kFrameHeight = 480;
constexpr QRect kLogo(70, 34, 180, 76);
constexpr QRect kVersion(0, 112, 320, 18);
constexpr int kMakerTop = 146, kMakerSide = 64, kMakerLabelTop = 214;
constexpr QRect kAlsoHeading(30, 246, 260, 28);
constexpr int kSiblingTop = 282, kSiblingSide = 52, kSiblingGap = 8;
constexpr QRect kCopyrights(70, 352, 180, 36);
// The footer text: centred, or moved left out of the more-apps corner while the corner shows.
constexpr QRect kCredits(50, 400, 220, 60);
constexpr QRect kCreditsBesideCorner(20, 400, 220, 60);

// These images are in the same order as linkKeys and the action table in loadView; index i must
// name the same link in all three.
const char *const kLinkImages[] = {"infos-bt-site.png",    "infos-bt-facebook.png", "infos-bt-twitter.png",
                                   "infos-bt-pendral.png", "infos-bt-surmel.png",   "infos-bt-dravik.png",
                                   "infos-bt-ilvex.png",   "infos-bt-ostrel.png"};

// Plain-text format keeps table strings from being read as rich text.
QLabel *makeLabel(QWidget *parent, const QRect &frame, int pixelSize, bool bold, bool wrap = false)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(frame);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(wrap);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: rgb(246, 234, 210); background: transparent;"));
    return label;
}

} // namespace

VelmInfosViewController::VelmInfosViewController(QObject *parent)
    : ui::ViewController(parent), m_device(DeviceProfile::current())
{
}

VelmInfosViewController::~VelmInfosViewController() = default;

const QStringList &VelmInfosViewController::linkKeys()
{
    static const QStringList keys = {QStringLiteral("website url"), QStringLiteral("facebook url"),
                                     QStringLiteral("twitter url"), QStringLiteral("pendral url"),
                                     QStringLiteral("surmel url"),  QStringLiteral("dravik url"),
                                     QStringLiteral("ilvex url"),   QStringLiteral("ostrel url")};
    return keys;
}

void VelmInfosViewController::openAddressOfKey(const QString &key)
{
    // Example: a blank entry, or one that reads back as its own key, logs a line and opens
    // nothing.
    const QString address = ui::StringTable::text(key).trimmed();
    // A missing entry reads as its key: no address either.
    if (address.isEmpty() || address == key) {
        Log::write(QStringLiteral("information screen: no address for \"%1\"").arg(key));
        return;
    }
    // No parent widget is passed until the view has been loaded.
    ui::LinkOpener::openLink(address, isViewLoaded() ? view() : nullptr);
}

void VelmInfosViewController::openSite() { openAddressOfKey(linkKeys()[0]); }
void VelmInfosViewController::openFacebook() { openAddressOfKey(linkKeys()[1]); }
void VelmInfosViewController::openTwitter() { openAddressOfKey(linkKeys()[2]); }
void VelmInfosViewController::openPendral() { openAddressOfKey(linkKeys()[3]); }
void VelmInfosViewController::openSurmel() { openAddressOfKey(linkKeys()[4]); }
void VelmInfosViewController::openDravik() { openAddressOfKey(linkKeys()[5]); }
void VelmInfosViewController::openIlvex() { openAddressOfKey(linkKeys()[6]); }
void VelmInfosViewController::openOstrel() { openAddressOfKey(linkKeys()[7]); }

QWidget *VelmInfosViewController::loadView()
{
    // On tablets the screen lives in a popover of the phone's size.
    const QSize size = m_device.isTablet() ? QSize(kFrameWidth, kFrameHeight) : m_device.screenPoints.toSize();
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("Infos"));
    root->resize(size);
    auto *background = new ui::ImageView(ui::BundleImage::pixmap(QStringLiteral("infos-background.jpg"), m_device), root);
    background->setContentMode(ui::ImageView::ContentMode::AspectFill);
    background->setGeometry(root->rect());

    m_mainView = new QWidget(root);
    m_mainView->setObjectName(QStringLiteral("infosMain"));
    // The frame is centred across: on a 375-point-wide phone it starts at x 27.
    m_mainView->setGeometry((size.width() - kFrameWidth) / 2, 0, kFrameWidth, kFrameHeight);

    auto *logo = new ui::ImageView(ui::BundleImage::pixmap(QStringLiteral("home-logo.png"), m_device), m_mainView);
    logo->setContentMode(ui::ImageView::ContentMode::AspectFit);
    logo->setGeometry(kLogo);
    m_versionLabel = makeLabel(m_mainView, kVersion, 12, false);

    using Action = void (VelmInfosViewController::*)();
    const Action actions[] = {&VelmInfosViewController::openSite,    &VelmInfosViewController::openFacebook,
                              &VelmInfosViewController::openTwitter, &VelmInfosViewController::openPendral,
                              &VelmInfosViewController::openSurmel,  &VelmInfosViewController::openDravik,
                              &VelmInfosViewController::openIlvex,   &VelmInfosViewController::openOstrel};
    // Indices 0 to 2 are the large buttons centred at 60, 160 and 260; indices 3 to 7 are the five
    // small buttons in one row.
    for (int i = 0; i < 8; ++i) {
        auto *b = new ui::ImageButton(ui::BundleImage::pixmap(QString::fromLatin1(kLinkImages[i]), m_device), QPixmap(),
                                      m_mainView);
        b->setObjectName(linkKeys()[i]);
        if (i < 3) {
            const int centre = 60 + 100 * i;
            b->setGeometry(centre - kMakerSide / 2, kMakerTop, kMakerSide, kMakerSide);
        } else {
            // (320 - 5 x 52 - 4 x 8) / 2 = 14, so the small buttons start at x 14, 74, 134, 194
            // and 254.
            const int left = (kFrameWidth - 5 * kSiblingSide - 4 * kSiblingGap) / 2;
            b->setGeometry(left + (i - 3) * (kSiblingSide + kSiblingGap), kSiblingTop, kSiblingSide, kSiblingSide);
        }
        connect(b, &QAbstractButton::clicked, this, actions[i]);
        m_linkButtons.append(b);
    }
    // Each label is 100 wide and centred on its large button; for example, 10 to 110 spans the
    // button at 60.
    m_siteLabel = makeLabel(m_mainView, QRect(10, kMakerLabelTop, 100, 18), 12, true);
    m_facebookLabel = makeLabel(m_mainView, QRect(110, kMakerLabelTop, 100, 18), 12, true);
    m_twitterLabel = makeLabel(m_mainView, QRect(210, kMakerLabelTop, 100, 18), 12, true);

    auto *heading = new ui::ImageView(ui::BundleImage::pixmap(QStringLiteral("infos-heading.png"), m_device), m_mainView);
    heading->setObjectName(QStringLiteral("infosAlsoHeading"));
    heading->setGeometry(kAlsoHeading);
    m_alsoLabel = makeLabel(m_mainView, kAlsoHeading, 13, true);

    m_copyrightsButton = new ui::ImageButton(ui::BundleImage::pixmap(QStringLiteral("infos-bt-copyrights.png"), m_device),
                                             QPixmap(), m_mainView);
    m_copyrightsButton->setGeometry(kCopyrights);
    connect(m_copyrightsButton, &QAbstractButton::clicked, this, &VelmInfosViewController::openCopyrights);
    m_copyrightLabel = makeLabel(m_mainView, kCopyrights, 14, true);
    // The label lies over the button, so this lets clicks on its text reach the button.
    m_copyrightLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_creditsLabel = makeLabel(m_mainView, kCredits, 11, false, true);

    // The back button is parented to the root rather than the centred frame, so it stays at the
    // screen's top-left.
    m_backButton = new ui::ImageButton(ui::BundleImage::pixmap(QStringLiteral("common-bt-back.png"), m_device), QPixmap(), root);
    m_backButton->move(8, 12);
    connect(m_backButton, &QAbstractButton::clicked, this, &VelmInfosViewController::close);
    ui::KeyCommands::setEscapeButton(m_backButton);
    return root;
}

void VelmInfosViewController::viewDidLoad()
{
    using ui::StringTable;
    m_siteLabel->setText(StringTable::text(QStringLiteral("site label")));
    m_facebookLabel->setText(StringTable::text(QStringLiteral("facebook label")));
    m_twitterLabel->setText(StringTable::text(QStringLiteral("twitter label")));
    m_alsoLabel->setText(StringTable::text(QStringLiteral("also label")));
    m_copyrightLabel->setText(StringTable::text(QStringLiteral("copyright label")));
    m_creditsLabel->setText(StringTable::text(QStringLiteral("credits label")));
    m_versionLabel->setText(StringTable::fill(QStringLiteral("v %@"), {ReviewRequest::bundleVersion()}));

    // A link without an address could never work here: its button (and its label) is not shown.
    const QList<QLabel *> makerLabels = {m_siteLabel, m_facebookLabel, m_twitterLabel};
    bool anySibling = false;
    for (int i = 0; i < m_linkButtons.size(); ++i) {
        const QString key = linkKeys()[i];
        const QString address = StringTable::text(key).trimmed();
        const bool shown = !address.isEmpty() && address != key;
        m_linkButtons[i]->setVisible(shown);
        if (i < 3)
            makerLabels[i]->setVisible(shown);
        else
            anySibling = anySibling || shown;
    }
    // The heading image and its label show only if at least one of the five small buttons (indices
    // 3 to 7) has an address.
    m_alsoLabel->setVisible(anySibling);
    if (auto *heading = m_mainView->findChild<QWidget *>(QStringLiteral("infosAlsoHeading")))
        heading->setVisible(anySibling);

    const QSize size = view()->size();
    if (m_device.haveLongScreen())
        m_mainView->move(m_mainView->x(), size.height() / 2 - m_mainView->height() / 2);

    if (!m_device.isTablet()) {
        if (auto &make = HomeScreenServices::shared().makeMoreAppsButton) {
            m_moreAppsButton = make();
            if (QWidget *b = m_moreAppsButton ? m_moreAppsButton->view() : nullptr) {
                b->setParent(view());
                b->move(size.width() - b->width(), size.height() - b->height());
                b->show();
                // The corner hides until the maker's list arrives, and may go again.
                b->installEventFilter(this);
            }
        }
    } else {
        // The popover closes by a touch outside it.
        delete m_backButton.data();
    }
    // Run here too, so the credits are placed even when no corner was added.
    placeCredits();
}

void VelmInfosViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // check may show or hide the corner; the filter and the call below keep the credits placed to
    // match.
    if (m_moreAppsButton)
        m_moreAppsButton->check();
    placeCredits();
}

bool VelmInfosViewController::eventFilter(QObject *watched, QEvent *event)
{
    // ShowToParent and HideToParent fire when the corner itself is shown or hidden, so the credits
    // follow it.
    if (watched == moreAppsButton() && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        placeCredits();
    return ui::ViewController::eventFilter(watched, event);
}

void VelmInfosViewController::placeCredits()
{
    if (!m_creditsLabel)
        return;
    QWidget *corner = moreAppsButton();
    // isVisibleTo(view()) checks the corner's own visibility up to the root, whether or not the
    // screen itself is on display.
    const bool cornerShown = corner && isViewLoaded() && corner->isVisibleTo(view());
    m_creditsLabel->setGeometry(cornerShown ? kCreditsBesideCorner : kCredits);
}

void VelmInfosViewController::close()
{
    dismissViewController(true);
}

void VelmInfosViewController::openCopyrights()
{
    // A second click while a panel exists does nothing.
    if (m_copyrights)
        return;
    // The panel parents itself to the view and covers it; its own close button removes it.
    m_copyrights = new CopyrightsView(view());
}

CopyrightsView *VelmInfosViewController::copyrightsView() const
{
    return m_copyrights;
}

} // namespace velm
