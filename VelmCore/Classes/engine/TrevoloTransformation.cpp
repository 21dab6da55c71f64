#include "TrevoloTransformation.h"

#include "FaceInfos.h"
#include "IlvexTransformation.h"
#include "ImageUtils.h"
#include "Log.h"
#include "MakeupArtwork.h"
#include "NamedImages.h"
#include "OstrelTransformation.h"
#include "PendralTransformation.h"
#include "RawImage.h"
#include "SafeMath.h"
#include "VelmGeometry.h"
#include "VelmScene.h"

#include <QRandomGenerator>
#include <algorithm>
#include <numbers>

namespace velm {

namespace {

int grey(RGBColor c)
{
    return (c.red + c.green + c.blue) / 3;
}

quint8 byteOf(int v)
{
    return quint8(std::clamp(v, 0, 255));
}

// How far a pixel is from grey: its channels' spread over its strongest channel, 0..1.
double chromaOf(int r, int g, int b)
{
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    return mx > 0 ? double(mx - mn) / double(mx) : 0.0;
}

// How red a pixel is: its red above its green, over its strongest channel (negative when
// green leads).
double rednessOf(int r, int g, int b)
{
    const int mx = std::max({r, g, b});
    return mx > 0 ? double(r - g) / double(mx) : 0.0;
}

// 0 at or below lo, 1 at or above hi, linear between.
double ramp(double v, double lo, double hi)
{
    return std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
}

// The reference face of the image phase: a 320 x 480 layout times s.
constexpr QPointF kBaseEyeL{118, 201}, kBaseEyeR{210, 201}, kBaseMouth{165, 314}, kBaseChin{165, 374};
constexpr QSizeF kBaseSize{320, 480};
// The share of the lipstick picture's width and height, about the mouth point, that the teeth
// are looked for in: the lips and the opening between them.
constexpr double kLipstickReach = 0.8;

} // namespace

std::shared_ptr<TrevoloTransformation> TrevoloTransformation::withBundleHair(const Image &photo)
{
    using namespace makeup;
    auto t = std::make_shared<TrevoloTransformation>(photo);
    t->additionalImage = NamedImages::imageNamed(QStringLiteral("hair.png"));
    t->additionalInfos = {
        {QStringLiteral("eyeLPosX"), kHairEyeLX},   {QStringLiteral("eyeLPosY"), kHairEyeLY},
        {QStringLiteral("eyeRPosX"), kHairEyeRX},   {QStringLiteral("eyeRPosY"), kHairEyeRY},
        {QStringLiteral("mouthPosX"), kHairMouthX}, {QStringLiteral("mouthPosY"), kHairMouthY},
        {QStringLiteral("chinPosX"), kHairChinX},   {QStringLiteral("chinPosY"), kHairChinY},
    };
    t->additionalImageLeftHue = kHairSkinLeft;
    t->additionalImageRightHue = kHairSkinRight;
    return t;
}

QSizeF TrevoloTransformation::getFinalImageSize() const
{
    return ImageUtils::getImageSizeForThisScreen(device());
}

// ---- Pure helpers

RGBColor TrevoloTransformation::rgbDataAddLuminosity(RGBColor c, int n)
{
    return {byteOf(c.red + n), byteOf(c.green + n), byteOf(c.blue + n)};
}

RGBColor TrevoloTransformation::rgbDataSetSaturation(RGBColor c, int n)
{
    const int g = grey(c);
    const float f = float(n) / 255.0f;
    auto move = [&](int v) { return byteOf(toInt<int>(float(v) - f * float(v - g))); };
    return {move(c.red), move(c.green), move(c.blue)};
}

bool TrevoloTransformation::teethShowing(RGBColor inner, RGBColor outer)
{
    return grey(inner) - grey(outer) > 80;
}

int TrevoloTransformation::lighteningAmount(int greySum)
{
    if (greySum > 341)
        return 0;
    const int h = greySum / 2;
    return std::max(0, h <= 120 ? 50 : 170 - h);
}

double TrevoloTransformation::headroomScale(double top, double canvasHeight)
{
    // A top at or below the bottom edge (or not a number) would give an infinite or mirroring
    // scale: the picture stays as it is then.
    if (top > 0 && top < canvasHeight)
        return canvasHeight / top;
    return 1.0;
}

double TrevoloTransformation::beautySpotSide(quint32 bits)
{
    return bits % 10 < 5 ? 0.35 : -0.35;
}

TrevoloTransformation::HairHues TrevoloTransformation::hairHues(RGBColor l, RGBColor r)
{
    const int q = toInt<int>(float(255 - (grey(l) + grey(r)) / 2) * 0.3f);
    HairHues out{rgbDataSetSaturation(rgbDataAddLuminosity(l, q), 10), rgbDataSetSaturation(rgbDataAddLuminosity(r, q), 10)};
    const RGBColor mean{quint8((out.left.red + out.right.red) / 2), quint8((out.left.green + out.right.green) / 2),
                        quint8((out.left.blue + out.right.blue) / 2)};
    if (grey(out.left) < grey(out.right))
        out.left = mean;
    else
        out.right = mean;
    return out;
}

QImage TrevoloTransformation::teethMask(const QImage &canvas, QPointF mouth, QSizeF reach, double angle, RGBColor skin)
{
    QImage mask(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull())
        return mask;
    mask.fill(Qt::transparent);
    const double rx = reach.width() / 2, ry = reach.height() / 2;
    if (!(rx >= 1) || !(ry >= 1))
        return mask;
    const QImage photo = canvas.convertToFormat(QImage::Format_ARGB32);
    // Teeth are far less red than the skin around them (white, grey or yellowish) and not much
    // darker than it; lips and gums are at least as red as the skin, the inside of the mouth
    // dark. Strongly coloured pixels of any hue are no teeth either.
    const double skinRed = rednessOf(skin.red, skin.green, skin.blue);
    const double surelyTeeth = std::clamp(0.45 * skinRed, 0.04, 0.1);
    const double notTeeth = std::clamp(0.8 * skinRed, surelyTeeth + 0.04, 0.16);
    const double skinGrey = std::max(1, grey(skin));
    const double darkBelow = 0.45 * skinGrey, brightFrom = 0.6 * skinGrey;
    const double c = std::cos(angle), sn = std::sin(angle);
    // The mouth in the picture's rows (top first); the face's turn is counter-clockwise in the
    // y-up canvas, so clockwise in rows.
    const double mx = mouth.x(), my = double(photo.height()) - mouth.y();
    const double reachOut = std::max(rx, ry);
    const int x0 = std::max(0, int(std::floor(mx - reachOut))), x1 = std::min(photo.width() - 1, int(std::ceil(mx + reachOut)));
    const int y0 = std::max(0, int(std::floor(my - reachOut))), y1 = std::min(photo.height() - 1, int(std::ceil(my + reachOut)));
    for (int y = y0; y <= y1; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(photo.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - mx, dy = my - (y + 0.5);
            const double u = (dx * c + dy * sn) / rx, v = (-dx * sn + dy * c) / ry;
            if (u * u + v * v > 1.0)
                continue;
            const QRgb p = in[x];
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const double w = (1.0 - ramp(rednessOf(r, g, b), surelyTeeth, notTeeth)) * (1.0 - ramp(chromaOf(r, g, b), 0.3, 0.45)) *
                             ramp((r + g + b) / 3.0, darkBelow, brightFrom);
            const int a = int(std::lround(255.0 * w));
            out[x] = qRgba(a, a, a, a);
        }
    }
    return mask;
}

// ---- Drawing helpers

void TrevoloTransformation::drawImage(const Image &image, QPointF point, BitmapContext &ctx, float scale, float angle,
                                      bool flip)
{
    if (image.isNull())
        return;
    const QSizeF size = ImageUtils::getImagePixelSize(image);
    ctx.saveGState();
    ctx.translateCTM(point.x(), point.y());
    ctx.rotateCTM(angle);
    ctx.scaleCTM(scale, scale);
    if (flip)
        ctx.scaleCTM(-1, 1);
    ctx.drawImage(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), image);
    ctx.restoreGState();
}

Image TrevoloTransformation::faceMaskForEyeLPos(QPointF eyeL, QPointF eyeR, QSizeF size)
{
    using namespace makeup;
    const Image mask = NamedImages::imageNamed(QStringLiteral("face_mask.png"));
    BitmapContext ctx(size);
    if (mask.isNull() || ctx.isNull())
        return Image();
    const QSizeF m = ImageUtils::getImagePixelSize(mask);
    const double scale = pointDistance(eyeL, eyeR) / (kFaceMaskEyeRX - kFaceMaskEyeLX);
    ctx.translateCTM(eyeL.x(), eyeL.y());
    ctx.rotateCTM(vectorAngle(eyeR - eyeL));
    ctx.scaleCTM(scale, scale);
    // The reference eye lies kFaceMaskEyeY below the image's top edge.
    ctx.drawImage(QRectF(-kFaceMaskEyeLX, -(m.height() - kFaceMaskEyeY), m.width(), m.height()), mask);
    return Image(ctx.takeImage());
}

// ---- Mesh phase

void TrevoloTransformation::doOpenGLTransformOnScene(VelmScene &scene)
{
    const PhotoState &state = photoState();
    m_front = FaceAnalyzer();
    m_front.originalEyeLPos = state.eyeLPos;
    m_front.originalEyeRPos = state.eyeRPos;
    m_front.originalMouthPos = state.mouthPos;
    m_front.originalChinPos = state.chinPos;
    m_front.imageSize = state.originalImage.isNull() ? getImageSize() : ImageUtils::getImagePixelSize(state.originalImage);
    m_front.runAnalyzer();
    m_frontError.clear();
    m_teeth = false;
    if (!(m_front.eyesDistance >= 1.0f)) {
        // Every size below comes from the eye distance: nothing can be placed.
        m_frontError = QStringLiteral("make-up: the eyes are less than 1 px apart");
        return;
    }

    const QPointF P = m_front.pointBetweenEyes, V = m_front.faceDirectionV, H = m_front.faceDirectionH;
    const QPointF M = m_front.mouthPos;
    const float d = m_front.eyesDistance;

    // Nose: drawn in.
    scene.dilateAtPoint(P + 0.5 * V, 0.4f * d, -0.3f);
    scene.setCurvePower(0.9f);
    scene.setNumSteps(5);
    scene.setStepLenght(0.7f);

    // Teeth: the bright pick of the inner mouth against the darker pick of the wider mouth,
    // on a half-scale copy of the working photo (photo pixels).
    {
        const RawImage photo(state.originalImage, 0.5f);
        const QPointF m = state.mouthPos;
        auto centred = [m](double w, double h) { return QRectF(m.x() - w / 2, m.y() - h / 2, w, h); };
        const RGBColor c1 = photo.getMedianHueInRect(centred(0.225 * d, 0.1 * d), 0.95f);
        const RGBColor c2 = photo.getMedianHueInRect(centred(0.45 * d, 0.2 * d), 0.3f);
        m_teeth = teethShowing(c1, c2);
    }

    // Lips.
    if (!m_teeth) {
        scene.dilateAtPoint(M + 0.02 * V, 0.7f * d, 0.4f);
        scene.dilateAtPoint(M + 0.15 * H - 0.04 * V, 0.35f * d, 0.8f);
        scene.dilateAtPoint(M - 0.15 * H - 0.04 * V, 0.35f * d, 0.8f);
        scene.dilateAtPoint(M - 0.04 * V, 0.4f * d, 0.3f);
    } else {
        scene.dilateAtPoint(M + 0.15 * H - 0.04 * V, 0.35f * d, 0.5f);
        scene.dilateAtPoint(M - 0.15 * H - 0.04 * V, 0.35f * d, 0.5f);
    }

    // Eyes: enlarged, then opened by drawing in five points over each upper lid.
    scene.dilateAtPoint(m_front.eyeLPos, 0.4f * d, 0.2f);
    scene.dilateAtPoint(m_front.eyeRPos, 0.4f * d, 0.2f);
    const double right[] = {140, 117.5, 95, 72.5, 50};
    const double left[] = {40, 62.5, 85, 107.5, 130};
    for (double deg : right)
        scene.dilateAtPoint(m_front.eyeRPos + double(0.4f * d) * unitVectorForAngle(deg * std::numbers::pi / 180.0),
                            0.4f * d, -0.4f);
    for (double deg : left)
        scene.dilateAtPoint(m_front.eyeLPos + double(0.4f * d) * unitVectorForAngle(deg * std::numbers::pi / 180.0),
                            0.4f * d, -0.4f);

    // Option 13 composes the fattening, option 14 the ageing, on the same scene (kept for the
    // image phase), unless the caller put another effect in optionalTransformation.
    if (useOption && option == 13 && !optionalTransformation) {
        auto fattening = std::make_shared<PendralTransformation>();
        prepareNested(*fattening);
        optionalTransformation = fattening;
    } else if (useOption && option == 14 && !optionalTransformation) {
        auto ageing = std::make_shared<OstrelTransformation>();
        prepareNested(*ageing);
        optionalTransformation = ageing;
    }
    if (optionalTransformation && useOption && (option == 13 || option == 14))
        optionalTransformation->doOpenGLTransformOnScene(scene);
}

// ---- Image phase

Image TrevoloTransformation::doImageTransformOnImage(const Image &image)
{
    using namespace makeup;
    if (image.isNull())
        return failWithError(QStringLiteral("make-up: no rendered photo"));
    if (!m_frontError.isEmpty())
        return failWithError(m_frontError);
    if (additionalImage.isNull())
        return failWithError(QStringLiteral("make-up: the hairdo image is missing"));

    // 1. The reference face and the hairdo's face.
    // s as in getFinalImageSize: the screen scale, 1 on a tablet.
    const double s = device().isTablet() ? 1.0 : double(ImageUtils::getScreenScale(device()));
    FaceAnalyzer base;
    base.originalEyeLPos = kBaseEyeL * s;
    base.originalEyeRPos = kBaseEyeR * s;
    base.originalMouthPos = kBaseMouth * s;
    base.originalChinPos = kBaseChin * s;
    base.imageSize = kBaseSize * s;
    base.runAnalyzer();
    FaceAnalyzer back;
    QString error;
    if (!FaceInfos::read(additionalInfos, &back, &error))
        return failWithError(QStringLiteral("make-up: hairdo: %1").arg(error));
    const QSizeF hairSize = ImageUtils::getImagePixelSize(additionalImage);
    back.imageSize = hairSize;
    back.runAnalyzer();
    const FaceAnalyzer &F = m_front;
    const QPointF Fm = midpoint(F.eyeLPos, F.eyeRPos), Bm = midpoint(back.eyeLPos, back.eyeRPos);
    const double bMouth = pointDistance(Bm, back.mouthPos), bChin = pointDistance(Bm, back.chinPos);
    if (!(back.eyesDistance >= 1.0f) || !(bMouth >= 1.0) || !(bChin >= 1.0))
        return failWithError(QStringLiteral("make-up: the hairdo's face positions are less than 1 px apart"));

    // 2. The canvas: the rendered photo's size, in which the user's positions are pixels.
    const QSizeF canvasSize = ImageUtils::getImagePixelSize(image);
    BitmapContext ctx(canvasSize);
    if (ctx.isNull())
        return failWithError(QStringLiteral("make-up: no canvas of %1 x %2").arg(canvasSize.width()).arg(canvasSize.height()));
    const double FW = ctx.size().width(), FH = ctx.size().height();

    // 3. Fit of the hairdo's face to the user's.
    const double sEye = double(F.eyesDistance) / double(back.eyesDistance);
    const double sMouth = pointDistance(Fm, F.mouthPos) / bMouth;
    const double k = sMouth > sEye ? sEye : (sEye + sMouth) / 2;
    const double sChin = pointDistance(Fm, F.chinPos) / bChin;
    const double aEye = turnBetween(F.eyeRPos - F.eyeLPos, back.eyeRPos - back.eyeLPos);
    const double angle = (aEye + turnBetween(Fm - F.mouthPos, Bm - back.mouthPos) + turnBetween(Fm - F.chinPos, Bm - back.chinPos)) / 3.0;

    // 4. Skin colours.
    auto skinOf = [&](const Image &img) {
        const IlvexTransformation::SkinHues hues =
            IlvexTransformation::extractHueInImage(img, F.originalEyeLPos, F.originalEyeRPos, device());
        if (hues.foreheadCovered)
            Log::write(QStringLiteral("FOREHEAD HAIR DETECTED !"));
        return hues;
    };
    const IlvexTransformation::SkinHues skin = skinOf(image);

    // 5. The face lightened, less on lighter skin, not at all on very light skin.
    IlvexTransformation::SkinHues lit = skin;
    {
        RawImage raw(image, 1.0f);
        const Image mask = faceMaskForEyeLPos(F.eyeLPos, F.eyeRPos, QSizeF(FW, FH));
        if (mask.isNull())
            Log::write(QStringLiteral("make-up: \"face_mask.png\" is missing; the skin is not lightened"));
        const int amount = lighteningAmount(grey(skin.left) + grey(skin.right));
        if (amount >= 1 && !mask.isNull()) {
            raw.setMask(mask);
            raw.addLuminosity(amount);
            raw.setContrast(0.6f * float(amount) / 50.0f);
            raw.setSaturation(toInt<int>(40.0f * float(amount) / 50.0f));
        }
        const Image lightened = raw.getImage();
        ctx.drawImage(QRectF(0, 0, FW, FH), lightened);
        lit = skinOf(lightened);
    }

    // 6. Face sides in the skin's colours, in the hairdo's frame.
    {
        const bool fat = useOption && option == 13;
        const QString name = fat ? QStringLiteral("face_sides_fat.png") : QStringLiteral("face_sides.png");
        const Image sides = NamedImages::imageNamed(name);
        if (!sides.isNull()) {
            RawImage raw(sides, 1.0f);
            raw.setUseHardEncodedAverage(true);
            raw.setAverageLeft(kFaceSidesAverage);
            raw.setAverageRight(kFaceSidesAverage);
            raw.setHueLeft(lit.left, back.eyeLPos, lit.right, back.eyeRPos);
            const QSizeF size = ImageUtils::getImagePixelSize(sides);
            ctx.saveGState();
            ctx.translateCTM(Fm.x(), Fm.y());
            ctx.rotateCTM(angle);
            ctx.scaleCTM(k, sChin);
            ctx.drawImage(QRectF(-Bm.x(), -Bm.y(), size.width(), size.height()), raw.getImage());
            ctx.restoreGState();
        }
    }

    // 7. Make-up, sized from the mouth distance against the reference face's.
    {
        const QPointF baseMid = midpoint(base.eyeLPos, base.eyeRPos);
        const float u = float(s * 0.5 * pointDistance(Fm, F.mouthPos) / pointDistance(baseMid, base.mouthPos));
        const float a = float(aEye);
        const QPointF V = F.faceDirectionV, H = F.faceDirectionH;
        const Image eye = NamedImages::imageNamed(QStringLiteral("makeup_eye.png"));
        const Image mouth = NamedImages::imageNamed(QStringLiteral("makeup_mouth.png"));
        const Image cheeks = NamedImages::imageNamed(QStringLiteral("cheeks.png"));
        const Image spot = NamedImages::imageNamed(QStringLiteral("makeup_mouche.png"));
        ctx.saveGState();
        ctx.setBlendMode(BlendMode::Multiply);
        drawImage(eye, F.eyeLPos, ctx, u, a, false);
        drawImage(eye, F.eyeRPos, ctx, u, a, true);
        ctx.setBlendMode(BlendMode::SoftLight);
        if (!mouth.isNull()) {
            // The lipstick goes on the lips, never on teeth the open mouth shows: those are held
            // back by what they look like on the canvas, wherever the mouth opening lies.
            const QSizeF reach = ImageUtils::getImagePixelSize(mouth) * double(u) * kLipstickReach;
            const RGBColor skinMean{quint8((lit.left.red + lit.right.red) / 2), quint8((lit.left.green + lit.right.green) / 2),
                                    quint8((lit.left.blue + lit.right.blue) / 2)};
            ctx.saveGState();
            ctx.clipToImageMask(QRectF(0, 0, FW, FH), teethMask(ctx.image(), F.mouthPos, reach, a, skinMean));
            drawImage(mouth, F.mouthPos, ctx, u, a, false);
            ctx.restoreGState();
        }
        ctx.setBlendMode(BlendMode::Normal);
        ctx.setAlpha(0.2);
        drawImage(cheeks, F.eyeRPos + 0.45 * V - 0.35 * H, ctx, u, a, false);
        drawImage(cheeks, F.eyeLPos + 0.45 * V + 0.35 * H, ctx, u, a, true);
        ctx.setAlpha(0.85);
        quint32 bits = 0;
        if (randomSource) {
            bits = randomSource();
        } else {
            QRandomGenerator run(QRandomGenerator::system()->generate());
            bits = run.generate();
        }
        m_spot = F.mouthPos + beautySpotSide(bits) * H - 0.2 * V;
        drawImage(spot, m_spot, ctx, u, a, true);
        ctx.restoreGState();
    }

    // 8. The hairdo, recoloured from the lightened skin.
    {
        const HairHues hues = hairHues(lit.left, lit.right);
        RawImage raw(additionalImage, 1.0f);
        raw.setUseHardEncodedAverage(true);
        raw.setAverageLeft(additionalImageLeftHue);
        raw.setAverageRight(additionalImageRightHue);
        raw.setHueLeft(hues.left, back.eyeLPos, hues.right, back.eyeRPos);
        ctx.saveGState();
        ctx.translateCTM(Fm.x(), Fm.y());
        ctx.rotateCTM(angle);
        ctx.scaleCTM(k, k);
        ctx.drawImage(QRectF(-Bm.x(), -Bm.y(), hairSize.width(), hairSize.height()), raw.getImage());
        ctx.restoreGState();
    }

    // 9. The composed effect's image phase.
    if (optionalTransformation && useOption && (option == 13 || option == 14)) {
        const Image composed = optionalTransformation->doImageTransformOnImage(ctx.makeImage());
        if (!composed.isNull())
            ctx.drawImage(QRectF(0, 0, FW, FH), composed);
    }

    // 10. Headroom: a hairdo whose top lies inside the picture is brought up to its top edge.
    const QPointF up = normalizeVector(F.faceDirectionV);
    const double top = Fm.y() - k * (hairSize.height() - Bm.y() - 55.0) * up.y();
    m_headroom = headroomScale(top, FH);
    if (m_headroom != 1.0) {
        const Image whole = ctx.makeImage();
        const double r = m_headroom;
        ctx.saveGState();
        ctx.setBlendMode(BlendMode::Copy);
        ctx.drawImage(QRectF(-(FW * r - FW) / 2, 0, FW * r, FH * r), whole);
        ctx.restoreGState();
    }
    return Image(ctx.takeImage());
}

} // namespace velm
