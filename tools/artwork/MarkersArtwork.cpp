// The markers screen's artwork: the draggable markers (one per facial feature), the loupes'
// masks and frames, the loupe's speech bubble and the help banner's hint pictures.
//
// Markers are outlines with a transparent inside, so the feature stays visible under them:
// a gold stroke over a dark one (readable on light and dark skin) and a small dot at the exact
// point. They are drawn level; the screen turns them to the eye line.
#include "ScreenPaint.h"

#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace velm::artwork::screenart {
namespace {

// Phone markers in points; the tablet's are kTabletGrow times larger, drawn at scale 1.
constexpr double kTabletGrow = 1.5;

const QColor kMarkerGold(255, 204, 92);
const QColor kMarkerDark(40, 20, 12, 220);

// The marker look: a soft shadow, a dark stroke, the gold stroke on top.
void strokeMarker(QPainter &p, const QPainterPath &path, double width)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.strokePath(path.translated(0, 0.8), QPen(QColor(0, 0, 0, 70), width + 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.strokePath(path, QPen(kMarkerDark, width + 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.strokePath(path, QPen(kMarkerGold, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
}

// The exact point: a cream dot ringed in dark.
void centreDot(QPainter &p, QPointF c, double r)
{
    p.save();
    p.setPen(QPen(kMarkerDark, r * 0.7));
    p.setBrush(palette::cream);
    p.drawEllipse(c, r, r);
    p.restore();
}

// Draws a marker of size (points) with painter fn working in phone points (the tablet's
// variant scales it up).
using MarkerFn = std::function<void(QPainter &, QSizeF)>;

QImage paintMarker(QSizeF size, double scale, double grow, const MarkerFn &fn)
{
    Canvas c(size * grow, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    p.scale(grow, grow);
    fn(p, size);
    return c.image;
}

void eyeMarker(QPainter &p, QSizeF s)
{
    const QPointF c(s.width() / 2, s.height() / 2);
    const double r = s.width() / 2 - 5;
    QPainterPath ring;
    ring.addEllipse(c, r, r);
    strokeMarker(p, ring, 2.4);
    // Four ticks pointing at the centre.
    QPainterPath ticks;
    for (int i = 0; i < 4; ++i) {
        const double a = i * M_PI / 2;
        const QPointF d(std::cos(a), std::sin(a));
        ticks.moveTo(c + d * (r - 1));
        ticks.lineTo(c + d * (r - 6));
    }
    strokeMarker(p, ticks, 1.8);
    centreDot(p, c, 1.8);
}

void mouthMarker(QPainter &p, QSizeF s)
{
    const double w = s.width(), h = s.height();
    const double l = 5, r = w - 5, cy = h / 2;
    // Upper lip with its bow, lower lip as one round curve.
    QPainterPath lips;
    lips.moveTo(l, cy);
    lips.cubicTo(l + w * 0.16, cy - h * 0.30, w * 0.38, cy - h * 0.36, w / 2, cy - h * 0.20);
    lips.cubicTo(w * 0.62, cy - h * 0.36, r - w * 0.16, cy - h * 0.30, r, cy);
    lips.cubicTo(r - w * 0.18, cy + h * 0.40, l + w * 0.18, cy + h * 0.40, l, cy);
    strokeMarker(p, lips, 2.2);
    // The line between the lips.
    QPainterPath line;
    line.moveTo(l + 5, cy);
    line.quadTo(w / 2, cy + 2, r - 5, cy);
    strokeMarker(p, line, 1.2);
    centreDot(p, QPointF(w / 2, cy), 1.8);
}

void chinMarker(QPainter &p, QSizeF s)
{
    const double w = s.width(), h = s.height();
    const QPointF c(w / 2, h / 2);
    // The jaw's curve through the chin point, rising to both sides.
    QPainterPath jaw;
    jaw.moveTo(5, 4);
    jaw.cubicTo(8, h * 0.42, w * 0.30, c.y(), c.x(), c.y());
    jaw.cubicTo(w * 0.70, c.y(), w - 8, h * 0.42, w - 5, 4);
    strokeMarker(p, jaw, 2.4);
    // A small arrow below, pointing up at the chin's tip.
    QPainterPath arrow;
    arrow.moveTo(c.x(), h - 3);
    arrow.lineTo(c.x(), c.y() + 5);
    arrow.moveTo(c.x() - 4, c.y() + 9);
    arrow.lineTo(c.x(), c.y() + 5);
    arrow.lineTo(c.x() + 4, c.y() + 9);
    strokeMarker(p, arrow, 1.6);
    centreDot(p, c, 1.8);
}

void earMarker(QPainter &p, QSizeF s)
{
    const double w = s.width(), h = s.height();
    const QPointF c(w / 2, h / 2);
    // The left ear of the photo: the helix curls out on the left.
    QPainterPath helix;
    helix.moveTo(w * 0.70, h * 0.12);
    helix.cubicTo(w * 0.10, h * 0.02, w * 0.02, h * 0.45, w * 0.22, h * 0.66);
    helix.cubicTo(w * 0.34, h * 0.80, w * 0.36, h * 0.92, w * 0.58, h * 0.90);
    strokeMarker(p, helix, 2.4);
    QPainterPath inner;
    inner.moveTo(w * 0.62, h * 0.28);
    inner.cubicTo(w * 0.30, h * 0.26, w * 0.28, h * 0.52, w * 0.46, h * 0.62);
    strokeMarker(p, inner, 1.4);
    centreDot(p, c, 1.8);
}

void eyebrowMarker(QPainter &p, QSizeF s)
{
    const double w = s.width(), h = s.height();
    const QPointF c(w / 2, h / 2);
    // The left eyebrow of the photo: thick near the nose (right), thin at its outer end.
    QPainterPath brow;
    brow.moveTo(4, h * 0.78);
    brow.cubicTo(w * 0.25, h * 0.20, w * 0.62, h * 0.12, w - 4, h * 0.46);
    brow.cubicTo(w * 0.62, h * 0.36, w * 0.28, h * 0.42, 4, h * 0.78);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 204, 92, 70));
    p.drawPath(brow);
    p.restore();
    strokeMarker(p, brow, 1.8);
    centreDot(p, c, 1.8);
}

void noseMarker(QPainter &p, QSizeF s)
{
    const double w = s.width(), h = s.height();
    const QPointF c(w / 2, h / 2);
    // The nose tip and the wings of the nostrils.
    QPainterPath nose;
    nose.moveTo(w * 0.20, h * 0.60);
    nose.cubicTo(w * 0.06, h * 0.80, w * 0.30, h * 0.86, w * 0.40, h * 0.74);
    nose.cubicTo(w * 0.46, h * 0.82, w * 0.54, h * 0.82, w * 0.60, h * 0.74);
    nose.cubicTo(w * 0.70, h * 0.86, w * 0.94, h * 0.80, w * 0.80, h * 0.60);
    strokeMarker(p, nose, 2.2);
    QPainterPath bridge;
    bridge.moveTo(w * 0.44, h * 0.10);
    bridge.cubicTo(w * 0.42, h * 0.30, w * 0.36, h * 0.40, w * 0.34, h * 0.50);
    strokeMarker(p, bridge, 1.4);
    centreDot(p, c, 1.8);
}

struct MarkerKind {
    const char *phone, *tablet;
    QSizeF size;
    MarkerFn fn;
};

// The sizes decide where the chin's bottom limit stops the chin marker; the markers screen and
// the command line both measure them from these images.
const MarkerKind kMarkers[] = {
    {"pointer.png", "pointer-eye-ipad.png", QSizeF(40, 40), eyeMarker},
    {"pointer_mouth.png", "pointer-mouth-ipad.png", QSizeF(54, 32), mouthMarker},
    {"pointer_chin.png", "pointer-chin-ipad.png", QSizeF(54, 34), chinMarker},
    {"pointer_ear.png", "pointer-ear-ipad.png", QSizeF(30, 44), earMarker},
    {"pointer_eyebrow.png", "pointer-eyebrow-ipad.png", QSizeF(50, 26), eyebrowMarker},
    {"pointer_nose.png", "pointer-nose-ipad.png", QSizeF(38, 36), noseMarker},
};

// ---- loupes ---------------------------------------------------------------------------------

// The loupe's window: a circle for the eyes and ears, a pill for the wider features.
QPainterPath loupeShape(QSizeF size, bool round)
{
    QPainterPath path;
    const QRectF r = QRectF(QPointF(0, 0), size).adjusted(4, 4, -4, -4);
    if (round)
        path.addEllipse(r);
    else
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return path;
}

// The mask: its opaque part lets the photo through; shown beneath the window too, so the
// photo's outside reads as dark velvet.
QImage paintLoupeMask(QSizeF size, bool round, double scale)
{
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QPainterPath shape = loupeShape(size, round);
    QLinearGradient velvet(0, 0, 0, size.height());
    velvet.setColorAt(0, QColor(30, 16, 12));
    velvet.setColorAt(1, QColor(58, 30, 22));
    p.fillPath(shape, velvet);
    return c.image;
}

// The frame over the loupe: a gold rim, an inner shadow and a glint of glass.
QImage paintLoupeOverlay(QSizeF size, bool round, double scale)
{
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QPainterPath shape = loupeShape(size, round);
    const QRectF box = shape.boundingRect();
    // Inner shadow along the rim.
    p.save();
    p.setClipPath(shape);
    for (int i = 0; i < 5; ++i)
        p.strokePath(shape, QPen(QColor(0, 0, 0, 70 - i * 13), 2.0 + i * 2.0));
    // Glass glint in the upper part.
    QPainterPath glint;
    const QRectF g(box.left() + box.width() * 0.16, box.top() + box.height() * 0.07, box.width() * 0.68, box.height() * 0.30);
    glint.addEllipse(g);
    QLinearGradient shine(g.topLeft(), g.bottomLeft());
    shine.setColorAt(0, QColor(255, 255, 255, 70));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(glint, shine);
    p.restore();
    // Rim: dark, gold, light edge.
    QLinearGradient rim(box.topLeft(), box.bottomRight());
    rim.setColorAt(0.0, palette::goldLight);
    rim.setColorAt(0.5, palette::gold);
    rim.setColorAt(1.0, palette::goldDark);
    p.strokePath(shape, QPen(QColor(40, 20, 10), 5.2));
    p.strokePath(shape, QPen(QBrush(rim), 3.4));
    p.strokePath(shape, QPen(QColor(255, 246, 214, 120), 0.8));
    return c.image;
}

// The bubble over the loupe that names the feature: the label fills it, text centred.
QImage paintBubble(double scale)
{
    const QSizeF size(124, 34);
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QRectF body(1.5, 1.5, size.width() - 3, size.height() - 9);
    QPainterPath bubble;
    bubble.addRoundedRect(body, body.height() / 2, body.height() / 2);
    QPainterPath tail;
    tail.moveTo(size.width() / 2 - 6, body.bottom() - 1);
    tail.lineTo(size.width() / 2, size.height() - 1.5);
    tail.lineTo(size.width() / 2 + 6, body.bottom() - 1);
    tail.closeSubpath();
    bubble = bubble.united(tail);
    p.fillPath(bubble.translated(0, 1), QColor(0, 0, 0, 80));
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, QColor(92, 24, 32, 240));
    fill.setColorAt(1, QColor(52, 12, 18, 240));
    p.fillPath(bubble, fill);
    p.strokePath(bubble, QPen(palette::gold, 1.2));
    return c.image;
}

// ---- help pictures ------------------------------------------------------------------------

enum class Hint { Eyes, Ears, Eyebrows, ChinMouth, Nose };

// A small portrait tile: a cream face on cocoa, with the features the message asks for drawn
// as their markers.
QImage paintHelp(Hint hint, double scale)
{
    const QSizeF size(71, 71);
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(1.5, 1.5, 68, 68), 10, 10);
    QRadialGradient bg(QPointF(35.5, 28), 48);
    bg.setColorAt(0, palette::cocoaLight);
    bg.setColorAt(1, palette::cocoaDark);
    p.fillPath(tile, bg);
    p.save();
    p.setClipPath(tile);
    // Shoulders and head.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(92, 26, 34));
    p.drawEllipse(QPointF(35.5, 82), 30, 18);
    QRadialGradient skin(QPointF(31, 28), 30);
    skin.setColorAt(0, QColor(252, 224, 190));
    skin.setColorAt(1, QColor(222, 176, 136));
    p.setBrush(skin);
    p.drawEllipse(QPointF(35.5, 36), 17, 22);
    // Ears.
    p.drawEllipse(QPointF(18.5, 37), 3.5, 6);
    p.drawEllipse(QPointF(52.5, 37), 3.5, 6);
    // Hair.
    QPainterPath hair;
    hair.moveTo(18, 32);
    hair.cubicTo(16, 8, 55, 8, 53, 32);
    hair.cubicTo(48, 20, 26, 18, 18, 32);
    p.setBrush(QColor(70, 40, 26));
    p.drawPath(hair);
    // Features, faint.
    const QColor feature(120, 70, 50);
    p.setPen(QPen(feature, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(25, 30), QPointF(31, 29));
    p.drawLine(QPointF(40, 29), QPointF(46, 30));
    p.setBrush(feature);
    p.drawEllipse(QPointF(28.5, 35), 1.6, 1.3);
    p.drawEllipse(QPointF(42.5, 35), 1.6, 1.3);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(32.5, 37, 6, 6), 200 * 16, 140 * 16);
    p.drawArc(QRectF(29, 45, 13, 6), 200 * 16, 140 * 16);
    p.restore();

    // The markers asked for, in gold.
    auto ring = [&](QPointF at, double r) {
        QPainterPath path;
        path.addEllipse(at, r, r);
        strokeMarker(p, path, 1.4);
    };
    switch (hint) {
    case Hint::Eyes:
        ring(QPointF(28.5, 35), 4.2);
        ring(QPointF(42.5, 35), 4.2);
        break;
    case Hint::Ears:
        ring(QPointF(18.5, 37), 5.0);
        ring(QPointF(52.5, 37), 5.0);
        break;
    case Hint::Eyebrows: {
        QPainterPath b;
        b.moveTo(23, 31);
        b.quadTo(28, 26, 33, 29);
        b.moveTo(38, 29);
        b.quadTo(43, 26, 48, 31);
        strokeMarker(p, b, 1.6);
        break;
    }
    case Hint::ChinMouth: {
        ring(QPointF(35.5, 48), 4.4);
        QPainterPath jaw;
        jaw.moveTo(27, 54);
        jaw.quadTo(35.5, 62, 44, 54);
        strokeMarker(p, jaw, 1.6);
        break;
    }
    case Hint::Nose:
        ring(QPointF(35.5, 41), 4.2);
        break;
    }
    p.strokePath(tile, QPen(palette::gold, 1.5));
    return c.image;
}

const bool registered = [] {
    for (const MarkerKind &m : kMarkers) {
        const MarkerKind kind = m;
        registerScaled(QString::fromLatin1(kind.phone),
                       [kind](double s) { return paintMarker(kind.size, s, 1.0, kind.fn); });
        registerScaled(QString::fromLatin1(kind.tablet),
                       [kind](double) { return paintMarker(kind.size, 1.0, kTabletGrow, kind.fn); }, false);
    }
    // Loupes: the eyes' circle serves both devices; the wider features get a pill.
    registerScaled(QStringLiteral("adjust-loupe-mask.png"), [](double s) { return paintLoupeMask(QSizeF(100, 100), true, s); });
    registerScaled(QStringLiteral("adjust-loupe-overlay.png"), [](double s) { return paintLoupeOverlay(QSizeF(100, 100), true, s); });
    registerScaled(QStringLiteral("adjust-loupe-mouth-mask.png"), [](double s) { return paintLoupeMask(QSizeF(132, 86), false, s); });
    registerScaled(QStringLiteral("adjust-loupe-mouth-overlay.png"), [](double s) { return paintLoupeOverlay(QSizeF(132, 86), false, s); });
    registerScaled(QStringLiteral("adjust-loupe-mouth-mask-ipad.png"), [](double) { return paintLoupeMask(QSizeF(190, 124), false, 1.0); }, false);
    registerScaled(QStringLiteral("adjust-loupe-mouth-overlay-ipad.png"), [](double) { return paintLoupeOverlay(QSizeF(190, 124), false, 1.0); }, false);
    registerScaled(QStringLiteral("adjust-loupe-ear-mask-ipad.png"), [](double) { return paintLoupeMask(QSizeF(140, 140), true, 1.0); }, false);
    registerScaled(QStringLiteral("adjust-loupe-ear-overlay-ipad.png"), [](double) { return paintLoupeOverlay(QSizeF(140, 140), true, 1.0); }, false);
    registerScaled(QStringLiteral("adjust-loupe-message.png"), [](double s) { return paintBubble(s); });
    // Help pictures.
    registerScaled(QStringLiteral("adjust-help-eyes.png"), [](double s) { return paintHelp(Hint::Eyes, s); });
    registerScaled(QStringLiteral("adjust-help-ears.png"), [](double s) { return paintHelp(Hint::Ears, s); });
    registerScaled(QStringLiteral("adjust-help-eyebrows.png"), [](double s) { return paintHelp(Hint::Eyebrows, s); });
    registerScaled(QStringLiteral("adjust-help-chin-mouth.png"), [](double s) { return paintHelp(Hint::ChinMouth, s); });
    registerScaled(QStringLiteral("adjust-help-nose.png"), [](double s) { return paintHelp(Hint::Nose, s); });
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
