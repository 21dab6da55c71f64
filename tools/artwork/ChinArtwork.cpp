// The fattening's overlays, multiplied onto the face as stored (no recolouring), so they are
// skin-neutral shades on transparent backgrounds: only their darkening counts.
//
// Placement (c: mouth-to-chin distance, e: eye distance, R = 1.61 c, all turned with the eye
// line):
//   double-chin.png  1.2 e wide, 0.55 R high, hanging from 0.4 c under the mouth: the chin
//                    marker lies about two thirds of the way down. The chin's underside, the
//                    fold under it and the roll of fat below.
//   chin-shadow.png  2.4 e wide, 0.9 R high, its bottom edge 0.93 c under the chin marker: the
//                    widened jaw's bottom (about 0.75 c under the marker) some 85 % of the
//                    way down. Dark under the jaw line, a faint ramp above it.
//   triple-chin.png  about 2.8 e wide, 1.2 R high, its top edge just under the mouth: the chin
//                    halfway down. Two more folds under the chin.
#include "Artwork.h"
#include "SkinPaint.h"

namespace velm::artwork {

namespace {

const QColor kShadow(150, 104, 96);  // warm skin shadow
const QColor kCrease(96, 58, 50);    // the bottom of a fold
const QColor kNeck(84, 58, 54);      // the shade under the jaw

double smoothstep(double a, double b, double x)
{
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

void fadeEdges(QImage &img, double margin)
{
    const double w = img.width(), h = img.height();
    fadeBy(img, [&](int x, int y) {
        auto ramp = [margin](double d) { return smoothstep(0, margin, d); };
        return ramp(x + 0.5) * ramp(w - x - 0.5) * ramp(y + 0.5) * ramp(h - y - 0.5);
    });
}

// A fold across the neck: a U that sags to depth at the middle and rises toward the sides.
QPainterPath fold(double w, double yMiddle, double rise, double inset)
{
    QPainterPath p;
    p.moveTo(inset, yMiddle - rise);
    p.cubicTo(w * 0.3, yMiddle + rise * 0.05, w * 0.7, yMiddle + rise * 0.05, w - inset, yMiddle - rise);
    return p;
}

QImage doubleChin()
{
    const int W = 480, H = 256;
    QImage img = transparentCanvas(W, H);
    // The chin's underside: a broad shade under the chin, following the jaw.
    crease(img, fold(W, 178, 70, 40), 46, kShadow, 0.5, 12, 0.2, 0.2);
    // The fold between the chin and the roll below.
    crease(img, fold(W, 190, 64, 70), 12, kCrease, 0.55, 3, 0.25, 0.25);
    // The roll's own lower edge.
    crease(img, fold(W, 236, 36, 90).translated(0, 0), 26, kShadow, 0.35, 8, 0.3, 0.3);
    {
        Rng rng(0xD0C);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The roll's sides in shadow.
        softEllipse(p, QPointF(70, 200), 60, 40, -30, kShadow, 0.22);
        softEllipse(p, QPointF(W - 70, 200), 60, 40, 30, kShadow, 0.22);
        mottle(p, rng, QRectF(60, 150, 360, 100), 90, 3, 7, kShadow, 0.05, [](QPointF) { return 1.0; });
    }
    blur(img, 2);
    fadeEdges(img, 26);
    return img;
}

QImage chinShadow()
{
    const int W = 480, H = 208;
    QImage img = transparentCanvas(W, H);
    // The widened jaw: its bottom about 85 % down in the middle, rising along the cheeks to
    // the top edge at the sides.
    auto jaw = [&](double x) {
        const double u = (x + 0.5) / W * 2.0 - 1.0;
        return H * (0.85 - 0.8 * u * u);
    };
    for (int y = 0; y < H; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const double below = (y + 0.5) - jaw(x);
            // Dark on the neck right under the jaw; above it the jaw's underside turns away
            // from the light in a long, faint ramp.
            const double a = below >= 0 ? 0.95 - 0.3 * smoothstep(0, H * 0.3, below)
                                        : 0.95 * std::pow(smoothstep(-H * 0.35, 0, below), 2.2);
            const int alpha = std::clamp(int(std::lround(a * 255)), 0, 255);
            row[x] = qPremultiply(qRgba(kNeck.red(), kNeck.green(), kNeck.blue(), alpha));
        }
    }
    blur(img, 5);
    fadeEdges(img, 36);
    return img;
}

QImage tripleChin()
{
    const int W = 480, H = 240;
    QImage img = transparentCanvas(W, H);
    // Two more folds under the double chin, each with its shade.
    crease(img, fold(W, 160, 56, 70), 30, kShadow, 0.4, 9, 0.25, 0.25);
    crease(img, fold(W, 158, 54, 90), 9, kCrease, 0.5, 2, 0.3, 0.3);
    crease(img, fold(W, 206, 44, 100), 28, kShadow, 0.35, 9, 0.3, 0.3);
    crease(img, fold(W, 204, 42, 120), 8, kCrease, 0.42, 2, 0.3, 0.3);
    blur(img, 2);
    fadeEdges(img, 26);
    return img;
}

} // namespace

VELM_ARTWORK("double-chin.png", doubleChin);
VELM_ARTWORK("chin-shadow.png", chinShadow);
VELM_ARTWORK("triple-chin.png", tripleChin);

} // namespace velm::artwork
