// The ageing effect's artwork: the eight wrinkle images (multiplied onto the face after being
// recoloured to the skin), the two texture variants, and the cloud that bounds the hair mask.
//
// Wrinkle images are opaque, near-white with soft warm-grey lines, pure white at every margin
// (they are multiplied, so white leaves the skin alone and no rectangle shows). The effect
// draws each eyesDistance x scale wide and stretches its height by mouthDistance /
// eyesDistance, so inside an image one face unit is U pixels both ways: across, one eye
// distance; down, one eyes-to-mouth distance. Each painter works in those units from the face
// point the effect anchors it to (x to the image's right, y down):
//
//   image         point          scale  anchor (from bottom-left)   content
//   texture       between eyes   2.5    (0.5, 0.52)                 crepey skin over the face
//   left_eye      left eye       0.93   (0.57, 0.95)                bag, lid crease, crow's feet
//   right_eye     right eye      0.93   (0.42, 0.91)                the same, mirrored
//   forehead      between eyes   1.85   (0.52, -0.32)               four furrows
//   brow_furrow   between eyes   0.28   (0.55, -0.35)               two frown lines
//   left_cheek    mouth          0.68   (1.21 / 1.31, 0.31)         nasolabial fold, marionette line
//   right_cheek   mouth          0.66   (-0.23 / -0.33, 0.28)       the same, mirrored
//   mouth         mouth          1.35   (0.51, 0.43)                lip lines
//
// The effect recolours each image assuming the average lightness of its halves given in its
// table; every image is calibrated to those figures (left half, right half): texture 246/246,
// left_eye 227/227, right_eye 222/222, forehead 247/248, brow_furrow 231/231, left_cheek
// 233/233, right_cheek 230/230, mouth 248/246.
//
// cloud.png is a grey image without alpha, stretched over the hair mask as an image mask:
// black lets hair through (the top of the head, and its sides down to the eyes, fading out
// towards the bottom of the ears), white holds it back (face, neck and shoulders). The mask is drawn in a y-down frame, which turns it upside
// down, so the file is stored upside down.
#include "Artwork.h"
#include "SkinPaint.h"

#include <QLinearGradient>
#include <functional>

namespace velm::artwork {

namespace {

// The colour of full darkness; lines are lighter mixes of it with white.
const QColor kLine(150, 118, 104);

// Pixel frame of one image in face units.
struct Frame {
    int width, height;
    double unit;
    QPointF origin;  // the face point, in pixels
    QPointF at(double x, double y) const { return origin + QPointF(x * unit, y * unit); }
    double px(double units) const { return units * unit; }
};

// A frame of scale x U by height x U pixels with the face point at the anchor fraction from
// the bottom-left corner. mirror puts the face point at 1 - anchor.x (for the right-hand copy).
Frame frameFor(double scale, double heightUnits, double anchorX, double anchorY, double unit)
{
    Frame f;
    f.unit = unit;
    f.width = int(std::lround(scale * unit / 2)) * 2;  // even, so the halves are equal
    f.height = int(std::lround(heightUnits * unit));
    f.origin = QPointF(anchorX * f.width, (1.0 - anchorY) * f.height);
    return f;
}

QPainterPath curve(const Frame &f, std::initializer_list<QPointF> unitsPoints)
{
    QPainterPath path;
    bool first = true;
    std::vector<QPointF> pts;
    for (const QPointF &p : unitsPoints)
        pts.push_back(f.at(p.x(), p.y()));
    // Smooth curve through the points (Catmull-Rom turned into cubics).
    for (size_t i = 0; i < pts.size(); ++i) {
        if (first) {
            path.moveTo(pts[i]);
            first = false;
            continue;
        }
        const QPointF p0 = pts[i >= 2 ? i - 2 : 0], p1 = pts[i - 1], p2 = pts[i],
                      p3 = pts[std::min(i + 1, pts.size() - 1)];
        path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    return path;
}

// Two darkness layers (alpha 0..255) -> final image: pixel = white - t (white - kLine) with
// t = 1 - (1 - lines)(1 - gain(x) x shade): the lines as drawn, the broad shade scaled by a
// gain running smoothly from gainLeft to gainRight across the middle fifth.
QImage compose(const QImage &lines, const QImage &shade, double gainLeft, double gainRight, double lineFactor = 1.0)
{
    const int w = lines.width(), h = lines.height();
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const QRgb *l = reinterpret_cast<const QRgb *>(lines.constScanLine(y));
        const QRgb *s = reinterpret_cast<const QRgb *>(shade.constScanLine(y));
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double u = std::clamp((double(x) + 0.5 - 0.4 * w) / (0.2 * w), 0.0, 1.0);
            const double gain = gainLeft + (gainRight - gainLeft) * u * u * (3 - 2 * u);
            const double a = lineFactor * qAlpha(l[x]) / 255.0;
            const double b = std::min(1.0, gain * qAlpha(s[x]) / 255.0);
            const double t = 1.0 - (1.0 - a) * (1.0 - b);
            auto mix = [t](int c) { return int(std::lround(255.0 - t * (255.0 - c))); };
            row[x] = qRgb(mix(kLine.red()), mix(kLine.green()), mix(kLine.blue()));
        }
    }
    return out;
}

// Average lightness ((max + min) / 2) of the left and right halves.
std::pair<double, double> halfLightness(const QImage &img)
{
    const int w = img.width(), h = img.height();
    double sum[2] = {0, 0};
    long count[2] = {0, 0};
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            const int side = x < w / 2 ? 0 : 1;
            sum[side] += (std::max({r, g, b}) + std::min({r, g, b})) / 2;
            ++count[side];
        }
    }
    return {sum[0] / double(std::max(1L, count[0])), sum[1] / double(std::max(1L, count[1]))};
}

// Brings each half to its target lightness: the lines stay as drawn and the shade's gain is
// found by bisection, one half at a time (the halves hardly affect each other). Lines darker
// than a target on their own are faded first.
QImage calibrated(const QImage &lines, const QImage &shade, double targetLeft, double targetRight)
{
    double lineFactor = 1.0;
    for (int i = 0; i < 20; ++i) {
        const auto [l, r] = halfLightness(compose(lines, shade, 0, 0, lineFactor));
        if (l >= targetLeft && r >= targetRight)
            break;
        lineFactor *= 0.85;
    }
    double gl = 1, gr = 1;
    for (int round = 0; round < 3; ++round) {
        for (int side = 0; side < 2; ++side) {
            double lo = 0, hi = 40;
            for (int i = 0; i < 30; ++i) {
                const double mid = (lo + hi) / 2;
                const auto [l, r] =
                    halfLightness(compose(lines, shade, side == 0 ? mid : gl, side == 0 ? gr : mid, lineFactor));
                const double got = side == 0 ? l : r, want = side == 0 ? targetLeft : targetRight;
                (got > want ? lo : hi) = mid;  // too light: more shade
            }
            (side == 0 ? gl : gr) = (lo + hi) / 2;
        }
    }
    return compose(lines, shade, gl, gr, lineFactor);
}

// Fades the darkness to nothing over margin pixels at every edge, so the margins are white.
void whiteMargins(QImage &darkness, double margin)
{
    const double w = darkness.width(), h = darkness.height();
    fadeBy(darkness, [&](int x, int y) {
        auto ramp = [margin](double d) {
            const double t = std::clamp(d / margin - 0.15, 0.0, 1.0);
            return t * t * (3 - 2 * t);
        };
        return ramp(x + 0.5) * ramp(w - x - 0.5) * ramp(y + 0.5) * ramp(h - y - 0.5);
    });
}

// Keeps the darkness inside an ellipse (face units), fading over its outer fifth.
void insideOval(QImage &darkness, const Frame &f, QPointF centre, double rx, double ry)
{
    fadeBy(darkness, [&](int x, int y) {
        const double dx = ((x + 0.5 - f.origin.x()) / f.unit - centre.x()) / rx;
        const double dy = ((y + 0.5 - f.origin.y()) / f.unit - centre.y()) / ry;
        const double t = std::clamp((1.0 - std::sqrt(dx * dx + dy * dy)) / 0.25, 0.0, 1.0);
        return t * t * (3 - 2 * t);
    });
}

const QColor kInk(0, 0, 0);

// Both layers of one image, drawn black with alpha.
struct Layers {
    QImage lines, shade;
    explicit Layers(const Frame &f) : lines(transparentCanvas(f.width, f.height)), shade(transparentCanvas(f.width, f.height)) {}
    // Soft edges and white margins on both.
    void finish(double margin, int lineBlur = 1, int shadeBlur = 6)
    {
        blur(lines, lineBlur);
        blur(shade, shadeBlur);
        whiteMargins(lines, margin);
        whiteMargins(shade, margin);
    }
    void mirror()
    {
        lines = lines.mirrored(true, false);
        shade = shade.mirrored(true, false);
    }
};

// ---- Crepey skin over the whole face (texture, and its fuller and older variants).

enum class Texture { Plain, Fat, Older };

QImage textureImage(Texture kind)
{
    const Frame f = frameFor(2.5, 3.0, 0.5, 0.52, 128);
    Layers d(f);
    Rng rng(kind == Texture::Plain ? 0x7E1 : kind == Texture::Fat ? 0x7E2 : 0x7E3);
    {
        // Uneven tone: broad soft patches, heavier under the eyes, beside the nose and along the
        // jaw, and a few age spots.
        QPainter p(&d.shade);
        p.setRenderHint(QPainter::Antialiasing);
        mottle(p, rng, QRectF(0, 0, f.width, f.height), 220, f.px(0.08), f.px(0.2), kInk, 0.12,
               [](QPointF) { return 1.0; });
        for (double side : {-1.0, 1.0}) {
            softEllipse(p, f.at(side * 0.5, 0.25), f.px(0.28), f.px(0.12), side * 8, kInk, 0.2);
            softEllipse(p, f.at(side * 0.36, 0.85), f.px(0.12), f.px(0.3), side * -15, kInk, 0.3);
            softEllipse(p, f.at(side * 0.62, 1.35), f.px(0.22), f.px(0.14), side * -30, kInk, 0.25);
        }
        const int spots = kind == Texture::Older ? 12 : 6;
        for (int i = 0; i < spots; ++i)
            softEllipse(p, f.at(rng.range(-0.85, 0.85), rng.range(-1.1, 1.3)), rng.range(4, 8), rng.range(3, 7),
                        rng.range(0, 180), kInk, 0.5);
    }
    // Fine crinkles: thin, faint, slightly curved strokes, fanning from the eyes and running
    // down and in on the cheeks; the eyes and lips themselves are spared.
    auto weight = [](double x, double y) {
        if (std::abs(y) < 0.09 && std::abs(std::abs(x) - 0.5) < 0.22)
            return 0.0;
        if (std::abs(y - 1.0) < 0.12 && std::abs(x) < 0.38)
            return 0.1;
        if (y > 0.05 && y < 0.45 && std::abs(std::abs(x) - 0.5) < 0.35)
            return 1.0;
        return 0.6;
    };
    const int crinkles = kind == Texture::Older ? 1100 : 700;
    const double strength = kind == Texture::Older ? 0.26 : 0.17;
    for (int i = 0; i < crinkles; ++i) {
        const double x = rng.range(-1.1, 1.1), y = rng.range(-1.3, 1.6);
        if (rng.uniform() > weight(x, y))
            continue;
        double angle = rng.gauss(0.35);
        if (y > 0.45)
            angle += (x < 0 ? 1.1 : -1.1);
        const double len = rng.range(0.06, 0.16);
        const QPointF a(x - len * std::cos(angle) / 2, y - len * std::sin(angle) / 2);
        const QPointF b(x + len * std::cos(angle) / 2, y + len * std::sin(angle) / 2);
        const QPointF c = (a + b) / 2 + QPointF(rng.gauss(0.012), rng.gauss(0.012));
        crease(d.lines, curve(f, {a, c, b}), rng.range(0.8, 1.2), kInk, strength * rng.range(0.6, 1.0), 0, 0.4, 0.4, 12);
    }
    if (kind == Texture::Fat) {
        // The double chin's crease and the folds of fuller cheeks.
        crease(d.lines, curve(f, {{-0.55, 1.62}, {-0.25, 1.76}, {0.0, 1.8}, {0.25, 1.76}, {0.55, 1.62}}), 4, kInk, 0.45, 2);
        crease(d.shade, curve(f, {{-0.5, 1.66}, {0.0, 1.86}, {0.5, 1.66}}), 18, kInk, 0.5, 6);
        crease(d.lines, curve(f, {{-0.75, 0.9}, {-0.7, 1.2}, {-0.6, 1.45}}), 3, kInk, 0.35, 2);
        crease(d.lines, curve(f, {{0.75, 0.9}, {0.7, 1.2}, {0.6, 1.45}}), 3, kInk, 0.35, 2);
    }
    if (kind == Texture::Older) {
        // Deeper lines of a very old face: vertical cheek furrows and a crease under the chin.
        crease(d.lines, curve(f, {{-0.68, 0.55}, {-0.72, 0.9}, {-0.66, 1.3}}), 3.5, kInk, 0.45, 2);
        crease(d.lines, curve(f, {{0.68, 0.55}, {0.72, 0.9}, {0.66, 1.3}}), 3.5, kInk, 0.45, 2);
        crease(d.lines, curve(f, {{-0.4, 1.72}, {0.0, 1.8}, {0.4, 1.72}}), 3.5, kInk, 0.4, 2);
    }
    d.finish(12, 0, 10);
    // From the brows' height to the chin: the forehead has its own image, and above it lies hair.
    insideOval(d.lines, f, QPointF(0, 0.45), 0.98, 1.22);
    insideOval(d.shade, f, QPointF(0, 0.45), 0.98, 1.22);
    return calibrated(d.lines, d.shade, 246, 246);
}

// ---- Eye: lid crease, bag and crow's feet. Drawn for the left eye (outer corner toward -x).

QImage eyeImage(bool right)
{
    // The right eye's image is the left one's mirror image, anchored at (0.42, 0.91) instead of
    // (0.57, 0.95): the face point moves accordingly.
    const Frame f = right ? frameFor(0.93, 0.55, 1.0 - 0.42, 0.91, 240) : frameFor(0.93, 0.55, 0.57, 0.95, 240);
    Layers d(f);
    {
        // The hollow of the bag, darkest toward the nose, and the shadow at the outer corner.
        QPainter p(&d.shade);
        p.setRenderHint(QPainter::Antialiasing);
        softEllipse(p, f.at(-0.02, 0.22), f.px(0.44), f.px(0.2), 0, kInk, 0.35);
        softEllipse(p, f.at(0.0, 0.2), f.px(0.3), f.px(0.1), 4, kInk, 0.3);
        softEllipse(p, f.at(-0.38, 0.08), f.px(0.14), f.px(0.12), 0, kInk, 0.25);
    }
    // Lower lid crease and the lower edge of the bag, sagging more.
    crease(d.lines, curve(f, {{-0.26, 0.06}, {-0.1, 0.13}, {0.08, 0.13}, {0.22, 0.07}}), 2, kInk, 0.35, 1);
    crease(d.lines, curve(f, {{-0.24, 0.2}, {-0.05, 0.3}, {0.12, 0.3}, {0.27, 0.22}}), 2.5, kInk, 0.38, 1);
    crease(d.lines, curve(f, {{-0.2, 0.34}, {0.0, 0.41}, {0.18, 0.37}}), 2, kInk, 0.22, 1);
    // Crow's feet: fanning out from the outer corner.
    const double fan[][2] = {{-0.01, 0.0}, {0.06, 0.03}, {0.13, 0.07}, {0.2, 0.1}, {0.27, 0.12}};
    for (const auto &r : fan) {
        const double y0 = r[0], slope = r[1];
        crease(d.lines, curve(f, {{-0.31, y0 + 0.01}, {-0.41, y0 + slope * 0.4}, {-0.51, y0 + slope}}), 1.6, kInk,
               0.4, 0, 0.2, 0.5);
    }
    d.finish(18, 1, 6);
    if (right)
        d.mirror();
    return right ? calibrated(d.lines, d.shade, 222, 222) : calibrated(d.lines, d.shade, 227, 227);
}

// ---- Forehead: four furrows, gently waved, fading at the temples.

QImage foreheadImage()
{
    const Frame f = frameFor(1.85, 0.75, 0.52, -0.32, 200);
    Layers d(f);
    Rng rng(0xF0E);
    {
        QPainter p(&d.shade);
        p.setRenderHint(QPainter::Antialiasing);
        softEllipse(p, f.at(0, -0.46), f.px(0.6), f.px(0.18), 0, kInk, 0.3);
    }
    // Kept low on the forehead, where a fringe is least likely to cover them.
    const double rows[] = {-0.3, -0.4, -0.5, -0.6};
    for (size_t i = 0; i < 4; ++i) {
        const double y = rows[i];
        const double half = 0.55 + 0.05 * double(i);
        const double wave = rng.range(0.008, 0.018);
        // Each furrow broken into two runs, as real ones are.
        crease(d.lines, curve(f, {{-half, y + 0.02}, {-half / 2, y - wave}, {-0.05, y + wave}}), 2.5, kInk, 0.4, 1, 0.35, 0.2);
        crease(d.lines, curve(f, {{-0.12, y + wave}, {half / 2, y - wave}, {half, y + 0.025}}), 2.5, kInk, 0.4, 1, 0.2, 0.35);
    }
    d.finish(12, 1, 8);
    insideOval(d.lines, f, QPointF(0, -0.45), 0.85, 0.32);
    insideOval(d.shade, f, QPointF(0, -0.45), 0.85, 0.32);
    return calibrated(d.lines, d.shade, 247, 248);
}

// ---- Frown lines between the brows.

QImage browFurrowImage()
{
    const Frame f = frameFor(0.28, 0.45, 0.55, -0.35, 400);
    Layers d(f);
    {
        QPainter p(&d.shade);
        p.setRenderHint(QPainter::Antialiasing);
        softEllipse(p, f.at(0.0, -0.38), f.px(0.11), f.px(0.15), 0, kInk, 0.6);
    }
    crease(d.lines, curve(f, {{-0.045, -0.23}, {-0.05, -0.34}, {-0.04, -0.47}}), 5, kInk, 0.55, 2, 0.3, 0.35);
    crease(d.lines, curve(f, {{0.045, -0.23}, {0.05, -0.34}, {0.04, -0.47}}), 5, kInk, 0.55, 2, 0.3, 0.35);
    d.finish(20, 1, 8);
    return calibrated(d.lines, d.shade, 231, 231);
}

// ---- Cheek: nasolabial fold and marionette line, on the left of the mouth (right: mirrored).

QImage cheekImage(bool right)
{
    // Drawn for the left cheek: the image lies left of the mouth, from 1.31 (option 8) or 1.21
    // image widths away to 0.31 or 0.21: lines kept in x -0.82 .. -0.25.
    const Frame f = right ? frameFor(0.66, 1.0, 1.0 + 0.23, 0.28, 280) : frameFor(0.68, 1.0, 1.21, 0.31, 280);
    Layers d(f);
    {
        // The heavier cheek hanging over the fold, the hollow under the cheekbone and the jowl.
        QPainter p(&d.shade);
        p.setRenderHint(QPainter::Antialiasing);
        softEllipse(p, f.at(-0.52, -0.14), f.px(0.28), f.px(0.36), -8, kInk, 0.3);
        softEllipse(p, f.at(-0.42, -0.12), f.px(0.1), f.px(0.24), -18, kInk, 0.3);
        softEllipse(p, f.at(-0.58, 0.08), f.px(0.16), f.px(0.09), -10, kInk, 0.2);
    }
    crease(d.lines, curve(f, {{-0.27, -0.36}, {-0.34, -0.2}, {-0.4, -0.04}, {-0.44, 0.08}}), 3, kInk, 0.45, 1, 0.25, 0.4);
    // The image ends 0.31 below the mouth: the marionette line stops short of it.
    crease(d.lines, curve(f, {{-0.44, 0.08}, {-0.46, 0.15}, {-0.48, 0.22}}), 2.5, kInk, 0.38, 1, 0.3, 0.5);
    crease(d.lines, curve(f, {{-0.6, -0.25}, {-0.63, -0.05}, {-0.65, 0.12}}), 2.5, kInk, 0.22, 1);
    d.finish(28, 1, 8);
    if (right)
        d.mirror();
    return right ? calibrated(d.lines, d.shade, 230, 230) : calibrated(d.lines, d.shade, 233, 233);
}

// ---- Lip lines above and below the mouth, and the corners' short creases.

QImage mouthImage()
{
    const Frame f = frameFor(1.35, 0.5, 0.51, 0.43, 240);
    Layers d(f);
    Rng rng(0x11B);
    {
        QPainter p(&d.shade);
        p.setRenderHint(QPainter::Antialiasing);
        softEllipse(p, f.at(0, 0.0), f.px(0.55), f.px(0.2), 0, kInk, 0.12);
        softEllipse(p, f.at(-0.44, 0.05), f.px(0.07), f.px(0.1), 0, kInk, 0.12);
        softEllipse(p, f.at(0.44, 0.05), f.px(0.07), f.px(0.1), 0, kInk, 0.12);
    }
    for (int i = 0; i < 11; ++i) {
        const double x = -0.28 + i * 0.056 + rng.gauss(0.008);
        const double top = -0.2 + rng.range(0.0, 0.04);
        crease(d.lines, curve(f, {{x + 0.01, top}, {x, -0.1}}), 1.6, kInk, 0.4, 0, 0.45, 0.25, 10);
    }
    for (int i = 0; i < 7; ++i) {
        const double x = -0.18 + i * 0.06 + rng.gauss(0.008);
        crease(d.lines, curve(f, {{x, 0.1}, {x - 0.005, 0.16}}), 1.5, kInk, 0.3, 0, 0.3, 0.4, 8);
    }
    crease(d.lines, curve(f, {{-0.4, 0.0}, {-0.44, 0.05}, {-0.47, 0.1}}), 2.5, kInk, 0.4, 1);
    crease(d.lines, curve(f, {{0.4, 0.0}, {0.44, 0.05}, {0.47, 0.1}}), 2.5, kInk, 0.4, 1);
    d.finish(16, 1, 6);
    return calibrated(d.lines, d.shade, 248, 246);
}

// ---- The cloud.

QImage cloudImage()
{
    // Drawn head up (0..1 across and down the working photo: the face's middle at 0.5, 0.48 on
    // a phone and 0.5, 0.52 on a tablet, eyes near 0.42, ears from there to about 0.56), then
    // flipped for storage.
    const int W = 320, H = 480;
    QImage hold(W, H, QImage::Format_ARGB32_Premultiplied);
    hold.fill(Qt::transparent);
    {
        QPainter p(&hold);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Face below the brows, neck and shoulders: an oval over the face joined to the bottom
        // of the photo, with a bumpy edge.
        QPainterPath face;
        Rng rng(0xC10D);
        const QPointF c(0.5 * W, 0.56 * H);
        const double rx = 0.34 * W, ry = 0.2 * H;
        for (int i = 0; i <= 72; ++i) {
            const double a = i * 2 * std::numbers::pi / 72;
            const double bump = 1.0 + 0.035 * std::sin(5 * a) + rng.gauss(0.012);
            const QPointF q = c + QPointF(rx * bump * std::cos(a), ry * bump * std::sin(a));
            i == 0 ? face.moveTo(q) : face.lineTo(q);
        }
        face.closeSubpath();
        p.drawPath(face);
        // Beside the head the hair is let through fully down to the eyes and less and less
        // towards the bottom of the ears, so no edge shows where the zone stops; neck and
        // shoulders below are held back across the whole width.
        QLinearGradient fade(0, 0.47 * H, 0, 0.60 * H);
        fade.setColorAt(0, QColor(255, 255, 255, 0));
        fade.setColorAt(1, QColor(255, 255, 255, 255));
        p.fillRect(QRectF(0, 0.47 * H, W, 0.13 * H), fade);
        p.fillRect(QRectF(0, 0.60 * H, W, 0.40 * H), Qt::white);
    }
    blur(hold, 6);
    QImage grey(W, H, QImage::Format_Grayscale8);
    for (int y = 0; y < H; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(hold.constScanLine(H - 1 - y));  // stored upside down
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < W; ++x)
            out[x] = uchar(qAlpha(in[x]));
    }
    return grey;
}

} // namespace

VELM_ARTWORK("texture_1_dark.png", [] { return textureImage(Texture::Plain); });
VELM_ARTWORK("texture_fat.png", [] { return textureImage(Texture::Fat); });
VELM_ARTWORK("texture_older.png", [] { return textureImage(Texture::Older); });
VELM_ARTWORK("left_eye_1_dark.png", [] { return eyeImage(false); });
VELM_ARTWORK("right_eye_1_dark.png", [] { return eyeImage(true); });
VELM_ARTWORK("forehead_1_dark.png", [] { return foreheadImage(); });
VELM_ARTWORK("brow_furrow_1_dark.png", [] { return browFurrowImage(); });
VELM_ARTWORK("left_cheek_1_dark.png", [] { return cheekImage(false); });
VELM_ARTWORK("right_cheek_1_dark.png", [] { return cheekImage(true); });
VELM_ARTWORK("mouth_1_dark.png", [] { return mouthImage(); });
VELM_ARTWORK("cloud.png", [] { return cloudImage(); });

} // namespace velm::artwork
