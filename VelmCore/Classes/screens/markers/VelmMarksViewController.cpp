/*
 * Runs the markers screen: loadView builds the photo preview, the bottom bar with its confirm
 * button, the help banner and the back button, and viewDidLoad adds a marker layer over the
 * preview, the markers of the chosen groups, their starting places and their loupes, then the
 * banner's text. The controller is every marker's delegate and every loupe's parent: it keeps the
 * mouth, chin and nose turned to the eye line, drags ear and eyebrow pairs together, fades the
 * bars on short screens while a marker is dragged, and closes the banner when a loupe opens.
 * Confirming writes the centres back into the shared PhotoState, re-crops when no face was found,
 * and pushes the result screen made by PhotoFlowServices.
 */
#include "VelmMarksViewController.h"

#include "BundleImage.h"
#include "ChoicesManager.h"
#include "ImageUtils.h"
#include "KeyCommands.h"
#include "Log.h"
#include "MarkerDrag.h"
#include "MarkerPlacement.h"
#include "NavigationController.h"
#include "PhotoFlowServices.h"
#include "StringTable.h"
#include "TemporaryFolder.h"
#include "VelmGeometry.h"
#include "ViewAlpha.h"

namespace velm {

namespace {

// The interface's sizes, in points.
constexpr int kHelpHeightPhone = 64;
constexpr int kHelpHeightTablet = 80;
// On a long phone the bar can grow past kBarHeightPhone; see loadView.
constexpr int kBarHeightPhone = 56;
constexpr int kBarHeightTablet = 72;

// Wraps StringTable::text for Latin-1 keys.
QString text(const char *key)
{
    return ui::StringTable::text(QString::fromLatin1(key));
}

} // namespace

// The device profile is copied once, and every size on the screen is taken from that copy.
VelmMarksViewController::VelmMarksViewController(QObject *parent)
    : ui::ViewController(parent), m_device(DeviceProfile::current())
{
}

VelmMarksViewController::~VelmMarksViewController() = default;

// ---- the interface --------------------------------------------------------------------------

QWidget *VelmMarksViewController::loadView()
{
    const QSizeF screen = m_device.screenPoints;
    const int w = int(screen.width()), h = int(screen.height());
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("MarksView"));
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, Qt::black);
    root->setPalette(pal);

    // The working photo at the full width; phones show its 480 points from the top. A long
    // phone has room for the help banner's band above the photo: the banner is opaque there,
    // and the top of the photo stays in sight.
    const bool tablet = m_device.isTablet();
    const int helpHeight = tablet ? kHelpHeightTablet : kHelpHeightPhone;
    // A tablet's photo fills the height; a phone's is at most 480 points.
    const int photoHeight = tablet ? h : std::min(h, 480);
    // On a long phone the photo starts below the banner's band: 64 points down.
    const int photoTop = m_device.haveLongScreen() ? helpHeight : 0;
    m_preview = new ui::ImageView(QPixmap(), root);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setGeometry(0, photoTop, w, photoHeight);

    // On a long phone the bar fills the room below the photo, or covers the photo's lowest
    // points where that room is too small for it.
    const int barHeight = tablet ? kBarHeightTablet : std::max(kBarHeightPhone, h - photoTop - photoHeight);
    m_bottomBar = new ui::ImageView(
        ui::BundleImage::pixmap(ui::BundleImage::deviceName(QStringLiteral("adjust-bottom-bar.png"), m_device), m_device),
        root);
    m_bottomBar->setObjectName(QStringLiteral("bottomBar"));
    // If a 568-point screen is long, the photo runs from 64 to 544, the room below is 24, so the
    // bar is 56 high at 512 and covers the photo's last 32 points; on a 480-point phone that is
    // not long the bar sits at 424.
    m_bottomBar->setGeometry(0, h - barHeight, w, barHeight);
    m_confirmButton = new ui::ImageButton(ui::BundleImage::pixmap(QStringLiteral("adjust-bt-ok.png"), m_device),
                                          ui::BundleImage::pixmap(QStringLiteral("adjust-bt-ok-pressed.png"), m_device),
                                          m_bottomBar);
    m_confirmButton->setObjectName(QStringLiteral("confirm"));
    // The button is centred in the bar, one point lower.
    m_confirmButton->move((w - m_confirmButton->width()) / 2, (barHeight - m_confirmButton->height()) / 2 + 1);
    connect(m_confirmButton, &QAbstractButton::clicked, this, &VelmMarksViewController::validPointers);

    // The banner's open frame is the top band, full width; the banner itself starts parked above
    // it.
    m_helpView = new HelpView(QRectF(0, 0, w, helpHeight), screen.width(), root);

    m_backButton = new ui::ImageButton(ui::BundleImage::pixmap(QStringLiteral("common-bt-back.png"), m_device), QPixmap(), root);
    m_backButton->setObjectName(QStringLiteral("back"));
    m_backButton->move(tablet ? 12 : 2, tablet ? 22 : 15);
    connect(m_backButton, &QAbstractButton::clicked, this, &VelmMarksViewController::back);
    // Escape works as the back button.
    ui::KeyCommands::setEscapeButton(m_backButton);
    return root;
}

void VelmMarksViewController::viewDidLoad()
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    const Image &photo = cm.originalImage();
    // A null photo leaves the preview empty.
    if (!photo.isNull())
        m_preview->setImage(QPixmap::fromImage(photo.upright()));
    // A scale of zero or less makes no markers and no loupes below.
    m_imageScale = float(MarkerPlacement::imageScale(m_device, photo));

    m_pointersContainer = new QWidget(view());
    m_pointersContainer->setObjectName(QStringLiteral("pointersContainer"));
    // The marker layer has the preview's frame, so marker centres are in preview coordinates.
    m_pointersContainer->setGeometry(m_preview->geometry());
    m_pointersContainer->show();
    // The banner, back button and bar are raised above the marker layer created just before.
    m_helpView->raise();
    m_backButton->raise();
    m_bottomBar->raise();

    m_groups = MarkerGroups::fromNames(m_markersType);
    if (m_imageScale > 0) {
        if (m_groups.eyes) {
            m_pointerEyeL = makePointer(QStringLiteral("eye"), QStringLiteral("marker left eye"), false);
            m_pointerEyeR = makePointer(QStringLiteral("eye"), QStringLiteral("marker right eye"), false);
        }
        if (m_groups.mouth)
            m_pointerMouth = makePointer(QStringLiteral("mouth"), QStringLiteral("marker mouth"), false);
        if (m_groups.chin)
            m_pointerChin = makePointer(QStringLiteral("chin"), QStringLiteral("marker chin"), false);
        if (m_groups.ears) {
            m_pointerEarL = makePointer(QStringLiteral("ear"), QStringLiteral("marker left ear"), false);
            // Of all the markers, only the right ear and the right eyebrow are made mirrored.
            m_pointerEarR = makePointer(QStringLiteral("ear"), QStringLiteral("marker right ear"), true);
        }
        if (m_groups.eyebrows) {
            m_pointerEyebrowL = makePointer(QStringLiteral("eyebrow"), QStringLiteral("marker left eyebrow"), false);
            m_pointerEyebrowR = makePointer(QStringLiteral("eyebrow"), QStringLiteral("marker right eyebrow"), true);
        }
        if (m_groups.nose)
            m_pointerNose = makePointer(QStringLiteral("nose"), QStringLiteral("marker nose"), false);
        // Placement reads the mouth's and chin's sizes, and createLoupes uses each group's markers
        // without null checks, so both run only after the markers exist and only when the scale is
        // positive.
        placeMarkers();
        createLoupes();
    } else {
        Log::write(QStringLiteral("markers screen: no working photo"));
    }
    setUpHelp();
    // On a long phone the banner is opaque over its own band, above the photo.
    if (m_device.haveLongScreen())
        m_helpView->setBackgroundColor(Qt::black);
    // With a null pointer this only turns the mouth, chin and nose to the first eye line; no pair
    // is linked.
    pointerMoved(nullptr);
}

void VelmMarksViewController::viewWillAppear(bool animated)
{
    (void)animated;
    // The marker layer is matched to the preview again before the screen appears.
    if (m_pointersContainer && m_preview)
        m_pointersContainer->setGeometry(m_preview->geometry());
}

Pointer *VelmMarksViewController::makePointer(const QString &type, const QString &messageKey, bool inverted)
{
    auto *p = new Pointer(type, m_device, m_pointersContainer);
    p->setDelegate(this);
    // This is the text the marker's loupe shows in its bubble.
    p->setMessageText(ui::StringTable::text(messageKey));
    if (inverted)
        p->invert();
    p->show();
    return p;
}

// ---- where the markers start ------------------------------------------------------------------

void VelmMarksViewController::placeMarkers()
{
    // The state is changed here: in the general branch the eye positions are written back.
    PhotoState &state = ChoicesManager::sharedManager().state();
    const double s = m_imageScale;
    // The bounds for a null pointer are the free band between the open banner and the bar, in
    // layer coordinates.
    const QRectF bounds = pointerBounds(nullptr);
    auto put = [&](Pointer *p, QPointF c) {
        if (p)
            p->setCenter(MarkerDrag::confined(c, bounds));
    };
    const QRectF &face = state.faceRect;
    // A missing mouth or chin marker is given the fallback square side.
    MarkerSizes sizes{m_pointerMouth ? m_pointerMouth->markerSize() : QSizeF(MarkerPlacement::kFallbackMarkerSide, MarkerPlacement::kFallbackMarkerSide),
                      m_pointerChin ? m_pointerChin->markerSize() : QSizeF(MarkerPlacement::kFallbackMarkerSide, MarkerPlacement::kFallbackMarkerSide)};

    if (m_groups.eyes && m_groups.mouth && m_groups.chin) {
        // The product's groups: the same placement as the command line's.
        const PlacedMarkers placed = MarkerPlacement::placeEyesMouthChin(&state, s, sizes, m_device);
        put(m_pointerEyeL, placed.eyeL);
        put(m_pointerEyeR, placed.eyeR);
        put(m_pointerMouth, placed.mouth);
        put(m_pointerChin, placed.chin);
    } else {
        // These are the stored eyes scaled to points, used when the eyes group is off.
        QPointF eyeL = state.eyeLPos * s, eyeR = state.eyeRPos * s;
        if (m_groups.eyes) {
            eyeL = MarkerPlacement::eyeCentre(face, state.eyeLPos, true, s);
            eyeR = MarkerPlacement::eyeCentre(face, state.eyeRPos, false, s);
            // From here on the stored eyes are pixels; the later groups rely on it.
            state.eyeLPos = eyeL / s;
            state.eyeRPos = eyeR / s;
            put(m_pointerEyeL, eyeL);
            put(m_pointerEyeR, eyeR);
        }
        // The mouth is computed even without a mouth group, because the chin's placement uses it.
        QPointF mouth = MarkerPlacement::mouthCentre(face, state.mouthPos, state.eyeLPos, state.eyeRPos, s);
        if (m_groups.mouth)
            put(m_pointerMouth, mouth);
        if (m_groups.chin) {
            QPointF chin =
                MarkerPlacement::chinCentre(face, eyeL, eyeR, mouth, state.eyeLPos, state.eyeRPos, s);
            // The limit may move both chin and mouth, so the mouth marker is placed again after
            // it.
            MarkerPlacement::applyChinLimit(&chin, &mouth, sizes, MarkerPlacement::chinLimit(m_device));
            put(m_pointerChin, chin);
            if (m_groups.mouth)
                put(m_pointerMouth, mouth);
        }
    }
    if (m_groups.ears) {
        const PlacedPair ears = MarkerPlacement::earCentres(state.eyeLPos, state.eyeRPos, s);
        put(m_pointerEarL, ears.left);
        put(m_pointerEarR, ears.right);
        // Both ears take the same angle; the right one stays mirrored.
        m_pointerEarL->rotateTo(float(ears.angle));
        m_pointerEarR->rotateTo(float(ears.angle));
    }
    if (m_groups.eyebrows) {
        const PlacedPair brows = MarkerPlacement::eyebrowCentres(state.eyeLPos, state.eyeRPos, s);
        put(m_pointerEyebrowL, brows.left);
        put(m_pointerEyebrowR, brows.right);
        m_pointerEyebrowL->rotateTo(float(brows.angle));
        m_pointerEyebrowR->rotateTo(float(brows.angle));
    }
    if (m_groups.nose)
        put(m_pointerNose,
            MarkerPlacement::noseCentre(face, state.nosePos, state.eyeLPos, state.eyeRPos, state.mouthPos, s));
}

MarkerLoupeView *VelmMarksViewController::makeLoupe(const QString &mask, const QString &overlay,
                                                    const QString &pointer, bool inRoot)
{
    // The mouth and nose loupes go in the screen's view; the others go in the marker layer.
    auto *loupe = new MarkerLoupeView(ChoicesManager::sharedManager().originalImage(), mask, overlay, pointer, m_device,
                                      inRoot ? view() : m_pointersContainer.data());
    // This place holds only until the first setPosition.
    loupe->move(50, 100);
    // QWidget::hide is used rather than the loupe's hide, which would start its fade-out.
    loupe->QWidget::hide();
    loupe->setParentViewController(this);
    // The loupe has its parent by now, which createMessageView needs.
    loupe->createMessageView();
    return loupe;
}

void VelmMarksViewController::createLoupes()
{
    const bool tablet = m_device.isTablet();
    auto pick = [tablet](const char *phone, const char *pad) { return QString::fromLatin1(tablet ? pad : phone); };
    const QString wideMask = pick("adjust-loupe-mouth-mask.png", "adjust-loupe-mouth-mask-ipad.png");
    const QString wideOverlay = pick("adjust-loupe-mouth-overlay.png", "adjust-loupe-mouth-overlay-ipad.png");
    const QString roundMask = QStringLiteral("adjust-loupe-mask.png");
    const QString roundOverlay = QStringLiteral("adjust-loupe-overlay.png");
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    // The angle is taken once from the stored eyes; only the ear and eyebrow loupes use it, while
    // the mouth, chin and nose loupes follow the live eye line in pointerMoved.
    const float angle = float(vectorAngle(cm.eyeRPos() - cm.eyeLPos()));

    if (m_groups.eyes) {
        // Both eye markers share one loupe, as each pair below does.
        m_loupeEye = makeLoupe(roundMask, roundOverlay, pick("pointer.png", "pointer-eye-ipad.png"), false);
        m_pointerEyeL->setLoupe(m_loupeEye);
        m_pointerEyeR->setLoupe(m_loupeEye);
    }
    if (m_groups.mouth) {
        m_loupeMouth = makeLoupe(wideMask, wideOverlay, pick("pointer_mouth.png", "pointer-mouth-ipad.png"), true);
        m_pointerMouth->setLoupe(m_loupeMouth);
    }
    if (m_groups.chin) {
        m_loupeChin = makeLoupe(wideMask, wideOverlay, pick("pointer_chin.png", "pointer-chin-ipad.png"), false);
        m_pointerChin->setLoupe(m_loupeChin);
    }
    if (m_groups.ears) {
        m_loupeEar = makeLoupe(pick("adjust-loupe-mask.png", "adjust-loupe-ear-mask-ipad.png"),
                               pick("adjust-loupe-overlay.png", "adjust-loupe-ear-overlay-ipad.png"),
                               pick("pointer_ear.png", "pointer-ear-ipad.png"), false);
        m_pointerEarL->setLoupe(m_loupeEar);
        m_pointerEarR->setLoupe(m_loupeEar);
        m_loupeEar->setRotation(angle);
    }
    if (m_groups.eyebrows) {
        m_loupeEyebrow = makeLoupe(wideMask, wideOverlay, pick("pointer_eyebrow.png", "pointer-eyebrow-ipad.png"), false);
        m_pointerEyebrowL->setLoupe(m_loupeEyebrow);
        m_pointerEyebrowR->setLoupe(m_loupeEyebrow);
        m_loupeEyebrow->setRotation(angle);
    }
    if (m_groups.nose) {
        m_loupeNose = makeLoupe(wideMask, wideOverlay, pick("pointer_nose.png", "pointer-nose-ipad.png"), true);
        m_pointerNose->setLoupe(m_loupeNose);
    }
}

void VelmMarksViewController::setUpHelp()
{
    m_helpView->setMessage(text("markers message"));
    // The groups are compared as a set, so order and repeats do not matter; a combination not
    // listed keeps the general message and no pictures.
    const QSet<QString> groups(m_markersType.begin(), m_markersType.end());
    auto exactly = [&](std::initializer_list<const char *> names) {
        QSet<QString> wanted;
        for (const char *n : names)
            wanted.insert(QString::fromLatin1(n));
        return groups == wanted;
    };
    auto image = [this](const char *name) { return ui::BundleImage::pixmap(QString::fromLatin1(name), m_device); };
    if (exactly({"ears", "eyebrows"})) {
        m_helpView->setImageLeft(image("adjust-help-eyebrows.png"), image("adjust-help-ears.png"));
        m_helpView->setMessage(text("markers message ears and eyebrows"));
        // m_backButton becomes null, and pointerTouched and pointerEnd check it.
        delete m_backButton.data();
        // No back button here, but Escape still takes the user out.
        m_cancelKey = ui::KeyCommands::addEscapeAction(view());
        connect(m_cancelKey, &QAbstractButton::clicked, this, &VelmMarksViewController::cancelFilter);
    } else if (exactly({"eyes"})) {
        // A null left image leaves the left view empty, but its width still sets the text's left
        // edge.
        m_helpView->setImageLeft(QPixmap(), image("adjust-help-eyes.png"));
        m_helpView->setMessage(text("markers message eyes"));
    } else if (exactly({"ears"})) {
        m_helpView->setImageLeft(QPixmap(), image("adjust-help-ears.png"));
        m_helpView->setMessage(text("markers message ears"));
    } else if (exactly({"eyebrows"})) {
        m_helpView->setImageLeft(QPixmap(), image("adjust-help-eyebrows.png"));
        m_helpView->setMessage(text("markers message eyebrows"));
    } else if (exactly({"chin", "mouth"})) {
        m_helpView->setImageLeft(QPixmap(), image("adjust-help-chin-mouth.png"));
        m_helpView->setMessage(text("markers message chin mouth"));
    } else if (exactly({"nose"})) {
        m_helpView->setImageLeft(QPixmap(), image("adjust-help-nose.png"));
        m_helpView->setMessage(text("markers message nose"));
    }
    // The banner opens at once.
    m_helpView->openMessageWithDelay(true);
}

// ---- dragging --------------------------------------------------------------------------------

float VelmMarksViewController::eyeLineAngle() const
{
    if (m_pointerEyeL && m_pointerEyeR)
        return float(MarkerDrag::eyeLineAngle(m_pointerEyeL->frameOrigin(), m_pointerEyeR->frameOrigin()));
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    return float(MarkerDrag::storedEyeLineAngle(cm.eyeLPos(), cm.eyeRPos(), m_imageScale));
}

void VelmMarksViewController::pointerMoved(Pointer *p)
{
    const float a = eyeLineAngle();
    // The mouth, chin and nose follow the eye line live, in the loupes too.
    const std::pair<Pointer *, MarkerLoupeView *> turned[] = {
        {m_pointerMouth, m_loupeMouth}, {m_pointerChin, m_loupeChin}, {m_pointerNose, m_loupeNose}};
    for (const auto &[pointer, loupe] : turned) {
        if (pointer)
            pointer->rotateTo(a);
        if (loupe)
            loupe->setPointerRotation(a);
    }
    if (!p || !m_pointersContainer)
        return;
    // A dragged ear or eyebrow carries its partner along the eye line.
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    const QRectF bounds = pointerBounds(p);
    auto link = [&](Pointer *left, Pointer *right) {
        // Only a drag of one of this pair's two markers moves the other.
        if (!left || !right || (p != left && p != right))
            return;
        const bool draggedRight = p == right;
        Pointer *partner = draggedRight ? left : right;
        const QPointF c = MarkerDrag::linkedPartner(p->center(), partner->center(), draggedRight, cm.eyeLPos(),
                                                    cm.eyeRPos(), m_imageScale);
        // The partner is kept inside the same free band as the dragged marker.
        partner->setCenter(MarkerDrag::confined(c, bounds));
    };
    link(m_pointerEarL, m_pointerEarR);
    link(m_pointerEyebrowL, m_pointerEyebrowR);
}

void VelmMarksViewController::pointerTouched(Pointer *p)
{
    // On short screens the bars fade during a drag, so the photo under them can be reached and
    // seen; long screens leave them alone.
    if (!m_device.haveLongScreen()) {
        ui::AnimationOptions fade;
        fade.duration = kBarsFadeOut;
        ui::ViewAlpha::animate(m_bottomBar, 0.0, fade);
        if (m_backButton)
            ui::ViewAlpha::animate(m_backButton, 0.0, fade);
    }
    // The shared loupe shows the mirrored image for the right-hand marker of a pair.
    if (m_loupeEar && (p == m_pointerEarL || p == m_pointerEarR))
        m_loupeEar->setInvert(p == m_pointerEarR);
    if (m_loupeEyebrow && (p == m_pointerEyebrowL || p == m_pointerEyebrowR))
        m_loupeEyebrow->setInvert(p == m_pointerEyebrowR);
}

void VelmMarksViewController::pointerEnd(Pointer *p)
{
    (void)p;
    if (m_device.haveLongScreen())
        return;
    ui::ViewAlpha::animate(m_bottomBar, 1.0, {});
    if (m_backButton)
        ui::ViewAlpha::animate(m_backButton, 1.0, {});
}

void VelmMarksViewController::hideMessageView()
{
    // The flag is set before the banner closes, so pointerBounds frees the banner's band at once.
    m_helpClosed = true;
    if (m_helpView)
        m_helpView->closeMessage();
}

QRectF VelmMarksViewController::pointerBounds(Pointer *pointer)
{
    (void)pointer;
    if (!m_pointersContainer)
        return QRectF();
    const QRectF layer(m_pointersContainer->geometry());  // in the screen's view
    QRectF free = layer;
    if (m_helpView && !m_helpClosed)
        free.setTop(std::max(free.top(), m_helpView->initFrame().bottom()));
    if (m_bottomBar && !m_bottomBar->isHidden())
        free.setBottom(std::min(free.bottom(), double(m_bottomBar->geometry().top())));
    // On a short phone the layer is (0, 0, 320, 480), the open banner ends at 64 and the bar
    // begins at 424, so markers stay in y 64 to 424; once the banner is closed the top becomes 0.
    return free.translated(-layer.topLeft());
}

// ---- confirming --------------------------------------------------------------------------------

MarkerCentres VelmMarksViewController::centres() const
{
    MarkerCentres c;
    // A missing marker gives (0, 0).
    auto at = [](const QPointer<Pointer> &p) { return p ? p->center() : QPointF(); };
    c.eyeL = at(m_pointerEyeL);
    c.eyeR = at(m_pointerEyeR);
    c.mouth = at(m_pointerMouth);
    c.chin = at(m_pointerChin);
    c.earL = at(m_pointerEarL);
    c.earR = at(m_pointerEarR);
    c.eyebrowL = at(m_pointerEyebrowL);
    c.eyebrowR = at(m_pointerEyebrowR);
    c.nose = at(m_pointerNose);
    return c;
}

void VelmMarksViewController::validPointers()
{
    startProcessImage();
}

void VelmMarksViewController::startProcessImage()
{
    PhotoState &state = ChoicesManager::sharedManager().state();
    // The centres, in points, are written into the state using the scale, for the groups in
    // m_groups.
    MarkerHandOver::writeMarkers(&state, centres(), m_groups, m_imageScale);
    // The re-crop comes before next, so the result screen gets the new cut.
    if (state.noFaceDetected)
        recropWithoutFace();
    next();
}

void VelmMarksViewController::recropWithoutFace()
{
    PhotoState &state = ChoicesManager::sharedManager().state();
    const QString path = state.originalPhotoPath;
    if (path.isEmpty())
        return;
    // Without a full-size photo path there is nothing to re-crop.
    QString error;
    const Image full = Image::load(path, &error);
    if (full.isNull()) {
        Log::write(QStringLiteral("markers screen: no re-crop: %1").arg(error));
        return;
    }
    // The cut is anchored on the hand-placed eyes; without them there is nothing to anchor it.
    if (m_groups.eyes) {
        const auto recrop = MarkerHandOver::recropAroundEyes(full, ImageUtils::getImagePixelSize(state.originalImage),
                                                             state.eyeLPos, state.eyeRPos, state.mouthPos,
                                                             state.chinPos, m_device);
        // The cut uses the original image's pixel size and the stored eyes, mouth and chin.
        if (recrop)
            MarkerHandOver::applyRecrop(&state, *recrop, m_groups);
        else
            Log::write(QStringLiteral("markers screen: the eyes are too close together to cut the photo around them"));
    }
    // The full-resolution photo is done with.
    TemporaryFolder::removeFile(path);
    // The file is removed and the path cleared even when no cut was made, so a second call stops
    // at the empty path check.
    state.originalPhotoPath.clear();
}

void VelmMarksViewController::next()
{
    auto &make = PhotoFlowServices::shared().makeResultScreen;
    // Without a factory or a navigation controller, confirming stays on this screen.
    if (!make || !navigationController())
        return;
    // The photo name is passed only when a filter is to run.
    ui::ViewController *result = make(m_shouldDoFilter, m_shouldDoFilter ? ChoicesManager::sharedManager().photoName() : QString());
    if (!result)
        return;
    // The result screen starts its work when told that its push has ended.
    if (auto *d = dynamic_cast<ui::NavigationControllerDelegate *>(result))
        navigationController()->setDelegate(d);
    navigationController()->pushViewController(result, true);
}

void VelmMarksViewController::cancelFilter()
{
    ui::NavigationController *nav = navigationController();
    if (!nav)
        return;
    const QString name = ChoicesManager::sharedManager().photoName();
    auto &make = PhotoFlowServices::shared().makeSavedResultScreen;
    // Without filtering, a name or a factory, or if the factory returns null, this works as back.
    ui::ViewController *result = m_shouldDoFilter && !name.isEmpty() && make ? make(name) : nullptr;
    if (!result) {
        back();
        return;
    }
    // The result screen goes in just below this one, which then slides away as a back does.
    QList<ui::ViewController *> stack = nav->viewControllers();
    // With a stack of home, photo and markers, the result goes in before the markers screen, and
    // the pop then reveals it; if this screen is not in the stack, indexOf gives -1 and the result
    // goes at the bottom.
    stack.insert(std::max<qsizetype>(0, stack.indexOf(this)), result);
    if (auto *d = dynamic_cast<ui::NavigationControllerDelegate *>(result))
        nav->setDelegate(d);
    // The stack is replaced without animation, and only the pop that follows is animated.
    nav->setViewControllers(stack, false);
    nav->popViewControllerAnimated(true);
}

void VelmMarksViewController::back()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

} // namespace velm
