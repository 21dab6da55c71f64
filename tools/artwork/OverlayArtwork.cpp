// The caricature's blemish overlays ("QL_*.png"). They are multiplied onto the warped photo,
// so only their darkening counts: transparent pixels leave the skin alone. Each is drawn for
// the place the caricature puts it (placed, sized and turned by the face geometry; only the
// aspect of the image enters the geometry), in units of the eye distance e:
//
//   QL_cerne_d / _g   0.6 e wide, 2:1, centred 0.15 e below the (warped) right / left eye:
//                     the eye's centre sits on the top edge
//   QL_bouton_1       small spot (0.13 to 0.22 e), square; _desat: the greyer spot for flat photos
//   QL_chin           1.2 e square beside the left-eye side's mouth corner: the fold from the
//                     nose wing around the corner down to the jowl
//   QL_bouton_3       0.55 e square below the other mouth corner: a cluster of spots
//   QL_front          2.5 e wide, 2.5:1, on the forehead: furrows and frown lines; the face's
//                     middle is 0.2 e right of the image's middle
//   QL_left / _right  1.0 e square on the left upper cheek (crow's feet, crease under the eye,
//                     freckles) and the right lower cheek (fold, hollow, a mole)
#include "Artwork.h"
#include "SkinPaint.h"

namespace velm::artwork {

namespace {

// Darkening colours (their complement is what multiply takes away).
const QColor kShadow(150, 104, 96);   // warm skin shadow
const QColor kUnderEye(128, 96, 118); // violet-brown of dark circles
const QColor kCrease(92, 52, 44);     // the bottom of a wrinkle
const QColor kRed(222, 118, 104);     // inflamed skin
const QColor kSpot(150, 78, 62);      // a spot's core
const QColor kFreckle(168, 112, 78);  // freckles and age spots
const QColor kMole(96, 62, 48);

// Fades a canvas to nothing over margin pixels at every edge (smooth step), so no overlay
// shows its rectangle.
void fadeEdges(QImage &img, double margin)
{
    const double w = img.width(), h = img.height();
    fadeBy(img, [&](int x, int y) {
        auto ramp = [margin](double d) {
            const double t = std::clamp(d / margin, 0.0, 1.0);
            return t * t * (3 - 2 * t);
        };
        return ramp(x + 0.5) * ramp(w - x - 0.5) * ramp(y + 0.5) * ramp(h - y - 0.5);
    });
}

// Elliptical fade: 1 inside, to 0 at the ellipse inscribed in the canvas.
void fadeOval(QImage &img, double inner)
{
    const double cx = img.width() / 2.0, cy = img.height() / 2.0;
    fadeBy(img, [&](int x, int y) {
        const double dx = (x + 0.5 - cx) / cx, dy = (y + 0.5 - cy) / cy;
        const double r = std::sqrt(dx * dx + dy * dy);
        const double t = std::clamp((1.0 - r) / (1.0 - inner), 0.0, 1.0);
        return t * t * (3 - 2 * t);
    });
}

QImage mirrored(const QImage &img)
{
    return img.mirrored(true, false);
}

// ---- Dark circle under the right eye (the left one is its mirror image).

QImage cerneRight()
{
    const int W = 320, H = 160;  // 533 px a unit of e; the eye's middle at (160, 0), the nose toward x = 0
    QImage img = transparentCanvas(W, H);
    Rng rng(0xCE12);
    // The lower lid: high at the corners, lowest under the pupil.
    auto lid = [](double x) {
        const double u = (x - 160.0) / 130.0;
        return 8.0 + 30.0 * std::max(0.0, 1.0 - u * u);
    };
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The hollow under the lid, strongest toward the nose.
        for (double x = 22; x <= 298; x += 3) {
            const double u = (x - 160.0) / 138.0;
            const double along = std::max(0.0, 1.0 - u * u);
            const double inner = 0.7 + 0.3 * std::clamp(-u, 0.0, 1.0);
            const double thick = 16 + 30 * std::sqrt(along);
            softEllipse(p, QPointF(x + rng.gauss(1.5), lid(x) + 4 + thick * 0.55), 22 + 10 * along, thick * 0.75, 0,
                        kUnderEye, 0.1 * inner * (0.35 + 0.65 * along));
        }
    }
    // The lid's own shadow.
    QPainterPath lidLine;
    lidLine.moveTo(28, lid(28) + 6);
    for (double x = 40; x <= 292; x += 12)
        lidLine.lineTo(x, lid(x) + 7);
    crease(img, lidLine, 12, kShadow, 0.36, 3, 0.25, 0.35);
    // Tear trough: from the inner corner down toward the nose.
    QPainterPath trough;
    trough.moveTo(56, 28);
    trough.cubicTo(44, 55, 30, 80, 18, 110);
    crease(img, trough, 22, kUnderEye, 0.3, 6, 0.2, 0.6);
    // The bag's lower crease, sagging more than the lid.
    QPainterPath bag;
    bag.moveTo(62, 74);
    bag.cubicTo(108, 110, 205, 114, 262, 76);
    crease(img, bag.translated(0, 8), 20, kShadow, 0.2, 5);
    crease(img, bag, 7, kCrease, 0.36, 2);
    // Fine lines at the outer corner.
    for (int i = 0; i < 3; ++i) {
        QPainterPath l;
        const double y0 = 36 + i * 12;
        l.moveTo(264, y0);
        l.cubicTo(280, y0 + 3 + i * 2, 292, y0 + 8 + i * 4, 306, y0 + 14 + i * 6);
        crease(img, l, 4, kCrease, 0.16, 1, 0.4, 0.4);
    }
    blur(img, 2);
    fadeEdges(img, 14);
    return img;
}

// ---- Spots.

void paintSpot(QPainter &p, QPointF c, double r, double strength, bool grey, Rng &rng)
{
    auto tone = [grey](QColor col) {
        if (!grey)
            return col;
        // The low-contrast spot: most of the colour taken out, a little warmth kept.
        const int g = (col.red() + col.green() + col.blue()) / 3;
        return QColor((col.red() + 3 * g) / 4, (col.green() + 3 * g) / 4, (col.blue() + 3 * g) / 4);
    };
    const double k = strength * (grey ? 0.7 : 1.0);
    // Inflamed halo, slightly irregular.
    for (int i = 0; i < 5; ++i)
        softEllipse(p, c + QPointF(rng.gauss(r * 0.06), rng.gauss(r * 0.06)), r * rng.range(0.8, 0.95),
                    r * rng.range(0.7, 0.9), rng.range(0, 180), tone(kRed), 0.13 * k);
    // The raised bump: shaded on its lower right (light from above left).
    softEllipse(p, c + QPointF(r * 0.1, r * 0.14), r * 0.5, r * 0.42, 30, tone(QColor(184, 96, 84)), 0.36 * k, 0.2);
    // Core.
    softDot(p, c + QPointF(-r * 0.04, -r * 0.04), r * 0.22, tone(kSpot), 0.42 * k, 0.3);
}

QImage spot(bool grey)
{
    const int S = 96;
    QImage img = transparentCanvas(S, S);
    Rng rng(0xB011);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        paintSpot(p, QPointF(48, 48), 44, 1.0, grey, rng);
    }
    blur(img, 1);
    fadeOval(img, 0.8);
    return img;
}

QImage spotCluster()
{
    const int S = 200;
    QImage img = transparentCanvas(S, S);
    Rng rng(0xB033);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Irritated patch under the cluster.
        for (int i = 0; i < 14; ++i)
            softEllipse(p, QPointF(rng.range(70, 135), rng.range(70, 135)), rng.range(25, 45), rng.range(18, 35),
                        rng.range(0, 180), kRed, 0.04);
        paintSpot(p, QPointF(86, 98), 30, 0.95, false, rng);
        paintSpot(p, QPointF(136, 72), 20, 0.85, false, rng);
        paintSpot(p, QPointF(122, 142), 15, 0.8, false, rng);
        paintSpot(p, QPointF(58, 146), 10, 0.55, false, rng);
        paintSpot(p, QPointF(152, 118), 8, 0.5, false, rng);
    }
    blur(img, 1);
    fadeOval(img, 0.75);
    return img;
}

// ---- Fold beside the mouth (left-eye side: the mouth lies toward larger x).

QImage chinFold()
{
    const int S = 400;  // 1.2 e: 333 px a unit of e; (200, 200) is M + 0.4 H + 0.1 V
    QImage img = transparentCanvas(S, S);
    Rng rng(0xC41);
    auto at = [](double u, double v) { return QPointF(200 + 333 * u, 200 + 333 * v); };
    QPainterPath fold;
    fold.moveTo(at(0.19, -0.55));
    fold.cubicTo(at(0.06, -0.42), at(-0.12, -0.25), at(-0.18, -0.02));
    fold.cubicTo(at(-0.21, 0.12), at(-0.18, 0.26), at(-0.12, 0.38));
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Jowl: a soft heaviness outside the lower fold.
        softEllipse(p, at(-0.34, 0.3), 70, 110, -12, kShadow, 0.1);
        mottle(p, rng, QRectF(20, 20, 360, 360), 160, 3, 8, kFreckle, 0.07, [](QPointF) { return 1.0; });
    }
    // The cheek hangs over the fold: a broad shadow on the mouth side, then the crease.
    crease(img, fold.translated(16, 4), 60, kShadow, 0.26, 10, 0.3, 0.55);
    crease(img, fold.translated(5, 1), 20, kShadow, 0.26, 4, 0.25, 0.55);
    crease(img, fold, 8, kCrease, 0.4, 2, 0.25, 0.6);
    // A short crease out of the mouth corner.
    QPainterPath corner;
    corner.moveTo(at(-0.02, -0.12));
    corner.cubicTo(at(-0.06, -0.06), at(-0.08, 0.02), at(-0.07, 0.1));
    crease(img, corner, 6, kCrease, 0.16, 2, 0.4, 0.4);
    blur(img, 1);
    fadeOval(img, 0.6);
    return img;
}

// ---- Forehead furrows and frown lines.

QImage forehead()
{
    const int W = 1000, H = 400;  // 2.5 e: 400 px a unit of e; the face's middle at x = 580
    QImage img = transparentCanvas(W, H);
    Rng rng(0xF40);
    const double mid = 580;
    const double eyeLine = 420;  // just under the bottom edge
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        mottle(p, rng, QRectF(120, 20, 800, 360), 220, 6, 20, kFreckle, 0.05, [](QPointF) { return 1.0; });
        // Soft frown furrows between the brows.
        softEllipse(p, QPointF(mid - 30, eyeLine - 120), 18, 48, -6, kShadow, 0.18);
        softEllipse(p, QPointF(mid + 32, eyeLine - 112), 16, 40, 8, kShadow, 0.14);
    }
    // Furrows, arched a little and wavering, each in one to three pieces of unequal depth.
    const double heights[] = {0.56, 0.7, 0.84};
    for (int i = 0; i < 3; ++i) {
        const double y0 = eyeLine - 400 * heights[i];
        const double half = 290 + 45 * i + rng.range(-25, 25);
        const double arch = 12 + 5 * i;
        const double phase = rng.range(0, 6.28);
        double a = -half;
        while (a < half - 60) {
            const double b = std::min(half, a + rng.range(180, 420));
            QPainterPath line;
            for (int s = 0; s <= 40; ++s) {
                const double x = a + (b - a) * s / 40.0;
                const double u = x / half;
                const double y = y0 - arch * (1 - u * u) + 5 * std::sin(phase + x / 70.0) + 2 * std::sin(x / 23.0);
                if (s == 0)
                    line.moveTo(mid + x, y);
                else
                    line.lineTo(mid + x, y);
            }
            const double depth = (1.0 - 0.2 * i) * rng.range(0.7, 1.0);
            crease(img, line.translated(0, 10), 30, kShadow, 0.18 * depth, 7, 0.3, 0.3);
            crease(img, line, 9, kCrease, 0.4 * depth, 2, 0.3, 0.3);
            a = b + rng.range(10, 50);
        }
    }
    // Fine frown creases, the left one longer.
    for (int side = -1; side <= 1; side += 2) {
        QPainterPath l;
        const double x = mid + side * 30;
        const double len = side < 0 ? 95 : 70;
        l.moveTo(x + side * 4, eyeLine - 72);
        l.cubicTo(x, eyeLine - 100, x - side * 3, eyeLine - 130, x - side * 2, eyeLine - 72 - len);
        crease(img, l, 6, kCrease, 0.22, 2, 0.35, 0.35);
    }
    blur(img, 2);
    // Fade toward the temples and the hairline.
    fadeBy(img, [&](int x, int y) {
        const double dx = (x - mid) / 470.0;
        const double across = std::clamp((1.0 - std::abs(dx)) / 0.35, 0.0, 1.0);
        const double top = std::clamp(y / 40.0, 0.0, 1.0), bottom = std::clamp((H - y) / 25.0, 0.0, 1.0);
        return across * across * (3 - 2 * across) * top * bottom;
    });
    return img;
}

// ---- Upper cheek under the left eye (the eye's outer corner near (150, 0); outward is -x).

QImage cheekLeft()
{
    const int S = 400;  // 1.0 e
    QImage img = transparentCanvas(S, S);
    Rng rng(0x1EF7);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Hollow under the cheekbone.
        for (int i = 0; i < 8; ++i)
            softEllipse(p, QPointF(110 + i * 28, 300 + i * 8 + rng.gauss(6)), 70, 38, 16, kShadow, 0.04);
        // Freckles and an age spot.
        for (int i = 0; i < 22; ++i)
            softDot(p, QPointF(rng.range(90, 330), rng.range(90, 300)), rng.range(4, 10), kFreckle, rng.range(0.2, 0.4),
                    0.3);
        softDot(p, QPointF(236, 226), 13, QColor(150, 96, 70), 0.35, 0.35);
        mottle(p, rng, QRectF(20, 20, 360, 360), 120, 4, 10, kFreckle, 0.06, [](QPointF) { return 1.0; });
    }
    // Crow's feet fanning out from the outer corner.
    const QPointF corner(150, 6);
    for (int i = 0; i < 5; ++i) {
        const double rad = (196 + i * 11 + rng.gauss(2)) * std::numbers::pi / 180.0;
        const QPointF dir(std::cos(rad), -std::sin(rad));
        const QPointF normal(-dir.y(), dir.x());
        const double len = rng.range(70, 125);
        QPainterPath l;
        l.moveTo(corner + dir * 26);
        l.quadTo(corner + dir * (26 + len / 2) + normal * rng.range(-8, 10), corner + dir * (26 + len));
        crease(img, l, 5, kCrease, rng.range(0.14, 0.24), 1, 0.25, 0.5);
    }
    // The fold where the lower lid meets the cheek: an arc under the eye (its middle near
    // x = 240), rising toward both corners.
    QPainterPath lower;
    lower.moveTo(70, 58);
    lower.cubicTo(130, 132, 290, 150, 362, 84);
    crease(img, lower.translated(0, 12), 46, kShadow, 0.16, 12, 0.3, 0.35);
    crease(img, lower, 9, kCrease, 0.16, 4, 0.3, 0.35);
    blur(img, 1);
    fadeEdges(img, 40);
    return img;
}

// ---- Lower cheek on the right (the mouth corner near (120, 300), the nose wing near (40, 110)).

QImage cheekRight()
{
    const int S = 400;  // 1.0 e
    QImage img = transparentCanvas(S, S);
    Rng rng(0x21647);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Hollow of the cheek.
        for (int i = 0; i < 9; ++i)
            softEllipse(p, QPointF(250 + i * 12 + rng.gauss(5), 120 + i * 22), 60, 34, 60, kShadow, 0.045);
        // A mole and a few freckles.
        softDot(p, QPointF(292, 176), 9, kMole, 0.6, 0.55);
        for (int i = 0; i < 12; ++i)
            softDot(p, QPointF(rng.range(230, 370), rng.range(40, 260)), rng.range(3.5, 8), kFreckle,
                    rng.range(0.18, 0.35), 0.3);
        mottle(p, rng, QRectF(20, 20, 360, 360), 120, 4, 10, kFreckle, 0.06, [](QPointF) { return 1.0; });
    }
    QPainterPath fold;
    fold.moveTo(48, 96);
    fold.cubicTo(120, 150, 190, 215, 212, 300);
    fold.cubicTo(220, 330, 218, 350, 214, 366);
    crease(img, fold.translated(-16, 6), 60, kShadow, 0.24, 10, 0.3, 0.55);
    crease(img, fold.translated(-4, 1), 20, kShadow, 0.24, 4, 0.25, 0.55);
    crease(img, fold, 8, kCrease, 0.38, 2, 0.25, 0.6);
    blur(img, 1);
    fadeEdges(img, 40);
    return img;
}

} // namespace

VELM_ARTWORK("QL_cerne_d.png", [] { return cerneRight(); });
VELM_ARTWORK("QL_cerne_g.png", [] { return mirrored(cerneRight()); });
VELM_ARTWORK("QL_bouton_1.png", [] { return spot(false); });
VELM_ARTWORK("QL_bouton_1_desat.png", [] { return spot(true); });
VELM_ARTWORK("QL_bouton_3.png", [] { return spotCluster(); });
VELM_ARTWORK("QL_chin.png", [] { return chinFold(); });
VELM_ARTWORK("QL_front.png", [] { return forehead(); });
VELM_ARTWORK("QL_left.png", [] { return cheekLeft(); });
VELM_ARTWORK("QL_right.png", [] { return cheekRight(); });

} // namespace velm::artwork
