// The social screens' pictures: the placeholder shown in a photo cell or an album row until its
// thumbnail arrives; the progress bars; the post screen's background, frames and the account
// picture shown until the network's arrives.
#include "Artwork.h"
#include "ScreenPaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// A soft grey tile with a small landscape (a sun and two hills), drawn at scale.
QImage paintThumbnailPlaceholder(double scale)
{
    const int side = int(75 * scale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(226, 228, 232));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(196, 200, 208));
    p.drawEllipse(QPointF(50, 26), 7, 7);
    QPainterPath hills;
    hills.moveTo(14, 56);
    hills.lineTo(31, 34);
    hills.lineTo(42, 47);
    hills.lineTo(49, 40);
    hills.lineTo(61, 56);
    hills.closeSubpath();
    p.setBrush(QColor(176, 181, 191));
    p.drawPath(hills);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(176, 181, 191), 1.5));
    p.drawRoundedRect(QRectF(10.5, 14.5, 54, 46), 4, 4);
    return image;
}

} // namespace

VELM_ARTWORK("thumbnail_placeholder.png", [] { return paintThumbnailPlaceholder(1); });
VELM_ARTWORK("thumbnail_placeholder@2x.png", [] { return paintThumbnailPlaceholder(2); });

// The post screen and the progress bars are drawn in points on a canvas of the given scale, so
// that the "@2x" variants are the same drawing at twice the pixels.

namespace velm::artwork::screenart {
namespace {

// The social screens' blue (their navigation bars).
const QColor kSocialBlue(59, 84, 145);

// A pill of the bar: the caps must hold the whole rounding, so the radius equals the cap.
QPainterPath pill(const QRectF &r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// Progress bar track, 17 x 17 points: 8-point caps around one stretched column and row.
QImage paintProgressBackground(double scale, bool white)
{
    Canvas c(QSizeF(17, 17), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QRectF outer(0.5, 0.5, 16, 16);
    if (white) {
        // On the dark sending overlay: a translucent well with a white rim.
        p.fillPath(pill(outer, 8), QColor(0, 0, 0, 90));
        QLinearGradient inner(0, 1, 0, 16);
        inner.setColorAt(0, QColor(255, 255, 255, 30));
        inner.setColorAt(1, QColor(255, 255, 255, 70));
        p.fillPath(pill(outer.adjusted(1, 1, -1, -1), 7), inner);
        p.strokePath(pill(outer, 8), QPen(QColor(255, 255, 255, 230), 1.2));
    } else {
        // On light screens: a sunken grey groove.
        QLinearGradient groove(0, 0, 0, 17);
        groove.setColorAt(0, QColor(196, 200, 208));
        groove.setColorAt(0.5, QColor(222, 225, 231));
        groove.setColorAt(1, QColor(240, 242, 246));
        p.fillPath(pill(outer, 8), groove);
        p.strokePath(pill(outer.adjusted(0.5, 0.5, -0.5, 0), 7.5), QPen(QColor(0, 0, 0, 28), 1));  // inner shadow
        p.strokePath(pill(outer, 8), QPen(QColor(150, 156, 168), 1));
    }
    return c.image;
}

// Progress bar fill, 9 x 9 points: 4-point caps around one stretched column and row.
QImage paintProgressFill(double scale, bool white)
{
    Canvas c(QSizeF(9, 9), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QRectF r(0, 0, 9, 9);
    QLinearGradient body(0, 0, 0, 9);
    if (white) {
        body.setColorAt(0, QColor(255, 255, 255));
        body.setColorAt(1, QColor(214, 224, 242));
    } else {
        body.setColorAt(0, QColor(109, 135, 196));
        body.setColorAt(1, kSocialBlue);
    }
    p.fillPath(pill(r, 4.5), body);
    // A gloss on the upper half.
    QLinearGradient gloss(0, 0.5, 0, 4.5);
    gloss.setColorAt(0, QColor(255, 255, 255, white ? 140 : 110));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(pill(QRectF(1, 0.7, 7, 3.8), 1.9), gloss);
    p.strokePath(pill(r.adjusted(0.4, 0.4, -0.4, -0.4), 4.1), QPen(white ? QColor(255, 255, 255, 200) : QColor(40, 60, 112), 0.8));
    return c.image;
}

// The post screen's background, 320 x 480 points: a cool light gradient with fine diagonal
// lines and grain, drawn stretched to the screen.
QImage paintPostBackground(double scale)
{
    Canvas c(QSizeF(320, 480), scale, true);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QLinearGradient g(0, 0, 0, 480);
    g.setColorAt(0, QColor(236, 239, 245));
    g.setColorAt(1, QColor(212, 218, 230));
    p.fillRect(QRectF(0, 0, 320, 480), g);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    for (int i = -480; i < 320; i += 6)
        p.drawLine(QPointF(i, 0), QPointF(i + 480, 480));
    QRadialGradient glow(160, 40, 260);
    glow.setColorAt(0, QColor(255, 255, 255, 110));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, 320, 480), glow);
    p.end();
    addGrain(c.image, 3117, 3);
    return c.image;
}

// The photo preview's frame, 33 x 33 points with 16-point caps: a white mat with rounded
// corners, a hairline and a soft shadow below. The photo goes 9 points inside the left and
// right edges, 8 inside the top and 10 inside the bottom (the shadow's side).
QImage paintPhotoFrame(double scale)
{
    Canvas c(QSizeF(33, 33), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QRectF mat(3, 2, 27, 27);
    for (int i = 3; i >= 1; --i)
        p.fillPath(pill(mat.adjusted(-i * 0.8, -i * 0.4, i * 0.8, i * 1.1), 6 + i * 0.8), QColor(30, 40, 70, 16));
    p.fillPath(pill(mat, 6), Qt::white);
    p.strokePath(pill(mat.adjusted(0.5, 0.5, -0.5, -0.5), 5.5), QPen(QColor(176, 184, 200), 1));
    // A hairline round the photo's place.
    p.strokePath(pill(mat.adjusted(5.5, 5.5, -5.5, -5.5), 1), QPen(QColor(0, 0, 0, 40), 1));
    return c.image;
}

// A text field's frame, 25 x 25 points with 12-point caps: a white box with rounded corners,
// a grey rim, a light inner shadow at the top and a highlight under the bottom edge.
QImage paintFieldFrame(double scale)
{
    Canvas c(QSizeF(25, 25), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QRectF box(1, 1, 23, 22);
    p.fillPath(pill(box.translated(0, 1), 7), QColor(255, 255, 255, 160));  // highlight below
    p.fillPath(pill(box, 7), Qt::white);
    QLinearGradient shade(0, 1, 0, 7);
    shade.setColorAt(0, QColor(0, 0, 0, 30));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillPath(pill(box, 7), shade);
    p.strokePath(pill(box.adjusted(0.5, 0.5, -0.5, -0.5), 6.5), QPen(QColor(160, 168, 186), 1));
    return c.image;
}

// The account picture until the network's arrives, 50 x 50 points: a head and shoulders in
// white on the social blue's pale tint.
QImage paintUserPlaceholder(double scale)
{
    Canvas c(QSizeF(50, 50), scale, true);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QLinearGradient g(0, 0, 0, 50);
    g.setColorAt(0, QColor(197, 207, 229));
    g.setColorAt(1, QColor(166, 180, 211));
    p.fillRect(QRectF(0, 0, 50, 50), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 251, 253));
    p.drawEllipse(QPointF(25, 19), 9.5, 10.5);
    QPainterPath shoulders;
    shoulders.moveTo(6, 50);
    shoulders.cubicTo(7, 36, 15, 32, 25, 32);
    shoulders.cubicTo(35, 32, 43, 36, 44, 50);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(120, 136, 172), 1));
    p.drawRect(QRectF(0.5, 0.5, 49, 49));
    return c.image;
}

const bool registered = [] {
    registerScaled(QStringLiteral("progress-grey-bg.png"), [](double s) { return paintProgressBackground(s, false); });
    registerScaled(QStringLiteral("progress-grey-progress.png"), [](double s) { return paintProgressFill(s, false); });
    registerScaled(QStringLiteral("progress-white-bg.png"), [](double s) { return paintProgressBackground(s, true); });
    registerScaled(QStringLiteral("progress-white-progress.png"), [](double s) { return paintProgressFill(s, true); });
    registerScaled(QStringLiteral("facebook-post-bg.png"), paintPostBackground);
    registerScaled(QStringLiteral("facebook-post-photo-frame.png"), paintPhotoFrame);
    registerScaled(QStringLiteral("facebook-post-field-frame.png"), paintFieldFrame);
    registerScaled(QStringLiteral("facebook-user-placeholder.png"), paintUserPlaceholder);
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
