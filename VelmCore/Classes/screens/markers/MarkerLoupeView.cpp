/*
 * Draws the loupe in paintEvent from four pixmaps loaded at construction and places it with
 * setPosition, which sets both the resting frame and the photo's offset so that the photo point
 * under the marker lies at the loupe's centre. show and hide share one animation slot,
 * m_animation, and drive the scale and downward shift of setPresentation together with the
 * widget's alpha. The bubble is a separate image view in the loupe's parent: createMessageView
 * builds it, placeBubble keeps it above the loupe, and it fades in only after a show that was not
 * cut short.
 */
#include "MarkerLoupeView.h"

#include "BundleImage.h"
#include "ImageUtils.h"
#include "ViewAlpha.h"

#include <QPainter>
#include <cmath>

namespace velm {

MarkerLoupeView::MarkerLoupeView(const Image &photo, const QString &mask, const QString &overlay,
                                 const QString &pointer, const DeviceProfile &device, QWidget *parent)
    : QWidget(parent), m_device(device)
{
    setObjectName(QStringLiteral("MarkerLoupe"));
    // Mouse events pass through to the marker under the loupe.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mask = ui::BundleImage::pixmap(mask, device);
    m_overlay = ui::BundleImage::pixmap(overlay, device);
    m_pointer = ui::BundleImage::pixmap(pointer, device);
    // The loupe takes the mask's size in points, and every layer is drawn into that box.
    const QSize size = ui::BundleImage::pointSizeOf(m_mask);
    m_frame = QRectF(0, 0, size.width(), size.height());
    setGeometry(m_frame.toRect());

    // Photo pixels per screen point: 2 for a 640-pixel photo on a 320-point phone.
    const QSizeF pixels = ImageUtils::getImagePixelSize(photo);
    const double screenWidth = device.screenPoints.width();
    // The scale is the photo's pixel width over the screen width, or 1 when either width is zero.
    m_imageScale = screenWidth > 0 && pixels.width() > 0 ? float(pixels.width() / screenWidth) : 1.0f;
    // This is the photo's size in screen points, the size it is drawn at: 640 by 960 pixels at
    // scale 2 gives 320 by 480.
    m_imageSize = pixels / double(m_imageScale);
    if (!photo.isNull())
        m_photo = QPixmap::fromImage(photo.upright());
}

MarkerLoupeView::~MarkerLoupeView()
{
    // Both animations are stopped before the widget goes.
    ui::Animator::cancel(m_animation);
    ui::Animator::cancel(m_bubbleAnimation);
    // The bubble is a child of the parent, not of the loupe, so it is deleted here.
    if (m_messageView)
        delete m_messageView.data();
}

void MarkerLoupeView::createMessageView()
{
    // The bubble is placed in the parent, so a loupe with no parent gets none; a second call does
    // nothing.
    if (!parentWidget() || m_messageView)
        return;
    m_messageView = new ui::ImageView(ui::BundleImage::pixmap(QStringLiteral("adjust-loupe-message.png"), m_device),
                                      parentWidget());
    m_messageView->sizeToFit();
    m_messageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_messageLabel = new QLabel(m_messageView);
    m_messageLabel->setGeometry(m_messageView->rect());
    m_messageLabel->setAlignment(Qt::AlignCenter);
    QFont f = m_messageLabel->font();
    f.setPixelSize(14);
    m_messageLabel->setFont(f);
    m_messageLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The bubble starts hidden and transparent; a completed show fades it in.
    m_messageView->setAlpha(0);
    m_messageView->QWidget::hide();
}

void MarkerLoupeView::setText(const QString &text)
{
    if (m_messageLabel)
        m_messageLabel->setText(text);
}

void MarkerLoupeView::setPosition(QPointF p)
{
    const double w = m_frame.width(), h = m_frame.height();
    // The photo point under the marker comes to the loupe's centre.
    m_photoOrigin = QPointF(w / 2 - p.x(), h / 2 - p.y());
    // For the same marker the frame is (100, 75, 100, 100): centred on x 150, bottom at 175, which
    // is 200 minus kLift.
    m_frame = QRectF(p.x() - w / 2, p.y() - h - kLift, w, h);
    // The current scale and shift are reapplied, so a move made during an animation keeps the
    // animation's look.
    setPresentation(m_presentScale, m_presentShift);
    placeBubble();
    update();
}

void MarkerLoupeView::placeBubble()
{
    if (!m_messageView)
        return;
    const QSize b = m_messageView->size();
    // The bubble is centred on the resting frame and 15 points above its top, ignoring the
    // animation's shift.
    m_messageView->move(QPointF(m_frame.x() + m_frame.width() / 2 - b.width() / 2.0, m_frame.y() - 15).toPoint());
}

void MarkerLoupeView::setPresentation(double scale, double shift)
{
    m_presentScale = scale;
    m_presentShift = shift;
    // Only the shift moves the widget; the scale is applied in paintEvent.
    setGeometry(m_frame.translated(0, shift).toRect());
    update();
}

void MarkerLoupeView::show()
{
    m_isVisible = true;
    QWidget::show();
    raise();
    ui::Animator::cancel(m_animation);
    // Each show restarts from half size and 30 points down, but the alpha continues from its
    // current value.
    setPresentation(0.5, 30);
    ui::AnimationOptions options;
    options.duration = kShowDuration;
    const double fromAlpha = ui::ViewAlpha::alpha(this);
    QPointer<MarkerLoupeView> self(this);
    m_animation = ui::Animator::run(
        options,
        [self, fromAlpha](double t) {
            if (!self)
                return;
            // At t = 0.5 the loupe is drawn at 0.75 of its size, 15 points below its resting
            // frame.
            self->setPresentation(0.5 + 0.5 * t, 30 * (1 - t));
            ui::ViewAlpha::setAlpha(self, fromAlpha + (1 - fromAlpha) * t);
        },
        [self](bool finished) {
            // A loupe hidden before it had grown shows no bubble.
            if (!self || !finished || !self->m_isVisible || !self->m_messageView)
                return;
            self->m_messageView->QWidget::show();
            self->m_messageView->raise();
            ui::AnimationOptions fade;
            fade.duration = kShowDuration;
            // The bubble's alpha property is animated to 1 over the same 0.3 s.
            self->m_bubbleAnimation = ui::Animator::animate(self->m_messageView, "alpha", 1.0, fade);
        },
        this);
    // The help banner would hide the bubble of a marker dragged near the top: it closes on
    // every screen (a long phone too).
    if (m_parentViewController)
        m_parentViewController->hideMessageView();
}

void MarkerLoupeView::hide()
{
    // The flag is cleared first, so a show completion still pending shows no bubble.
    m_isVisible = false;
    ui::Animator::cancel(m_animation);
    ui::Animator::cancel(m_bubbleAnimation);
    // The bubble goes at once, without fading.
    if (m_messageView) {
        m_messageView->QWidget::hide();
        m_messageView->setAlpha(0);
    }
    ui::AnimationOptions options;
    options.duration = kHideDuration;
    // The start values are the current ones, so hiding a loupe halfway through its show shrinks it
    // from where it is.
    const double fromAlpha = ui::ViewAlpha::alpha(this), fromScale = m_presentScale, fromShift = m_presentShift;
    QPointer<MarkerLoupeView> self(this);
    m_animation = ui::Animator::run(
        options,
        [self, fromAlpha, fromScale, fromShift](double t) {
            if (!self)
                return;
            // From scale 1, shift 0 and alpha 1, at t = 0.5 it is at 0.75 and half opaque; at the
            // end it is at half size and transparent, but not hidden.
            self->setPresentation(fromScale + (0.5 - fromScale) * t, fromShift * (1 - t));
            ui::ViewAlpha::setAlpha(self, fromAlpha * (1 - t));
        },
        {}, this);
}

void MarkerLoupeView::setInvert(bool inverted)
{
    m_isInverted = inverted;
    // The transform is rebuilt from the stored angle, so mirroring and rotation are combined
    // again.
    setRotation(m_currentAngle);
}

void MarkerLoupeView::setRotation(float angle)
{
    m_currentAngle = angle;
    QTransform t;
    t.rotateRadians(double(angle));
    if (m_isInverted)
        t = QTransform::fromScale(-1, 1) * t;
    m_pointerTransform = t;
    update();
}

void MarkerLoupeView::setPointerRotation(float angle)
{
    QTransform t;
    t.rotateRadians(double(angle));
    // The whole transform is replaced and any mirroring is dropped; m_currentAngle is kept, so a
    // later setInvert brings back the setRotation angle.
    m_pointerTransform = t;
    update();
}

void MarkerLoupeView::paintEvent(QPaintEvent *)
{
    const QSizeF size = m_frame.size();
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // The show and hide animations scale the whole loupe about its centre.
    p.translate(size.width() / 2, size.height() / 2);
    // The scale is applied about the loupe's centre, so a shrinking loupe stays centred.
    p.scale(m_presentScale, m_presentScale);
    p.translate(-size.width() / 2, -size.height() / 2);
    const QRectF box(QPointF(0, 0), size);

    // Backdrop: the mask image itself.
    p.drawPixmap(box, m_mask, QRectF(m_mask.rect()));

    // The window: the photo at the preview's scale, kept where the mask is opaque.
    if (!m_photo.isNull()) {
        // The off-screen image is made at the device pixel ratio, never below 1, so the window is
        // as sharp as the screen.
        const double ratio = std::max(1.0, devicePixelRatioF());
        QImage window((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        window.setDevicePixelRatio(ratio);
        window.fill(Qt::transparent);
        QPainter w(&window);
        w.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF photo(m_photoOrigin, m_imageSize);
        w.drawPixmap(photo, m_photo, QRectF(m_photo.rect()));
        // DestinationIn keeps the photo's pixels only where the mask is opaque, in proportion to
        // the mask's alpha.
        w.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        w.drawPixmap(box, m_mask, QRectF(m_mask.rect()));
        w.end();
        p.drawImage(box, window);
    }

    // The marker image at the centre.
    if (!m_pointer.isNull()) {
        const QSizeF ps(ui::BundleImage::pointSizeOf(m_pointer));
        p.save();
        // The marker image is 0.7 opaque, so the photo under it shows through.
        p.setOpacity(0.7);
        p.translate(size.width() / 2, size.height() / 2);
        // The marker's transform is combined with the translation to the centre, so it turns and
        // mirrors about the loupe's centre.
        p.setTransform(m_pointerTransform, true);
        p.drawPixmap(QRectF(-ps.width() / 2, -ps.height() / 2, ps.width(), ps.height()), m_pointer,
                     QRectF(m_pointer.rect()));
        p.restore();
    }
    // The overlay is drawn last, over the photo and the marker.
    p.drawPixmap(box, m_overlay, QRectF(m_overlay.rect()));
}

} // namespace velm
