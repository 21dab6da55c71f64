// The home screen's artwork: background, logo, the gilded frame around the saved-photo grid,
// the start button, the information button and the tablet's three photo-source buttons.
#include "ScreenPaint.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace velm::artwork::screenart {
namespace {

// The logo's font, loaded from the file so every machine draws the same letters.
QFont logoFont(double pointSize)
{
    // The family name is looked up once per process through this function-local static. If the
    // font file cannot be added (id below zero) or gives no family, the name "DejaVu Serif" is
    // used instead, and the system font database decides what that matches.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"));
        const QStringList f = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return f.isEmpty() ? QStringLiteral("DejaVu Serif") : f.first();
    }();
    QFont font(family);
    font.setBold(true);
    // setPixelSize takes an int, so the size is truncated. With the 62-high logo, em is 43.4, and
    // the first letter's 43.4 × 1.16 = 50.344 becomes 50.
    font.setPixelSize(int(pointSize));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// ---- background -------------------------------------------------------------------------

QImage paintBackground(QSizeF size, double scale)
{
    Canvas c(size, scale, true);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const double w = size.width(), h = size.height();
    // Both the base gradient and the rays radiate from this point: the horizontal middle, 30% of
    // the way down.
    const QPointF focus(w / 2, h * 0.30);

    // The radius is 0.75 of the diagonal. For 320 × 568 that is about 489, while the bottom
    // corners lie about 429 from the focus. So they reach roughly 0.88 of the radius, past the
    // 0.45 stop but short of pure cocoaDark.
    QRadialGradient base(focus, std::hypot(w, h) * 0.75);
    base.setColorAt(0.0, QColor(128, 70, 48));
    base.setColorAt(0.45, palette::cocoa);
    base.setColorAt(1.0, palette::cocoaDark);
    p.fillRect(QRectF(0, 0, w, h), base);

    // A sunburst of soft rays from behind the logo, like an old poster.
    const int rays = 28;
    // The reach is the whole diagonal, so from any focus inside the canvas each wedge's far edge
    // lies outside the image and is cut off by it.
    const double reach = std::hypot(w, h);
    // Stepping by two lights every other sector. That gives 14 wedges, each 360/28 ≈ 12.9° wide,
    // alternating with unlit gaps of the same width, so no two wedges overlap.
    for (int i = 0; i < rays; i += 2) {
        const double a0 = 2 * std::numbers::pi * i / rays, a1 = 2 * std::numbers::pi * (i + 1) / rays;
        QPainterPath wedge(focus);
        wedge.lineTo(focus + QPointF(std::cos(a0), std::sin(a0)) * reach);
        wedge.lineTo(focus + QPointF(std::cos(a1), std::sin(a1)) * reach);
        wedge.closeSubpath();
        // Alpha 11 of 255 keeps each ray barely visible. Because the wedges never overlap, no
        // sector is darkened twice.
        p.fillPath(wedge, QColor(255, 214, 150, 11));
    }

    // Fine diagonal hatching.
    p.setPen(QPen(QColor(0, 0, 0, 22), 0.6));
    // The lines run at 45° from (x, 0) to (x + h, h). Starting x at −h lets the early lines enter
    // through the left edge, so the lower-left triangle is hatched too. A line starts every 5
    // units.
    for (double x = -h; x < w; x += 5)
        p.drawLine(QPointF(x, 0), QPointF(x + h, h));

    // Vignette.
    QRadialGradient vignette(QPointF(w / 2, h / 2), std::hypot(w, h) * 0.62);
    // The middle 55% of the radius stays clear. Beyond it the black rises to alpha 150 at the rim.
    // Corners sit at half the diagonal, about 0.81 of the 0.62-diagonal radius, so they get
    // roughly alpha 85.
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 150));
    p.fillRect(QRectF(0, 0, w, h), vignette);
    // The painter is finished before addGrain works on c.image directly, so no painting on the
    // image is still active.
    p.end();
    addGrain(c.image, 7, 4);
    return c.image;
}

// ---- logo ------------------------------------------------------------------------------

QImage paintLogo(QSizeF size, double scale)
{
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // tilt, grow and lift below each hold seven entries and are indexed by letter position. The
    // word and those tables must keep the same length.
    const QString word = QStringLiteral("Quandel");
    // em is 70% of the logo's height: 43.4 for the 62-high logo and 77 for the 110-high one.
    const double em = size.height() * 0.70;

    // Each letter on its own baseline, turned and sized a little differently: a caricature
    // of a wordmark.
    const double tilt[] = {-7, 5, -4, 6, -5, 4, -6};
    const double grow[] = {1.16, 0.92, 1.02, 0.94, 1.06, 0.95, 1.04};
    const double lift[] = {0.02, -0.05, 0.03, -0.04, 0.02, -0.05, 0.01};
    QPainterPath letters;
    double x = 0;
    for (int i = 0; i < word.size(); ++i) {
        QPainterPath glyph;
        const QFont f = logoFont(em * grow[i]);
        // Each glyph is laid out with its baseline origin at (0, 0). Its bounding box can start
        // away from x = 0, which is why b.left() is subtracted when placing it.
        glyph.addText(0, 0, f, word.mid(i, 1));
        const QRectF b = glyph.boundingRect();
        QTransform t;
        // translate is set before rotate, so each glyph turns about its own baseline origin and is
        // then moved into place. Its baseline sits at (0.74 + lift) of the height, e.g. 0.76 × 62
        // = 47.12 for the first letter.
        t.translate(x - b.left(), size.height() * (0.74 + lift[i]));
        t.rotate(tilt[i]);
        letters.addPath(t.map(glyph));
        // The advance uses the unrotated width plus a gap of 3.5% of em (about 1.5 at em 43.4).
        // Tilted letters may therefore touch or spread slightly.
        x += b.width() + em * 0.035;
    }
    // Centre the word.
    const QRectF all = letters.boundingRect();
    // This shifts the whole word so its box is centred, then lifts it 1 unit above the exact
    // centre.
    letters.translate((size.width() - all.width()) / 2 - all.left(), (size.height() - all.height()) / 2 - all.top() - 1);
    // The box is measured again after centring because the gold gradient must span the letters
    // where they now sit.
    const QRectF box = letters.boundingRect();

    p.setPen(Qt::NoPen);
    // Soft drop shadow.
    for (int i = 4; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 26));
        p.drawPath(letters.translated(0, i * 0.9));
    }
    // Dark outline, then the gold face with a light top.
    QPen outline(QColor(58, 26, 16), em * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The pen is 11% of em wide (about 4.8 at em 43.4) and centred on the outline. The gold fill
    // drawn next covers its inner half, so only the outer rim stays dark.
    p.strokePath(letters, outline);
    QLinearGradient gold(box.topLeft(), box.bottomLeft());
    gold.setColorAt(0.0, palette::goldLight);
    gold.setColorAt(0.48, palette::gold);
    // The stops at 0.48 and 0.52 are close together, making an almost hard step across the middle
    // of the letters.
    gold.setColorAt(0.52, QColor(206, 150, 62));
    gold.setColorAt(1.0, QColor(240, 196, 110));
    p.fillPath(letters, gold);
    // A thin inner highlight.
    p.strokePath(letters.translated(0, -0.6), QPen(QColor(255, 248, 220, 90), em * 0.018));
    return c.image;
}

// ---- the gilded frame around the grid ------------------------------------------------------

QImage paintHole(QSizeF size, QRectF inner, double scale)
{
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QRectF outer(QPointF(0, 0), size);
    // This corner radius is shared by the shadow layers and the frame. The bead uses 4 less, so it
    // runs parallel inside the corners.
    const double r = 12;

    // Shadow under the frame.
    for (int i = 6; i >= 1; --i) {
        QPainterPath s;
        // Layer i is inset 2 + 0.4i at the sides. Its top moves down by 3 + 0.6i and its bottom up
        // by only 0.2i. Since the frame stops 5 above the bottom, every layer shows below it, e.g.
        // i = 1 reaches h − 0.2. Six layers at alpha 16 darken where they overlap.
        s.addRoundedRect(outer.adjusted(2 + i * 0.4, 3 + i * 0.6, -2 - i * 0.4, -i * 0.2), r, r);
        p.fillPath(s, QColor(0, 0, 0, 16));
    }
    QPainterPath frame;
    // The frame leaves 2 units at each side and 5 at the bottom, which is where the shadow shows.
    frame.addRoundedRect(outer.adjusted(2, 1, -2, -5), r, r);
    QLinearGradient gold(outer.topLeft(), outer.bottomRight());
    gold.setColorAt(0.0, palette::goldLight);
    gold.setColorAt(0.35, palette::gold);
    gold.setColorAt(0.65, palette::goldDark);
    gold.setColorAt(1.0, QColor(206, 150, 70));
    p.fillPath(frame, gold);
    p.strokePath(frame, QPen(QColor(70, 36, 14), 1.2));

    // A bead moulding in the middle of the frame's width.
    const QRectF bead = QRectF(outer.adjusted(2, 1, -2, -5)).adjusted(5, 5, -5, -5);
    QPainterPath beadPath;
    beadPath.addRoundedRect(bead, r - 4, r - 4);
    p.strokePath(beadPath, QPen(QColor(255, 240, 190, 140), 1.4));
    // A light line followed by a dark copy offset 0.8 down and right makes the bead look raised.
    p.strokePath(beadPath.translated(0.8, 0.8), QPen(QColor(90, 52, 18, 120), 0.8));

    // The recess: a dark velvet under the grid, with an inner shadow along the top.
    const QRectF recess = inner.adjusted(-2, -2, 2, 2);
    QPainterPath hole;
    hole.addRoundedRect(recess, 5, 5);
    QLinearGradient velvet(recess.topLeft(), recess.bottomLeft());
    velvet.setColorAt(0.0, QColor(16, 9, 8));
    velvet.setColorAt(1.0, QColor(44, 22, 18));
    p.fillPath(hole, velvet);
    // The clip keeps the shading bands inside the recess's rounded corners. Save and restore
    // remove the clip again before the rim is stroked.
    p.save();
    p.setClipPath(hole);
    // Six 1-unit bands run down from the top edge with alpha 120, 100, … 20, fading into an inner
    // shadow.
    for (int i = 0; i < 6; ++i)
        p.fillRect(QRectF(recess.left(), recess.top() + i, recess.width(), 1), QColor(0, 0, 0, 120 - i * 20));
    p.restore();
    // The rim is stroked after the clip is gone, so the half of the pen outside the recess is
    // drawn too.
    p.strokePath(hole, QPen(QColor(60, 30, 12), 1.5));
    return c.image;
}

// ---- buttons ---------------------------------------------------------------------------

// A camera: body, lens and viewfinder bump, centred at c, about size wide.
void drawCameraGlyph(QPainter &p, QPointF c, double size, const QColor &colour)
{
    // The body is 0.7 times as tall as it is wide and sits 0.06 size below c. The bump straddles
    // the body's top edge, so the union merges them.
    const double w = size, h = size * 0.7;
    QPainterPath body;
    body.addRoundedRect(QRectF(c.x() - w / 2, c.y() - h / 2 + size * 0.06, w, h), size * 0.12, size * 0.12);
    QPainterPath bump;
    bump.addRoundedRect(QRectF(c.x() - w * 0.2, c.y() - h / 2 - size * 0.06, w * 0.4, size * 0.18), size * 0.05, size * 0.05);
    QPainterPath lens;
    lens.addEllipse(QPointF(c.x(), c.y() + size * 0.07), size * 0.22, size * 0.22);
    QPainterPath inner;
    inner.addEllipse(QPointF(c.x(), c.y() + size * 0.07), size * 0.12, size * 0.12);
    // Subtracting the lens and adding back the smaller inner disc leaves a transparent ring 0.1
    // size wide, e.g. 2.4 units for the 24-unit glyph on the start button.
    p.fillPath(body.united(bump).subtracted(lens).united(inner), colour);
}

// Three stacked photos with a little mountain on the front one.
void drawLibraryGlyph(QPainter &p, QPointF c, double size, const QColor &colour)
{
    const double w = size * 0.78, h = size * 0.6;
    // The cards are drawn back to front. i = 2 is turned −9°, i = 1 stays level, and the front
    // card i = 0 is turned +9° and drawn last, covering the others' outlines.
    for (int i = 2; i >= 0; --i) {
        p.save();
        p.translate(c);
        p.rotate((i - 1) * -9.0);
        const QRectF r(-w / 2, -h / 2, w, h);
        QPainterPath card;
        card.addRoundedRect(r, size * 0.05, size * 0.05);
        if (i == 0) {
            p.fillPath(card, colour);
            QPainterPath hill;
            hill.moveTo(r.left() + w * 0.1, r.bottom() - h * 0.15);
            hill.lineTo(r.left() + w * 0.38, r.top() + h * 0.38);
            hill.lineTo(r.left() + w * 0.58, r.bottom() - h * 0.35);
            hill.lineTo(r.left() + w * 0.7, r.top() + h * 0.5);
            hill.lineTo(r.right() - w * 0.1, r.bottom() - h * 0.15);
            hill.closeSubpath();
            p.fillPath(hill, palette::berryDark);
            // These pen and brush changes last only until the restore below.
            p.setBrush(palette::berryDark);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(r.right() - w * 0.24, r.top() + h * 0.26), size * 0.06, size * 0.06);
        } else {
            p.strokePath(card, QPen(colour, size * 0.05));
        }
        p.restore();
    }
}

// Two friends' heads and shoulders: the albums of the social network.
void drawFriendsGlyph(QPainter &p, QPointF c, double size, const QColor &colour)
{
    // Each figure is a circle for the head, joined with a hump closed along its bottom edge. The
    // union makes head and shoulders one filled shape.
    auto person = [&](QPointF at, double s, const QColor &col) {
        QPainterPath head;
        head.addEllipse(QPointF(at.x(), at.y() - s * 0.22), s * 0.19, s * 0.19);
        QPainterPath body;
        body.moveTo(at.x() - s * 0.36, at.y() + s * 0.36);
        body.cubicTo(at.x() - s * 0.36, at.y() - s * 0.02, at.x() + s * 0.36, at.y() - s * 0.02, at.x() + s * 0.36, at.y() + s * 0.36);
        body.closeSubpath();
        p.fillPath(head.united(body), col);
    };
    // The rear figure is smaller (0.8) and darker, and it is drawn first so the front figure
    // overlaps it.
    person(QPointF(c.x() + size * 0.2, c.y() - size * 0.04), size * 0.8, colour.darker(135));
    person(QPointF(c.x() - size * 0.14, c.y() + size * 0.04), size, colour);
}

QImage paintStartButton(double scale, bool pressed)
{
    const QSizeF size(220, 56);
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // The box leaves 3 units at the top and sides and 6 at the bottom, giving 214 × 47. A radius
    // of half the height (23.5) makes both ends fully round.
    const QRectF box(3, 3, size.width() - 6, size.height() - 9);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    glossyBody(p, shape, box, pressed);
    drawCameraGlyph(p, QPointF(box.left() + 30, box.center().y()), 24, palette::cream);
    return c.image;
}

QImage paintInfoButton(double scale, double side)
{
    Canvas c(QSizeF(side, side), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QPointF centre(side / 2, side / 2);
    // The 2-unit margin leaves room for the rim and the offset shadow. A side of 30 gives r = 13.
    const double r = side / 2 - 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(centre + QPointF(0, 1), r, r);
    p.setBrush(QColor(40, 22, 16, 160));
    // The rim pen is 7% of the side (2.1 for 30) and centred on the circle, so about 1 unit of it
    // falls outside r, within the margin.
    p.setPen(QPen(palette::gold, side * 0.07));
    p.drawEllipse(centre, r, r);
    // The "i": a dot and a stem.
    p.setPen(Qt::NoPen);
    p.setBrush(palette::cream);
    // The dot is centred 0.45 r above the middle. The stem starts 0.18 r above the middle and is
    // 0.8 r long.
    p.drawEllipse(QPointF(centre.x(), centre.y() - r * 0.45), side * 0.07, side * 0.07);
    p.drawRoundedRect(QRectF(centre.x() - side * 0.06, centre.y() - r * 0.18, side * 0.12, r * 0.8), side * 0.04, side * 0.04);
    return c.image;
}

// The button is always painted at scale 1.0, and its registrations ignore their scale argument.
// Glyph 0 is the camera, 1 the photo stack, and any other value the two figures.
QImage paintSourceButton(int glyph)
{
    const double side = 110;
    Canvas c(QSizeF(side, side), 1.0, false);
    QPainter p(&c.image);
    beginPoints(p, 1.0);
    const QRectF box(5, 4, side - 10, side - 10);
    QPainterPath shape;
    shape.addEllipse(box);
    glossyBody(p, shape, box);
    const QPointF centre = box.center();
    if (glyph == 0)
        drawCameraGlyph(p, centre, 46, palette::cream);
    else if (glyph == 1)
        drawLibraryGlyph(p, centre, 52, palette::cream);
    else
        drawFriendsGlyph(p, centre, 50, palette::cream);
    return c.image;
}

// The phone's frame is 280 x 326 with the grid's 254 x 298 at (13, 14); the tablet's
// 380 x 600 with 336 x 572 at (22, 14). The home screen's layout uses the same numbers.
const bool registered = [] {
    // The lambdas capture nothing and pass fixed sizes. The whole block runs once, when this
    // file's namespace-scope constant is initialised.
    registerScaled(QStringLiteral("home-background.jpg"), [](double s) { return paintBackground(QSizeF(320, 568), s); });
    registerScaled(QStringLiteral("home-background-ipad.jpg"), [](double s) { return paintBackground(QSizeF(768, 1024), s); }, false);
    registerScaled(QStringLiteral("home-logo.png"), [](double s) { return paintLogo(QSizeF(250, 62), s); });
    registerScaled(QStringLiteral("home-logo-ipad.png"), [](double s) { return paintLogo(QSizeF(440, 110), s); }, false);
    registerScaled(QStringLiteral("home-hole.png"), [](double s) { return paintHole(QSizeF(280, 326), QRectF(13, 14, 254, 298), s); });
    registerScaled(QStringLiteral("home-hole-ipad.png"), [](double s) { return paintHole(QSizeF(380, 600), QRectF(22, 14, 336, 572), s); }, false);
    registerScaled(QStringLiteral("home-bt-start.png"), [](double s) { return paintStartButton(s, false); });
    registerScaled(QStringLiteral("home-bt-start-pressed.png"), [](double s) { return paintStartButton(s, true); });
    registerScaled(QStringLiteral("home-bt-info.png"), [](double s) { return paintInfoButton(s, 30); });
    registerScaled(QStringLiteral("home-bt-info-ipad.png"), [](double s) { return paintInfoButton(s, 34); }, false);
    registerScaled(QStringLiteral("home-bt-camera-ipad.png"), [](double) { return paintSourceButton(0); }, false);
    registerScaled(QStringLiteral("home-bt-library-ipad.png"), [](double) { return paintSourceButton(1); }, false);
    registerScaled(QStringLiteral("home-bt-facebook-ipad.png"), [](double) { return paintSourceButton(2); }, false);
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
