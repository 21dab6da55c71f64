/*
 * Builds the banner's text label and optional hint pictures, paints its backdrop, and moves it
 * between the open frame held in m_initFrame and closedFrame with one cancellable animation of
 * geometry and alpha. The open animation reads m_initFrame when it starts, so a setImageLeft made
 * after opening does not resize a banner that is already open.
 */
#include "HelpView.h"

#include "ViewAlpha.h"

#include <QPainter>

namespace velm {

HelpView::HelpView(const QRectF &frame, double applicationWidth, QWidget *parent) : QWidget(parent), m_initFrame(frame)
{
    setObjectName(QStringLiteral("HelpView"));
    // It starts fully transparent and is parked at closedFrame below, so the first open slides
    // down from above the parent while it fades in.
    ui::ViewAlpha::setAlpha(this, 0.0);
    m_message = new QLabel(this);
    // The text band is inset 60 points from each side of the application width: a 320-point width
    // gives a 200-point band.
    m_message->setGeometry(QRectF(60, -4, applicationWidth - 120, frame.height()).toRect());
    m_message->setStyleSheet(QStringLiteral("color: rgba(219, 216, 197, 255); background: transparent;"));
    m_message->setAlignment(Qt::AlignCenter);
    QFont f = m_message->font();
    f.setPixelSize(15);
    m_message->setFont(f);
    m_message->setWordWrap(true);
    setGeometry(closedFrame().toRect());
}

QRectF HelpView::closedFrame() const
{
    // Same x, width and height as the open frame, moved up by its height: an open frame (0, 0,
    // 320, 64) closes to (0, -64, 320, 64), whose bottom edge lies on the parent's top.
    return QRectF(m_initFrame.x(), -m_initFrame.height(), m_initFrame.width(), m_initFrame.height());
}

void HelpView::setMessage(const QString &text)
{
    m_message->setText(text);
}

void HelpView::setBackgroundColor(const QColor &colour)
{
    m_background = colour;
    update();
}

void HelpView::setImageLeft(const QPixmap &left, const QPixmap &right)
{
    // The height becomes 80 whatever the frame's height was, and closedFrame follows it, so a
    // closed banner with pictures sits 80 points up.
    m_initFrame.setHeight(kHeightWithPictures);
    const double h = kHeightWithPictures;
    // A view is created only when none exists; a deleted view leaves the QPointer null, and a new
    // one is made.
    auto place = [&](QPointer<ui::ImageView> &view, const QPixmap &image, bool isLeft) {
        if (!view) {
            view = new ui::ImageView(QPixmap(), this);
            view->resize(int(kPictureSide), int(kPictureSide));
            view->show();
        }
        view->setImage(image);
        // Each picture sits 8 points in from its side and is centred vertically: (80 - 71) / 2 =
        // 4.5, which toRect rounds.
        const double x = isLeft ? 8 : m_initFrame.width() - view->width() - 8;
        view->setGeometry(QRectF(x, h / 2 - view->height() / 2.0, view->width(), view->height()).toRect());
    };
    place(m_left, left, true);
    place(m_right, right, false);
    // Both views exist after the two place calls, even for null pixmaps, so the text keeps their
    // widths: at width 320 it starts at x 79 and is 320 - 71 - 8 - 71 - 8 = 162 points wide.
    m_message->setGeometry(QRectF(m_left->width() + 8, 0,
                                  m_initFrame.width() - m_left->width() - 8 - m_right->width() - 8, h)
                               .toRect());
}

void HelpView::openMessageWithDelay(bool delay)
{
    (void)delay;
    // The widget is shown before the animation starts, so the slide can be seen.
    QWidget::show();
    animateTo(m_initFrame, 1.0, {});
}

void HelpView::closeMessage()
{
    // The guard lets the completion see whether the banner has been destroyed.
    QPointer<HelpView> self(this);
    animateTo(closedFrame(), 0.0, [self](bool finished) {
        // It is hidden only when the slide ran to its end; a close interrupted by a new open
        // leaves the banner shown.
        if (self && finished)
            self->QWidget::hide();
    });
}

void HelpView::animateTo(const QRectF &frame, double alpha, std::function<void(bool)> done)
{
    // Any running slide is cancelled, and the start values come from the current geometry and
    // alpha, so an interrupted open or close carries on from where it stopped.
    ui::Animator::cancel(m_animation);
    const QRectF from(geometry());
    const double fromAlpha = ui::ViewAlpha::alpha(this);
    QPointer<HelpView> self(this);
    ui::AnimationOptions options;  // the platform's default duration
    m_animation = ui::Animator::run(
        options,
        [self, from, frame, fromAlpha, alpha](double t) {
            if (!self)
                return;
            // Each step places every edge and the alpha the fraction t of the way from the start
            // to the target; at t = 0.5 the banner is halfway.
            const QRectF r(from.x() + (frame.x() - from.x()) * t, from.y() + (frame.y() - from.y()) * t,
                           from.width() + (frame.width() - from.width()) * t,
                           from.height() + (frame.height() - from.height()) * t);
            self->setGeometry(r.toRect());
            ui::ViewAlpha::setAlpha(self, fromAlpha + (alpha - fromAlpha) * t);
        },
        std::move(done), this);
}

void HelpView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The default fill is black at alpha 204, which is 0.8 opaque.
    p.fillRect(rect(), m_background);
}

} // namespace velm
