// The make-up's artwork: the hairdo "hair.png" around a face opening, the skin-coloured face
// sides in the same frame ("face_sides.png", and wider, "face_sides_fat.png"), the face area
// "face_mask.png" that the lightening is weighted by, and the make-up itself: eye shadow and
// liner "makeup_eye.png" (for the eye on the picture's left; mirrored for the other), lipstick
// "makeup_mouth.png", blush "cheeks.png" (for the cheek on the picture's right) and a beauty
// spot "makeup_mouche.png".
//
// The hairdo's face positions and skin colours come from MakeupArtwork.h, which the effect
// places it by. The make-up pictures are centred on their face point and drawn at their pixel
// size for a face whose eye midpoint lies 226 px above the mouth (about 205 px between the
// eyes); multiplied pictures are dark on transparent, the lipstick a strong red for the
// soft-light blend, on the lips only (the mouth opening between them is left clear).
#include "Artwork.h"
#include "MakeupArtwork.h"
#include "SkinPaint.h"

#include <QLinearGradient>
#include <cmath>

namespace velm::artwork {
namespace {

using namespace velm::makeup;

// The hairdo and the face sides are painted in a larger design frame (eyes 184 px apart, more
// room for fine strands), then brought into the artwork's frame by a scale that puts the
// design's eyes and mouth on the face points of MakeupArtwork.h; the design's chin is placed
// so that it lands on that chin point too.
namespace design {
constexpr int kWidth = 900, kHeight = 1000;
constexpr double kEyeLX = 358, kEyeRX = 542, kEyeY = 440, kMouthY = 666;
constexpr double kSx = (kHairEyeRX - kHairEyeLX) / (kEyeRX - kEyeLX);
constexpr double kSy = (kHairMouthY - kHairEyeLY) / (kMouthY - kEyeY);
constexpr double kChinY = kEyeY + (kHairChinY - kHairEyeLY) / kSy;
} // namespace design

constexpr double kHairCx = (design::kEyeLX + design::kEyeRX) / 2;
constexpr double kHairD = design::kEyeRX - design::kEyeLX;

// A picture of the design frame in the artwork's frame (kHairWidth by kHairHeight): the design's
// left eye on (kHairEyeLX, kHairEyeLY), scaled by kSx across and kSy down.
QImage toArtworkFrame(const QImage &painted)
{
    const QSize scaledSize(int(std::lround(design::kWidth * design::kSx)), int(std::lround(design::kHeight * design::kSy)));
    const QImage small = painted.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out = transparentCanvas(kHairWidth, kHairHeight);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target(kHairEyeLX - design::kEyeLX * design::kSx, kHairEyeLY - design::kEyeY * design::kSy,
                        design::kWidth * design::kSx, design::kHeight * design::kSy);
    p.drawImage(target, small);
    return out;
}

const QColor kHairBase(118, 68, 38), kHairLight(206, 148, 86), kHairDark(58, 30, 18);

// The hairdo's outer silhouette: volume over the crown, falling past the shoulders.
QPainterPath hairOuter()
{
    const double c = kHairCx;
    QPainterPath p;
    p.moveTo(c, 22);
    p.cubicTo(c + 270, 12, c + 410, 190, c + 392, 430);
    p.cubicTo(c + 378, 620, c + 420, 800, c + 372, 930);
    p.cubicTo(c + 330, 992, c + 240, 992, c + 200, 950);
    p.cubicTo(c + 182, 900, c + 176, 860, c + 170, 820);
    p.lineTo(c - 170, 820);
    p.cubicTo(c - 176, 860, c - 182, 900, c - 200, 950);
    p.cubicTo(c - 240, 992, c - 330, 992, c - 372, 930);
    p.cubicTo(c - 420, 800, c - 378, 620, c - 392, 430);
    p.cubicTo(c - 410, 190, c - 270, 12, c, 22);
    p.closeSubpath();
    return p;
}

// The face opening: brows down to below the chin, a side-swept fringe over the forehead
// (lower on the picture's left), the curtains hugging the cheeks and the jaw.
QPainterPath faceOpening()
{
    const double c = kHairCx, ey = kHairEyeLY;
    QPainterPath p;
    p.moveTo(c - 168, ey - 20);
    p.cubicTo(c - 130, ey - 80, c + 20, ey - 150, c + 140, ey - 128);
    p.cubicTo(c + 176, ey - 100, c + 178, ey - 40, c + 172, ey + 60);
    p.cubicTo(c + 166, ey + 200, c + 150, ey + 320, c + 150, ey + 420);
    p.lineTo(c + 160, 1000);
    p.lineTo(c - 160, 1000);
    p.lineTo(c - 150, ey + 420);
    p.cubicTo(c - 150, ey + 320, c - 166, ey + 200, c - 172, ey + 60);
    p.cubicTo(c - 174, ey + 20, c - 172, ey, c - 168, ey - 20);
    p.closeSubpath();
    return p;
}

QImage paintHair()
{
    QImage img = transparentCanvas(design::kWidth, design::kHeight);
    Rng rng(1120);
    const QPainterPath shape = hairOuter().subtracted(faceOpening());
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 20, 0, 1000);
        g.setColorAt(0.0, kHairBase.lighter(135));
        g.setColorAt(0.4, kHairBase.lighter(115));
        g.setColorAt(1.0, kHairBase.darker(120));
        p.fillPath(shape, g);
        p.setClipPath(shape);
        // Shadow along the face opening, so the hair lies over the face.
        p.strokePath(faceOpening(), QPen(QColor(40, 20, 12, 120), 26));
        // Strands from the parting (right of the middle) over the crown and down both sides,
        // waving as they fall; the inner ones hug the face opening.
        const QPointF parting(kHairCx + 50, 40);
        // The crown: short sweeps from the parting in every direction.
        for (int i = 0; i < 1200; ++i) {
            const double side = rng.uniform() < 0.45 ? 1 : -1;
            const QPointF a = parting + QPointF(rng.range(-14, 14), rng.range(-6, 10));
            const QPointF end(kHairCx + side * rng.range(0, 400), rng.range(80, 470));
            QPainterPath s;
            s.moveTo(a);
            s.cubicTo(QPointF(a.x() + side * 60, a.y() + 10), QPointF(end.x() + side * 20, end.y() - 120), end);
            const double pick = rng.uniform();
            const QColor colour = pick < 0.45 ? kHairLight : pick < 0.85 ? kHairDark : kHairBase.lighter(150);
            taperedStroke(p, s, rng.range(1.2, 4.5), colour, rng.range(0.10, 0.28), 0.1, 0.35, 50);
        }
        for (int i = 0; i < 1400; ++i) {
            const double side = rng.uniform() < 0.42 ? 1 : -1;
            const double t = rng.uniform();
            const double reach = side > 0 ? 1.0 : 1.0 + (parting.x() - kHairCx) / 300;
            const QPointF a = parting + QPointF(rng.range(-14, 14), rng.range(-6, 10));
            const QPointF b(kHairCx + side * (170 + 230 * t) * reach, rng.range(30, 80) + 40 * t);
            const QPointF c(kHairCx + side * (215 + 170 * t), rng.range(320, 560));
            const QPointF d(kHairCx + side * (170 + 200 * t) + rng.range(-20, 20), rng.range(640, 990));
            QPainterPath s;
            s.moveTo(a);
            s.cubicTo(b, c, d);
            const double pick = rng.uniform();
            const QColor colour = pick < 0.45 ? kHairLight : pick < 0.85 ? kHairDark : kHairBase.lighter(150);
            taperedStroke(p, s, rng.range(1.2, 4.5), colour, rng.range(0.10, 0.30), 0.1, 0.35, 60);
        }
        // The fringe: swept from the parting over the forehead down to the opening's top edge.
        const QPainterPath edge = faceOpening();
        for (int i = 0; i < 700; ++i) {
            const double t = rng.range(0.0, 0.26);  // along the opening's top edge, left to right
            const QPointF end = edge.pointAtPercent(t) + QPointF(0, rng.range(2, 14));
            const QPointF a = parting + QPointF(rng.range(-16, 16), rng.range(-4, 10));
            QPainterPath s;
            s.moveTo(a);
            s.cubicTo(QPointF(a.x() - 40, a.y() + 40), QPointF(end.x() + 70, end.y() - 150), end);
            const double pick = rng.uniform();
            const QColor colour = pick < 0.45 ? kHairLight : pick < 0.85 ? kHairDark : kHairBase.lighter(150);
            taperedStroke(p, s, rng.range(1.2, 4.5), colour, rng.range(0.12, 0.32), 0.1, 0.3, 50);
        }
        // A sheen across the crown.
        QRadialGradient sheen(QPointF(kHairCx - 90, 170), 200);
        sheen.setColorAt(0, QColor(255, 230, 190, 70));
        sheen.setColorAt(1, QColor(255, 230, 190, 0));
        p.fillRect(QRectF(0, 0, design::kWidth, design::kHeight), sheen);
    }
    // A soft edge all round.
    QImage alpha = transparentCanvas(design::kWidth, design::kHeight);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape, Qt::white);
    }
    blur(alpha, 2);
    fadeBy(img, [&](int x, int y) {
        const QRgb a = reinterpret_cast<const QRgb *>(alpha.constScanLine(y))[x];
        const int own = qAlpha(reinterpret_cast<const QRgb *>(img.constScanLine(y))[x]);
        return own == 0 ? 0.0 : qAlpha(a) / double(own);
    });
    return toArtworkFrame(img);
}

// Skin between the face and the hairdo: a band inside the opening's edge, fading toward the
// middle of the face and toward the chin.
QImage paintFaceSides(double widen)
{
    QImage img = transparentCanvas(design::kWidth, design::kHeight);
    const QColor skin(kFaceSidesAverage.red, kFaceSidesAverage.green, kFaceSidesAverage.blue);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath oval;
        oval.addEllipse(QPointF(kHairCx, design::kEyeY + 40), 186 * widen, 330);
        p.fillPath(oval, skin);
    }
    blur(img, 8);
    const double inner = 0.62 * kHairD * widen, outer = 0.86 * kHairD * widen;
    fadeBy(img, [&](int x, int y) {
        const double dx = std::abs(x - kHairCx);
        double a = std::clamp((dx - inner) / (outer - inner), 0.0, 1.0);
        a = a * a * (3 - 2 * a);
        const double top = design::kEyeY - 220, fullFrom = design::kEyeY - 140, fullTo = design::kMouthY, bottom = design::kChinY - 40;
        double v = 1.0;
        if (y < fullFrom)
            v = std::clamp((y - top) / (fullFrom - top), 0.0, 1.0);
        else if (y > fullTo)
            v = std::clamp((bottom - y) / (bottom - fullTo), 0.0, 1.0);
        return a * v;
    });
    return toArtworkFrame(img);
}

// The face area, white; only its alpha counts. Reference eyes at (185.5, 212) and (271, 212).
QImage paintFaceMask()
{
    QImage img = transparentCanvas(456, 600);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const double cx = (kFaceMaskEyeLX + kFaceMaskEyeRX) / 2, d = kFaceMaskEyeRX - kFaceMaskEyeLX;
        QPainterPath face;
        face.moveTo(cx, kFaceMaskEyeY - 1.05 * d);
        face.cubicTo(cx + 0.9 * d, kFaceMaskEyeY - 1.05 * d, cx + 1.0 * d, kFaceMaskEyeY - 0.3 * d, cx + 0.98 * d,
                     kFaceMaskEyeY + 0.3 * d);
        face.cubicTo(cx + 0.95 * d, kFaceMaskEyeY + 1.1 * d, cx + 0.5 * d, kFaceMaskEyeY + 1.85 * d, cx,
                     kFaceMaskEyeY + 1.9 * d);
        face.cubicTo(cx - 0.5 * d, kFaceMaskEyeY + 1.85 * d, cx - 0.95 * d, kFaceMaskEyeY + 1.1 * d, cx - 0.98 * d,
                     kFaceMaskEyeY + 0.3 * d);
        face.cubicTo(cx - 1.0 * d, kFaceMaskEyeY - 0.3 * d, cx - 0.9 * d, kFaceMaskEyeY - 1.05 * d, cx,
                     kFaceMaskEyeY - 1.05 * d);
        face.closeSubpath();
        p.fillPath(face, Qt::white);
    }
    blur(img, 9);
    return img;
}

// Eye make-up for the eye on the picture's left: its outer corner points left. Centre of the
// picture on the eye's centre; the eye itself stays clear.
QImage paintEye()
{
    QImage img = transparentCanvas(240, 160);
    const QPointF c(120, 80);
    const double w = 50;  // half the eye's width
    {
        // Shadow on the lid, deepest at the lash line and the outer corner.
        QImage shadow = transparentCanvas(240, 160);
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath lid;
        lid.moveTo(c.x() + w + 4, c.y() - 2);
        lid.cubicTo(c.x() + 30, c.y() - 26, c.x() - 30, c.y() - 26, c.x() - w - 12, c.y() - 8);
        lid.cubicTo(c.x() - 40, c.y() - 52, c.x() + 20, c.y() - 58, c.x() + w + 4, c.y() - 2);
        lid.closeSubpath();
        p.fillPath(lid, QColor(118, 64, 104, 170));
        p.end();
        blur(shadow, 6);
        QPainter q(&img);
        q.drawImage(0, 0, shadow);
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Liner along the upper lash line, widening to a wing at the outer corner.
    QPainterPath liner;
    liner.moveTo(c.x() + w, c.y() - 1);
    liner.cubicTo(c.x() + 26, c.y() - 20, c.x() - 26, c.y() - 20, c.x() - w, c.y() - 4);
    liner.lineTo(c.x() - w - 22, c.y() - 20);
    taperedStroke(p, liner, 6, QColor(28, 16, 20), 0.95, 0.35, 0.12, 80);
    // Lashes.
    for (int i = 0; i <= 8; ++i) {
        const double t = i / 8.0;
        const QPointF base(c.x() + w - t * 2 * w, c.y() - 1 - 17 * std::sin(t * 3.14159));
        const double out = -0.3 - 0.9 * t;
        QPainterPath lash;
        lash.moveTo(base);
        lash.quadTo(base + QPointF(out * 6, -10), base + QPointF(out * 12, -14 - 4 * t));
        taperedStroke(p, lash, 2.2, QColor(20, 12, 14), 0.9, 0.05, 0.8, 12);
    }
    // A faint line under the outer half of the eye.
    QPainterPath under;
    under.moveTo(c.x() - 4, c.y() + 13);
    under.quadTo(c.x() - w * 0.6, c.y() + 12, c.x() - w - 2, c.y() - 2);
    taperedStroke(p, under, 2.5, QColor(60, 36, 48), 0.45, 0.5, 0.2, 30);
    return img;
}

QImage paintMouth()
{
    QImage img = transparentCanvas(240, 120);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(120, 60);
        const double w = 80;
        QPainterPath lips;
        lips.moveTo(c.x() - w, c.y());
        lips.cubicTo(c.x() - 50, c.y() - 24, c.x() - 30, c.y() - 30, c.x() - 16, c.y() - 28);
        lips.quadTo(c.x(), c.y() - 20, c.x() + 16, c.y() - 28);
        lips.cubicTo(c.x() + 30, c.y() - 30, c.x() + 50, c.y() - 24, c.x() + w, c.y());
        lips.cubicTo(c.x() + 50, c.y() + 60, c.x() - 50, c.y() + 60, c.x() - w, c.y());
        lips.closeSubpath();
        // The mouth opening, centred on the mouth point the picture is laid at, stays clear:
        // teeth and the inside of an open mouth keep their own colour.
        QPainterPath opening;
        opening.moveTo(c.x() - 64, c.y() + 2);
        opening.cubicTo(c.x() - 36, c.y() - 18, c.x() + 36, c.y() - 18, c.x() + 64, c.y() + 2);
        opening.cubicTo(c.x() + 36, c.y() + 30, c.x() - 36, c.y() + 30, c.x() - 64, c.y() + 2);
        opening.closeSubpath();
        p.fillPath(lips.subtracted(opening), QColor(206, 18, 58));
        // A highlight on the lower lip.
        softEllipse(p, c + QPointF(6, 34), 22, 4, 0, QColor(255, 120, 140), 0.6);
    }
    blur(img, 3);
    return img;
}

// Blush for the cheek on the picture's right: swept up toward the temple.
QImage paintCheeks()
{
    QImage img = transparentCanvas(260, 200);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    softEllipse(p, QPointF(130, 100), 110, 62, -22, QColor(236, 92, 116), 1.0, 0.25);
    return img;
}

QImage paintBeautySpot()
{
    QImage img = transparentCanvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    softDot(p, QPointF(16, 16), 8, QColor(44, 24, 20), 1.0, 0.7);
    return img;
}

VELM_ARTWORK("hair.png", [] { return paintHair(); });
VELM_ARTWORK("face_sides.png", [] { return paintFaceSides(1.0); });
VELM_ARTWORK("face_sides_fat.png", [] { return paintFaceSides(1.15); });
VELM_ARTWORK("face_mask.png", [] { return paintFaceMask(); });
VELM_ARTWORK("makeup_eye.png", [] { return paintEye(); });
VELM_ARTWORK("makeup_mouth.png", [] { return paintMouth(); });
VELM_ARTWORK("cheeks.png", [] { return paintCheeks(); });
VELM_ARTWORK("makeup_mouche.png", [] { return paintBeautySpot(); });

} // namespace
} // namespace velm::artwork
