/*
 * Runs the bald-head effect in two phases that share state through the member fields. The mesh
 * phase measures the face from the analyzer's eye and ear markers with geometry(), passes that to
 * the scene with warpSkull(), and stores it in m_geometry with m_haveGeometry set. The image phase
 * refuses to run unless that flag is set. It samples the skin in four rectangles, picks a cap
 * texture by lightness and recolours it, and draws the cap through the mask in a frame that turns
 * with the eye line. It then runs the nested caricature or moustache, records m_baldTopSpace, and
 * crops the result with cropRect().
 */
#include "SurmelTransformation.h"

#include "BorvaneTransformation.h"
#include "Log.h"
#include "NamedImages.h"
#include "QuandelTransformation.h"
#include "RawImage.h"
#include "VelmGeometry.h"
#include "VelmScene.h"

#include <cmath>

namespace velm {

namespace {

// Where the line p + t r meets the line q + s u; none for parallel or degenerate lines.
std::optional<QPointF> intersection(QPointF p, QPointF r, QPointF q, QPointF u)
{
    // The 2D cross product of the two directions, which is zero for parallel lines. The finiteness
    // test also rejects NaN or overflowing marker input.
    const double cross = r.x() * u.y() - r.y() * u.x();
    if (cross == 0 || !std::isfinite(cross))
        return std::nullopt;
    const QPointF d = q - p;
    // Cramer's rule: crossing p + t r = q + s u with u removes s. Example: p (0,0), r (1,0), q
    // (2,-1), u (0,1) give cross 1 and t 2, so the lines meet at (2,0).
    const double t = (d.x() * u.y() - d.y() * u.x()) / cross;
    const QPointF at = p + t * r;
    if (!isFinitePoint(at))
        return std::nullopt;
    return at;
}

float squaredLength(QPointF v)
{
    return static_cast<float>(v.x() * v.x() + v.y() * v.y());
}

// Eye-to-ear extent along the eye line: the eye-ear distance with the eye line's depth under
// the ear line taken out; the horizontal gap when that has no root.
float sideExtent(QPointF eye, QPointF ear, float depth)
{
    // Example: eye (0,0), ear (3,4) and depth 3 give sqrt(25 - 9) = 4. A depth over 5 makes the
    // root NaN, so the horizontal gap of 3 is used.
    const float w = std::sqrt(squaredLength(eye - ear) - depth * depth);
    return std::isnan(w) ? static_cast<float>(std::abs(eye.x() - ear.x())) : w;
}

} // namespace

// ---- Geometry

SurmelTransformation::Geometry SurmelTransformation::geometry(const FaceAnalyzer &face)
{
    Geometry g;
    const QPointF EL = face.eyeLPos, ER = face.eyeRPos, earL = face.earLPos, earR = face.earRPos;
    const QPointF B = ER - EL;
    const QPointF ear = earR - earL;
    const float ED = face.earsDistance;
    // The eye direction turned a quarter counter-clockwise. For eyes level from left to right, B
    // (1,0) gives N (0,1), which is upward in these y-up pixels.
    const QPointF N = normalizeVector(QPointF(-B.y(), B.x()));
    g.normal = N;
    g.earsDistance = ED;

    // The cap's anchor and the ear line's crossing under the left eye. Only parallel lines (or
    // coincident markers) take the fallbacks: a level ear line under a tilted eye line still
    // meets it where the perpendicular does.
    g.origin = intersection(earL, QPointF(-ear.y(), ear.x()), EL, B).value_or(QPointF(earL.x(), EL.y()));
    g.crossEyesEars = intersection(EL, QPointF(-B.y(), B.x()), earL, ear).value_or(QPointF(EL.x(), earL.y()));

    const float a = static_cast<float>(vectorLength(g.crossEyesEars - EL));
    g.eyeLineDepth = a;
    // F lies 0.18 ear distances below the left eye along the normal, and q is the crossing's
    // distance from F in ear distances. Example: ED 100 with level eyes at y 0 puts F at y -18. A
    // crossing at y -30 gives q 0.12 and earsLow true.
    const QPointF F = EL - double(0.18f * ED) * N;
    const float q = static_cast<float>(vectorLength(F - g.crossEyesEars)) / ED;
    g.q = q;
    g.earsLow = g.crossEyesEars.y() < F.y();

    float widthFactor = 1.1f;
    float heightFactor = 0.75f;
    // With q 0.12 and low ears, the factors become 1.08 and 0.85, so with ED 100 the cap is 108
    // wide. Without low ears, only q over 0.2 widens the cap.
    if (g.earsLow) {
        if (q > 0.11f) {
            widthFactor = 1.08f;
            heightFactor = 0.85f;
        } else if (q > 0.08f) {
            widthFactor = 1.09f;
            heightFactor = 0.76f;
        }
    } else if (q > 0.2f) {
        widthFactor = 1.15f;
    }
    g.baldWidth = ED * widthFactor;

    // Both sides take the depth measured at the left eye.
    g.widthLeft = sideExtent(EL, earL, a);
    g.widthRight = sideExtent(ER, earR, a);

    g.baldHeight = ED * heightFactor;
    // Example: ED 100 with low ears and q 0.12 gives 85 × (1 − 0.12^0.9 ≈ 0.148) ≈ 72.4. Without
    // low ears and with q 0.25, it gives 75 × 1.125 = 84.4.
    g.baldHeight *= g.earsLow ? 1.0f - std::pow(q, 0.9f) : 1.0f + std::pow(q, 1.5f);
    g.yOffset = 0;

    // A turned head: the cap shifts toward, and widens on, the more visible side.
    const float rR = g.widthRight / g.widthLeft, rL = g.widthLeft / g.widthRight;
    g.ratioRight = rR;
    g.ratioLeft = rL;
    if (rR < 1.0f) {
        g.xOffset = (1.0f - rR) * 0.01f * ED;
        g.baldWidth += g.xOffset;
    } else if (rL < 1.0f) {
        g.xOffset = -(1.0f - rL) * 0.01f * ED;
        g.baldWidth += (1.0f - rL) * 0.01f * ED;
    } else {
        g.xOffset = 0;
    }

    const QPointF eyesMiddle = (EL + ER) / 2.0;
    // The zone moves from the eyes' midpoint toward the crown by (1 − q) × 0.07 ED, and its radius
    // is 0.55 ED.
    g.safeZoneCenter = eyesMiddle + N * double((1.0f - q) * 0.07f * ED);
    g.safeZoneRadius = ED * 0.5f * 1.1f;

    // The crown points lie above the ears' midpoint by a + 1.5 ED, and the end lies 1.05 ED nearer
    // the ears along the normal.
    g.crownStart = (earL + earR) / 2.0 + double(a + 1.5f * ED) * N;
    g.crownEnd = g.crownStart - double(1.05f * ED) * N;
    g.crownRadius = 0.72f * ED;

    // G lies 0.7 ED above the ear. Example: ratio 0.7 puts the start 0.06 ED beyond G, away from
    // the eyes, and the end 0.0504 ED back toward them.
    auto side = [&](QPointF earPoint, float ratio) {
        const QPointF G = earPoint + double(0.7f * ED) * N;
        const QPointF D = normalizeVector(G - eyesMiddle);
        g.sideStretch = true;
        g.sideStart = G + double(1.0f - ratio) * (0.2 * double(ED)) * D;
        g.sideEnd = g.sideStart - double((1.0f - ratio) * 0.168f * ED) * D;
        g.sideRadius = 0.3f * ED;
    };
    // The side stretch runs only when one side is under 0.8 of the other, and it is placed at the
    // ear of the wider side.
    if (rR < 0.8f)
        side(earL, rR);
    else if (rL < 0.8f)
        side(earR, rL);
    return g;
}

void SurmelTransformation::warpSkull(VelmScene &scene, const Geometry &g)
{
    scene.startCircleSafeZoneAtPoint(g.safeZoneCenter, g.safeZoneRadius);
    scene.setNumSteps(5);
    scene.setCurvePower(1.3f);
    scene.setSafeZoneCurvePower(2.0f);
    scene.setCurveType(1);
    scene.setStretchType(3);
    scene.stretchFromPoint(g.crownStart, g.crownEnd, g.crownRadius);
    if (g.sideStretch)
        scene.stretchFromPoint(g.sideStart, g.sideEnd, g.sideRadius);
}

void SurmelTransformation::doOpenGLTransformOnScene(VelmScene &scene)
{
    // The analyzer is reset and the flag cleared so that an earlier run's markers or geometry
    // cannot reach a failed run's image phase.
    m_face = FaceAnalyzer();
    m_face.imageSize = getImageSize();
    m_face.setMarkers(photoState());
    m_face.runAnalyzer();
    m_haveGeometry = false;
    // Coincident (or unset) ear markers leave nothing to measure the head by.
    if (!(m_face.earsDistance >= 1.0f)) {
        failRun(QStringLiteral("bald head: the ear markers are %1 pixels apart; at least 1 is needed")
                    .arg(double(m_face.earsDistance)));
        return;
    }
    m_geometry = geometry(m_face);
    m_haveGeometry = true;
    warpSkull(scene, m_geometry);

    if (useOption && option == 7) {
        // The caricature expects the scene's defaults.
        scene.stopCircleSafeZone();
        scene.setStretchType(2);
        scene.setCurveType(0);
        scene.setCurvePower(1.0f);
        scene.setNumSteps(1);
        scene.setStepLenght(1.0f);
        scene.setSafeZoneCurvePower(5.0f);
        QuandelTransformation caricature;
        // The caricature's error becomes this run's failure.
        prepareNested(caricature);
        caricature.doOpenGLTransformOnScene(scene, false);
        if (!caricature.errorString().isEmpty())
            failRun(caricature.errorString());
    }
}

// ---- Skin

SurmelTransformation::SampleRects SurmelTransformation::sampleRects(const FaceAnalyzer &face)
{
    // The original positions are used here because the rectangles are in photo pixels with the
    // origin at the top left. In those pixels n points down, so subtracting it moves up toward the
    // forehead.
    const QPointF EL = face.originalEyeLPos, ER = face.originalEyeRPos;
    const QPointF earL = face.originalEarLPos, earR = face.originalEarRPos;
    const QPointF n = normalizeVector(QPointF(-(earR.y() - earL.y()), earR.x() - earL.x()));
    const QPointF d = normalizeVector(ER - EL);
    const double e = pointDistance(earL, earR);
    const double ED = face.earsDistance;
    const double dL = pointDistance(EL, face.originalEyebrowLPos);
    const double dR = pointDistance(ER, face.originalEyebrowRPos);
    // Example: ED 100 makes each rectangle 30 × 12. The left forehead one is centred dL + 10 px
    // above the left eye, and the cheeks 15 px below the eyes and 5% of the ear span outward.
    const double w = double(0.3f * face.earsDistance), h = double(0.12f * face.earsDistance);
    auto around = [&](QPointF c) { return QRectF(c.x() - w / 2, c.y() - h / 2, w, h); };
    SampleRects r;
    r.foreheadLeft = around(EL - (dL + 0.1 * ED) * n);
    r.foreheadRight = around(ER - (dR + 0.1 * ED) * n);
    r.cheekLeft = around(EL + 0.15 * ED * n - 0.05 * e * d);
    r.cheekRight = around(ER + 0.15 * ED * n + 0.05 * e * d);
    return r;
}

SurmelTransformation::Skin SurmelTransformation::skinFromSamples(Sample fl, Sample fr, Sample cl, Sample cr)
{
    // Forehead and cheek stand in for each other, then one side for the other.
    if (!fl.present)
        fl = cl;
    if (!cl.present)
        cl = fl;
    if (!fr.present)
        fr = cr;
    if (!cr.present)
        cr = fr;
    // Reaching here with the left forehead still absent means the left side had no sample, so both
    // left values come from the right.
    if (!fl.present) {
        fl = fr;
        cl = cr;
    }
    if (!fr.present) {
        fr = fl;
        cr = cl;
    }
    Skin skin;
    // Still absent means all four samples were missing. The value 175 picks bald_3.
    if (!fl.present) {
        // Nothing to measure: the middle cap in its own colours.
        skin.luminosity = 175;
        return skin;
    }
    // Example: forehead 120 and cheek 160 differ by 40, which is over 27, so the cheek colours are
    // used. The luminosity always comes from the cheeks.
    auto outside = [](qint32 diff) { return diff < -200 || diff > 27; };
    const bool cheeks = outside(cl.luminosity - fl.luminosity) || outside(cr.luminosity - fr.luminosity);
    const Sample &left = cheeks ? cl : fl;
    const Sample &right = cheeks ? cr : fr;
    skin.left = left.colour;
    skin.right = right.colour;
    skin.luminosity = (cl.luminosity + cr.luminosity) / 2;
    // Skin colours are swapped later so that the shadowed half of the mirrored cap gets the darker
    // side's colour.
    skin.shadowRight = left.luminosity >= right.luminosity;
    skin.hasColours = true;
    return skin;
}

void SurmelTransformation::extractHueInImage(const Image &image)
{
    const SampleRects r = sampleRects(m_face);
    // Only the part of the picture that the rectangles cover is copied into the buffer (whole
    // pixels, so every rectangle keeps its pixels); the averages are the same.
    const QRect area = (r.foreheadLeft | r.foreheadRight | r.cheekLeft | r.cheekRight).toAlignedRect()
                           .adjusted(-1, -1, 1, 1)
                           .intersected(image.bitmap().rect());
    const RawImage raw(area.isEmpty() ? Image() : Image(image.bitmap().copy(area)), 1.0f);
    const QPointF offset = area.topLeft();
    auto sample = [&](const QRectF &whole) {
        // The rectangles are moved into the copied buffer's coordinates.
        const QRectF rect = whole.translated(-offset);
        Sample s;
        s.colour = raw.getAverageHueInRect(rect);
        s.luminosity = raw.getAverageLuminosityInRect(rect);
        // -1: the rectangle lies outside the picture; 0 with no colour: nothing opaque in it.
        s.present = s.luminosity > 0 || (s.luminosity == 0 && !(s.colour == RGBColor{0, 0, 0}));
        return s;
    };
    m_skin = skinFromSamples(sample(r.foreheadLeft), sample(r.foreheadRight), sample(r.cheekLeft), sample(r.cheekRight));
}

QString SurmelTransformation::textureName(qint32 luminosity)
{
    // Example: luminosity 175 passes 160 but not 190, so it gives bald_3.
    const char *name = "bald_1";
    if (luminosity > 200)
        name = "bald_5";
    else if (luminosity > 190)
        name = "bald_4";
    else if (luminosity > 160)
        name = "bald_3";
    else if (luminosity > 130)
        name = "bald_2";
    return QString::fromLatin1(name);
}

std::pair<RGBColor, RGBColor> SurmelTransformation::textureAverages(const QString &name)
{
    struct Row {
        const char *name;
        RGBColor left, right;
    };
    static const Row rows[] = {
        {"bald_1", {176, 111, 83}, {194, 130, 104}},  //
        {"bald_2", {187, 128, 103}, {203, 147, 124}},
        {"bald_3", {195, 144, 120}, {210, 159, 139}},  //
        {"bald_4", {202, 153, 130}, {214, 168, 148}},
        {"bald_5", {205, 160, 140}, {216, 175, 157}},
    };
    for (const Row &r : rows)
        if (name == QLatin1String(r.name))
            return {r.left, r.right};
    // An unknown name falls back to bald_3's colours.
    return {rows[2].left, rows[2].right};
}

// ---- Image phase

std::optional<QRectF> SurmelTransformation::cropRect(QSizeF out, float baldTopSpace, QPointF origin, float x0,
                                                     float baldWidth, double angle)
{
    const double W = out.width(), H = out.height();
    // k is the scale that lifts the cap top to the top edge. Example: H 1000 and baldTopSpace 200
    // give k 1.25. A cap above the top makes the space negative and k under 1, and a space of H
    // makes k infinite.
    const double k = H / (H - double(baldTopSpace));
    // A cap top at or under the bottom edge gives no usable scale; under 1 the crop would
    // shrink the picture, which the redraw at full size leaves as it is anyway.
    if (!std::isfinite(k) || !(k >= 1.0))
        return std::nullopt;
    // Continuing the example, h1 is 1240, so the picture is drawn 1240 tall starting 10 px below
    // the bottom. An h1 under H leaves the scale at 1.
    const float h1 = static_cast<float>(H * k) - 10.0f;
    double h = H, y = 0;
    if (double(h1) >= H) {
        h = h1;
        y = -10;
    }
    const double s = h / H;
    const double w = W * s;
    // cx is the x of the cap's middle. The crop centres it horizontally, and is then clamped so
    // that the scaled picture still covers both side edges.
    const double cx = origin.x() + double(2.0f * x0 + baldWidth) * std::cos(angle) / 2.0;
    double x = W / 2 - s * cx;
    if (x > 0)
        x = 0;
    if (x + w < W)
        x = W - w;
    // Example: h1 1005 gives y + h = 995, so y moves to −5 and the picture's top reaches the
    // canvas top.
    if (y + h < H)
        y = H - h;
    return QRectF(x, y, w, h);
}

Image SurmelTransformation::cropImage(const Image &image, QSizeF finalSize, QRectF rect)
{
    BitmapContext ctx(finalSize);
    if (ctx.isNull())
        return Image();
    ctx.drawImage(rect, image);
    return Image(ctx.takeImage());
}

Image SurmelTransformation::doImageTransformOnImage(const Image &image)
{
    // The flag is false whenever the mesh phase failed or did not run.
    if (!m_haveGeometry || image.isNull()) {
        failRun(QStringLiteral("bald head: nothing to draw on (the skull warp did not run)"));
        return image;
    }
    extractHueInImage(image);

    const QString name = textureName(m_skin.luminosity);
    const Image texture = NamedImages::imageNamed(name + QStringLiteral(".png"));
    const Image mask = NamedImages::imageNamed(QStringLiteral("mask.png"));
    if (texture.isNull() || mask.isNull()) {
        failRun(QStringLiteral("bald head: the artwork %1 is missing").arg(texture.isNull() ? name + QStringLiteral(".png")
                                                                                           : QStringLiteral("mask.png")));
        return image;
    }

    if (m_skin.shadowRight)
        std::swap(m_skin.left, m_skin.right);
    Image cap = texture;
    if (m_skin.hasColours) {
        // The texture's known half colours are passed in instead of being measured, and setHueLeft
        // shifts them to the skin's colours.
        RawImage raw(texture, 1.0f);
        const auto [averageLeft, averageRight] = textureAverages(name);
        raw.setUseHardEncodedAverage(true);
        raw.setAverageLeft(averageLeft);
        raw.setAverageRight(averageRight);
        raw.setHueLeft(m_skin.left, m_skin.right);
        cap = raw.getImage();
    }

    const Geometry &g = m_geometry;
    const double W = framebufferWidth, H = framebufferHeight;
    BitmapContext ctx(getImageSize());
    if (ctx.isNull()) {
        failRun(QStringLiteral("bald head: no canvas of %1 x %2").arg(framebufferWidth).arg(framebufferHeight));
        return image;
    }
    ctx.drawImage(QRectF(0, 0, W, H), image);

    const double angle = vectorAngle(m_face.betweenEyes);
    // x0 centres the cap over the ear span. Example: ED 100, width 110 and xOffset 0 give x0 −5,
    // so the cap spans −5..105 from the origin along the eye line.
    const float x0 = (g.earsDistance - g.baldWidth) / 2.0f + g.xOffset;
    ctx.saveGState();
    ctx.translateCTM(g.origin.x(), g.origin.y());
    ctx.rotateCTM(angle);
    ctx.setBlendMode(BlendMode::Normal);
    ctx.saveGState();
    float x = x0;
    // After translating by baldWidth and scaling by −1, drawing from −x0 covers the same
    // x0..x0+baldWidth span with its halves swapped.
    if (m_skin.shadowRight) {
        // Mirrored about the cap's middle: the shadowed half goes to the right.
        ctx.translateCTM(g.baldWidth, 0);
        ctx.scaleCTM(-1, 1);
        x = -x0;
    }
    const double maskW = mask.bitmapSize().width(), maskH = mask.bitmapSize().height();
    const double browDistance = pointDistance(m_face.eyeLPos, m_face.eyebrowLPos);
    // The mask starts browDistance − 0.2 ED along the normal and keeps its own aspect ratio at the
    // cap's width.
    ctx.clipToGreyImage(QRectF(x, browDistance - double(0.2f * g.earsDistance), g.baldWidth,
                               maskH * double(g.baldWidth) / maskW),
                        mask.bitmap());
    ctx.drawImage(QRectF(x, g.yOffset, g.baldWidth, g.baldHeight), cap);
    ctx.restoreGState();
    // One restore for each save, which returns the canvas to its unrotated state.
    ctx.restoreGState();
    Image result(ctx.takeImage());

    if (useOption && option == 7) {
        QuandelTransformation caricature;
        // The caricature's mesh phase runs on a scene that is never rendered, only so that its
        // state is set before its image phase.
        prepareNested(caricature);
        VelmScene unrendered;
        caricature.doOpenGLTransformOnScene(unrendered, false);
        result = caricature.doImageTransformOnImage(result);
    } else if (useOption && option == 11) {
        const PhotoState &state = photoState();
        BorvaneTransformation moustache;
        prepareNested(moustache, false);
        moustache.infosMustache = {{QStringLiteral("name"), state.effectVersion}};
        // The moustache colour is set only for a named colour. An empty name or "auto" leaves
        // BorvaneTransformation's own colours.
        if (!state.effectVersion2.isEmpty() && state.effectVersion2 != QLatin1String("auto"))
            moustache.infosColor = BorvaneTransformation::colorInfosForColorName(state.effectVersion2);
        result = moustache.doImageTransformOnImage(result);
    }

    const QPointF u = normalizeVector(m_face.betweenEyes);
    // The height of the cap top's middle in y-up pixels. H − topY is the space left above the cap,
    // which is negative when the cap pokes out of the picture. Nesting effects read this value.
    const double topY = g.origin.y() + double(g.yOffset) + double(g.baldWidth / 2.0f) * u.y()
                        + double(g.baldHeight) * g.normal.y();
    m_baldTopSpace = static_cast<float>(H - topY);

    // Any other option leaves the crop to the effect that nests this one.
    if (!useOption || option == 7 || option == 11) {
        if (const auto rect = cropRect(getImageSize(), m_baldTopSpace, g.origin, x0, g.baldWidth, angle))
            result = cropImage(result, getImageSize(), *rect);
    }
    return result;
}

} // namespace velm
