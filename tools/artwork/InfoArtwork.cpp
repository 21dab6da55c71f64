// The information screen's artwork: its background, the gold heading ribbon, the maker's three
// link buttons (website, social page, microblog), the five sibling products' icons, the
// copyrights button, and the copyrights panel with its close button.
#include "ScreenPaint.h"

#include <QPainterPath>
#include <QRadialGradient>

namespace velm::artwork::screenart {
namespace {


QImage paintInfoBackground(QSizeF size, double scale)
{
    Canvas c(size, scale, true);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // The glow is centred a third of the way down, with a radius of 0.75 of the height. For 320 ×
    // 568 the radius is 426 and the bottom corners lie about 408 away, so the edges never reach
    // the last stop fully.
    QRadialGradient glow(QPointF(size.width() / 2, size.height() * 0.34), size.height() * 0.75);
    glow.setColorAt(0.0, palette::cocoaLight);
    glow.setColorAt(0.55, palette::cocoa);
    glow.setColorAt(1.0, palette::cocoaDark);
    p.fillRect(QRectF(QPointF(0, 0), size), glow);
    // Faint diagonal damask lines.
    p.setPen(QPen(QColor(255, 230, 160, 14), 1.0));
    // One 45° line starts every 14 units. Starting at −height lets lines enter through the left
    // edge and cover the lower-left corner.
    for (double x = -size.height(); x < size.width(); x += 14)
        p.drawLine(QPointF(x, 0), QPointF(x + size.height(), size.height()));
    // A double gold frame.
    p.setBrush(Qt::NoBrush);
    // Two frames are drawn: an outer one 6 units in with radius 10, and a fainter, thinner one 10
    // in with radius 8.
    p.setPen(QPen(palette::goldDark, 2.0));
    p.drawRoundedRect(QRectF(6, 6, size.width() - 12, size.height() - 12), 10, 10);
    p.setPen(QPen(QColor(226, 178, 88, 120), 0.8));
    p.drawRoundedRect(QRectF(10, 10, size.width() - 20, size.height() - 20), 8, 8);
    // The painter is finished before addGrain changes the image directly.
    p.end();
    addGrain(c.image, 4101, 3);
    return c.image;
}

QImage paintHeading(QSizeF size, double scale)
{
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // notch is how far each end's V-cut reaches into the ribbon.
    const double w = size.width(), h = size.height(), notch = 10;
    QPainterPath ribbon;
    // The ribbon runs from y = 2 to h − 2, with both V points at h/2 + 1. For the 28-high heading
    // that is 2 to 26, with the points at y 15.
    ribbon.moveTo(0, 2);
    ribbon.lineTo(w, 2);
    ribbon.lineTo(w - notch, h / 2 + 1);
    ribbon.lineTo(w, h - 2);
    ribbon.lineTo(0, h - 2);
    ribbon.lineTo(notch, h / 2 + 1);
    ribbon.closeSubpath();
    // The shadow is the same shape moved 1.5 down and drawn first, so only its lower edge shows
    // below the gold.
    p.fillPath(ribbon.translated(0, 1.5), QColor(0, 0, 0, 70));
    QLinearGradient g(0, 2, 0, h - 2);
    g.setColorAt(0.0, palette::goldLight);
    g.setColorAt(0.5, palette::gold);
    g.setColorAt(1.0, palette::goldDark);
    p.fillPath(ribbon, g);
    p.setPen(QPen(QColor(92, 52, 18, 160), 0.8));
    p.drawPath(ribbon);
    // A darker band behind the text so cream letters read on gold.
    p.fillRect(QRectF(notch + 8, 6, w - 2 * notch - 16, h - 12), QColor(74, 40, 30, 150));
    return c.image;
}

QPen creamPen(double width)
{
    return QPen(palette::cream, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

using Glyph = void (*)(QPainter &, double s);

// The glyph draws in a square from 0 to s, centred on (0.5 s, 0.5 s). The outer circle is 0.44 s
// wide, an inner ellipse forms the meridian, and three lines mark the latitudes.
void drawGlobe(QPainter &p, double s)
{
    p.setPen(creamPen(s * 0.05));
    p.setBrush(Qt::NoBrush);
    const QRectF r(s * 0.28, s * 0.28, s * 0.44, s * 0.44);
    p.drawEllipse(r);
    p.drawEllipse(QRectF(s * 0.41, s * 0.28, s * 0.18, s * 0.44));
    p.drawLine(QPointF(s * 0.28, s * 0.5), QPointF(s * 0.72, s * 0.5));
    p.drawLine(QPointF(s * 0.32, s * 0.39), QPointF(s * 0.68, s * 0.39));
    p.drawLine(QPointF(s * 0.32, s * 0.61), QPointF(s * 0.68, s * 0.61));
}

void drawPeople(QPainter &p, double s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(palette::cream);
    p.drawEllipse(QPointF(s * 0.42, s * 0.4), s * 0.08, s * 0.08);
    p.drawEllipse(QPointF(s * 0.6, s * 0.42), s * 0.065, s * 0.065);
    QPainterPath body;
    body.addRoundedRect(QRectF(s * 0.29, s * 0.51, s * 0.26, s * 0.2), s * 0.1, s * 0.1);
    body.addRoundedRect(QRectF(s * 0.52, s * 0.52, s * 0.2, s * 0.17), s * 0.08, s * 0.08);
    p.drawPath(body);
}

void drawBubble(QPainter &p, double s)
{
    p.setPen(creamPen(s * 0.05));
    p.setBrush(Qt::NoBrush);
    QPainterPath b;
    b.addRoundedRect(QRectF(s * 0.27, s * 0.3, s * 0.46, s * 0.32), s * 0.1, s * 0.1);
    p.drawPath(b);
    p.drawLine(QPointF(s * 0.38, s * 0.62), QPointF(s * 0.33, s * 0.72));
    p.drawLine(QPointF(s * 0.33, s * 0.72), QPointF(s * 0.47, s * 0.62));
    // "#"
    p.setPen(creamPen(s * 0.035));
    p.drawLine(QPointF(s * 0.45, s * 0.36), QPointF(s * 0.43, s * 0.56));
    p.drawLine(QPointF(s * 0.56, s * 0.36), QPointF(s * 0.54, s * 0.56));
    p.drawLine(QPointF(s * 0.38, s * 0.42), QPointF(s * 0.62, s * 0.42));
    p.drawLine(QPointF(s * 0.37, s * 0.5), QPointF(s * 0.61, s * 0.5));
}

// A round berry button with a gold rim and a cream glyph.
QImage paintRoundButton(double side, double scale, Glyph glyph)
{
    Canvas c(QSizeF(side, side), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QRectF box(3, 2, side - 6, side - 6);
    QPainterPath shape;
    shape.addEllipse(box);
    glossyBody(p, shape, box);
    // The glyph receives the full side, not the box, so it centres on (side/2, side/2). For 64
    // that is (32, 32), one unit below the body's centre at (32, 31).
    glyph(p, side);
    return c.image;
}

// ---- the sibling products' icons: a painted face showing what each product does ----------

struct Face {
    // These are the top and bottom colours of the icon's vertical background gradient.
    QColor background, backgroundDark;
    double width = 0.5;      // face width as a fraction of the icon
    bool bald = false;       // a shining dome, no hair
    bool moustache = false;
    bool old = false;        // white hair and wrinkles
    bool framed = false;     // a face pasted into a portrait frame
};

// The face is painted in layers from back to front: frame, hair mass, skin, dome shine or fringe,
// features, moustache, then wrinkles. Each later layer covers the earlier ones.
void drawFace(QPainter &p, double s, const Face &f)
{
    const QColor skin(238, 196, 160), skinDark(196, 140, 104), hair(92, 56, 32);
    // For the 48-unit face inside a 52-unit icon with width 0.72, the face centre is (24, 26.88),
    // rw is 17.28 and rh is 14.4.
    const double cx = s * 0.5, cy = s * 0.56, rw = s * f.width / 2, rh = s * 0.3;
    if (f.framed) {
        p.setPen(QPen(palette::gold, s * 0.05));
        p.setBrush(QColor(60, 90, 120));
        p.drawRoundedRect(QRectF(s * 0.16, s * 0.14, s * 0.68, s * 0.76), s * 0.05, s * 0.05);
    }
    // The hair is a larger ellipse set higher, drawn before the skin so it shows only around the
    // top and sides of the face.
    if (!f.bald) {
        p.setPen(Qt::NoPen);
        p.setBrush(f.old ? QColor(236, 236, 232) : hair);
        p.drawEllipse(QPointF(cx, cy - rh * 0.35), rw * 1.12, rh * 0.95);
    }
    QRadialGradient g(QPointF(cx - rw * 0.3, cy - rh * 0.4), rw * 1.6);
    g.setColorAt(0, skin.lighter(108));
    g.setColorAt(1, skinDark);
    p.setPen(QPen(QColor(120, 70, 50), s * 0.015));
    p.setBrush(g);
    // A bald face is drawn taller and higher, so its dome fills the space the hair would cover.
    if (f.bald)
        p.drawEllipse(QPointF(cx, cy - rh * 0.12), rw, rh * 1.12);
    else
        p.drawEllipse(QPointF(cx, cy + rh * 0.08), rw, rh * 0.92);
    // Bald faces get a shine, young faces with hair get a fringe, and old faces get neither.
    if (f.bald) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawEllipse(QPointF(cx + rw * 0.35, cy - rh * 0.8), rw * 0.22, rh * 0.12);
    } else if (!f.old) {
        // A fringe over the brow.
        p.setPen(Qt::NoPen);
        p.setBrush(hair);
        QPainterPath fringe;
        fringe.moveTo(cx - rw * 1.05, cy - rh * 0.25);
        fringe.quadTo(cx - rw * 0.2, cy - rh * 1.2, cx + rw * 1.05, cy - rh * 0.3);
        fringe.quadTo(cx + rw * 0.2, cy - rh * 0.55, cx - rw * 1.05, cy - rh * 0.25);
        p.drawPath(fringe);
    }
    // Eyes, nose, mouth.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 26, 20));
    p.drawEllipse(QPointF(cx - rw * 0.38, cy), s * 0.03, s * 0.035);
    p.drawEllipse(QPointF(cx + rw * 0.38, cy), s * 0.03, s * 0.035);
    p.setPen(QPen(QColor(150, 90, 70), s * 0.02, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx, cy + rh * 0.05), QPointF(cx - s * 0.015, cy + rh * 0.3));
    p.setPen(QPen(QColor(150, 40, 50), s * 0.03, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree. Starting at 200° and sweeping 140° passes through
    // 270°, the bottom of the ellipse, so the mouth curves up into a smile.
    p.drawArc(QRectF(cx - rw * 0.4, cy + rh * 0.25, rw * 0.8, rh * 0.35), 200 * 16, 140 * 16);
    if (f.moustache) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 34, 20));
        QPainterPath m;
        m.moveTo(cx, cy + rh * 0.38);
        m.cubicTo(cx - rw * 0.3, cy + rh * 0.2, cx - rw * 0.8, cy + rh * 0.35, cx - rw * 0.95, cy + rh * 0.6);
        m.cubicTo(cx - rw * 0.6, cy + rh * 0.48, cx - rw * 0.3, cy + rh * 0.5, cx, cy + rh * 0.46);
        m.cubicTo(cx + rw * 0.3, cy + rh * 0.5, cx + rw * 0.6, cy + rh * 0.48, cx + rw * 0.95, cy + rh * 0.6);
        m.cubicTo(cx + rw * 0.8, cy + rh * 0.35, cx + rw * 0.3, cy + rh * 0.2, cx, cy + rh * 0.38);
        p.drawPath(m);
    }
    if (f.old) {
        p.setPen(QPen(QColor(150, 100, 80, 160), s * 0.012));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i)
            p.drawArc(QRectF(cx - rw * 0.5, cy - rh * (0.7 - 0.1 * i), rw, rh * 0.3), 30 * 16, 120 * 16);
        p.drawArc(QRectF(cx - rw * 0.75, cy + rh * 0.1, rw * 0.4, rh * 0.5), 180 * 16, 90 * 16);
        p.drawArc(QRectF(cx + rw * 0.35, cy + rh * 0.1, rw * 0.4, rh * 0.5), 270 * 16, 90 * 16);
    }
}

QImage paintSiblingIcon(double side, double scale, const Face &face)
{
    Canvas c(QSizeF(side, side), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // The box leaves 2 units at the sides, 1.5 at the top and 2.5 at the bottom, where the shadow
    // copies show.
    const QRectF box(2, 1.5, side - 4, side - 4);
    QPainterPath shape;
    shape.addRoundedRect(box, side * 0.2, side * 0.2);
    // Three copies of the shape sit 2.1, 1.4 and 0.7 units down at alpha 40 each, darkest where
    // all three overlap.
    for (int i = 3; i >= 1; --i)
        p.fillPath(shape.translated(0, i * 0.7), QColor(0, 0, 0, 40));
    QLinearGradient bg(box.topLeft(), box.bottomLeft());
    bg.setColorAt(0, face.background);
    bg.setColorAt(1, face.backgroundDark);
    p.fillPath(shape, bg);
    p.save();
    p.setClipPath(shape);
    // Moving the origin to the box corner and passing box.width() as s lets drawFace use its
    // 0-to-s layout. The clip stops the frame and hair from spilling past the rounded corners.
    p.translate(box.topLeft());
    drawFace(p, box.width(), face);
    p.restore();
    p.strokePath(shape, QPen(palette::gold, 1.4));
    QPainterPath gloss;
    // The gloss covers the top 40% of the box, inset 3 at the sides and 2 at the top.
    gloss.addRoundedRect(QRectF(box.left() + 3, box.top() + 2, box.width() - 6, box.height() * 0.4), side * 0.15, side * 0.15);
    p.fillPath(gloss, QColor(255, 255, 255, 40));
    return c.image;
}

QImage paintPill(QSizeF size, double scale)
{
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // The pill leaves 1 unit at the top and 4 at the bottom. A radius of half its height gives
    // fully rounded ends.
    const QRectF box(2, 1, size.width() - 4, size.height() - 5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    glossyBody(p, shape, box, false, 1.6);
    return c.image;
}

QImage paintCopyrightsPanel(QSizeF size, double scale)
{
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QRectF box(0.5, 0.5, size.width() - 1, size.height() - 1);
    QPainterPath shape;
    shape.addRoundedRect(box, 7, 7);
    QLinearGradient rim(box.topLeft(), box.bottomRight());
    rim.setColorAt(0.0, palette::goldLight);
    rim.setColorAt(0.5, palette::gold);
    rim.setColorAt(1.0, palette::goldDark);
    p.fillPath(shape, rim);
    QPainterPath inner;
    // The light panel sits 5 units inside the gold, so the gold shows as a 5-unit rim.
    inner.addRoundedRect(box.adjusted(5, 5, -5, -5), 3, 3);
    p.fillPath(inner, QColor(230, 243, 246));
    p.strokePath(inner, QPen(palette::goldDark, 0.8));
    return c.image;
}

QImage paintCloseButton(double side, double scale)
{
    Canvas c(QSizeF(side, side), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // The disc is inset 5 at the sides, 4 at the top and 6 at the bottom.
    const QRectF box(5, 4, side - 10, side - 10);
    QPainterPath shape;
    shape.addEllipse(box);
    glossyBody(p, shape, box, false, 1.8);
    p.setPen(creamPen(2.6));
    const QPointF m = box.center();
    // Each arm reaches 0.2 of the disc width from the centre. For side 36 the disc is 26 wide and
    // r is 5.2, so each stroke is about 14.7 long before its round caps.
    const double r = box.width() * 0.2;
    p.drawLine(m + QPointF(-r, -r), m + QPointF(r, r));
    p.drawLine(m + QPointF(-r, r), m + QPointF(r, -r));
    return c.image;
}

const bool registered = [] {
    registerScaled(QStringLiteral("infos-background.jpg"), [](double s) { return paintInfoBackground(QSizeF(320, 568), s); });
    registerScaled(QStringLiteral("infos-heading.png"), [](double s) { return paintHeading(QSizeF(260, 28), s); });
    registerScaled(QStringLiteral("infos-bt-site.png"), [](double s) { return paintRoundButton(64, s, drawGlobe); });
    registerScaled(QStringLiteral("infos-bt-facebook.png"), [](double s) { return paintRoundButton(64, s, drawPeople); });
    registerScaled(QStringLiteral("infos-bt-twitter.png"), [](double s) { return paintRoundButton(64, s, drawBubble); });
    // The [=] lambdas below copy these two colours. Each brace list fills Face in declaration
    // order: background, backgroundDark, width, bald, moustache, old, framed.
    const QColor teal(40, 120, 130), tealDark(18, 60, 70);
    registerScaled(QStringLiteral("infos-bt-pendral.png"), [=](double s) {
        // Only the width is set: 0.72 gives a broad face with ordinary hair.
        return paintSiblingIcon(52, s, {QColor(230, 140, 60), QColor(150, 70, 20), 0.72});
    });
    registerScaled(QStringLiteral("infos-bt-surmel.png"), [=](double s) {
        // The fourth value sets bald, so this face gets the dome and shine.
        return paintSiblingIcon(52, s, {teal, tealDark, 0.5, true});
    });
    registerScaled(QStringLiteral("infos-bt-dravik.png"), [=](double s) {
        // The fifth value sets moustache.
        return paintSiblingIcon(52, s, {QColor(120, 150, 70), QColor(60, 80, 30), 0.5, false, true});
    });
    registerScaled(QStringLiteral("infos-bt-ilvex.png"), [=](double s) {
        // The seventh value sets framed, with a narrow 0.36 face inside the portrait.
        return paintSiblingIcon(52, s, {QColor(140, 110, 170), QColor(70, 50, 100), 0.36, false, false, false, true});
    });
    registerScaled(QStringLiteral("infos-bt-ostrel.png"), [=](double s) {
        // The sixth value sets old, giving white hair, no fringe, and wrinkles.
        return paintSiblingIcon(52, s, {QColor(110, 110, 130), QColor(50, 50, 70), 0.5, false, false, true});
    });
    registerScaled(QStringLiteral("infos-bt-copyrights.png"), [](double s) { return paintPill(QSizeF(180, 36), s); });
    registerScaled(QStringLiteral("infos-bg-copyrights.png"), [](double s) { return paintCopyrightsPanel(QSizeF(260, 315), s); });
    registerScaled(QStringLiteral("infos-bt-close.png"), [](double s) { return paintCloseButton(36, s); });
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
