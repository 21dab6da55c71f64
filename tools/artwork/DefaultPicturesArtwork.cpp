// The pictures that fill the saved-photo grid while the library is small: pairs of a portrait
// and its caricature, the way a saved photo shows its photo and then its result. The
// caricature is the same painted face with the proportions the effect exaggerates: a bigger
// head on a thinner neck, eyes closer together, a wide nose, a grin and a longer chin.
//
// The filters panel's pictures are the same caricature with each filter's second effect: plain,
// fattened (full cheeks, a thick neck and a double chin), bald, aged (white hair, lines and
// sagging cheeks) and with a moustache.
#include "ScreenPaint.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

namespace velm::artwork::screenart {
namespace {

// The head-hair styles paintPortrait knows. LongBob is painted twice, behind the head and as a
// fringe in front. The last else branch of the front-hair step handles BaldTufts, because it is
// the one style not tested there by name.
enum class Hair { LongBob, ShortQuiff, BaldTufts, Bald };

// One sitter's colours and features. Aggregate initialization fills the eight colours in the order
// written, bgTop through lips. glasses and moustache stay off unless an initializer supplies them.
struct Person {
    QColor bgTop, bgBottom, skin, shade, hair, shirt, iris, lips;
    Hair hair_style;
    bool glasses = false;
    bool moustache = false;
};

// Multipliers on a base face measured in units of u. The defaults (1, or 0 for grin, lift, jowls
// and age) give the plain portrait. paintPortrait treats grin as a switch: it draws the open grin
// only above 0.5.
struct Proportions {
    double head = 1, eyeGap = 1, eyeSize = 1, nose = 1, mouth = 1, grin = 0, chin = 1, cheeks = 1, ears = 1, neck = 1;
    double lift = 0;  // head moved up, in units
    double zoom = 1;  // the face larger in its picture
    double wide = 1;  // the head wider than it is high
    double jowls = 0; // 0..1: a double chin and heavy cheeks
    double age = 0;   // 0..1: lines on the forehead and around the eyes and mouth
};

const Proportions kPhoto;
// Positional initialization follows declaration order, so the values are head 1.2, eyeGap 0.74,
// eyeSize 1.32, nose 1.85, mouth 1.4, grin 1, chin 1.32, cheeks 1.2, ears 1.35, neck 0.72 and lift
// 6. zoom, wide, jowls and age keep their defaults. With u = 1, lift 6 moves the head centre from
// 74.25 up to 68.25 in a 110 x 165 picture.
const Proportions kCaricature{1.2, 0.74, 1.32, 1.85, 1.4, 1.0, 1.32, 1.2, 1.35, 0.72, 6};

// The registration below indexes this array. Entry 0 also becomes the desktop icon and entry 1
// every filter picture, so reordering it changes those pictures too.
const Person kPeople[] = {
    // A young woman with an auburn bob.
    {QColor(92, 150, 156), QColor(28, 66, 76), QColor(244, 204, 176), QColor(210, 150, 120), QColor(150, 64, 36),
     QColor(58, 118, 86), QColor(70, 120, 80), QColor(196, 86, 90), Hair::LongBob},
    // A man with a dark quiff and glasses.
    {QColor(222, 178, 84), QColor(140, 92, 40), QColor(216, 160, 120), QColor(170, 112, 80), QColor(56, 38, 28),
     QColor(48, 78, 140), QColor(96, 64, 40), QColor(170, 90, 80), Hair::ShortQuiff, true},
    // An older man, bald with white tufts and a moustache.
    {QColor(196, 120, 128), QColor(96, 46, 58), QColor(236, 186, 156), QColor(196, 136, 110), QColor(236, 232, 224),
     QColor(110, 74, 50), QColor(80, 110, 150), QColor(180, 96, 92), Hair::BaldTufts, false, true},
};

// The outline starts at the left temple. The crown is one cubic whose control points lie 1.1·ry
// above c, so its top reaches 0.75·1.1 = 0.825·ry above c. The two lower curves meet at the chin
// point, chinDrop below c. Their controls sit at rx·cheeks, 0.55·ry down, so cheeks above 1 push
// the jaw wider than the temples.
QPainterPath headPath(QPointF c, double rx, double ry, double chinDrop, double cheeks)
{
    QPainterPath path;
    path.moveTo(c.x() - rx, c.y());
    path.cubicTo(c.x() - rx, c.y() - ry * 1.1, c.x() + rx, c.y() - ry * 1.1, c.x() + rx, c.y());
    path.cubicTo(c.x() + rx * cheeks, c.y() + ry * 0.55, c.x() + rx * 0.5, c.y() + chinDrop, c.x(), c.y() + chinDrop);
    path.cubicTo(c.x() - rx * 0.5, c.y() + chinDrop, c.x() - rx * cheeks, c.y() + ry * 0.55, c.x() - rx, c.y());
    path.closeSubpath();
    return path;
}

// Paints one eye 12·s wide around at. The iris, pupil, catchlight and lid shadow are all clipped
// to the white, then the lid line is drawn over it. For left the iris shifts 0.6·s right,
// otherwise 0.6·s left, so both eyes turn toward the nose.
void drawEye(QPainter &p, QPointF at, double s, const Person &who, bool left)
{
    QPainterPath white;
    white.moveTo(at.x() - 6 * s, at.y());
    white.cubicTo(at.x() - 3 * s, at.y() - 4.6 * s, at.x() + 3 * s, at.y() - 4.6 * s, at.x() + 6 * s, at.y());
    white.cubicTo(at.x() + 3 * s, at.y() + 3.6 * s, at.x() - 3 * s, at.y() + 3.6 * s, at.x() - 6 * s, at.y());
    p.fillPath(white, QColor(250, 248, 244));
    // save/restore confines the clip to the eyeball. This lets the lid line, stroked after
    // restore, reach 0.4·s past each end of the white.
    p.save();
    p.setClipPath(white);
    const QPointF iris = at + QPointF(left ? 0.6 * s : -0.6 * s, 0.2 * s);
    QRadialGradient g(iris, 3.4 * s);
    g.setColorAt(0.0, who.iris.lighter(140));
    g.setColorAt(1.0, who.iris.darker(140));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(iris, 3.3 * s, 3.3 * s);
    p.setBrush(QColor(20, 14, 12));
    p.drawEllipse(iris, 1.5 * s, 1.5 * s);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(iris + QPointF(-1.1 * s, -1.2 * s), 0.8 * s, 0.8 * s);
    // The upper lid's shadow on the eyeball.
    p.fillRect(QRectF(at.x() - 7 * s, at.y() - 5 * s, 14 * s, 1.6 * s), QColor(120, 70, 50, 60));
    p.restore();
    QPainterPath lid;
    lid.moveTo(at.x() - 6.4 * s, at.y() + 0.2 * s);
    lid.cubicTo(at.x() - 3 * s, at.y() - 5 * s, at.x() + 3 * s, at.y() - 5 * s, at.x() + 6.4 * s, at.y() + 0.2 * s);
    p.strokePath(lid, QPen(QColor(50, 28, 20), 1.0 * s, Qt::SolidLine, Qt::RoundCap));
}

// Each layer is painted over the ones before it. The order is backdrop, back hair, neck and shirt,
// ears, face, jowls, cheeks, eyes, nose, mouth, age lines, front hair, glasses and vignette. The
// painter is ended before seed goes to addGrain.
QImage paintPortrait(const Person &who, const Proportions &k, QSizeF size, double scale, uint32_t seed)
{
    Canvas canvas(size, scale, true);
    QPainter p(&canvas.image);
    beginPoints(p, scale);
    const double W = size.width(), H = size.height();
    // u is the unit every measurement uses: the scale at which a 110 x 165 layout fits, times
    // zoom. For example, 110 x 165 gives 1, 150 x 200 gives min(1.364, 1.212) = 1.212, and 85 x 85
    // at zoom 1.36 gives 0.515·1.36 ≈ 0.70.
    const double u = std::min(W / 110.0, H / 165.0) * k.zoom;
    const QPointF c(W / 2, H * 0.45 - k.lift * u);
    // For the caricature at u = 1: rx = 27·1.2 = 32.4, ry = 31·1.2 = 37.2, and chinDrop =
    // 34·1.2·1.32 ≈ 53.9.
    const double rx = 27 * u * k.head * k.wide, ry = 31 * u * k.head;
    const double chinDrop = 34 * u * k.head * k.chin;

    // Backdrop: a studio gradient with a soft light behind the head.
    QLinearGradient bg(0, 0, 0, H);
    bg.setColorAt(0, who.bgTop);
    bg.setColorAt(1, who.bgBottom);
    p.fillRect(QRectF(0, 0, W, H), bg);
    // The halo is centred on the head, not the picture, so it follows lift.
    QRadialGradient halo(c, W * 0.8);
    halo.setColorAt(0, QColor(255, 255, 255, 70));
    halo.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, W, H), halo);

    // Hair behind the head.
    if (who.hair_style == Hair::LongBob) {
        QPainterPath back;
        // Falls to the jaw and curls in above the shoulders.
        back.moveTo(c.x() - rx * 1.2, c.y() - ry * 0.2);
        back.cubicTo(c.x() - rx * 1.45, c.y() + chinDrop * 0.7, c.x() - rx * 1.5, c.y() + chinDrop * 1.15, c.x() - rx * 0.9, c.y() + chinDrop * 1.1);
        back.lineTo(c.x() + rx * 0.9, c.y() + chinDrop * 1.1);
        back.cubicTo(c.x() + rx * 1.5, c.y() + chinDrop * 1.15, c.x() + rx * 1.45, c.y() + chinDrop * 0.7, c.x() + rx * 1.2, c.y() - ry * 0.2);
        back.closeSubpath();
        QLinearGradient g(c.x(), c.y(), c.x(), c.y() + chinDrop * 1.1);
        g.setColorAt(0, who.hair.darker(115));
        g.setColorAt(1, who.hair.darker(150));
        p.fillPath(back, g);
    }

    // Shoulders and neck.
    const double neckW = 11 * u * k.neck;
    // The shoulder line sits 12 units below the chin point. It curves from shoulderY + 22 at both
    // picture edges to shoulderY + 2 at the centre.
    const double shoulderY = c.y() + chinDrop + 12 * u;
    QPainterPath shoulders;
    shoulders.moveTo(0, H);
    shoulders.lineTo(0, shoulderY + 22 * u);
    shoulders.cubicTo(W * 0.12, shoulderY + 4 * u, c.x() - neckW * 2.2, shoulderY, c.x(), shoulderY + 2 * u);
    shoulders.cubicTo(c.x() + neckW * 2.2, shoulderY, W * 0.88, shoulderY + 4 * u, W, shoulderY + 22 * u);
    shoulders.lineTo(W, H);
    shoulders.closeSubpath();
    QPainterPath neck;
    // The neck begins at 60% of chinDrop, where the face painted later hides it. It runs 8 units
    // past shoulderY so the shirt, filled after it, covers its lower end.
    neck.addRoundedRect(QRectF(c.x() - neckW, c.y() + chinDrop * 0.6, 2 * neckW, shoulderY - c.y() - chinDrop * 0.6 + 8 * u), 4 * u, 4 * u);
    p.fillPath(neck, who.shade);
    // The chin's shadow on the neck.
    QPainterPath chinShadow;
    chinShadow.addRect(QRectF(c.x() - neckW, c.y() + chinDrop, 2 * neckW, 6 * u));
    // Intersecting with the neck keeps the 6-unit shadow band, which runs down from the chin
    // point, inside the neck's rounded outline.
    p.fillPath(neck.intersected(chinShadow), who.shade.darker(118));
    QLinearGradient shirt(0, shoulderY, 0, H);
    shirt.setColorAt(0, who.shirt.lighter(120));
    shirt.setColorAt(1, who.shirt.darker(130));
    p.fillPath(shoulders, shirt);
    // A collar.
    QPainterPath collar;
    collar.moveTo(c.x() - neckW * 1.6, shoulderY + 1 * u);
    collar.lineTo(c.x(), shoulderY + 12 * u);
    collar.lineTo(c.x() + neckW * 1.6, shoulderY + 1 * u);
    p.strokePath(collar, QPen(who.shirt.lighter(150), 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    // Ears.
    const double earW = 5.5 * u * k.ears, earH = 10 * u * k.ears;
    for (int side : {-1, 1}) {
        // Each ear is centred 1 unit inside the head's edge and drawn before the face, so the face
        // covers its inner half. The darker inner ellipse is shifted 0.2·earW outward.
        const QPointF e(c.x() + side * (rx - 1 * u), c.y() + 4 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(who.shade);
        p.drawEllipse(e, earW, earH);
        p.setBrush(who.shade.darker(120));
        p.drawEllipse(e + QPointF(side * earW * 0.2, 0), earW * 0.45, earH * 0.55);
    }

    // Face.
    const QPainterPath head = headPath(c, rx, ry, chinDrop, k.cheeks);
    QRadialGradient skin(c + QPointF(-rx * 0.3, -ry * 0.35), rx * 1.9);
    skin.setColorAt(0.0, who.skin.lighter(108));
    skin.setColorAt(0.6, who.skin);
    skin.setColorAt(1.0, who.shade);
    p.fillPath(head, skin);

    // The fold is drawn only for jowls above 0, on top of the face. Its lower control points lie
    // 0.22·jowls·chinDrop below the chin point, about 11.8 units for jowls 1 with a chinDrop of
    // 53.9.
    if (k.jowls > 0) {
        // A second chin hanging under the first, and the cheeks' fold toward the mouth.
        QPainterPath fold;
        fold.moveTo(c.x() - rx * 0.62, c.y() + chinDrop * 0.8);
        fold.cubicTo(c.x() - rx * 0.5, c.y() + chinDrop * (1.0 + 0.22 * k.jowls), c.x() + rx * 0.5,
                     c.y() + chinDrop * (1.0 + 0.22 * k.jowls), c.x() + rx * 0.62, c.y() + chinDrop * 0.8);
        fold.cubicTo(c.x() + rx * 0.4, c.y() + chinDrop * 0.98, c.x() - rx * 0.4, c.y() + chinDrop * 0.98, c.x() - rx * 0.62,
                     c.y() + chinDrop * 0.8);
        p.fillPath(fold, who.shade);
        QPainterPath crease;
        crease.moveTo(c.x() - rx * 0.42, c.y() + chinDrop * 0.97);
        crease.quadTo(c.x(), c.y() + chinDrop * 1.06, c.x() + rx * 0.42, c.y() + chinDrop * 0.97);
        p.strokePath(crease, QPen(who.shade.darker(125), 1.0 * u, Qt::SolidLine, Qt::RoundCap));
    }

    // Cheeks.
    p.setPen(Qt::NoPen);
    for (int side : {-1, 1}) {
        // Both the blush's position and its size scale with cheeks. Fuller cheeks therefore move
        // it outward as well as enlarge it.
        QRadialGradient blush(QPointF(c.x() + side * rx * 0.58 * k.cheeks, c.y() + ry * 0.42), 9 * u * k.cheeks);
        blush.setColorAt(0, QColor(230, 110, 100, 70));
        blush.setColorAt(1, QColor(230, 110, 100, 0));
        p.setBrush(blush);
        p.drawEllipse(QPointF(c.x() + side * rx * 0.58 * k.cheeks, c.y() + ry * 0.42), 10 * u * k.cheeks, 8 * u * k.cheeks);
    }

    // Eyes and brows.
    const double eyeY = c.y() - 1 * u;
    // The gap follows head as well as eyeGap. The caricature's eye centres are 11.5·0.74·1.2 ≈
    // 10.2 units from the middle, against 11.5 in the photo.
    const double gap = 11.5 * u * k.eyeGap * k.head;
    // es is the s passed to drawEye. The brows, crow's feet and glasses are measured in it too, so
    // they grow with eyeSize.
    const double es = u * k.eyeSize;
    for (int side : {-1, 1}) {
        const QPointF at(c.x() + side * gap, eyeY);
        // side < 0 is the eye on the image's left, so it is passed as left and its iris shifts
        // right.
        drawEye(p, at, es, who, side < 0);
        QPainterPath brow;
        // Because of the side sign, each brow starts 6.5·es on the nose side of the eye and ends
        // 7.5·es on the outer side, peaking toward the outer end.
        brow.moveTo(at.x() - side * 6.5 * es, at.y() - 6 * es);
        brow.quadTo(at.x() + side * 1 * es, at.y() - 10.5 * es, at.x() + side * 7.5 * es, at.y() - 6.5 * es);
        // Brows are hair.darker(160) for BaldTufts, whose tufts in kPeople are near white, and
        // darker(115) for every other style.
        const QColor browColour = who.hair_style == Hair::BaldTufts ? who.hair.darker(160) : who.hair.darker(115);
        p.strokePath(brow, QPen(browColour, 2.2 * es, Qt::SolidLine, Qt::RoundCap));
    }

    // Nose: a shaded side, a rounded tip and the nostrils.
    const double nw = 4.2 * u * k.nose;
    // The nose tip sits ry/2 below c, the same point the mouth's position is measured from.
    const double noseTop = eyeY + 3 * u, noseTip = c.y() + ry * 0.5;
    QPainterPath side;
    side.moveTo(c.x() + 2 * u, noseTop + (noseTip - noseTop) * 0.35);
    side.cubicTo(c.x() + 3 * u, noseTop + (noseTip - noseTop) * 0.6, c.x() + nw, noseTip - 3 * u, c.x() + nw * 0.9, noseTip);
    QColor sideShade = who.shade.darker(112);
    sideShade.setAlpha(90);
    p.strokePath(side, QPen(sideShade, 1.1 * u, Qt::SolidLine, Qt::RoundCap));
    QRadialGradient tip(QPointF(c.x(), noseTip - 1 * u), nw * 1.1);
    tip.setColorAt(0, who.skin.lighter(112));
    tip.setColorAt(1, who.shade);
    p.setBrush(tip);
    // The tip's width scales with nose and its height with nose's square root. The caricature's
    // 1.85 makes it 1.85 times as wide but about 1.36 times as tall.
    p.drawEllipse(QPointF(c.x(), noseTip), nw * 0.85, 3.8 * u * std::sqrt(k.nose));
    p.setBrush(QColor(90, 40, 30, 170));
    for (int s : {-1, 1})
        p.drawEllipse(QPointF(c.x() + s * nw * 0.55, noseTip + 2.4 * u), nw * 0.28, 1.2 * u);

    // Mouth: a smile, or a wide grin showing the teeth.
    const double mw = 9.5 * u * k.mouth;
    // The mouth sits 42% of the way from the nose tip to the chin point. For the photo at u = 1
    // that is 15.5 + (34 − 15.5)·0.42 ≈ 23.3 units below c.
    const double my = c.y() + ry * 0.5 + (chinDrop - ry * 0.5) * 0.42;
    // kPhoto's grin of 0 takes the closed-lips branch; kCaricature's 1 takes the open grin.
    if (k.grin > 0.5) {
        QPainterPath open;
        open.moveTo(c.x() - mw, my - 1.5 * u);
        open.quadTo(c.x(), my + 1.5 * u, c.x() + mw, my - 1.5 * u);
        open.quadTo(c.x(), my + 12 * u, c.x() - mw, my - 1.5 * u);
        p.fillPath(open, QColor(90, 24, 30));
        p.save();
        // The clip keeps the teeth band and its seven dividers (t = −3 to 3, mw/4.2 apart) inside
        // the opening. restore drops the clip before the outline is stroked.
        p.setClipPath(open);
        p.fillRect(QRectF(c.x() - mw, my - 3 * u, 2 * mw, 5.2 * u), QColor(250, 246, 236));
        p.setPen(QPen(QColor(200, 190, 176), 0.5 * u));
        for (int t = -3; t <= 3; ++t)
            p.drawLine(QPointF(c.x() + t * mw / 4.2, my - 3 * u), QPointF(c.x() + t * mw / 4.2, my + 2.2 * u));
        p.restore();
        p.strokePath(open, QPen(who.lips.darker(120), 1.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
        QPainterPath lips;
        lips.moveTo(c.x() - mw, my);
        lips.quadTo(c.x(), my - 2.4 * u, c.x() + mw, my);
        lips.quadTo(c.x(), my + 5.5 * u, c.x() - mw, my);
        p.fillPath(lips, who.lips);
        QPainterPath line;
        line.moveTo(c.x() - mw, my);
        line.quadTo(c.x(), my + 2.2 * u, c.x() + mw, my);
        p.strokePath(line, QPen(who.lips.darker(150), 1.0 * u, Qt::SolidLine, Qt::RoundCap));
    }
    // The moustache is filled in the hair colour. It spans 1.3·mw either side of centre, from 7.5
    // units above the mouth line to tips 0.5 below it.
    if (who.moustache) {
        QPainterPath m;
        m.moveTo(c.x(), my - 3.2 * u);
        m.cubicTo(c.x() - mw * 0.6, my - 7.5 * u, c.x() - mw * 1.2, my - 4 * u, c.x() - mw * 1.3, my + 0.5 * u);
        m.cubicTo(c.x() - mw * 0.8, my - 2.2 * u, c.x() - mw * 0.3, my - 1.8 * u, c.x(), my - 1.6 * u);
        m.cubicTo(c.x() + mw * 0.3, my - 1.8 * u, c.x() + mw * 0.8, my - 2.2 * u, c.x() + mw * 1.3, my + 0.5 * u);
        m.cubicTo(c.x() + mw * 1.2, my - 4 * u, c.x() + mw * 0.6, my - 7.5 * u, c.x(), my - 3.2 * u);
        p.fillPath(m, who.hair);
        p.strokePath(m, QPen(who.hair.darker(130), 0.6 * u));
    }

    if (k.age > 0) {
        // Lines across the forehead, crow's feet and the folds from nose to mouth.
        const QPen line(QColor(120, 70, 50, int(110 * k.age)), 0.9 * u, Qt::SolidLine, Qt::RoundCap);
        for (int i = 0; i < 3; ++i) {
            QPainterPath f;
            // The three forehead lines lie 0.5, 0.62 and 0.74·ry above c. Each is 0.06·rx shorter
            // per side than the one below it.
            const double y = c.y() - ry * (0.5 + 0.12 * i);
            f.moveTo(c.x() - rx * (0.5 - 0.06 * i), y);
            f.quadTo(c.x(), y - 2.5 * u, c.x() + rx * (0.5 - 0.06 * i), y);
            p.strokePath(f, line);
        }
        for (int side : {-1, 1}) {
            for (int i = -1; i <= 1; ++i) {
                QPainterPath crow;
                // Crow's feet start 7.5·es from the eye centre, just past the white's outer end at
                // 6·es. Three lines per side fan out, their ends spaced 2.8 units apart.
                const double x0 = c.x() + side * (gap + 7.5 * es);
                crow.moveTo(x0, eyeY + i * 1.6 * u);
                crow.lineTo(x0 + side * 3.5 * u, eyeY + i * 2.8 * u);
                p.strokePath(crow, line);
            }
            QPainterPath fold;
            // The folds run from beside the nostrils, past the mouth corners, to 5 units below the
            // mouth line.
            fold.moveTo(c.x() + side * nw * 1.2, noseTip + 1 * u);
            fold.quadTo(c.x() + side * (mw + 3 * u), my - 3 * u, c.x() + side * (mw + 2 * u), my + 5 * u);
            p.strokePath(fold, line);
        }
    }

    // Hair in front.
    p.setPen(Qt::NoPen);
    // The fringe's sides come down to 0.5·ry below c. Its lower edge rises to between 0.42 and
    // 0.55·ry above c, leaving the forehead clear.
    if (who.hair_style == Hair::LongBob) {
        QPainterPath fringe;
        fringe.moveTo(c.x() - rx * 1.2, c.y() + ry * 0.5);
        fringe.cubicTo(c.x() - rx * 1.35, c.y() - ry * 1.4, c.x() + rx * 1.35, c.y() - ry * 1.4, c.x() + rx * 1.2, c.y() + ry * 0.5);
        fringe.cubicTo(c.x() + rx * 0.95, c.y() - ry * 0.2, c.x() + rx * 0.2, c.y() - ry * 0.55, c.x() - rx * 0.35, c.y() - ry * 0.42);
        fringe.cubicTo(c.x() - rx * 0.7, c.y() - ry * 0.3, c.x() - rx * 0.95, c.y() - ry * 0.1, c.x() - rx * 1.2, c.y() + ry * 0.5);
        QLinearGradient g(c.x(), c.y() - ry * 1.2, c.x(), c.y() + ry * 0.5);
        g.setColorAt(0, who.hair.lighter(135));
        g.setColorAt(1, who.hair);
        p.fillPath(fringe, g);
    } else if (who.hair_style == Hair::ShortQuiff) {
        QPainterPath quiff;
        quiff.moveTo(c.x() - rx * 1.02, c.y() - ry * 0.05);
        quiff.cubicTo(c.x() - rx * 1.15, c.y() - ry * 1.35, c.x() + rx * 0.4, c.y() - ry * 1.75, c.x() + rx * 1.05, c.y() - ry * 0.95);
        quiff.cubicTo(c.x() + rx * 1.1, c.y() - ry * 0.6, c.x() + rx * 1.05, c.y() - ry * 0.3, c.x() + rx * 1.0, c.y() - ry * 0.05);
        quiff.cubicTo(c.x() + rx * 0.7, c.y() - ry * 0.75, c.x() - rx * 0.2, c.y() - ry * 0.9, c.x() - rx * 0.85, c.y() - ry * 0.55);
        quiff.closeSubpath();
        QLinearGradient g(c.x(), c.y() - ry * 1.5, c.x(), c.y());
        g.setColorAt(0, who.hair.lighter(150));
        g.setColorAt(1, who.hair);
        p.fillPath(quiff, g);
    } else if (who.hair_style == Hair::Bald) {
        // A shaded dome with its shine.
        QRadialGradient shine(QPointF(c.x() - rx * 0.2, c.y() - ry * 0.75), rx * 0.55);
        shine.setColorAt(0, QColor(255, 255, 255, 120));
        shine.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(shine);
        p.drawEllipse(QPointF(c.x() - rx * 0.2, c.y() - ry * 0.75), rx * 0.6, ry * 0.35);
    } else {
        // Only BaldTufts reaches this branch.
        for (int side : {-1, 1}) {
            // A tuft hugging the side of the head above the ear.
            QPainterPath tuft;
            const double x0 = c.x() + side * rx;
            tuft.moveTo(x0 - side * 1 * u, c.y() + 3 * u);
            tuft.cubicTo(x0 + side * 4.5 * u, c.y() - 2 * u, x0 + side * 3 * u, c.y() - ry * 0.45, x0 - side * 3 * u, c.y() - ry * 0.62);
            tuft.cubicTo(x0 - side * 1 * u, c.y() - ry * 0.35, x0 - side * 2.5 * u, c.y() - 4 * u, x0 - side * 1 * u, c.y() + 3 * u);
            p.fillPath(tuft, who.hair);
            p.strokePath(tuft, QPen(who.hair.darker(125), 0.5 * u));
        }
        // The shine of the bald head.
        QRadialGradient shine(QPointF(c.x() - rx * 0.25, c.y() - ry * 0.8), rx * 0.45);
        shine.setColorAt(0, QColor(255, 255, 255, 110));
        shine.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(shine);
        p.drawEllipse(QPointF(c.x() - rx * 0.25, c.y() - ry * 0.8), rx * 0.5, ry * 0.3);
    }

    if (who.glasses) {
        const QPen frame(QColor(30, 24, 22), 1.6 * u);
        // Lenses as wide as the eyes allow, never overlapping at the bridge.
        const double lw = std::min(17 * es, 2 * gap - 2 * u);
        for (int side : {-1, 1}) {
            QPainterPath lens;
            lens.addRoundedRect(QRectF(c.x() + side * gap - lw / 2, eyeY - 6 * es, lw, 12 * es), 4 * es, 4 * es);
            p.fillPath(lens, QColor(255, 255, 255, 28));
            p.strokePath(lens, frame);
        }
        QPainterPath bridge;
        // The bridge joins the lenses' inner edges, which lie gap − lw/2 either side of centre.
        bridge.moveTo(c.x() - gap + lw / 2, eyeY - 1 * es);
        bridge.quadTo(c.x(), eyeY - 3 * es, c.x() + gap - lw / 2, eyeY - 1 * es);
        p.strokePath(bridge, frame);
    }

    // A photographic finish: vignette and grain.
    QRadialGradient vignette(QPointF(W / 2, H / 2), std::hypot(W, H) * 0.6);
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 110));
    p.fillRect(QRectF(0, 0, W, H), vignette);
    p.end();
    addGrain(canvas.image, seed, 5);
    return canvas.image;
}

// The picture with transparent rounded corners.
QImage roundedCorners(const QImage &image, double radius)
{
    // The output starts fully transparent, so every pixel outside the rounded clip stays clear.
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, image.width(), image.height()), radius, radius);
    p.setClipPath(clip);
    p.drawImage(0, 0, image);
    return out;
}

// This runs once during static initialization. kPhoto, kCaricature and kPeople are defined above
// it in this file, so they are initialized first and must stay above it. The lambdas keep
// references to those globals.
const bool registered = [] {
    // Phones: the first two people; tablets: all three. Odd pictures are the portraits, even
    // ones their caricatures.
    for (int k = 1; k <= 4; ++k) {
        // (k − 1)/2 gives people 0, 0, 1, 1. k % 2 makes odd k the portrait (kPhoto) and even k
        // the caricature.
        const Person &who = kPeople[(k - 1) / 2];
        const Proportions &shape = k % 2 ? kPhoto : kCaricature;
        registerScaled(QStringLiteral("home-default-%1.jpg").arg(k),
                       [&who, &shape, k](double s) { return paintPortrait(who, shape, QSizeF(110, 165), s, uint32_t(k)); });
    }
    // The same pairing over six pictures reaches person 2. The seeds are 11 to 16, so the grain
    // differs from the phones' 1 to 4.
    for (int k = 1; k <= 6; ++k) {
        const Person &who = kPeople[(k - 1) / 2];
        const Proportions &shape = k % 2 ? kPhoto : kCaricature;
        registerScaled(QStringLiteral("home-default-%1-ipad.jpg").arg(k),
                       [&who, &shape, k](double s) { return paintPortrait(who, shape, QSizeF(150, 200), s, uint32_t(10 + k)); },
                       false);
    }
    // The filters panel's pictures: the man with the quiff, as a caricature, with each
    // filter's second effect.
    static const std::pair<const char *, int> kFilters[] = {
        {"filter-plain.png", 0}, {"filter-fat.png", 1}, {"filter-bald.png", 2}, {"filter-old.png", 3}, {"filter-mustache.png", 4}};
    for (const auto &[name, kind] : kFilters) {
        // kind = kind copies the binding because a lambda cannot capture a structured binding
        // directly before C++20.
        registerScaled(QString::fromLatin1(name), [kind = kind](double s) {
            // Person and Proportions are copies, so each kind's changes never reach kPeople or
            // kCaricature.
            Person who = kPeople[1];
            Proportions k = kCaricature;
            k.zoom = 1.36;
            k.lift = 1;
            // Kind 0 stays as set above. Kind 1 widens cheeks and head, doubles the neck and adds
            // jowls. Kind 2 swaps the quiff for Bald. Kind 3 whitens the hair, adds lines and
            // lengthens the chin. Kind 4 adds a moustache.
            if (kind == 1) {
                k.cheeks = 1.5;
                k.wide = 1.3;
                k.head = 1.08;
                k.neck = 2.0;
                k.jowls = 1;
            } else if (kind == 2) {
                who.hair_style = Hair::Bald;
            } else if (kind == 3) {
                who.hair = QColor(206, 204, 200);
                k.age = 1;
                k.chin = 1.4;
            } else if (kind == 4) {
                who.moustache = true;
            }
            // The corner radius is multiplied by s, the scale the portrait was painted at. The
            // seeds are 40 to 44.
            return roundedCorners(paintPortrait(who, k, QSizeF(85, 85), s, uint32_t(40 + kind)), 8 * s);
        });
    }
    // The desktop's icon for the program (256 x 256): the woman's caricature in a rounded
    // square with a gold rim.
    registry().push_back({QStringLiteral("quandel-icon.png"), [] {
        const double side = 256, inset = 6, radius = 44;
        Proportions k = kCaricature;
        k.zoom = 1.4;
        k.lift = 1;
        // The scale (256 − 12)/85 ≈ 2.87 paints the 85-point face at about the box's 244 pixels,
        // then drawImage fits it into box.
        const QImage face = paintPortrait(kPeople[0], k, QSizeF(85, 85), (side - 2 * inset) / 85, 60);
        QImage icon(QSize{int(side), int(side)}, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(inset, inset, side - 2 * inset, side - 2 * inset);
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        p.save();
        p.setClipPath(shape);
        p.drawImage(box, face);
        p.restore();
        QLinearGradient rim(box.topLeft(), box.bottomRight());
        rim.setColorAt(0.0, palette::goldLight);
        rim.setColorAt(0.5, palette::gold);
        rim.setColorAt(1.0, palette::goldDark);
        // The rim is stroked after restore, so it is not clipped. The 8-pixel pen is centred on
        // the outline and extends 4 pixels outside box, inside the 6-pixel inset.
        p.strokePath(shape, QPen(QBrush(rim), 8));
        p.end();
        return icon;
    }});
    // The lambda returns true only so it can initialize registered.
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
