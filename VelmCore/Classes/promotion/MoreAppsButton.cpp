/*
 * Draws and drives the corner button. When the checker finishes with an enabled list, the button
 * builds the mask once and the background from the list's colours, shows itself, and runs a slide
 * that moves m_slide from (width, height) to zero. paintEvent combines the sliding image, the
 * pressed shade and the mask into one frame on every repaint. Presses and releases are tested
 * against the lower-right triangle. A release inside opens a panel over the parent, replacing any
 * earlier panel.
 */
#include "MoreAppsButton.h"

#include "Animator.h"
#include "BundleImage.h"
#include "DeviceProfile.h"
#include "MoreAppsBadge.h"
#include "MoreAppsPannel.h"
#include "ShadowPainting.h"
#include "StringTable.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace velm {

namespace {

// A missing or invalid colour gives fallback; a valid colour loses its alpha.
QColor opaqueOr(const std::optional<QColor> &c, const QColor &fallback)
{
    return c && c->isValid() ? QColor(c->red(), c->green(), c->blue()) : fallback;
}

} // namespace

MoreAppsButton::MoreAppsButton(QWidget *parent) : QWidget(parent), m_checker(std::make_unique<MoreAppsChecker>())
{
    setFixedSize(int(kSize), int(kSize));
    setAttribute(Qt::WA_TranslucentBackground);
    // The checker reports back through this delegate. The destructor clears it before the
    // unique_ptr destroys the checker.
    m_checker->setDelegate(this);
    QWidget::hide();
}

MoreAppsButton::~MoreAppsButton()
{
    // Cancelled first so that no animation step touches m_slide or calls update on a widget being
    // destroyed.
    ui::Animator::cancel(m_slideAnimation);
    delete m_pannel.data();
    m_checker->setDelegate(nullptr);
}

double MoreAppsButton::scale() const
{
    return DeviceProfile::current().screenScale();
}

void MoreAppsButton::check()
{
    // Hidden before each check so an old image never stays up while the list is reread; didStop
    // may come at once, didFinish on a later turn.
    QWidget::hide();
    m_checker->check();
}

void MoreAppsButton::moreAppsCheckerDidStop(MoreAppsChecker *)
{
    QWidget::hide();
}

MoreAppsButton::Colours MoreAppsButton::coloursFor(const MoreAppsChecker &checker)
{
    // Starts from the fixed colours and opacity 0.5. The list's values apply only when some new
    // app is not installed.
    Colours c{MoreAppsBadge::fixedStart(), MoreAppsBadge::fixedEnd(), MoreAppsBadge::fixedText(), 0.5f};
    if (checker.haveNewApp()) {
        // Colour by colour: a colour the list lacks keeps its fixed value.
        c.start = opaqueOr(checker.getNewColorStart(), c.start);
        c.end = opaqueOr(checker.getNewColorEnd(), c.end);
        c.text = opaqueOr(checker.getNewTextColor(), c.text);
        c.shadowOpacity = checker.getNewShadowOpacity();
    }
    return c;
}

void MoreAppsButton::moreAppsCheckerDidFinish(MoreAppsChecker *checker)
{
    if (!checker->isEnabled()) {
        QWidget::hide();
        return;
    }
    if (m_mask.isNull())
        m_mask = getMask(QSizeF(width(), height()), scale());
    const Colours c = coloursFor(*checker);
    m_background = getBackgroundImage(c.start, c.end, c.text, c.shadowOpacity);
    QWidget::show();
    // The image slides from one button size down and right to its place.
    ui::Animator::cancel(m_slideAnimation);
    // At 80 points the image starts 80 points right and down, wholly outside the mask; at t = 0.5
    // it sits at (40, 40).
    const QPointF from(width(), height());
    m_slide = from;
    update();
    m_slideAnimation = ui::Animator::run(
        {.duration = kSlideSeconds, .delay = 0.0, .curve = ui::Curve::EaseOut},
        [this, from](double t) {
            m_slide = from * (1.0 - t);
            update();
        },
        {}, this);
    emit didShow();
}

QImage MoreAppsButton::getMask(const QSizeF &points, double s)
{
    // The pixel size is points × scale, rounded, and never below 1: 80 points at scale 2 gives 160
    // × 160.
    const int W = std::max(1, int(std::lround(points.width() * s)));
    const int H = std::max(1, int(std::lround(points.height() * s)));
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = 3.0 * s;
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(W, 0);
    path.lineTo(W, H - r);
    path.arcTo(QRectF(W - 2 * r, H - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(0, H);
    path.closeSubpath();
    p.fillPath(path, Qt::black);
    return img;
}

QImage MoreAppsButton::getBackgroundImage(const QColor &start, const QColor &end, const QColor &text, float shadowOpacity) const
{
    const double s = scale();
    const int W = std::max(1, int(std::lround(width() * s)));
    const int H = std::max(1, int(std::lround(height() * s)));
    // A non-finite opacity counts as 0; other values are clamped to 0..1. The same value sets both
    // the text shadow and the shade image.
    const double opacity = std::isfinite(shadowOpacity) ? std::clamp(double(shadowOpacity), 0.0, 1.0) : 0.0;
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The triangle's gradient, from the middle of the square to its lower-right corner, not
    // extended: the clip keeps it inside the triangle, and the band past (W, H) lies outside the
    // square. (The drop shadow set for it falls outside the clip, so it never shows; the shade
    // image below draws the soft edge instead.)
    p.save();
    QPainterPath tri;
    tri.moveTo(4 * s, H);
    tri.lineTo(W, 4 * s);
    tri.lineTo(W, H);
    tri.closeSubpath();
    p.setClipPath(tri);
    QLinearGradient g(QPointF(W / 2.0, H / 2.0), QPointF(W, H));
    g.setColorAt(0, opaqueOr(start, MoreAppsBadge::fixedStart()));
    g.setColorAt(1, opaqueOr(end, MoreAppsBadge::fixedEnd()));
    // Before the start line nothing is painted.
    QPainterPath band;
    // The band's edge runs from (W, 0) to (0, H), through the gradient's start (W/2, H/2). For a
    // square it lies across the gradient, and the band covers only the side toward (W, H).
    band.moveTo(W, 0);
    band.lineTo(2.0 * W, 0);
    band.lineTo(2.0 * W, 2.0 * H);
    band.lineTo(0, 2.0 * H);
    band.lineTo(0, H);
    band.closeSubpath();
    p.setClipPath(band, Qt::IntersectClip);
    p.fillRect(QRectF(0, 0, W, H), g);
    p.restore();

    // The title along the diagonal, with its shadow.
    p.save();
    if (m_textInverted) {
        p.translate(4 * s + W / 1.4, 4 * s + H / 1.4);
        p.rotate(135.0);
    } else {
        p.translate(4 * s + W / 2.0, 4 * s + H / 2.0);
        p.rotate(-45.0);
    }
    QFont font;
    font.setBold(true);
    font.setPointSizeF(11.0 * s * 72.0 / img.logicalDpiY());
    p.setFont(font);
    p.setPen(opaqueOr(text, MoreAppsBadge::fixedText()));
    const QString title = ui::StringTable::text(QStringLiteral("more apps button title"));
    ShadowPainting::draw(p, img.size(), QPointF(-s, -s), s, QColor(0, 0, 0, int(std::lround(opacity * 255))),
                         [&](QPainter &lp) {
                             lp.drawText(QRectF(-50 * s, 0, 100 * s, 50 * s), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                                         title);
                         });
    p.restore();

    // The shade over the whole square, darkening only.
    const QPixmap shade = ui::BundleImage::pixmap(QStringLiteral("moreapps-bt-shadow.png"));
    if (!shade.isNull()) {
        // Darken keeps the darker of shade and image in each channel, so the shade can only
        // darken. Its strength follows the list's shadow opacity.
        p.setCompositionMode(QPainter::CompositionMode_Darken);
        p.setOpacity(opacity);
        p.drawPixmap(QRectF(0, 0, W, H), shade, QRectF(shade.rect()));
    }
    return img;
}

bool MoreAppsButton::pointInTriangle(double x1, double y1, double x2, double y2, double x3, double y3, double px, double py)
{
    const float X1 = float(x1), Y1 = float(y1), X2 = float(x2), Y2 = float(y2), X3 = float(x3), Y3 = float(y3);
    const float PX = float(px), PY = float(py);
    // a, b and c are signed areas, one per edge. The point is inside only when all three share a
    // sign; a zero, meaning a point on an edge, counts as outside.
    const float a = (Y1 - Y2) * PX + X1 * (Y2 - PY) + X2 * (PY - Y1);
    const float b = (Y2 - Y3) * PX + X2 * (Y3 - PY) + X3 * (PY - Y2);
    const float c = (Y3 - Y1) * PX + X3 * (Y1 - PY) + X1 * (PY - Y3);
    return (a > 0 && b > 0 && c > 0) || (a < 0 && b < 0 && c < 0);
}

bool MoreAppsButton::inTriangle(const QPointF &pt) const
{
    const double w = width(), h = height();
    // The triangle (w,0), (w,h), (0,h) is the lower-right half: for 80 × 80, (60, 60) is inside
    // and (20, 20) is not.
    return QRectF(0, 0, w, h).contains(pt) && pointInTriangle(w, 0, w, h, 0, h, pt.x(), pt.y());
}

void MoreAppsButton::paintEvent(QPaintEvent *)
{
    if (m_background.isNull())
        return;
    const double s = scale();
    // The image slides; the pressed shade and the mask stay on the button.
    QImage frame(m_mask.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    {
        QPainter f(&frame);
        f.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF at = m_slide * s;
        f.drawImage(at, m_background);
        if (m_dark) {
            const QPixmap dark = ui::BundleImage::pixmap(QStringLiteral("moreapps-bt-dark.png"));
            f.setOpacity(0.5);
            f.drawPixmap(QRectF(QPointF(0, 0), QSizeF(frame.size())), dark, QRectF(dark.rect()));
            f.setOpacity(1.0);
        }
        // DestinationIn keeps the frame only where the mask is opaque, which cuts the rounded
        // corner from the image and the shade alike.
        f.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        f.drawImage(0, 0, m_mask);
    }
    frame.setDevicePixelRatio(s);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), frame, QRectF(frame.rect()));
}

void MoreAppsButton::mousePressEvent(QMouseEvent *event)
{
    // Every press is accepted, in the upper-left half too, so none passes to widgets beneath.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    if (inTriangle(event->position())) {
        m_dark = true;
        update();
    }
}

void MoreAppsButton::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void MoreAppsButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    if (inTriangle(event->position()))
        openPannel();
    m_dark = false;
    update();
}

void MoreAppsButton::openPannel()
{
    // Any open panel is deleted before the new one is made, so the button holds at most one.
    delete m_pannel.data();
    QWidget *host = parentWidget();
    auto *pannel = new MoreAppsPannel(m_checker.get(), host);
    m_pannel = pannel;
    pannel->raise();
    pannel->showAnimated();
}

} // namespace velm
