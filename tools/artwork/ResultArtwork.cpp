// The result screen's artwork: the curtain (a theatre curtain of red velvet under a gilded
// valance) and its text, the shake hint, the two bars, the share-button background and the
// buttons' icons.
#include "ScreenPaint.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace velm::artwork::screenart {
namespace {

// kPi comes from <numbers>, which avoids relying on M_PI.
constexpr double kPi = std::numbers::pi;

// The family is looked up once, through a static local. If the font file fails to load or has no
// families, the plain family name is used. The size is rounded to whole pixels, so h * 0.34 for h
// = 76 (25.84) becomes 26.
QFont serifFont(double pixelSize)
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"));
        const QStringList f = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return f.isEmpty() ? QStringLiteral("DejaVu Serif") : f.first();
    }();
    QFont font(family);
    font.setBold(true);
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Works like serifFont but uses the sans file and its fallback name.
QFont sansFont(double pixelSize)
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
        const QStringList f = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return f.isEmpty() ? QStringLiteral("DejaVu Sans") : f.first();
    }();
    QFont font(family);
    font.setBold(true);
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// ---- the curtain -----------------------------------------------------------------------

// Light on the velvet across x in 0..1 of one drape: deep folds with smaller ones between.
double foldLight(double x, double folds)
{
    // Hand-hung folds are not even: the phase wanders slowly across the curtain.
    const double xw = x + 0.022 * std::sin(x * 9.0 + 0.7) + 0.012 * std::sin(x * 23.0);
    // Term a gives folds full cycles across x 0..1, and term b runs 2.15 times faster with a phase
    // shift, adding the smaller folds.
    const double a = std::sin(xw * folds * 2 * kPi);
    const double b = std::sin(xw * folds * 4.3 * kPi + 1.3);
    // 0.5 ± 0.38 ± 0.12 keeps the light in 0..1 even when both sines peak together.
    return 0.5 + 0.38 * a + 0.12 * b;
}

// Paints the curtain pixel by pixel first, then uses a painter for the seam, valance, fringe and
// lighting, and adds grain last.
QImage paintCurtain(QSizeF size, double scale)
{
    Canvas c(size, scale, true);
    const double w = size.width(), h = size.height();
    const int pw = c.image.width(), ph = c.image.height();
    // The fold count is w / 40, rounded, with a minimum of 4: 8 folds at width 320 and 19 at 768.
    const double folds = std::max(4.0, std::round(w / 40.0));
    // Velvet, pixel by pixel: the folds' light, gathered a little towards the bottom, darker at
    // the top under the valance and at the floor.
    for (int py = 0; py < ph; ++py) {
        // Each pixel is written as a QRgb straight through the scan line, without a painter.
        auto *line = reinterpret_cast<QRgb *>(c.image.scanLine(py));
        // py / scale turns the pixel row into points. v then runs from 0 at the top to 1 at the
        // floor.
        const double y = py / scale;
        const double v = y / h;
        // The sway is multiplied by a factor that is 0 at both side edges and 0.5 in the middle,
        // so the folds bend only away from the edges.
        const double sway = 0.018 * std::sin(v * 3.1 + 0.4);
        // The shade rises from 0.78 at the top to 1.0 at v = 0.625, where v * 1.6 reaches 1. The
        // v^6 term then takes it down to 0.78 + 0.22 - 0.25 = 0.75 at the floor.
        const double shade = 0.78 + 0.22 * std::sin(std::min(1.0, v * 1.6) * kPi / 2) - 0.25 * std::pow(v, 6);
        for (int px = 0; px < pw; ++px) {
            // x is the pixel's place across the width, from 0 to 1, plus the sway.
            const double x = px / scale / w + sway * (0.5 - std::abs(px / double(pw) - 0.5));
            const double l = std::clamp(foldLight(x, folds), 0.0, 1.0);
            const double k = shade * (0.35 + 0.9 * std::pow(l, 1.4));
            // The sheen shows only near the peaks. l = 0.9 gives about 0.35 × 0.35, but l = 0.5
            // gives almost nothing.
            const double sheen = std::pow(l, 10) * 0.35 * shade;
            // At full light with shade 1, k = 1.25 and the sheen is 0.35. Red is 187 + 89 = 276
            // and is clamped to 255; green is 69 and blue is 80.
            const int r = std::clamp(int(150 * k + 255 * sheen), 0, 255);
            const int g = std::clamp(int(22 * k + 120 * sheen), 0, 255);
            const int b = std::clamp(int(34 * k + 110 * sheen), 0, 255);
            line[px] = qRgb(r, g, b);
        }
    }
    QPainter p(&c.image);
    beginPoints(p, scale);

    // The two drapes meet in the middle: a shadowed seam.
    QLinearGradient seam(w / 2 - 10, 0, w / 2 + 10, 0);
    seam.setColorAt(0, QColor(0, 0, 0, 0));
    seam.setColorAt(0.5, QColor(20, 0, 4, 170));
    seam.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(w / 2 - 10, 0, 20, h), seam);

    // The valance: a swag of velvet with a scalloped hem, gold braid and fringe.
    const double valance = std::max(46.0, h * 0.1);
    // The swag count is w / 110, rounded, with a minimum of 3: 3 at width 320 and 7 at 768.
    const int swags = std::max(3, int(std::round(w / 110.0)));
    QPainterPath hem;
    hem.moveTo(0, 0);
    hem.lineTo(w, 0);
    hem.lineTo(w, valance * 0.7);
    // The path reaches the right edge first, so the swags run from right to left. With both
    // control points at 1.15 × valance and the ends at 0.7, each swag dips to about 1.04 ×
    // valance.
    for (int i = swags; i > 0; --i) {
        const double x1 = w * i / swags, x0 = w * (i - 1) / swags;
        hem.cubicTo(QPointF(x1 - (x1 - x0) * 0.2, valance * 1.15), QPointF(x0 + (x1 - x0) * 0.2, valance * 1.15),
                    QPointF(x0, valance * 0.7));
    }
    hem.closeSubpath();
    // Six copies, 1.2 points apart at alpha 22 each, overlap into a shadow that is darkest just
    // under the hem.
    for (int i = 6; i >= 1; --i)
        p.fillPath(hem.translated(0, i * 1.2), QColor(0, 0, 0, 22));
    QLinearGradient drape(0, 0, 0, valance * 1.15);
    drape.setColorAt(0, QColor(70, 8, 16));
    drape.setColorAt(0.6, QColor(150, 26, 38));
    drape.setColorAt(1, QColor(96, 14, 24));
    p.fillPath(hem, drape);
    // Soft gathers on the swags.
    p.save();
    // The clip keeps the gathers inside the velvet of the valance.
    p.setClipPath(hem);
    for (int i = 0; i < swags; ++i) {
        const double x0 = w * i / swags, x1 = w * (i + 1) / swags;
        for (int k = 1; k <= 3; ++k) {
            QPainterPath gather;
            // Three sagging curves per swag, at 0.45, 0.65 and 0.85 of the valance, each get a
            // faint light stroke with a dark one 2.5 points below.
            const double y = valance * (0.25 + 0.2 * k);
            gather.moveTo(x0, y - valance * 0.2);
            gather.quadTo(QPointF((x0 + x1) / 2, y + valance * 0.25), QPointF(x1, y - valance * 0.2));
            p.strokePath(gather, QPen(QColor(255, 150, 150, 26), 2.2));
            p.strokePath(gather.translated(0, 2.5), QPen(QColor(0, 0, 0, 40), 1.6));
        }
    }
    p.restore();
    // Gold braid along the hem and fringe below it.
    p.strokePath(hem, QPen(palette::goldDark, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.strokePath(hem, QPen(palette::gold, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillRect(QRectF(0, 0, w, 3), palette::goldDark);
    for (int i = 0; i < swags; ++i) {
        const double x0 = w * i / swags, x1 = w * (i + 1) / swags;
        // Strands start at t = 0.04 and step by 0.035 while t stays below 0.97, which gives about
        // 27 per swag.
        for (double t = 0.04; t < 0.97; t += 0.035) {
            // The hem's curve, evaluated where the fringe hangs.
            const double u = 1 - t;
            const double y0 = valance * 0.7, yc = valance * 1.15;
            // This uses the hem's cubic with the same end and control heights. The curve's y is
            // symmetric, so running the swag left to right gives the same heights. x is taken as
            // linear in t, so the strands follow the hem closely, not exactly.
            const double y = u * u * u * y0 + 3 * u * u * t * yc + 3 * u * t * t * yc + t * t * t * y0;
            const double x = x0 + (x1 - x0) * t;
            // Strand length varies between 5 and 9 points with t and the swag index, so
            // neighbouring swags don't repeat.
            const double len = 7 + 2 * std::sin(t * 37 + i);
            p.setPen(QPen(palette::goldDark, 1.3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(x, y + 1), QPointF(x, y + len));
            p.setPen(QPen(palette::goldLight, 0.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(x - 0.3, y + 1), QPointF(x - 0.3, y + len - 1.5));
        }
    }
    // Warm footlights from below and a vignette.
    QRadialGradient footlight(QPointF(w / 2, h * 1.05), w * 0.9);
    footlight.setColorAt(0, QColor(255, 190, 120, 60));
    footlight.setColorAt(1, QColor(255, 190, 120, 0));
    p.fillRect(QRectF(0, 0, w, h), footlight);
    // The vignette is clear out to 60% of its radius, which is 0.6 of the diagonal, and darkens to
    // alpha 140 at its edge.
    QRadialGradient vignette(QPointF(w / 2, h / 2), std::hypot(w, h) * 0.6);
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 140));
    p.fillRect(QRectF(0, 0, w, h), vignette);
    // The painter is ended before the image goes to addGrain.
    p.end();
    addGrain(c.image, 21, 3);
    return c.image;
}

// "The artist is at work" in gold, with a thin flourish under it.
QImage paintCurtainText(QSizeF size, double scale)
{
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const double w = size.width(), h = size.height();
    const QString line1 = QStringLiteral("The artist is at work");
    const QString line2 = QStringLiteral("your caricature is coming");
    QPainterPath t1, t2;
    // At the registered height of 76, the first line asks for 26 pixels and the second for 14.
    const QFont big = serifFont(h * 0.34), small = serifFont(h * 0.19);
    t1.addText(0, 0, big, line1);
    t2.addText(0, 0, small, line2);
    // Each line fits the width with a margin.
    for (QPainterPath *t : {&t1, &t2}) {
        // k only shrinks a line, never grows it. At width 280, a line wider than 263.2 points is
        // scaled down to fit.
        const double k = std::min(1.0, w * 0.94 / t->boundingRect().width());
        *t = QTransform::fromScale(k, k).map(*t);
    }
    const QRectF b1 = t1.boundingRect(), b2 = t2.boundingRect();
    // Each line is centred by its own bounding box: the first at 0.38 of the height and the second
    // at 0.84. The flourish goes between them at 0.62.
    t1.translate(w / 2 - b1.center().x(), h * 0.38 - b1.center().y());
    t2.translate(w / 2 - b2.center().x(), h * 0.84 - b2.center().y());
    for (const QPainterPath *t : {&t1, &t2}) {
        // A dark halo keeps the gold readable on the bright folds.
        for (int i = 4; i >= 1; --i)
            p.strokePath(*t, QPen(QColor(40, 0, 8, 26), i * 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Three copies, 0.7 points apart, give a soft shadow under the glyphs before the gold
        // fill.
        for (int i = 3; i >= 1; --i)
            p.fillPath(t->translated(0, i * 0.7), QColor(30, 0, 6, 70));
        // The gradient spans each line's own box, so both lines run from light gold to dark gold
        // however big they are.
        QLinearGradient gold(0, t->boundingRect().top(), 0, t->boundingRect().bottom());
        gold.setColorAt(0, palette::goldLight);
        gold.setColorAt(0.55, palette::gold);
        gold.setColorAt(1, palette::goldDark);
        p.fillPath(*t, gold);
    }
    // A flourish between the lines.
    const double y = h * 0.62;
    // Two S-shaped cubics from 0.25 to 0.75 of the width meet at the centre, where a gold dot
    // covers the join.
    QPainterPath flourish;
    flourish.moveTo(w * 0.25, y);
    flourish.cubicTo(QPointF(w * 0.38, y - 5), QPointF(w * 0.44, y + 5), QPointF(w * 0.5, y));
    flourish.cubicTo(QPointF(w * 0.56, y - 5), QPointF(w * 0.62, y + 5), QPointF(w * 0.75, y));
    p.strokePath(flourish, QPen(palette::gold, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.setPen(Qt::NoPen);
    p.setBrush(palette::goldLight);
    p.drawEllipse(QPointF(w * 0.5, y), 2.2, 2.2);
    return c.image;
}

// ---- shake hint --------------------------------------------------------------------------

// The desktop's ways to compare on a dark card: the key caps of Ctrl+Shift+S, then a mouse
// with its right button lit beside "right-click: Shake", then "to compare". The window's Shake
// entry and shortcut (MotionEvents) are what it names.
QImage paintShakeHint(double scale)
{
    const QSizeF size(170, 130);
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const QRectF card(4, 4, size.width() - 8, size.height() - 8);
    QPainterPath box;
    box.addRoundedRect(card, 16, 16);
    // Three shadow copies, 1 to 3 points down, give the card a soft drop shadow.
    for (int i = 3; i >= 1; --i)
        p.fillPath(box.translated(0, i), QColor(0, 0, 0, 40));
    p.fillPath(box, QColor(24, 14, 11, 215));
    p.strokePath(box, QPen(QColor(226, 178, 88, 200), 1.5));

    // The text is laid on a zero baseline, so callers place it by its bounding box, not by the
    // baseline.
    auto textPath = [](const QString &text, double pixelSize) {
        QPainterPath path;
        path.addText(0, 0, sansFont(pixelSize), text);
        return path;
    };
    // put takes the path by value, so moving it to centre does not change the caller's path. It
    // fills a dark copy 1 point lower first.
    auto put = [&](QPainterPath path, QPointF centre, const QColor &colour) {
        path.translate(centre - path.boundingRect().center());
        p.fillPath(path.translated(0, 1), QColor(0, 0, 0, 120));
        p.fillPath(path, colour);
    };

    // Row 1: the key caps.
    struct Key {
        QString label;
        double width;
    };
    const Key keys[] = {{QStringLiteral("Ctrl"), 40}, {QStringLiteral("Shift"), 44}, {QStringLiteral("S"), 26}};
    const double plus = 14, capH = 26;
    // The row is 40 + 44 + 26 wide plus two 14-point plus gaps, 138 in all, so it starts at (170 -
    // 138) / 2 = 16.
    double total = 2 * plus;
    for (const Key &k : keys)
        total += k.width;
    double x = (size.width() - total) / 2;
    const double capY = 18;
    for (int i = 0; i < 3; ++i) {
        const QRectF cap(x, capY, keys[i].width, capH);
        QPainterPath body;
        body.addRoundedRect(cap, 5, 5);
        p.fillPath(body.translated(0, 2), QColor(0, 0, 0, 150));
        QLinearGradient face(cap.topLeft(), cap.bottomLeft());
        face.setColorAt(0, palette::cream);
        face.setColorAt(1, QColor(214, 196, 164));
        p.fillPath(body, face);
        p.strokePath(body, QPen(palette::goldDark, 1));
        QPainterPath label = textPath(keys[i].label, 12);
        // Each label is centred in its cap by its bounding box.
        label.translate(cap.center() - label.boundingRect().center());
        p.fillPath(label, palette::cocoaDark);
        x += keys[i].width;
        // A plus sign follows only the first two keys.
        if (i < 2) {
            put(textPath(QStringLiteral("+"), 14), QPointF(x + plus / 2, capY + capH / 2), palette::goldLight);
            x += plus;
        }
    }

    // Row 2: a mouse with its right button lit, and the menu entry.
    QPainterPath line2 = textPath(QStringLiteral("or right-click: Shake"), 12);
    const double mouseW = 14, mouseH = 20, gap = 7;
    // The row's width comes from the measured text, so the mouse and its label are centred
    // together as a group.
    const double rowW = mouseW + gap + line2.boundingRect().width();
    const double rowX = (size.width() - rowW) / 2, rowY = 62;
    const QRectF mouse(rowX, rowY - mouseH / 2, mouseW, mouseH);
    QPainterPath mouseBody;
    mouseBody.addRoundedRect(mouse, 7, 7);
    p.fillPath(mouseBody, palette::cream);
    QPainterPath right;
    // The right half of the top 42% is intersected with the rounded body, so the lit button
    // follows the mouse's corner.
    right.addRect(QRectF(mouse.center().x(), mouse.top(), mouseW / 2, mouseH * 0.42));
    p.fillPath(right.intersected(mouseBody), palette::gold);
    p.setPen(QPen(palette::cocoa, 1));
    p.drawLine(QPointF(mouse.center().x(), mouse.top()), QPointF(mouse.center().x(), mouse.top() + mouseH * 0.42));
    p.drawLine(QPointF(mouse.left(), mouse.top() + mouseH * 0.42), QPointF(mouse.right(), mouse.top() + mouseH * 0.42));
    p.setPen(Qt::NoPen);
    // The text's centre is placed after the mouse and the gap, so its left edge starts 7 points
    // from the mouse.
    put(line2, QPointF(rowX + mouseW + gap + line2.boundingRect().width() / 2, rowY), palette::cream);

    // Row 3.
    put(textPath(QStringLiteral("to compare"), 15), QPointF(size.width() / 2, 100), palette::goldLight);
    return c.image;
}

// ---- bars and buttons --------------------------------------------------------------------

QImage paintBar(QSizeF size, double scale, bool top)
{
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const double w = size.width(), h = size.height();
    QLinearGradient bar(0, 0, 0, h);
    bar.setColorAt(0, QColor(64, 34, 26, 232));
    bar.setColorAt(1, QColor(22, 12, 9, 240));
    p.fillRect(QRectF(0, 0, w, h), bar);
    // A gilded rule on the edge that faces the photo.
    const double y = top ? h - 2.2 : 0;
    p.fillRect(QRectF(0, y, w, 1.2), palette::gold);
    p.fillRect(QRectF(0, top ? y + 1.2 : 1.2, w, 1), QColor(0, 0, 0, 90));
    // A faint highlight along the other edge.
    p.fillRect(QRectF(0, top ? 0 : h - 1, w, 1), QColor(255, 220, 170, 28));
    return c.image;
}

// The stretchable background: a rounded, glossy berry pill with a gold rim; 14-point caps.
QImage paintShareButtonBackground(double scale)
{
    const QSizeF size(29, 36);
    Canvas c(size, scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // The pill is 27 by 33 points with 2 points spare below for the shadow copy 1 point down.
    const QRectF box(1, 1, size.width() - 2, size.height() - 3);
    QPainterPath shape;
    shape.addRoundedRect(box, 9, 9);
    p.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 90));
    QLinearGradient body(0, box.top(), 0, box.bottom());
    body.setColorAt(0, QColor(178, 52, 60));
    body.setColorAt(0.5, palette::berry);
    body.setColorAt(1, palette::berryDark);
    p.fillPath(shape, body);
    QPainterPath gloss;
    // The gloss covers the top 45% of the pill, 2 points in from each side, as a translucent white
    // band.
    gloss.addRoundedRect(QRectF(box.left() + 2, box.top() + 1.5, box.width() - 4, box.height() * 0.45), 7, 7);
    p.fillPath(gloss, QColor(255, 255, 255, 38));
    p.strokePath(shape, QPen(palette::gold, 1.2));
    return c.image;
}

// Icons in cream on transparent, drawn in a box of side s.
using IconPainter = void (*)(QPainter &, double s);

// Calls draw twice: once shifted 1 point down at opacity 0.35 as a shadow, then normally. Each
// draw function sets its own pen and brush, and the save/restore takes back the shift and the
// opacity.
QImage paintIcon(double side, double scale, IconPainter draw)
{
    Canvas c(QSizeF(side, side), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // A soft shadow first, then the icon.
    p.save();
    p.translate(0, 1);
    p.setOpacity(0.35);
    draw(p, side);
    p.restore();
    draw(p, side);
    return c.image;
}

QPen iconPen(double width)
{
    return QPen(palette::cream, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The arrow runs down from near the top to (0.5s, 0.3s), which lands on the frame's top edge.
void drawAlbumIcon(QPainter &p, double s)
{
    // A framed picture with a mountain and sun, and an arrow into it.
    p.setPen(iconPen(s * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(s * 0.1, s * 0.3, s * 0.8, s * 0.6), s * 0.08, s * 0.08);
    QPainterPath hill;
    hill.moveTo(s * 0.16, s * 0.84);
    hill.lineTo(s * 0.4, s * 0.56);
    hill.lineTo(s * 0.56, s * 0.72);
    hill.lineTo(s * 0.66, s * 0.62);
    hill.lineTo(s * 0.84, s * 0.84);
    hill.closeSubpath();
    p.fillPath(hill, palette::cream);
    p.setPen(iconPen(s * 0.09));
    p.drawLine(QPointF(s * 0.5, s * 0.02), QPointF(s * 0.5, s * 0.3));
    p.drawLine(QPointF(s * 0.38, s * 0.18), QPointF(s * 0.5, s * 0.3));
    p.drawLine(QPointF(s * 0.62, s * 0.18), QPointF(s * 0.5, s * 0.3));
}

void drawMailIcon(QPainter &p, double s)
{
    p.setPen(iconPen(s * 0.08));
    p.setBrush(Qt::NoBrush);
    const QRectF env(s * 0.08, s * 0.22, s * 0.84, s * 0.58);
    p.drawRoundedRect(env, s * 0.06, s * 0.06);
    QPainterPath flap;
    // The flap is an open V from just inside the top corners down to (0.5s, 0.55s). drawPath
    // strokes it without closing it.
    flap.moveTo(env.topLeft() + QPointF(s * 0.04, s * 0.04));
    flap.lineTo(QPointF(s * 0.5, s * 0.55));
    flap.lineTo(env.topRight() + QPointF(-s * 0.04, s * 0.04));
    p.drawPath(flap);
}

void drawMicroblogIcon(QPainter &p, double s)
{
    // A speech bubble holding a hash sign.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(s * 0.06, s * 0.1, s * 0.88, s * 0.62), s * 0.22, s * 0.22);
    QPainterPath tail;
    tail.moveTo(s * 0.26, s * 0.68);
    tail.lineTo(s * 0.2, s * 0.92);
    tail.lineTo(s * 0.46, s * 0.7);
    tail.closeSubpath();
    // The bubble and its tail are filled as one shape. The hash is then stroked on top in dark
    // berry, so it also shows in the shadow pass.
    p.fillPath(bubble.united(tail), palette::cream);
    p.setPen(QPen(palette::berryDark, s * 0.075, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.42, s * 0.2), QPointF(s * 0.38, s * 0.62));
    p.drawLine(QPointF(s * 0.6, s * 0.2), QPointF(s * 0.56, s * 0.62));
    p.drawLine(QPointF(s * 0.28, s * 0.34), QPointF(s * 0.72, s * 0.34));
    p.drawLine(QPointF(s * 0.26, s * 0.49), QPointF(s * 0.7, s * 0.49));
}

void drawSocialIcon(QPainter &p, double s)
{
    // Two people side by side.
    p.setPen(Qt::NoPen);
    p.setBrush(palette::cream);
    auto person = [&](double cx, double k) {
        // k below 1 shrinks a figure and moves its head and shoulders down: with k = 0.82 the head
        // centre is at 0.3344s.
        p.drawEllipse(QPointF(cx, s * (0.32 + (1 - k) * 0.08)), s * 0.14 * k, s * 0.14 * k);
        QPainterPath body;
        const double top = s * (0.52 + (1 - k) * 0.06);
        body.moveTo(cx - s * 0.24 * k, s * 0.9);
        body.cubicTo(QPointF(cx - s * 0.24 * k, top), QPointF(cx + s * 0.24 * k, top), QPointF(cx + s * 0.24 * k, s * 0.9));
        body.closeSubpath();
        p.drawPath(body);
    };
    // The opacity is multiplied and then divided again, not set, so the back figure keeps
    // paintIcon's 0.35 during the shadow pass (0.2625 while drawn).
    p.setOpacity(p.opacity() * 0.75);
    person(s * 0.66, 0.82);
    p.setOpacity(p.opacity() / 0.75);
    person(s * 0.38, 1.0);
}

void drawFiltersIcon(QPainter &p, double s)
{
    // A magic wand and its sparkles.
    p.setPen(iconPen(s * 0.11));
    // The wand goes from the lower left up to (0.6s, 0.42s), below and left of the largest star.
    p.drawLine(QPointF(s * 0.16, s * 0.86), QPointF(s * 0.6, s * 0.42));
    p.setPen(Qt::NoPen);
    p.setBrush(palette::goldLight);
    auto star = [&](QPointF c, double r) {
        QPainterPath path;
        for (int i = 0; i < 8; ++i) {
            const double a = i * kPi / 4 - kPi / 2;
            // Corners alternate between r and 0.35r over eight steps, starting at the top, which
            // gives a four-pointed star.
            const double rr = i % 2 == 0 ? r : r * 0.35;
            const QPointF q = c + QPointF(std::cos(a), std::sin(a)) * rr;
            if (i == 0)
                path.moveTo(q);
            else
                path.lineTo(q);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    star(QPointF(s * 0.7, s * 0.3), s * 0.24);
    star(QPointF(s * 0.3, s * 0.22), s * 0.12);
    star(QPointF(s * 0.86, s * 0.7), s * 0.1);
}

void drawNewIcon(QPainter &p, double s)
{
    // A small camera.
    QPainterPath body;
    body.addRoundedRect(QRectF(s * 0.06, s * 0.28, s * 0.88, s * 0.6), s * 0.12, s * 0.12);
    // The viewfinder bump is a rect that overlaps the body's top; it is added to the same path and
    // filled with it.
    body.addRect(QRectF(s * 0.32, s * 0.16, s * 0.36, s * 0.16));
    QPainterPath lens;
    lens.addEllipse(QPointF(s * 0.5, s * 0.58), s * 0.19, s * 0.19);
    // The lens is cut out of the body, and a smaller dot is filled back in its middle as the
    // glass.
    p.fillPath(body.subtracted(lens), palette::cream);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::cream);
    p.drawEllipse(QPointF(s * 0.5, s * 0.58), s * 0.1, s * 0.1);
}

// The before/after switch: a round gilded button with two turning arrows.
QImage paintSwitchButton(double scale, double side)
{
    Canvas c(QSizeF(side, side), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    // For side 40, r is 17.5. The circle sits half a point above the middle, which leaves room for
    // the shadow 1.2 points below.
    const QPointF centre(side / 2, side / 2 - 0.5);
    const double r = side / 2 - 2.5;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(centre + QPointF(0, 1.2), r, r);
    // The gradient's centre is half a radius above the button's centre, so the top is lighter.
    QRadialGradient body(centre - QPointF(0, r * 0.5), r * 1.6);
    body.setColorAt(0, QColor(178, 52, 60));
    body.setColorAt(1, palette::berryDark);
    p.setBrush(body);
    p.setPen(QPen(palette::gold, 1.4));
    p.drawEllipse(centre, r, r);
    const double a = r * 0.52;
    p.setPen(QPen(palette::cream, side * 0.07, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(centre.x() - a, centre.y() - a, 2 * a, 2 * a);
    // drawArc counts angles counter-clockwise from three o'clock in sixteenths of a degree. The
    // two arcs cover 30°..150° and 210°..330°, with a = 0.52r = 9.1 for side 40.
    p.drawArc(ring, 30 * 16, 120 * 16);
    p.drawArc(ring, 210 * 16, 120 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::cream);
    auto head = [&](double deg, double dir) {
        const double t = deg * kPi / 180;
        // y is negated because screen y points down. The tangent is the counter-clockwise
        // direction, and dir = -1 turns it clockwise.
        const QPointF tip = centre + QPointF(std::cos(t), -std::sin(t)) * a;
        const QPointF tangent = QPointF(-std::sin(t), -std::cos(t)) * dir;  // along the arc
        const QPointF normal(-tangent.y(), tangent.x());
        QPainterPath h;
        // The tip reaches 0.13 side past the arc's start, and the base is 0.1 side to each side of
        // it, so both arrows point clockwise.
        h.moveTo(tip + tangent * (side * 0.13));
        h.lineTo(tip + normal * (side * 0.1));
        h.lineTo(tip - normal * (side * 0.1));
        h.closeSubpath();
        p.drawPath(h);
    };
    head(30, -1);
    head(210, -1);
    return c.image;
}

QImage paintDeleteButton(double scale, double side)
{
    Canvas c(QSizeF(side, side), scale, false);
    QPainter p(&c.image);
    beginPoints(p, scale);
    const double s = side;
    // The lambda draws the whole can in one colour at an offset. It is called first as a dark
    // shadow 1 point down, then in cream.
    auto draw = [&](QColor colour, QPointF off) {
        p.save();
        p.translate(off);
        p.setPen(QPen(colour, s * 0.065, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath can;
        can.moveTo(s * 0.28, s * 0.32);
        can.lineTo(s * 0.33, s * 0.84);
        can.lineTo(s * 0.67, s * 0.84);
        can.lineTo(s * 0.72, s * 0.32);
        p.drawPath(can);
        p.drawLine(QPointF(s * 0.2, s * 0.26), QPointF(s * 0.8, s * 0.26));
        p.drawLine(QPointF(s * 0.42, s * 0.18), QPointF(s * 0.58, s * 0.18));
        // Three vertical ribs on the can, at 0.42, 0.5 and 0.58 of the side.
        for (double x : {0.42, 0.5, 0.58})
            p.drawLine(QPointF(s * x, s * 0.4), QPointF(s * x, s * 0.74));
        p.restore();
    };
    draw(QColor(0, 0, 0, 110), QPointF(0, 1));
    draw(palette::cream, QPointF(0, 0));
    return c.image;
}

// Registers every result-screen image the same way as the photo-source file does. Here the tablet
// entries passed false still draw at the given scale.
const bool registered = [] {
    registerScaled(QStringLiteral("common-background.jpg"), [](double s) { return paintCurtain(QSizeF(320, 568), s); });
    registerScaled(QStringLiteral("result-rideau-ipad.jpg"), [](double s) { return paintCurtain(QSizeF(768, 1024), s); }, false);
    registerScaled(QStringLiteral("result-rideau-text.png"), [](double s) { return paintCurtainText(QSizeF(280, 76), s); });
    registerScaled(QStringLiteral("result-shake.png"), [](double s) { return paintShakeHint(s); });
    registerScaled(QStringLiteral("result-top-bar.png"), [](double s) { return paintBar(QSizeF(320, 44), s, true); });
    registerScaled(QStringLiteral("result-bottom-bar.png"), [](double s) { return paintBar(QSizeF(320, 44), s, false); });
    registerScaled(QStringLiteral("result-top-bar-ipad.png"), [](double s) { return paintBar(QSizeF(768, 60), s, true); }, false);
    registerScaled(QStringLiteral("result-bottom-bar-ipad.png"), [](double s) { return paintBar(QSizeF(768, 60), s, false); }, false);
    registerScaled(QStringLiteral("share-button-bg.png"), [](double s) { return paintShareButtonBackground(s); });
    // The arguments are scale first, then side: a 40-point switch and a 36-point delete button.
    registerScaled(QStringLiteral("result-bt-switch.png"), [](double s) { return paintSwitchButton(s, 40); });
    registerScaled(QStringLiteral("result-bt-delete.png"), [](double s) { return paintDeleteButton(s, 36); });
    registerScaled(QStringLiteral("result-icon-album.png"), [](double s) { return paintIcon(24, s, drawAlbumIcon); });
    registerScaled(QStringLiteral("result-icon-mail.png"), [](double s) { return paintIcon(24, s, drawMailIcon); });
    registerScaled(QStringLiteral("result-icon-microblog.png"), [](double s) { return paintIcon(24, s, drawMicroblogIcon); });
    registerScaled(QStringLiteral("result-icon-social.png"), [](double s) { return paintIcon(24, s, drawSocialIcon); });
    registerScaled(QStringLiteral("result-icon-filters.png"), [](double s) { return paintIcon(24, s, drawFiltersIcon); });
    // The "new" icon is 20 points; the other icons are 24.
    registerScaled(QStringLiteral("result-icon-new.png"), [](double s) { return paintIcon(20, s, drawNewIcon); });
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
