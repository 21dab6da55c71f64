/*
 * A press-sensitive bubble button whose red background is a bundled shape, recoloured and
 * stretched with fixed corners to the frame plus 10 points, and which can fly its content centre
 * to a point. animateToPoint waits a delay; startAnimation then records the start time, and
 * animate, run every kTick by the Scheduler, moves the centre along curve until kFlightDuration
 * has passed. The destructor cancels pending steps.
 */
#include "VelmSpecialAdBubble.h"

#include "BundleImage.h"
#include "DeviceProfile.h"

#include <QPainter>

namespace velm {

namespace {

const QColor kBubbleColour(218, 37, 23);
// The corners kept unstretched: top, left, bottom, right (points); the tail sits bottom-right.
constexpr int kCapTop = 8, kCapLeft = 8, kCapBottom = 18, kCapRight = 18;

// The image stretched to size (points) at scale, its corners kept at their size.
QPixmap stretched(const QImage &image, QSize size, double scale)
{
    // The output is in pixels, points times scale, rounded: 110 by 60 points at scale 2 gives 220
    // by 120.
    QImage out(int(size.width() * scale + 0.5), int(size.height() * scale + 0.5), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (!image.isNull() && !out.isNull()) {
        // Source caps are measured with the image's own pixel ratio: at ratio 2 the top cap is 16
        // pixels.
        const double s = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
        const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Source edges in pixels, target edges in output pixels.
        const double sx[] = {0, kCapLeft * s, src.width() - kCapRight * s, double(src.width())};
        const double sy[] = {0, kCapTop * s, src.height() - kCapBottom * s, double(src.height())};
        const double tx[] = {0, kCapLeft * scale, out.width() - kCapRight * scale, double(out.width())};
        const double ty[] = {0, kCapTop * scale, out.height() - kCapBottom * scale, double(out.height())};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const QRectF from(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
                const QRectF to(tx[i], ty[j], tx[i + 1] - tx[i], ty[j + 1] - ty[j]);
                // Pieces without area are skipped: a target narrower than both side caps makes the
                // middle column's width negative, so that column is not drawn.
                if (from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0)
                    p.drawImage(to, src, from);
            }
        }
    }
    QPixmap pixmap = QPixmap::fromImage(out);
    // The pixmap carries scale as its ratio, so it lays out at size in points.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

} // namespace

VelmSpecialAdBubble::VelmSpecialAdBubble(const QRect &frame, QWidget *parent) : QAbstractButton(parent)
{
    // The background reaches 10 points past the content (the tail and shadow), so the widget
    // does too; the content keeps the frame's size at the top-left.
    setGeometry(frame.x(), frame.y(), frame.width() + 10, frame.height() + 10);
    const double scale = DeviceProfile::current().screenScale();
    m_bg = new ui::ImageView(stretched(bubbleBackgroundWithColor(kBubbleColour), QSize(frame.width() + 10, frame.height() + 10), scale),
                             this);
    m_bg->setGeometry(0, 0, frame.width() + 10, frame.height() + 10);
    // Resting alpha is 0.8; the pressed and released handlers below switch between 0.95 and 0.8.
    m_bg->setAlpha(0.8);
    // Clicks pass through the background to the button itself.
    m_bg->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::pressed, this, [this] { m_bg->setAlpha(0.95); });
    connect(this, &QAbstractButton::released, this, [this] { m_bg->setAlpha(0.8); });
}

VelmSpecialAdBubble::~VelmSpecialAdBubble()
{
    if (m_start)
        Scheduler::current()->cancel(m_start);
    if (m_tick)
        Scheduler::current()->cancel(m_tick);
}

QImage VelmSpecialAdBubble::bubbleBackgroundWithColor(const QColor &colour)
{
    const QPixmap shape = ui::BundleImage::pixmap(QStringLiteral("special-ad-bubble.png"));
    if (shape.isNull())
        return {};
    QImage out = shape.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn keeps the shape's alpha and replaces its colour; the shape's pixel ratio is copied
    // so stretched measures the caps correctly.
    p.fillRect(QRect(QPoint(0, 0), out.size()), colour);
    p.end();
    out.setDevicePixelRatio(shape.devicePixelRatio());
    return out;
}

float VelmSpecialAdBubble::curve(float t)
{
    const float u = t - 1.0f;
    // With u = t - 1, f(0) = 0 and f(1) = 1 with zero slope at the end, and f overshoots on the
    // way: about 1.006 at t = 0.5 and a peak near 1.04 at t ≈ 0.66.
    return u * u * (2.05f * u + 1.05f) + 1.0f;
}

void VelmSpecialAdBubble::setCentre(QPointF centre)
{
    // The 10 extra points are left out, so the centre is the content's centre, not the widget's.
    const int w = width() - 10, h = height() - 10;
    move(qRound(centre.x() - w / 2.0), qRound(centre.y() - h / 2.0));
}

void VelmSpecialAdBubble::animateToPoint(QPointF point, double delay)
{
    const int w = width() - 10, h = height() - 10;
    // The flight starts from the content's current centre.
    m_initPos = QPointF(x() + w / 2.0, y() + h / 2.0);
    m_finalPos = point;
    // A second call replaces a pending start, so only the last target and delay count.
    if (m_start)
        Scheduler::current()->cancel(m_start);
    m_start = Scheduler::current()->after(delay, [this] {
        m_start = 0;
        startAnimation();
    });
}

void VelmSpecialAdBubble::startAnimation()
{
    m_startDate = Clock::current()->now();
    if (m_tick)
        Scheduler::current()->cancel(m_tick);
    scheduleTick();
}

void VelmSpecialAdBubble::scheduleTick()
{
    m_tick = Scheduler::current()->after(kTick, [this] {
        m_tick = 0;
        animate();
    });
}

void VelmSpecialAdBubble::animate()
{
    // t is the elapsed fraction of kFlightDuration; tick timing decides which value before 1 is
    // the last one reached.
    const float t = float((Clock::current()->now() - m_startDate) / kFlightDuration);
    if (t >= 1.0f)
        return;  // the timer stops; the centre keeps the last step's value
    const double f = curve(t);
    // f scales the whole path: f 0.5 puts the centre halfway, and values past 1 carry it beyond
    // point before it settles back.
    setCentre(m_initPos + f * (m_finalPos - m_initPos));
    scheduleTick();
}

void VelmSpecialAdBubble::paintEvent(QPaintEvent *)
{
    // The background and content are child views.
}

} // namespace velm
