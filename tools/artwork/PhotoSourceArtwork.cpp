// The photo road's artwork before the markers: the photo-source screen's buttons and tips, the
// camera overlay, the detection picture and the spinner's eight frames, the face chooser's
// frames, the tablet's instruction picture, and the back, confirm and bar images that the
// photo-source, face-chooser and markers screens share.
#include "ScreenPaint.h"

#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace velm::artwork::screenart {
namespace {

// ---- shared pieces ------------------------------------------------------------------------

// A simple head-and-shoulders silhouette centred at c, about h high.
QPainterPath headSilhouette(QPointF c, double h)
{
    // The head is an ellipse raised 0.16h above c with radii 0.19h by 0.24h, so for h = 100 it
    // spans from c.y - 40 to c.y + 8.
    QPainterPath head;
    head.addEllipse(QPointF(c.x(), c.y() - h * 0.16), h * 0.19, h * 0.24);
    QPainterPath body;
    // The body starts at the bottom-left corner, 0.5h below c. Its cubic has both control points
    // at 0.10h below c and peaks at c.y + 0.2h, which leaves a gap of 0.12h between chin and
    // shoulders. closeSubpath adds the straight base.
    body.moveTo(c.x() - h * 0.40, c.y() + h * 0.50);
    body.cubicTo(c.x() - h * 0.40, c.y() + h * 0.10, c.x() + h * 0.40, c.y() + h * 0.10, c.x() + h * 0.40, c.y() + h * 0.50);
    body.closeSubpath();
    // The head and the body become one path, so every caller fills or clips the whole silhouette
    // with a single call.
    return head.united(body);
}

// ---- photo-source buttons -----------------------------------------------------------------

enum class Source { Camera, Library, Friends };

// Draws the camera symbol inside a square of side s centred on c. The lens becomes a see-through
// ring between radii 0.11s and 0.21s, so the button body shows through it. A gold flash dot sits
// at the upper right.
void cameraGlyph(QPainter &p, QPointF c, double s)
{
    QPainterPath body;
    body.addRoundedRect(QRectF(c.x() - s / 2, c.y() - s * 0.28, s, s * 0.66), s * 0.12, s * 0.12);
    QPainterPath top;
    top.addRoundedRect(QRectF(c.x() - s * 0.18, c.y() - s * 0.40, s * 0.36, s * 0.18), s * 0.05, s * 0.05);
    QPainterPath lens;
    lens.addEllipse(QPointF(c.x(), c.y() + s * 0.05), s * 0.21, s * 0.21);
    QPainterPath pupil;
    pupil.addEllipse(QPointF(c.x(), c.y() + s * 0.05), s * 0.11, s * 0.11);
    // The order matters. The lens is cut out before the pupil is added back; the other way round,
    // the pupil would be cut away too.
    p.fillPath(body.united(top).subtracted(lens).united(pupil), palette::cream);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::gold);
    p.drawEllipse(QPointF(c.x() + s * 0.34, c.y() - s * 0.16), s * 0.05, s * 0.05);
}

// Draws two cards in a frame translated to c: an outlined back card and a filled front card with
// hills and a sun. save/restore keeps the translation and rotations from reaching the button's
// later drawing.
void libraryGlyph(QPainter &p, QPointF c, double s)
{
    // A framed landscape over a second card: a photo album.
    p.save();
    p.translate(c);
    p.rotate(-8);
    QPainterPath back;
    back.addRoundedRect(QRectF(-s * 0.40, -s * 0.34, s * 0.80, s * 0.62), s * 0.05, s * 0.05);
    p.strokePath(back, QPen(palette::cream, s * 0.05));
    // Rotations add up, so the front card ends at -8 + 14 = +6 degrees, while the back card keeps
    // -8.
    p.rotate(14);
    const QRectF r(-s * 0.42, -s * 0.28, s * 0.84, s * 0.62);
    QPainterPath card;
    card.addRoundedRect(r, s * 0.05, s * 0.05);
    p.fillPath(card, palette::cream);
    QPainterPath hills;
    // The hills have two peaks, at 0.24s and 0.32s below the card top, and their base sits 0.07s
    // above the card bottom.
    hills.moveTo(r.left() + s * 0.06, r.bottom() - s * 0.07);
    hills.lineTo(r.left() + s * 0.30, r.top() + s * 0.24);
    hills.lineTo(r.left() + s * 0.46, r.bottom() - s * 0.24);
    hills.lineTo(r.left() + s * 0.58, r.top() + s * 0.32);
    hills.lineTo(r.right() - s * 0.06, r.bottom() - s * 0.07);
    hills.closeSubpath();
    p.fillPath(hills, palette::berryDark);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::gold);
    p.drawEllipse(QPointF(r.right() - s * 0.18, r.top() + s * 0.16), s * 0.07, s * 0.07);
    p.restore();
}

void friendsGlyph(QPainter &p, QPointF c, double s)
{
    // The smaller, darker figure is drawn first, right and a little higher. The larger cream
    // figure then overlaps it from the left, so it reads as being in front.
    p.fillPath(headSilhouette(QPointF(c.x() + s * 0.20, c.y() - s * 0.02), s * 0.72), palette::cream.darker(125));
    p.fillPath(headSilhouette(QPointF(c.x() - s * 0.12, c.y() + s * 0.06), s * 0.88), palette::cream);
}

// Paints one of the three round source buttons on an 88-point square, with the glyph chosen by
// source.
QImage paintSourceButton(Source source, double scale)
{
    const double side = 88;
    Canvas c(QSizeF(side, side), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // The 80-point circle starts at (4, 3), which leaves 3 points above it and 5 below.
    const QRectF box(4, 3, side - 8, side - 8);
    QPainterPath shape;
    shape.addEllipse(box);
    glossyBody(p, shape, box, false, 2.0);
    const QPointF centre = box.center();
    // Each glyph gets its own size (40, 44 or 42 points) around the circle's centre. The switch
    // names all three Source values, so there is no default case.
    switch (source) {
    case Source::Camera:
        cameraGlyph(p, centre, 40);
        break;
    case Source::Library:
        libraryGlyph(p, centre, 44);
        break;
    case Source::Friends:
        friendsGlyph(p, centre, 42);
        break;
    }
    return c.image;
}

// ---- tips on the photo-source screen ------------------------------------------------------

// Three small photos: a face seen from the front (good), from the side and in the dark (not).
QImage paintTips(double scale)
{
    // The cards are 82 wide and 96 apart, at x = 8, 104 and 200, so the last one ends at 282 and
    // leaves 8 points on the right.
    const QSizeF size(290, 124);
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    for (int i = 0; i < 3; ++i) {
        const QRectF card(8 + i * 96, 10, 82, 100);
        // This save holds the card's rotation until the restore at the end of the loop body.
        p.save();
        p.translate(card.center());
        // The card turns about its own centre by (i - 1) * 4 degrees: -4, 0 and +4 for the three
        // photos.
        p.rotate((i - 1) * 4.0);
        p.translate(-card.center());
        QPainterPath frame;
        frame.addRoundedRect(card, 4, 4);
        // A copy of the frame 2 points lower, at alpha 80, gives each card its drop shadow.
        p.fillPath(frame.translated(0, 2), QColor(0, 0, 0, 80));
        p.fillPath(frame, palette::cream);
        // The photo is inset 6 points at the top and sides and 16 at the bottom, which leaves a
        // strip for the verdict mark drawn 8 points above the card's bottom.
        const QRectF photo = card.adjusted(6, 6, -6, -16);
        QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
        // Photo i == 2 gets a dark sky and, below, a darker skin tone and features; this is the
        // "in the dark" case.
        sky.setColorAt(0, i == 2 ? QColor(40, 36, 46) : QColor(160, 196, 214));
        sky.setColorAt(1, i == 2 ? QColor(20, 18, 24) : QColor(212, 226, 220));
        p.fillRect(photo, sky);
        // The inner save limits the photo clip to the face. After its restore, the verdict is
        // drawn outside the photo without being clipped.
        p.save();
        p.setClipRect(photo);
        const QPointF head(photo.center().x(), photo.center().y() + 6);
        const QColor skin = i == 2 ? QColor(70, 54, 46) : QColor(236, 190, 150);
        // The silhouette is 70 high and centred 14 below the face. Clipped to the photo, it shows
        // as shoulders, and the skin-coloured face is painted over its head part.
        p.fillPath(headSilhouette(head + QPointF(0, 14), 70), i == 2 ? QColor(36, 20, 24) : QColor(150, 40, 50));
        p.setPen(Qt::NoPen);
        p.setBrush(skin);
        // The middle photo is the profile. A nose triangle on the right joins the face oval, and a
        // hair ellipse sits up and to the left.
        if (i == 1) {
            // Profile: the face turned away.
            QPainterPath profile;
            profile.addEllipse(QPointF(head.x(), head.y() - 9), 14, 17);
            QPainterPath nose;
            nose.moveTo(head.x() + 12, head.y() - 14);
            nose.lineTo(head.x() + 20, head.y() - 6);
            nose.lineTo(head.x() + 12, head.y() - 3);
            p.drawPath(profile.united(nose));
            p.setBrush(QColor(80, 46, 30));
            p.drawEllipse(QPointF(head.x() - 6, head.y() - 20), 12, 8);
        } else {
            // The front face gets two eyes, a smile and a hair cap. The arc angles are in
            // sixteenths of a degree: it starts at 200° and spans 140° to 340°, which gives the
            // curve below the mouth box's centre.
            p.drawEllipse(QPointF(head.x(), head.y() - 9), 14, 17);
            const QColor feat = i == 2 ? QColor(40, 30, 28) : QColor(90, 50, 36);
            p.setBrush(feat);
            p.drawEllipse(QPointF(head.x() - 5, head.y() - 11), 1.6, 1.4);
            p.drawEllipse(QPointF(head.x() + 5, head.y() - 11), 1.6, 1.4);
            p.setPen(QPen(feat, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(head.x() - 5, head.y() - 6, 10, 5), 200 * 16, 140 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(80, 46, 30));
            // Two cubics between the ears at head.y - 11 make the hair: the outer one rises to
            // head.y - 34 and the inner one comes back along head.y - 20, so a cap sits above the
            // eyes.
            QPainterPath hair;
            hair.moveTo(head.x() - 14, head.y() - 11);
            hair.cubicTo(head.x() - 16, head.y() - 34, head.x() + 16, head.y() - 34, head.x() + 14, head.y() - 11);
            hair.cubicTo(head.x() + 8, head.y() - 20, head.x() - 8, head.y() - 20, head.x() - 14, head.y() - 11);
            p.drawPath(hair);
        }
        p.restore();
        // The verdict under the photo.
        const QPointF mark(card.center().x(), card.bottom() - 8);
        // The first photo gets a green check; the profile and the dark photo get a berry cross.
        QPainterPath sign;
        if (i == 0) {
            sign.moveTo(mark + QPointF(-5, 0));
            sign.lineTo(mark + QPointF(-1.5, 3.5));
            sign.lineTo(mark + QPointF(5.5, -4));
            p.strokePath(sign, QPen(QColor(40, 130, 60), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        } else {
            sign.moveTo(mark + QPointF(-4, -4));
            sign.lineTo(mark + QPointF(4, 4));
            sign.moveTo(mark + QPointF(4, -4));
            sign.lineTo(mark + QPointF(-4, 4));
            p.strokePath(sign, QPen(palette::berry, 2.4, Qt::SolidLine, Qt::RoundCap));
        }
        // This restore undoes the rotation saved at the start of the card, so the next card starts
        // from an unrotated painter.
        p.restore();
    }
    return c.image;
}

// ---- camera overlay -----------------------------------------------------------------------

// Over the camera's preview: the outside of a face oval darkened a little, the oval dashed in
// cream, and ticks at the eyes' height.
QImage paintCameraOverlay(QSizeF size, QRectF oval, double eyeY, double scale)
{
    // size, oval and eyeY are all in the overlay's points.
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QPainterPath outside;
    outside.addRect(QRectF(QPointF(0, 0), size));
    QPainterPath face;
    face.addEllipse(oval);
    // Subtracting the oval from the whole rectangle leaves only the area around the face, which is
    // darkened at alpha 70. The preview stays clear inside the oval.
    p.fillPath(outside.subtracted(face), QColor(0, 0, 0, 70));
    // Line widths follow the overlay's width: the dash is 320 / 160 = 2 points on the phone and
    // 768 / 160 = 4.8 on the tablet.
    QPen dash(QColor(255, 246, 224, 210), size.width() / 160.0, Qt::DashLine, Qt::RoundCap);
    // Qt measures dash patterns in pen widths, so each dash is 4 widths long with 3 widths of gap.
    dash.setDashPattern({4, 3});
    // A wider dark stroke goes under the dashed cream one, so the dashes stay visible over a
    // bright preview.
    p.strokePath(face, QPen(QColor(0, 0, 0, 60), size.width() / 110.0));
    p.strokePath(face, dash);
    // Eye-level ticks on both sides of the oval.
    const double tick = size.width() / 20.0;
    p.setPen(QPen(palette::gold, size.width() / 200.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(oval.left() - tick, eyeY), QPointF(oval.left() + tick * 0.6, eyeY));
    p.drawLine(QPointF(oval.right() - tick * 0.6, eyeY), QPointF(oval.right() + tick, eyeY));
    return c.image;
}

// ---- detection picture and spinner --------------------------------------------------------

// The panel shown while faces are looked for: the spinner sits 18 points below its top,
// centred, above a face in scanning brackets.
QImage paintDetectionPicture(double scale)
{
    // The panel is 180 by 176 points. The face is centred at x = 90, which is also the centre of
    // the scanning square.
    const QSizeF size(180, 176);
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QPainterPath panel;
    // The box is inset 1.5 points, so the 1.5-point gold outline, centred on the path, stays
    // inside the canvas.
    const QRectF box(1.5, 1.5, size.width() - 3, size.height() - 3);
    panel.addRoundedRect(box, 16, 16);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, QColor(74, 40, 30, 235));
    fill.setColorAt(1, QColor(30, 16, 12, 235));
    p.fillPath(panel, fill);
    p.strokePath(panel, QPen(palette::gold, 1.5));
    // A face in the lower part.
    const QPointF face(size.width() / 2, 122);
    p.save();
    // The clip keeps only x 40..140 and y 76..164, so the 86-high silhouette shows as a cropped
    // bust in the lower part.
    p.setClipRect(QRectF(40, 76, 100, 88));
    p.fillPath(headSilhouette(face + QPointF(0, 18), 86), QColor(246, 234, 210, 60));
    p.restore();
    // Scanning brackets around it.
    const QRectF scan(52, 80, 76, 76);
    QPainterPath corners;
    // Each bracket arm is 14 points long. Each moveTo starts a separate L-shaped corner, so the
    // sides between corners stay open.
    const double l = 14;
    corners.moveTo(scan.left(), scan.top() + l);
    corners.lineTo(scan.topLeft());
    corners.lineTo(scan.left() + l, scan.top());
    corners.moveTo(scan.right() - l, scan.top());
    corners.lineTo(scan.topRight());
    corners.lineTo(scan.right(), scan.top() + l);
    corners.moveTo(scan.right(), scan.bottom() - l);
    corners.lineTo(scan.bottomRight());
    corners.lineTo(scan.right() - l, scan.bottom());
    corners.moveTo(scan.left() + l, scan.bottom());
    corners.lineTo(scan.bottomLeft());
    corners.lineTo(scan.left(), scan.bottom() - l);
    p.strokePath(corners, QPen(palette::gold, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The scan line across the eyes.
    QLinearGradient line(scan.left(), 0, scan.right(), 0);
    line.setColorAt(0, QColor(255, 204, 92, 0));
    line.setColorAt(0.5, QColor(255, 204, 92, 200));
    line.setColorAt(1, QColor(255, 204, 92, 0));
    // The 1.6-point line sits at y = 108, 4 points inside each bracket.
    p.fillRect(QRectF(scan.left() + 4, 108, scan.width() - 8, 1.6), line);
    return c.image;
}

// Frame i of eight: eight dots on a ring, dot i brightest and the ones before it fading.
QImage paintSpinnerFrame(int frame, double scale)
{
    const QSizeF size(45, 45);
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // The ring's centre is the middle of the 45-point canvas, and the dots sit on a radius of 15.
    const QPointF centre(22.5, 22.5);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 8; ++i) {
        // Adding 8 keeps the modulo non-negative. For frame 2, dot 2 has age 0, dot 1 has age 1
        // and dot 3 has age (2 - 3 + 8) % 8 = 7, the oldest.
        const int age = (frame - i + 8) % 8;  // 0: the lead dot
        // Dot 0 is at the top (-90°). With y pointing down, later dots step 45° clockwise.
        const double a = -M_PI / 2 + i * M_PI / 4;
        const QPointF at = centre + QPointF(std::cos(a), std::sin(a)) * 15.0;
        QColor col = age == 0 ? palette::goldLight : palette::gold;
        // Opacity drops by 34 per step of age, with a floor of 50. Age 1 gives 221 and age 6 gives
        // 51; age 7 would be 17 and is raised to 50.
        col.setAlpha(std::max(50, 255 - age * 34));
        // The lead dot is 4.2 across; the others shrink from 3.48 at age 1 to 2.76 at age 7.
        const double r = age == 0 ? 4.2 : 3.6 - age * 0.12;
        // Each dot first gets a dark copy 0.7 points lower as its shadow.
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawEllipse(at + QPointF(0, 0.7), r, r);
        p.setBrush(col);
        p.drawEllipse(at, r, r);
    }
    return c.image;
}

// ---- face chooser frames ------------------------------------------------------------------

// A gilded frame whose inside (6 points in) the face's thumbnail covers; without a face, an
// empty slot with a faint silhouette.
QImage paintChooserFrame(double side, double scale)
{
    // Used at side 150 and 120; every inset below is fixed in points, so the gold border is 6
    // points wide at both sizes.
    Canvas c(QSizeF(side, side), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // The half-point inset keeps the 1-point outline inside the canvas.
    const QRectF outer(0.5, 0.5, side - 1, side - 1);
    QLinearGradient gold(outer.topLeft(), outer.bottomRight());
    gold.setColorAt(0.0, palette::goldLight);
    gold.setColorAt(0.4, palette::gold);
    gold.setColorAt(0.7, palette::goldDark);
    gold.setColorAt(1.0, QColor(206, 150, 70));
    QPainterPath frame;
    frame.addRoundedRect(outer, 5, 5);
    p.fillPath(frame, gold);
    p.strokePath(frame, QPen(QColor(70, 36, 14), 1.0));
    const QRectF inner(6, 6, side - 12, side - 12);
    // A rectangle one point larger than the slot, drawn before the velvet, shows as a dark 1-point
    // edge around it.
    p.fillRect(inner.adjusted(-1, -1, 1, 1), QColor(70, 36, 14));
    QLinearGradient velvet(inner.topLeft(), inner.bottomLeft());
    velvet.setColorAt(0, QColor(30, 17, 14));
    velvet.setColorAt(1, QColor(58, 30, 24));
    p.fillRect(inner, velvet);
    p.save();
    p.setClipRect(inner);
    // The silhouette is 0.78 of the side high and 0.12 of the side below centre. Clipped to the
    // slot at alpha 28, only a faint bust shows.
    p.fillPath(headSilhouette(QPointF(inner.center().x(), inner.center().y() + side * 0.12), side * 0.78),
               QColor(246, 234, 210, 28));
    p.restore();
    return c.image;
}

// ---- navigation pieces --------------------------------------------------------------------

QImage paintBackButton(double scale)
{
    // Narrow enough to sit in the help banner's 60-point margin.
    const QSizeF size(54, 34);
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // The pill is 50 by 28 points and leaves 4 points below for the stacked shadow.
    const QRectF box(2, 2, size.width() - 4, size.height() - 6);
    QPainterPath shape;
    // The corner radius is half the height, so the ends are full semicircles.
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    // Two shadow copies, 1.6 and 0.8 points down at alpha 50 each, overlap near the edge and
    // darken it more than farther out.
    for (int i = 2; i >= 1; --i)
        p.fillPath(shape.translated(0, i * 0.8), QColor(0, 0, 0, 50));
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0, QColor(86, 48, 36));
    body.setColorAt(1, palette::cocoaDark);
    p.fillPath(shape, body);
    p.strokePath(shape, QPen(palette::gold, 1.4));
    QPainterPath chevron;
    const QPointF m = box.center();
    // The chevron is 9 points wide and 14 high and points left from the pill's centre.
    chevron.moveTo(m + QPointF(4, -7));
    chevron.lineTo(m + QPointF(-5, 0));
    chevron.lineTo(m + QPointF(4, 7));
    p.strokePath(chevron, QPen(palette::cream, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    return c.image;
}

QImage paintConfirmButton(double scale, bool pressed)
{
    const QSizeF size(150, 46);
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // The body is 144 by 37 points, with 6 points spare below it.
    const QRectF box(3, 3, size.width() - 6, size.height() - 9);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    // pressed goes to glossyBody only; the two registered confirm images differ in nothing else.
    glossyBody(p, shape, box, pressed, 2.0);
    // A check mark and an arrow on: "done, go on".
    const QPointF m = box.center();
    QPainterPath check;
    // The check spans x -22..4 from the centre and the arrow spans 14..30, so together they sit a
    // little to the right of centre.
    check.moveTo(m + QPointF(-22, 0));
    check.lineTo(m + QPointF(-12, 9));
    check.lineTo(m + QPointF(4, -9));
    p.strokePath(check, QPen(palette::cream, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath arrow;
    arrow.moveTo(m + QPointF(14, 0));
    arrow.lineTo(m + QPointF(30, 0));
    arrow.moveTo(m + QPointF(24, -6));
    arrow.lineTo(m + QPointF(30, 0));
    arrow.lineTo(m + QPointF(24, 6));
    p.strokePath(arrow, QPen(palette::goldLight, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    return c.image;
}

QImage paintBottomBar(QSizeF size, double scale)
{
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    QLinearGradient bar(0, 0, 0, size.height());
    bar.setColorAt(0, QColor(60, 32, 24, 235));
    bar.setColorAt(1, QColor(20, 11, 9, 245));
    p.fillRect(QRectF(QPointF(0, 0), size), bar);
    // A 1.2-point gold rule runs along the top edge, with a 1-point dark line under it.
    p.fillRect(QRectF(0, 0, size.width(), 1.2), palette::gold);
    p.fillRect(QRectF(0, 1.2, size.width(), 1), QColor(0, 0, 0, 90));
    return c.image;
}

// Beside the tablet's album popover: "pick a photo of a face over there".
QImage paintInstructions()
{
    const QSizeF size(300, 170);
    // The scale is fixed at 1.0, and its registration ignores the scale it is given.
    Canvas c(size, 1.0, false);
    QPainter p(&c.image);
    beginPoints(p, 1.0);
    QPainterPath card;
    const QRectF box(2, 2, size.width() - 4, size.height() - 4);
    card.addRoundedRect(box, 14, 14);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, QColor(74, 40, 30));
    fill.setColorAt(1, palette::cocoaDark);
    p.fillPath(card, fill);
    p.strokePath(card, QPen(palette::gold, 2));
    // A photo with a face, and an arrow from it into the popover below.
    const QRectF photo(40, 30, 96, 110);
    QPainterPath frame;
    frame.addRoundedRect(photo, 4, 4);
    p.fillPath(frame, palette::cream);
    // The picture inside the 96 by 110 photo is inset 7 points and leaves 20 at the bottom, like a
    // print's margin.
    const QRectF inner = photo.adjusted(7, 7, -7, -20);
    p.fillRect(inner, QColor(170, 200, 214));
    p.save();
    p.setClipRect(inner);
    p.fillPath(headSilhouette(QPointF(inner.center().x(), inner.center().y() + 14), 80), QColor(150, 40, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 190, 150));
    p.drawEllipse(QPointF(inner.center().x(), inner.center().y() - 8), 15, 19);
    p.restore();
    QPainterPath arrow;
    // The arrow curves from (170, 60) to (240, 140). Its V-shaped head meets at (240, 142) and
    // points down.
    arrow.moveTo(170, 60);
    arrow.cubicTo(230, 50, 250, 90, 240, 140);
    arrow.moveTo(228, 126);
    arrow.lineTo(240, 142);
    arrow.lineTo(252, 128);
    p.strokePath(arrow, QPen(palette::gold, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    return c.image;
}

// The lambda runs during static initialisation of this file, so every name is registered before
// main. The bool only exists to trigger the call. The order across files is not specified by C++.
const bool registered = [] {
    registerScaled(QStringLiteral("choose-bt-camera.png"), [](double s) { return paintSourceButton(Source::Camera, s); });
    registerScaled(QStringLiteral("choose-bt-library.png"), [](double s) { return paintSourceButton(Source::Library, s); });
    registerScaled(QStringLiteral("choose-bt-facebook.png"), [](double s) { return paintSourceButton(Source::Friends, s); });
    registerScaled(QStringLiteral("choose-tips.png"), [](double s) { return paintTips(s); });
    // The phone's overlay covers the 320 x 480 preview; the eye-level label sits at y 162..212.
    registerScaled(QStringLiteral("camera_overlay.png"),
                   [](double s) { return paintCameraOverlay(QSizeF(320, 480), QRectF(65, 90, 190, 250), 187, s); });
    // The tablet oval runs x 184..584, centred on 384 of 768. This entry and the other ones passed
    // false ignore the given scale and draw at 1.0.
    registerScaled(QStringLiteral("camera-overlay-ipad.png"),
                   [](double) { return paintCameraOverlay(QSizeF(768, 1024), QRectF(184, 180, 400, 540), 435, 1.0); }, false);
    registerScaled(QStringLiteral("choice-face-detection.png"), [](double s) { return paintDetectionPicture(s); });
    // Frames 0..7 are registered as indicator 1..8. i is captured by value, so each lambda keeps
    // its own frame.
    for (int i = 0; i < 8; ++i)
        registerScaled(QStringLiteral("activity-indicator%1.png").arg(i + 1), [i](double s) { return paintSpinnerFrame(i, s); });
    registerScaled(QStringLiteral("face-chooser-photo-bg-150.png"), [](double s) { return paintChooserFrame(150, s); });
    registerScaled(QStringLiteral("face-chooser-photo-bg-120.png"), [](double s) { return paintChooserFrame(120, s); });
    registerScaled(QStringLiteral("common-bt-back.png"), [](double s) { return paintBackButton(s); });
    registerScaled(QStringLiteral("adjust-bt-ok.png"), [](double s) { return paintConfirmButton(s, false); });
    registerScaled(QStringLiteral("adjust-bt-ok-pressed.png"), [](double s) { return paintConfirmButton(s, true); });
    registerScaled(QStringLiteral("adjust-bottom-bar.png"), [](double s) { return paintBottomBar(QSizeF(320, 56), s); });
    registerScaled(QStringLiteral("adjust-bottom-bar-ipad.png"), [](double) { return paintBottomBar(QSizeF(768, 72), 1.0); }, false);
    registerScaled(QStringLiteral("home-choose-instructions-ipad.png"), [](double) { return paintInstructions(); }, false);
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
