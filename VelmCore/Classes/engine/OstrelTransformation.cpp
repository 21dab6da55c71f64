#include "OstrelTransformation.h"

#include "Background.h"
#include "BorvaneTransformation.h"
#include "FaceAnalyzer.h"
#include "HairExtractor.h"
#include "HairSegmentation.h"
#include "Log.h"
#include "NamedImages.h"
#include "QuandelTransformation.h"
#include "RawImage.h"
#include "SafeMath.h"
#include "SurmelTransformation.h"
#include "VelmGeometry.h"
#include "VelmHairTransformation.h"
#include "VelmScene.h"

#include <algorithm>
#include <cmath>
#include <future>

namespace velm {

namespace {

// Skin luminosity at which the wrinkles keep their own lightness.
constexpr qint32 kNeutralSkin = 190;
constexpr float kWrinkleStrength = 0.6f;
constexpr float kDesaturation = 0.6f;

QPointF toMesh(QPointF p, double height)
{
    return QPointF(p.x(), height - p.y());
}

// One side's skin sample: colour and median luminosity; empty when its area lies outside
// the photo.
struct SkinSample {
    RGBColor color;
    qint32 luminosity = -1;
    bool empty() const { return luminosity < 0; }
};

} // namespace

void OstrelTransformation::computeGeometry()
{
    const PhotoState &s = photoState();
    const double H = getImageSize().height();
    eyeLPos = toMesh(s.eyeLPos, H);
    eyeRPos = toMesh(s.eyeRPos, H);
    mouthPos = toMesh(s.mouthPos, H);
    chinPos = toMesh(s.chinPos, H);
    betweenEyes = eyeRPos - eyeLPos;
    eyesDistance = float(vectorLength(betweenEyes));
    eyesAngle = float(vectorAngle(betweenEyes));
    pointBetweenEyes = (eyeLPos + eyeRPos) / 2;
    faceDirectionV = mouthPos - pointBetweenEyes;
    mouthDistance = float(pointDistance(pointBetweenEyes, mouthPos));
    chinMouthDistance = float(pointDistance(mouthPos, chinPos));
}

void OstrelTransformation::doOpenGLTransformOnScene(VelmScene &scene)
{
    computeGeometry();
    const QPointF L = eyeLPos, R = eyeRPos, mouth = mouthPos, chin = chinPos;
    const QPointF E = betweenEyes, V = faceDirectionV;
    const double d = eyesDistance, m = mouthDistance, c = chinMouthDistance;
    const QPointF n = normalizeVector(V);
    const bool anyOption = useOption;
    auto radius = [](double factor, double distance) { return float(factor * distance); };

    // Jowls, with the skin under the eyes (the ageing alone) between them.
    const double jowlSide = useOption && option == 2 ? 0.95 : 0.8;
    scene.setCurvePower(0.7f);
    scene.setNumSteps(3);
    QPointF P = chin - jowlSide * E - 0.8 * c * n;
    scene.stretchFromPoint(P, P + 0.2 * c * n - 0.05 * E, radius(0.38, m));
    scene.setNumSteps(2);
    scene.startCircleSafeZoneAtPoint(L, radius(0.4, d));
    if (!anyOption) {
        const QPointF A = L + 0.6 * V - 0.25 * E;
        scene.stretchFromPoint(A, A - 0.06 * E + 0.09 * V, radius(0.5, m));
    }
    scene.stopCircleSafeZone();
    scene.setNumSteps(3);
    P = chin + jowlSide * E - 0.8 * c * n;
    scene.stretchFromPoint(P, P + 0.2 * c * n + 0.05 * E, radius(0.38, m));
    scene.setNumSteps(2);
    scene.startCircleSafeZoneAtPoint(R, radius(0.4, d));
    if (!anyOption) {
        const QPointF A = R + 0.6 * V + 0.25 * E;
        scene.stretchFromPoint(A, A + 0.06 * E + 0.09 * V, radius(0.5, m));
    }
    scene.stopCircleSafeZone();

    // Lips: the skin above and below the mouth line is pulled towards it.
    scene.setNumSteps(1);
    scene.setCurvePower(1.0f);
    const QPointF e = normalizeVector(E);
    for (int i = 0; i < 10; ++i) {
        const QPointF p = mouth - (d / 2) * e + i * (d / 12) * e;
        const QPointF A = p - 0.2 * V;
        scene.stretchFromPoint(A, A + 0.025 * V, radius(0.15, m));
        const QPointF C = A + 0.4 * V;
        scene.stretchFromPoint(C, C - 0.04 * V, radius(0.15, m));
    }

    // Outer eye corners and brow ends droop.
    QPointF A = L - 0.3 * E - 0.1 * V;
    scene.stretchFromPoint(A, A + 0.04 * V, radius(0.24, m));
    A = R + 0.3 * E - 0.1 * V;
    scene.stretchFromPoint(A, A + 0.04 * V, radius(0.24, m));
    const double brow = useOption && option == 3 ? 0.09 : 0.06;
    A = L - 0.3 * V - 0.42 * E;
    scene.stretchFromPoint(A, A + brow * V, radius(0.3, m));
    A = R - 0.3 * V + 0.42 * E;
    scene.stretchFromPoint(A, A + brow * V, radius(0.3, m));

    // The caricature's warp (without its chin for option 8) or the bald head's skull warp
    // (option 4) follows on the same scene.
    if (useOption && option == 8) {
        QuandelTransformation caricature;
        prepareNested(caricature);
        caricature.doOpenGLTransformOnScene(scene, false);
        if (!caricature.errorString().isEmpty())
            failRun(caricature.errorString());
    } else if (useOption && option == 4) {
        SurmelTransformation bald;
        prepareNested(bald);
        bald.doOpenGLTransformOnScene(scene);
        if (!bald.errorString().isEmpty())
            failRun(bald.errorString());
    }
}

RawImage OstrelTransformation::skinBuffer(const Image &image) const
{
    const double scale = device().screenScale() > 0 ? device().screenScale() : 1.0;
    return RawImage(image, float(0.5 / scale));
}

void OstrelTransformation::extractHueInImage(const Image &image)
{
    extractHueInBuffer(skinBuffer(image));
}

void OstrelTransformation::extractHueInBuffer(const RawImage &buffer)
{
    const PhotoState &s = photoState();
    const QPointF L = s.eyeLPos, R = s.eyeRPos;
    const QPointF u = normalizeVector(QPointF(L.y() - R.y(), R.x() - L.x()));
    const QPointF e = normalizeVector(betweenEyes);
    const double d = eyesDistance;
    auto frame = [d](QPointF centre) { return QRectF(centre.x() - 0.3 * d, centre.y() - 0.12 * d, 0.6 * d, 0.24 * d); };
    hueFrameLeft = frame(L - (d / 2) * u);
    hueFrameRight = frame(R - (d / 2) * u);
    hueFrameLeftDown = frame(L + 0.4 * d * u - 0.05 * d * e);
    hueFrameRightDown = frame(R + 0.4 * d * u + 0.05 * d * e);

    auto sample = [&](const QRectF &r) {
        SkinSample out;
        out.luminosity = buffer.getMedianLuminosityInRect(r);
        if (!out.empty())
            out.color = buffer.getMedianHueInRect(r);
        return out;
    };
    SkinSample foreL = sample(hueFrameLeft), foreR = sample(hueFrameRight);
    SkinSample cheekL = sample(hueFrameLeftDown), cheekR = sample(hueFrameRightDown);
    // An area outside the photo measures nothing: the other area of its side stands in, or
    // failing that the same area of the other side.
    auto fill = [](SkinSample &a, const SkinSample &sameSide, const SkinSample &otherSide) {
        if (a.empty())
            a = !sameSide.empty() ? sameSide : otherSide;
    };
    fill(foreL, cheekL, foreR);
    fill(foreR, cheekR, foreL);
    fill(cheekL, foreL, cheekR);
    fill(cheekR, foreR, cheekL);
    if (foreL.empty()) {
        Log::write(QStringLiteral("ageing: no skin sample inside the photo"));
        foreL.luminosity = foreR.luminosity = cheekL.luminosity = cheekR.luminosity = kNeutralSkin;
    }

    auto skinLike = [](const SkinSample &forehead, const SkinSample &cheek) {
        const qint32 diff = cheek.luminosity - forehead.luminosity;
        return diff >= -200 && diff <= 27;
    };
    if (skinLike(foreL, cheekL) && skinLike(foreR, cheekR)) {
        auto half = [](RGBColor a, RGBColor b) {
            return RGBColor{quint8((a.red + b.red) / 2), quint8((a.green + b.green) / 2), quint8((a.blue + b.blue) / 2)};
        };
        leftLuminosity = (foreL.luminosity + cheekL.luminosity) / 2;
        rightLuminosity = (foreR.luminosity + cheekR.luminosity) / 2;
        rgbLeft = half(foreL.color, cheekL.color);
        rgbRight = half(foreR.color, cheekR.color);
    } else {
        // The forehead is much darker than the cheeks: a fringe covers it.
        leftLuminosity = cheekL.luminosity;
        rightLuminosity = cheekR.luminosity;
        rgbLeft = cheekL.color;
        rgbRight = cheekR.color;
        foreheadHair = true;
    }
}

std::vector<OstrelTransformation::Wrinkle> OstrelTransformation::wrinkles() const
{
    const bool o2 = useOption && option == 2, o3 = useOption && option == 3, o8 = useOption && option == 8;
    const bool o14 = useOption && option == 14;
    QString texture = QStringLiteral("texture_1_dark.png");
    if (o2)
        texture = QStringLiteral("texture_fat.png");
    else if (o3)
        texture = QStringLiteral("texture_older.png");
    std::vector<Wrinkle> list;
    list.push_back({texture, pointBetweenEyes, 2.5f, {0.5, 0.52}, 2, 246, 246});
    list.push_back({QStringLiteral("left_eye_1_dark.png"), eyeLPos, 0.93f, {o2 ? 0.65 : 0.57, 0.95}, 0, 227, 227});
    list.push_back({QStringLiteral("right_eye_1_dark.png"), eyeRPos, 0.93f, {o2 ? 0.34 : 0.42, 0.91}, 1, 222, 222});
    if (!o14)
        list.push_back({QStringLiteral("forehead_1_dark.png"), pointBetweenEyes, 1.85f, {0.52, -0.32}, 2, 247, 248});
    list.push_back({QStringLiteral("brow_furrow_1_dark.png"), pointBetweenEyes, 0.28f, {0.55, -0.35}, 2, 231, 231});
    const QPointF leftCheek = o2 ? QPointF(1.2, 0.47) : o8 ? QPointF(1.31, 0.31) : QPointF(1.21, 0.31);
    const QPointF rightCheek = o2 ? QPointF(-0.2, 0.47) : o8 ? QPointF(-0.33, 0.28) : QPointF(-0.23, 0.28);
    list.push_back({QStringLiteral("left_cheek_1_dark.png"), mouthPos, o2 ? 0.85f : 0.68f, leftCheek, 0, 233, 233});
    list.push_back({QStringLiteral("right_cheek_1_dark.png"), mouthPos, o2 ? 0.85f : 0.66f, rightCheek, 1, 230, 230});
    list.push_back({QStringLiteral("mouth_1_dark.png"), mouthPos, 1.35f, {0.51, 0.43}, 2, 248, 246});
    return list;
}

std::pair<qint32, qint32> OstrelTransformation::wrinkleTargets(qint32 imageLeft, qint32 imageRight, qint32 skinLeft,
                                                                qint32 skinRight, bool darkenOnly, bool lightenOnly)
{
    qint32 tL = imageLeft + skinLeft - kNeutralSkin, tR = imageRight + skinRight - kNeutralSkin;
    if (lightenOnly) {
        tL = std::max(tL, imageLeft);
        tR = std::max(tR, imageRight);
    }
    if (darkenOnly) {
        tL = std::min(tL, imageLeft);
        tR = std::min(tR, imageRight);
    }
    return {tL, tR};
}

Image OstrelTransformation::recolouredWrinkle(const Image &image, const Skin &skin, bool darkenOnly, bool lightenOnly,
                                              int side, qint32 luminosityLeft, qint32 luminosityRight)
{
    if (image.isNull())
        return Image();
    const auto [tL, tR] = wrinkleTargets(luminosityLeft, luminosityRight, skin.luminosityLeft, skin.luminosityRight,
                                         darkenOnly, lightenOnly);
    RGBColor colorLeft = skin.left, colorRight = skin.right;
    qint32 targetLeft = tL, targetRight = tR;
    if (side == 0) {
        colorRight = skin.left;
        targetRight = tL;
    } else if (side == 1) {
        colorLeft = skin.right;
        targetLeft = tR;
    }
    RawImage raw(image);
    raw.setUseHardEncodedAverage(true);
    raw.setAverageLuminosityLeft(luminosityLeft);
    raw.setAverageLuminosityRight(luminosityRight);
    raw.setHueWithLuminosity(colorLeft, colorRight, kWrinkleStrength, targetLeft, targetRight);
    return raw.getImage();
}

void OstrelTransformation::drawImageWithLuminosity(const Image &image, float scale, QPointF anchor,
                                                   BitmapContext &context, bool darkenOnly, bool lightenOnly, int side,
                                                   qint32 luminosityLeft, qint32 luminosityRight) const
{
    if (image.isNull())
        return;
    drawImage(recolouredWrinkle(image, skin(), darkenOnly, lightenOnly, side, luminosityLeft, luminosityRight), scale,
              anchor, context);
}

void OstrelTransformation::drawImage(const Image &image, float scale, QPointF anchor, BitmapContext &context) const
{
    if (image.isNull())
        return;
    const double iw = image.bitmapSize().width(), ih = image.bitmapSize().height();
    const double w = double(eyesDistance * scale);
    const double h = w * (ih / iw) * double(mouthDistance / eyesDistance);
    // A zero eye distance or an empty image has no size to draw at.
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0))
        return;
    context.drawImage(QRectF(-anchor.x() * w, -anchor.y() * h, w, h), image);
}

void OstrelTransformation::desaturateContext(BitmapContext &context, float value)
{
    // A channel's new value depends only on the channel and the pixel's grey: a table of the
    // 256 x 256 pairs costs far less than the formula for each channel of the canvas.
    std::vector<quint8> pulled(256 * 256);
    for (int mean = 0; mean < 256; ++mean) {
        for (int c = 0; c < 256; ++c) {
            pulled[size_t(mean * 256 + c)] =
                quint8(std::clamp(toInt<int>(float(c) - float(c - mean) * value), 0, 255));
        }
    }
    context.editPixels([&pulled](const BitmapContext::Pixels &px) {
        for (int y = 0; y < px.height; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(px.bits + qsizetype(y) * px.bytesPerLine);
            for (int x = 0; x < px.width; ++x) {
                const QRgb p = row[x];
                const int r = qRed(p), g = qGreen(p), b = qBlue(p);
                const quint8 *pull = pulled.data() + ((r + g + b) / 3) * 256;
                row[x] = qRgba(pull[r], pull[g], pull[b], qAlpha(p));
            }
        }
    });
}

Image OstrelTransformation::cropImage(const Image &image, QSizeF finalSize, QRectF srcRect)
{
    BitmapContext context(finalSize);
    context.drawImage(srcRect, image);
    return context.makeImage();
}

double OstrelTransformation::baldCropScale(double height, double topSpace)
{
    if (!(topSpace > 0) || !std::isfinite(topSpace))
        return 1.0;
    const double s = height / (height - topSpace + 0.01 * height);
    return std::isfinite(s) && s > 0 ? s : 1.0;
}

std::vector<OstrelTransformation::ImageLuminosities> OstrelTransformation::getHardCodedValues()
{
    std::vector<ImageLuminosities> out;
    for (const char *base : {"texture", "left_eye", "right_eye", "forehead", "brow_furrow", "left_cheek", "right_cheek",
                             "mouth"}) {
        ImageLuminosities v;
        v.name = QStringLiteral("%1_1_dark.png").arg(QLatin1String(base));
        const Image image = NamedImages::imageNamed(v.name);
        const RawImage raw(image);
        const double w = raw.width(), h = raw.height();
        v.left = raw.getAverageLuminosityInRect(QRectF(0, 0, w / 2, h));
        v.right = raw.getAverageLuminosityInRect(QRectF(w / 2, 0, w / 2, h));
        v.whole = raw.getAverageLuminosityInRect(QRectF(0, 0, w, h));
        Log::write(QStringLiteral("%1 left %2 right %3 whole %4").arg(v.name).arg(v.left).arg(v.right).arg(v.whole));
        out.push_back(v);
    }
    return out;
}

Image OstrelTransformation::whitenHair(const Image &image, const std::shared_ptr<const RawImage> &reduced)
{
    const PhotoState &s = photoState();
    HairExtractor extractor;
    // With the bald head the hair is found on the unwarped photo.
    const bool unwarped = useOption && option == 4;
    extractor.baseImage = unwarped ? getOriginalImage() : image;
    // The reduced copy of the photo the hair is found on: the extraction and the head map share it.
    const auto buffer = unwarped || !reduced ? std::make_shared<const RawImage>(skinBuffer(extractor.baseImage)) : reduced;
    extractor.analysisBuffer = buffer;
    extractor.leftEyePos = s.eyeLPos;
    extractor.rightEyePos = s.eyeRPos;
    extractor.mouthPos = s.mouthPos;
    extractor.chinPos = s.chinPos;
    extractor.rgbLeft = rgbLeft;
    extractor.rgbRight = rgbRight;
    extractor.foreheadHair = foreheadHair;
    extractor.screenScale = device().screenScale();
    const Image hairMask = extractor.getHairZone();
    // Where the hair ends and the backdrop begins, judged from the photo around the head.
    HairSegmentation head(*buffer);
    head.setMarkers(s.eyeLPos, s.eyeRPos, s.mouthPos);
    head.setRays(extractor.rays());
    head.setHairZone(hairMask);
    // The photo's border, not the fill beyond it, shows the backdrop's colours.
    head.setPhotoRect(s.photoRect);
    head.run();
    const Image effectMask = extractor.getEffectMaskImage();
    VelmHairTransformation whitening(s.eyeLPos, s.eyeRPos, device().screenScale());
    // Where the head map finds no hair, the rays' own hair zone is whitened (less any smooth
    // backdrop), not nothing.
    const Image headMap = head.hairMapOr(hairMask);
    whitening.setHeadMap(headMap);
    HairSegmentation::Colours beside = head.coloursBeside(headMap);
    whitening.setColoursBeside(std::move(beside.hair), std::move(beside.backdrop), beside.heart);
    return whitening.transformHairInImage(image, hairMask, effectMask, reduced.get());
}

void OstrelTransformation::willStartRun()
{
    // Decoded images are kept for the process, so only a first run has anything to wait for;
    // it no longer waits after the mesh has been drawn.
    QStringList names;
    for (const Wrinkle &w : wrinkles())
        names.append(w.name);
    if (!(useOption && option == 14))
        names.append(QStringLiteral("cloud.png"));
    if (useOption && option == 8)
        names += QuandelTransformation::overlayNames();
    names.removeDuplicates();
    m_artworkLoading = NamedImages::preload(names);
}

Image OstrelTransformation::doImageTransformOnImage(const Image &input)
{
    if (input.isNull())
        return input;
    const QSizeF size = getImageSize();
    // The skin is measured on the input at half the screen scale; the hair extraction and the
    // whitening look at the same reduced copy, so it is made once.
    const auto reduced = std::make_shared<const RawImage>(skinBuffer(input));
    extractHueInBuffer(*reduced);

    // The wrinkle overlays depend only on the skin just measured and on the bundle images: they
    // are recoloured on a helper thread while this one whitens the hair and runs the nested
    // image phase. Without a helper thread they are recoloured when they are drawn.
    const std::vector<Wrinkle> wrinkleList = wrinkles();
    auto recolourAll = [wrinkleList, skin = skin()] {
        std::vector<Image> out;
        out.reserve(wrinkleList.size());
        for (const Wrinkle &w : wrinkleList)
            out.push_back(recolouredWrinkle(NamedImages::imageNamed(w.name), skin, false, true, w.side,
                                            w.luminosityLeft, w.luminosityRight));
        return out;
    };
    std::future<std::vector<Image>> recoloured = startInBackground(recolourAll);

    Image image = input;
    if (!(useOption && option == 14))
        image = whitenHair(image, reduced);

    float baldTopSpace = 0;
    if (useOption && option == 8) {
        QuandelTransformation caricature;
        prepareNested(caricature);
        VelmScene geometryOnly;
        caricature.doOpenGLTransformOnScene(geometryOnly, false);
        image = caricature.doImageTransformOnImage(image);
    } else if (useOption && option == 4) {
        // A fresh bald head lays its cap on the whitened picture; its top space sets the crop.
        SurmelTransformation bald;
        prepareNested(bald);
        VelmScene geometryOnly;
        bald.doOpenGLTransformOnScene(geometryOnly);
        const Image capped = bald.doImageTransformOnImage(image);
        if (!bald.errorString().isEmpty() || capped.isNull())
            return failWithError(bald.errorString().isEmpty() ? QStringLiteral("ageing: the bald head gave no image")
                                                              : bald.errorString());
        image = capped;
        baldTopSpace = bald.baldTopSpace();
    }

    BitmapContext context(size);
    if (context.isNull()) {
        Log::warning(QStringLiteral("ageing: no canvas of %1 x %2").arg(size.width()).arg(size.height()));
        return image;
    }
    context.drawImage(QRectF(QPointF(0, 0), size), image);

    const bool older = useOption && option == 3;
    if (older)
        Log::write(QStringLiteral("!!!!!!!! OstrelTransformationOlder!!!!! "));
    const std::vector<Image> overlays = recoloured.get();
    for (size_t i = 0; i < wrinkleList.size(); ++i) {
        const Wrinkle &w = wrinkleList[i];
        context.saveGState();
        context.translateCTM(w.point.x(), w.point.y());
        context.rotateCTM(eyesAngle);
        context.setBlendMode(BlendMode::Multiply);
        context.setAlpha(older ? 1.0 : 0.8);
        drawImage(overlays[i], w.scale, w.anchor, context);
        context.restoreGState();
    }
    // The wrinkles belong to the skin the photo shows: none floats in the fill beyond it.
    if (photoState().photoRect.isValid())
        context.drawImage(QRectF(QPointF(0, 0), size), confineToPhoto(image, context.makeImage()));

    if (useOption && option == 10) {
        const PhotoState &s = photoState();
        BorvaneTransformation moustache;
        prepareNested(moustache);
        moustache.infosMustache = {{QStringLiteral("name"), s.effectVersion}};
        if (!s.effectVersion2.isEmpty() && s.effectVersion2 != QLatin1String("auto"))
            moustache.infosColor = BorvaneTransformation::colorInfosForColorName(s.effectVersion2);
        const Image withMoustache = moustache.doImageTransformOnImage(context.makeImage());
        context.drawImage(QRectF(QPointF(0, 0), size), withMoustache);
    }

    desaturateContext(context, kDesaturation);
    Image result(context.takeImage());
    if (useOption && option == 4) {
        // Enlarged about the middle of the bottom edge so the bald head fills the picture.
        const double W = size.width(), H = size.height();
        const double k = baldCropScale(H, baldTopSpace);
        result = cropImage(result, size, QRectF((W - W * k) / 2, 0, W * k, H * k));
    }
    return result;
}

} // namespace velm
