// The face transplant's sample portrait "IXphoto1.jpg" with its face positions
// "IXphoto1.plist", and the face-shaped mask "mask_ilvex.png" that the user's face is pasted
// through. The painting and the property list are written from the same constants.
//
// The portrait is painted like the home grid's pictures (studio backdrop, smooth shading,
// vignette and grain): a frontal woman with level eyes, clear skin on the forehead and cheeks
// (where the skin colour is measured) and a closed mouth.
#include "ScreenPaint.h"
#include "SkinPaint.h"

#include <QRadialGradient>

namespace velm::artwork {
namespace {

// ---- The sample's geometry (pixels from the top-left corner).
constexpr int kW = 640, kH = 960;
// Vertical centre line of the portrait; the face outline, neck, ears, nose, lips and pearls are
// placed or mirrored about it.
constexpr double kCx = 320;
// The eyes sit 88 px either side of kCx at the same height, so the eye line is level. kChin is
// only written to the property list; the painted chin comes from facePath, whose lowest point is
// about two pixels below it.
constexpr QPointF kEyeL(232, 420), kEyeR(408, 420), kMouth(320, 612), kChin(320, 738);

const QColor kSkin(240, 198, 172), kShade(206, 150, 124), kHair(128, 58, 34), kIris(74, 112, 80), kLips(196, 92, 96);

// Closed outline drawn from the top of the forehead: widest at x 140 and 500 on y 400, then a
// quadratic chin whose lowest point is 0.25*728 + 0.5*752 + 0.25*728 = 740. It is also used as the
// clip for the cheek and jaw shading.
QPainterPath facePath()
{
    QPainterPath p;
    p.moveTo(kCx, 168);
    p.cubicTo(kCx + 124, 168, kCx + 180, 250, kCx + 180, 400);
    p.cubicTo(kCx + 180, 560, kCx + 118, 690, kCx + 50, 728);
    p.quadTo(kCx, 752, kCx - 50, 728);
    p.cubicTo(kCx - 118, 690, kCx - 180, 560, kCx - 180, 400);
    p.cubicTo(kCx - 180, 250, kCx - 124, 168, kCx, 168);
    p.closeSubpath();
    return p;
}

// Every size is a multiple of s; with s = 7.2 the white spans 43.2 px each side of at. The iris
// moves 0.3*s (2.16 px) toward the nose on both eyes and is clipped to the white. The save/restore
// pair ends that clip before the lid and crease are stroked across its edge.
void paintEye(QPainter &p, QPointF at, double s, bool left)
{
    QPainterPath white;
    white.moveTo(at.x() - 6 * s, at.y());
    white.cubicTo(at.x() - 3 * s, at.y() - 4.2 * s, at.x() + 3 * s, at.y() - 4.2 * s, at.x() + 6 * s, at.y());
    white.cubicTo(at.x() + 3 * s, at.y() + 3.2 * s, at.x() - 3 * s, at.y() + 3.2 * s, at.x() - 6 * s, at.y());
    p.fillPath(white, QColor(248, 244, 238));
    p.save();
    p.setClipPath(white);
    const QPointF iris = at + QPointF(left ? 0.3 * s : -0.3 * s, 0.1 * s);
    QRadialGradient g(iris, 3.2 * s);
    g.setColorAt(0.0, kIris.lighter(150));
    g.setColorAt(1.0, kIris.darker(150));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(iris, 3.1 * s, 3.1 * s);
    p.setBrush(QColor(18, 12, 10));
    p.drawEllipse(iris, 1.4 * s, 1.4 * s);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(iris + QPointF(-1.0 * s, -1.1 * s), 0.7 * s, 0.7 * s);
    // Drawn while the clip is still active, this band darkens only the top of the white, like a
    // lid shadow.
    p.fillRect(QRectF(at.x() - 7 * s, at.y() - 5 * s, 14 * s, 1.8 * s), QColor(120, 70, 50, 70));
    p.restore();
    QPainterPath lid;
    lid.moveTo(at.x() - 6.4 * s, at.y() + 0.3 * s);
    lid.cubicTo(at.x() - 3 * s, at.y() - 4.8 * s, at.x() + 3 * s, at.y() - 4.8 * s, at.x() + 6.4 * s, at.y() + 0.3 * s);
    p.strokePath(lid, QPen(QColor(52, 30, 22), 0.9 * s, Qt::SolidLine, Qt::RoundCap));
    QPainterPath crease;
    crease.moveTo(at.x() - 5.5 * s, at.y() - 2.6 * s);
    crease.cubicTo(at.x() - 2 * s, at.y() - 6.4 * s, at.x() + 2 * s, at.y() - 6.4 * s, at.x() + 5.5 * s, at.y() - 2.6 * s);
    QColor c = kShade.darker(115);
    c.setAlpha(110);
    p.strokePath(crease, QPen(c, 0.5 * s, Qt::SolidLine, Qt::RoundCap));
}

// Wavy hair: a filled mass, then strands that follow the waves.
void hairMass(QPainter &p, const QPainterPath &shape, Rng &rng, QRectF box, int strands)
{
    // The mass is filled with a top-to-bottom gradient across box, and the strands are clipped to
    // shape. Each strand takes several draws from rng, so changing strands shifts every later
    // random value in paintSample.
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, kHair.lighter(125));
    g.setColorAt(0.5, kHair);
    g.setColorAt(1, kHair.darker(140));
    p.fillPath(shape, g);
    p.save();
    p.setClipPath(shape);
    // Strands from a parting on the right of the middle, over the crown and down the sides.
    const QPointF parting(kCx + 40, box.top() + 10);
    for (int i = 0; i < strands; ++i) {
        // Side is +1 when the draw is under 0.42, else -1. A larger t pushes the control points
        // farther out: t = 1 puts b 290 px and c 280 px from kCx.
        const double side = rng.uniform() < 0.42 ? 1 : -1;
        const double t = rng.uniform();
        const QPointF a = parting + QPointF(rng.range(-12, 12), rng.range(-4, 8));
        const QPointF b(kCx + side * (120 + 170 * t), box.top() + rng.range(0, 40) + 40 * t);
        const QPointF c(kCx + side * (190 + 90 * t), rng.range(300, 520));
        const QPointF d(kCx + side * (170 + 110 * t) + rng.range(-20, 20), rng.range(600, box.bottom()));
        QPainterPath s;
        s.moveTo(a);
        s.cubicTo(b, c, d);
        const bool light = rng.uniform() < 0.5;
        taperedStroke(p, s, rng.range(1.5, 4.5), light ? kHair.lighter(165) : kHair.darker(165), rng.range(0.12, 0.32),
                      0.1, 0.35, 60);
    }
    p.restore();
}

QImage paintSample()
{
    QImage img(kW, kH, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A fixed seed shared in turn by both hairMass calls and the fringe loop; the same number also
    // seeds addGrain.
    Rng rng(1119);

    // Backdrop.
    QLinearGradient bg(0, 0, 0, kH);
    bg.setColorAt(0, QColor(104, 150, 170));
    bg.setColorAt(1, QColor(30, 58, 74));
    p.fillRect(QRectF(0, 0, kW, kH), bg);
    // A white glow centred behind the head brightens the backdrop there and fades to nothing 520
    // px out.
    QRadialGradient halo(QPointF(kCx, 420), 520);
    halo.setColorAt(0, QColor(255, 255, 255, 80));
    halo.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, kW, kH), halo);

    // Hair behind the head: falls to the shoulders.
    QPainterPath back;
    back.moveTo(kCx, 70);
    back.cubicTo(kCx + 200, 60, kCx + 270, 230, kCx + 250, 430);
    back.cubicTo(kCx + 240, 620, kCx + 290, 760, kCx + 230, 850);
    back.lineTo(kCx - 230, 850);
    back.cubicTo(kCx - 290, 760, kCx - 240, 620, kCx - 250, 430);
    back.cubicTo(kCx - 270, 230, kCx - 200, 60, kCx, 70);
    // Painted before the neck, ears and face so they cover it.
    hairMass(p, back, rng, QRectF(kCx - 290, 60, 580, 800), 900);

    // Neck, shoulders and dress.
    QPainterPath neck;
    // Spans x 248..392 and y 640..900. It is filled before the face so the chin covers its top,
    // and it uses kShade because it lies in shadow.
    neck.addRoundedRect(QRectF(kCx - 72, 640, 144, 260), 30, 30);
    QLinearGradient ng(kCx - 72, 0, kCx + 72, 0);
    ng.setColorAt(0, kShade.darker(110));
    ng.setColorAt(0.5, kShade);
    ng.setColorAt(1, kShade.darker(115));
    p.fillPath(neck, ng);
    QRadialGradient chinShadow(QPointF(kCx, 735), 110);
    chinShadow.setColorAt(0, QColor(120, 60, 40, 120));
    chinShadow.setColorAt(1, QColor(120, 60, 40, 0));
    // Darkens the top of the neck nearest the chin, centred 735 px down.
    p.fillPath(neck, chinShadow);
    QPainterPath chest;
    chest.moveTo(0, kH);
    chest.lineTo(0, 900);
    chest.cubicTo(60, 830, kCx - 170, 810, kCx - 80, 830);
    chest.quadTo(kCx, 880, kCx + 80, 830);
    chest.cubicTo(kCx + 170, 810, kW - 60, 830, kW, 900);
    chest.lineTo(kW, kH);
    chest.closeSubpath();
    QPainterPath skinChest;
    skinChest.addRect(QRectF(kCx - 200, 800, 400, 160));
    // Skin is filled only where the rectangle x 120..520, y 800..960 overlaps the chest region,
    // which leaves a bare neckline for the dress to frame.
    p.fillPath(skinChest.intersected(chest), kShade);
    // The neckline curve reaches y 0.25*930 + 0.5*990 + 0.25*930 = 960 at the centre, so skin
    // shows down to the bottom edge there.
    QPainterPath dress;
    dress.moveTo(0, kH);
    dress.lineTo(0, 880);
    dress.cubicTo(80, 860, kCx - 200, 880, kCx - 150, 930);
    dress.quadTo(kCx, 990, kCx + 150, 930);
    dress.cubicTo(kCx + 200, 880, kW - 80, 860, kW, 880);
    dress.lineTo(kW, kH);
    dress.closeSubpath();
    QLinearGradient dg(0, 860, 0, kH);
    dg.setColorAt(0, QColor(40, 120, 84));
    dg.setColorAt(1, QColor(14, 60, 40));
    p.fillPath(dress, dg);
    // Pearls.
    for (int i = -7; i <= 7; ++i) {
        const double t = i / 7.0;
        const QPointF c(kCx + t * 120, 840 + 48 * (1 - t * t));
        QRadialGradient pearl(c + QPointF(-3, -3), 11);
        pearl.setColorAt(0, QColor(255, 255, 250));
        pearl.setColorAt(1, QColor(200, 190, 184));
        p.setPen(Qt::NoPen);
        p.setBrush(pearl);
        p.drawEllipse(c, 9, 9);
    }

    // Ears with gold drops.
    for (int side : {-1, 1}) {
        // The ears sit at x 144 and 496, just inside the face edge at 140 and 500. Because they
        // are drawn before the face, its fill hides their inner half. The gold drops hang 70 px
        // below.
        const QPointF e(kCx + side * 176, 472);
        p.setBrush(kShade);
        p.drawEllipse(e, 22, 46);
        p.setBrush(kShade.darker(118));
        p.drawEllipse(e + QPointF(side * 4, 0), 10, 26);
        QRadialGradient gold(e + QPointF(0, 70), 14);
        gold.setColorAt(0, QColor(255, 236, 160));
        gold.setColorAt(1, QColor(180, 120, 40));
        p.setBrush(gold);
        p.drawEllipse(e + QPointF(0, 70), 11, 16);
    }

    // Face: light from the upper left, clear skin.
    const QPainterPath face = facePath();
    // The gradient centre is 40 px left of kCx, so the left side is lit. The colour reaches kSkin
    // at 65% of the 330 px radius, and only the rim goes to kShade.
    QRadialGradient skin(QPointF(kCx - 40, 400), 330);
    skin.setColorAt(0.0, kSkin.lighter(104));
    skin.setColorAt(0.65, kSkin);
    skin.setColorAt(1.0, kShade);
    p.fillPath(face, skin);
    p.save();
    // The cheek blush and jaw shadow are clipped to the face so they cannot spill onto the ears or
    // neck.
    p.setClipPath(face);
    for (int side : {-1, 1})
        softEllipse(p, QPointF(kCx + side * 120, 540), 60, 40, 0, QColor(232, 130, 120), 0.22);
    softEllipse(p, QPointF(kCx, 700), 90, 40, 0, kShade, 0.35);
    p.restore();

    // Brows and eyes.
    const double es = 7.2;
    for (int side : {-1, 1}) {
        const QPointF at = side < 0 ? kEyeL : kEyeR;
        paintEye(p, at, es, side < 0);
        QPainterPath brow;
        // For the left eye (side -1), the brow starts at 272, 382 near the nose, arches through a
        // control point at 226, 352 and ends at 192, 370. The side factor mirrors this for the
        // right eye.
        brow.moveTo(at.x() - side * 40, at.y() - 38);
        brow.quadTo(at.x() + side * 6, at.y() - 68, at.x() + side * 40, at.y() - 50);
        taperedStroke(p, brow, 9, kHair.darker(140), 0.9, 0.2, 0.5);
    }

    // Nose.
    const double tipY = 548;
    QPainterPath ridge;
    // The ridge runs 14 to 34 px right of centre, on the side away from the light, and ends at the
    // tip height.
    ridge.moveTo(kCx + 14, 450);
    ridge.cubicTo(kCx + 20, 490, kCx + 34, 520, kCx + 30, tipY);
    QColor ridgeShade = kShade.darker(110);
    ridgeShade.setAlpha(110);
    p.strokePath(ridge, QPen(ridgeShade, 6, Qt::SolidLine, Qt::RoundCap));
    QRadialGradient tip(QPointF(kCx - 6, tipY - 8), 40);
    tip.setColorAt(0, kSkin.lighter(108));
    tip.setColorAt(1, kShade);
    p.setPen(Qt::NoPen);
    p.setBrush(tip);
    p.drawEllipse(QPointF(kCx, tipY), 30, 22);
    // Nostrils at x 302 and 338, 14 px below the tip centre.
    p.setBrush(QColor(110, 50, 40, 170));
    for (int s : {-1, 1})
        p.drawEllipse(QPointF(kCx + s * 18, tipY + 14), 9, 5);

    // Lips, closed.
    QPainterPath lips;
    // The upper outline rises toward y 588 and dips to 596 at the centre. The lower outline bows
    // down through controls at 646. Both meet the mouth height at x 258 and 382.
    lips.moveTo(kCx - 62, kMouth.y());
    lips.cubicTo(kCx - 40, kMouth.y() - 24, kCx - 12, kMouth.y() - 24, kCx, kMouth.y() - 16);
    lips.cubicTo(kCx + 12, kMouth.y() - 24, kCx + 40, kMouth.y() - 24, kCx + 62, kMouth.y());
    lips.cubicTo(kCx + 36, kMouth.y() + 34, kCx - 36, kMouth.y() + 34, kCx - 62, kMouth.y());
    QLinearGradient lg(0, kMouth.y() - 24, 0, kMouth.y() + 30);
    lg.setColorAt(0, kLips.darker(110));
    lg.setColorAt(1, kLips.lighter(110));
    p.fillPath(lips, lg);
    // The parting line sags 4.5 px at the centre, three quarters of its 6 px control offset.
    QPainterPath line;
    line.moveTo(kCx - 62, kMouth.y());
    line.cubicTo(kCx - 30, kMouth.y() + 6, kCx + 30, kMouth.y() + 6, kCx + 62, kMouth.y());
    p.strokePath(line, QPen(kLips.darker(170), 3, Qt::SolidLine, Qt::RoundCap));

    // Hair in front: a side-swept fringe over the top of the forehead, curtains at the temples.
    QPainterPath front;
    // This is painted after the eyes and brows so the fringe overlaps the forehead. Its inner edge
    // runs from y 258 on the right to 282 on the left, above the brows, and the curtains reach
    // down to y 470 at the temples.
    front.moveTo(kCx - 230, 470);
    front.cubicTo(kCx - 250, 200, kCx - 120, 100, kCx + 20, 110);
    front.cubicTo(kCx + 190, 110, kCx + 250, 260, kCx + 228, 470);
    front.cubicTo(kCx + 196, 380, kCx + 190, 300, kCx + 140, 258);
    front.cubicTo(kCx + 60, 230, kCx - 60, 250, kCx - 120, 282);
    front.cubicTo(kCx - 170, 310, kCx - 186, 380, kCx - 230, 470);
    front.closeSubpath();
    hairMass(p, front, rng, QRectF(kCx - 250, 100, 500, 380), 500);
    p.save();
    p.setClipPath(front);
    const QPointF parting(kCx + 40, 110);
    // A second pass of 500 strands starts at the same parting and sweeps down and left. They end
    // at x 80..470 and y 280..330, which gives the fringe its side-swept direction.
    for (int i = 0; i < 500; ++i) {
        const QPointF end(rng.range(kCx - 240, kCx + 150), rng.range(250, 300));
        const QPointF a = parting + QPointF(rng.range(-12, 12), rng.range(-4, 8));
        QPainterPath s;
        s.moveTo(a);
        s.cubicTo(QPointF(a.x() - 30, a.y() + 30), QPointF(end.x() + 60, end.y() - 120), end + QPointF(0, 30));
        const bool light = rng.uniform() < 0.5;
        taperedStroke(p, s, rng.range(1.5, 4.5), light ? kHair.lighter(165) : kHair.darker(165), rng.range(0.12, 0.32),
                      0.1, 0.3, 50);
    }
    p.restore();

    // A photographic finish.
    QRadialGradient vignette(QPointF(kW / 2.0, kH / 2.0), std::hypot(kW, kH) * 0.6);
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 100));
    p.fillRect(QRectF(0, 0, kW, kH), vignette);
    // The painter is ended before addGrain, so the grain is applied to the finished pixels with no
    // painter active on the image.
    p.end();
    screenart::addGrain(img, 1119, 3);
    return img;
}

QByteArray samplePositions()
{
    // The property list is built as text by hand, with its keys in alphabetical order.
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n";
    auto put = [&xml](const char *key, double v) {
        // QByteArray::number uses up to six significant digits. For example, put("chinPosY", 738)
        // appends a chinPosY key line followed by a real line holding 738.
        xml += "\t<key>" + QByteArray(key) + "</key>\n\t<real>" + QByteArray::number(v) + "</real>\n";
    };
    put("chinPosX", kChin.x());
    put("chinPosY", kChin.y());
    put("eyeLPosX", kEyeL.x());
    put("eyeLPosY", kEyeL.y());
    put("eyeRPosX", kEyeR.x());
    put("eyeRPosY", kEyeR.y());
    put("mouthPosX", kMouth.x());
    put("mouthPosY", kMouth.y());
    xml += "</dict>\n</plist>\n";
    return xml;
}

// ---- The mask: reference eyes (229, 435) and (404, 435), mouth (316, 600) from the top-left
// corner ((229, 525), (404, 525), (316, 360) from the bottom-left). Black where the user's face
// goes (brows to below the mouth, cheek to cheek), feathered, transparent elsewhere.
QImage paintMask()
{
    // The face shape's top is at y 352, it is widest about 142 px either side of cx near y 440,
    // and it comes to a point at y 684.
    QImage img = transparentCanvas(640, 960);
    {
        // The painter lives in its own block, so it is destroyed before blur changes the image.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const double cx = 316.5;
        QPainterPath shape;
        shape.moveTo(cx, 352);
        shape.cubicTo(cx + 112, 346, cx + 146, 372, cx + 142, 440);
        shape.cubicTo(cx + 138, 540, cx + 118, 636, cx, 684);
        shape.cubicTo(cx - 118, 636, cx - 138, 540, cx - 142, 440);
        shape.cubicTo(cx - 146, 372, cx - 112, 346, cx, 352);
        shape.closeSubpath();
        p.fillPath(shape, Qt::black);
    }
    // Blurring the hard black edge with radius 12 gives the feathered border.
    blur(img, 12);
    return img;
}

// Each registration pairs an output file name with a lambda that builds its content.
VELM_ARTWORK("IXphoto1.jpg", [] { return paintSample(); });
VELM_ARTWORK_DATA("IXphoto1.plist", [] { return samplePositions(); });
VELM_ARTWORK("mask_ilvex.png", [] { return paintMask(); });

} // namespace
} // namespace velm::artwork
