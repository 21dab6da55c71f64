/*
 * Estimates the hair zone of a portrait from its two eye positions and renders it as a white mask.
 * getHairZone casts a fan of rays out from each eye and samples the average colour around each ray
 * point. It compares those samples with a row of skin samples near the eyes, marks hair with a
 * per-ray state machine (decideRay), evens out stray rays (smooth) and joins the first and last
 * hair point of each ray into a closed outline in m_hairZoneCoordinates. getHairMaskImage fills
 * that outline at analysisScale, getEffectMaskImage widens the stored outline before filling it,
 * and getDebugImage draws rays, samples and mask over the photo; all of them read the outline
 * getHairZone left.
 */
#include "HairExtractor.h"

#include "BitmapContext.h"
#include "ImageUtils.h"
#include "Log.h"
#include "NamedImages.h"
#include "RawImage.h"
#include "SafeMath.h"
#include "VelmGeometry.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velm {

namespace {

constexpr int kRaysPerEye = HairExtractor::kRaysPerEye;
// The outline in getHairZone and convertRayIndex use the literal indexes 0 to 23, so they expect
// kRayCount to be 24.
constexpr int kRayCount = 2 * kRaysPerEye;
// Sixteen points per ray, spaced so that the first is the ray's start and the last its end
// (castRays divides the length by 15).
constexpr int kPointsPerRay = 16;
constexpr int kSkinSamples = 10;
// A sample darker than the nearest skin by more than this is hair.
constexpr int kHairThreshold = 50;
// A hair run ends at a sample differing from the run's mean colour by this much on a channel.
constexpr int kHairRunTolerance = 100;
constexpr float kPi = 3.1415927f;
// Half the side of the sample squares, in photo pixels.
constexpr double kSampleHalf = 6.0;

// Plain channel mean with integer division, e.g. (90, 60, 30) gives 60.
int grey(RGBColor c)
{
    return (c.red + c.green + c.blue) / 3;
}

QPointF times(QPointF v, float f)
{
    return QPointF(v.x() * double(f), v.y() * double(f));
}

// The eye-line frame: angle, length, the unit vector along the eyes and the normal pointing
// down the face (for an upright face with R right of L).
struct EyeFrame {
    QPointF between;
    float angle = 0;
    float distance = 0;
    QPointF u, n;
};

// n is between turned a quarter turn to (-y, x) and normalized: for eyes at (100, 200) and (160,
// 200), between is (60, 0) and n is (0, 1), pointing down in top-left-origin pixels.
EyeFrame eyeFrame(QPointF left, QPointF right)
{
    EyeFrame f;
    f.between = right - left;
    f.angle = float(vectorAngle(f.between));
    f.distance = float(vectorLength(f.between));
    f.u = normalizeVector(f.between);
    f.n = normalizeVector(QPointF(-f.between.y(), f.between.x()));
    return f;
}

QRectF sampleSquare(QPointF p)
{
    return QRectF(p.x() - kSampleHalf, p.y() - kSampleHalf, 2 * kSampleHalf, 2 * kSampleHalf);
}

// The photo's size in points: pixel size divided by its scale, so a 1200 x 1600 bitmap at scale 2
// gives 600 x 800; a non-positive scale counts as 1. Ray and skin points are checked against this
// size.
QSizeF pointSize(const Image &image)
{
    if (image.isNull())
        return QSizeF(0, 0);
    const QSizeF pixels = ImageUtils::getImagePixelSize(image);
    const double s = image.scale() > 0 ? image.scale() : 1.0;
    return QSizeF(pixels.width() / s, pixels.height() / s);
}

// Index of the first and number of points marked hair.
struct HairRun {
    int first = -1;
    int count = 0;
};

// Counts every hair flag, contiguous or not, and records the first; a ray with no hair gives first
// -1 and count 0.
HairRun hairRun(const std::vector<bool> &isHair)
{
    HairRun run;
    for (size_t k = 0; k < isHair.size(); ++k) {
        if (!isHair[k])
            continue;
        if (run.first < 0)
            run.first = int(k);
        ++run.count;
    }
    return run;
}

} // namespace

// Maps a position in a walk around the head to a ray index: 0 to 11 stay, and 12 to 23 are
// reversed (12 becomes 23, 23 becomes 12), the same order the outline in getHairZone takes; smooth
// uses it to find each ray's neighbours.
qint32 HairExtractor::convertRayIndex(qint32 i)
{
    return i <= 11 ? i : 35 - i;
}

// An invalid colour gives RGBColor{}; otherwise each channel fraction is multiplied by 255,
// converted by toInt and kept to its low byte, so 1.0 gives 255.
RGBColor HairExtractor::getRGBFromColor(const QColor &color)
{
    if (!color.isValid())
        return {};
    auto byte = [](double c) { return quint8(toInt<qint64>(c * 255.0) & 0xff); };
    return {byte(color.redF()), byte(color.greenF()), byte(color.blueF())};
}

// Half the inverse screen scale: screenScale 2 gives 0.25, and a zero, negative or non-finite
// screenScale counts as 1, giving 0.5. It sets both the analysis buffer's scale and the mask's
// size.
float HairExtractor::analysisScale() const
{
    const double s = screenScale > 0 && std::isfinite(screenScale) ? screenScale : 1.0;
    return 0.5f / float(s);
}

// Resets everything a previous getHairZone produced, so each call starts from an empty outline.
void HairExtractor::clear()
{
    m_rays.clear();
    m_hairZoneCoordinates.clear();
    m_skinPoints.clear();
    m_skinColors.clear();
    m_faceRectForAutoContrast = QRectF();
}

// Each eye gets a fan of rays spread over 155 degrees: the left fan starts 25 degrees past the
// direction opposite the eye line and turns one way, the right fan starts 25 degrees past the eye
// line's own direction and turns the other. With eyes 90 pixels apart a ray starts 58.5 pixels
// from its eye and its points are 12 pixels apart.
std::vector<HairExtractor::Ray> HairExtractor::castRays(QPointF left, QPointF right)
{
    const EyeFrame f = eyeFrame(left, right);
    const float ed = f.distance;
    const float a = 0.4363323f;            // 25 degrees
    const float step = 2.7052603f / 11.0f;  // 155 degrees in 11 steps
    std::vector<Ray> rays;
    rays.reserve(kRayCount);
    for (int i = 0; i < kRayCount; ++i) {
        const bool leftEye = i < kRaysPerEye;
        const int j = i % kRaysPerEye;
        const float alpha = leftEye ? (f.angle - kPi - a) + float(j) * step : (f.angle + a) - float(j) * step;
        const QPointF d = normalizeVector(unitVectorForAngle(alpha));
        // Rays that would cross over the top of the other eye sample straight up instead.
        const float delta = f.angle - float(vectorAngle(d));
        const bool up = leftEye ? (delta > 0 && delta < kPi / 2) : delta > kPi / 2;
        const QPointF dir = up ? -f.n : d;
        Ray ray;
        // The start is taken along the fan direction d even when the ray itself runs along -n
        // instead.
        ray.startPoint = (leftEye ? left : right) + times(d, 0.65f * ed);
        ray.endPoint = ray.startPoint + times(dir, 2.0f * ed);
        for (int k = 0; k < kPointsPerRay; ++k)
            ray.points.push_back(ray.startPoint + times(dir, float(k) * (2.0f * ed) / 15.0f));
        rays.push_back(std::move(ray));
    }
    return rays;
}

// Walks a ray's points outward through three states: Skin until a sample's grey is more than 50
// below that of the nearest skin sample (skin grey 180 against sample grey 120 differs by 60, so
// hair starts), then Hair while each channel stays within 100 of the run's mean, then Background
// for the rest of the ray. A point outside the photo also switches to Background, and no state
// returns to an earlier one, so a ray has at most one contiguous hair run.
std::vector<bool> HairExtractor::decideRay(const std::vector<QPointF> &points, const std::vector<RGBColor> &colors,
                                           const std::vector<QPointF> &skinPoints,
                                           const std::vector<RGBColor> &skinColors, QSizeF photoSize)
{
    enum class State { Skin, Hair, Background };
    State state = State::Skin;
    std::vector<bool> isHair;
    qint64 sum[3] = {0, 0, 0};
    qint64 hairCount = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        const QPointF p = points[k];
        const RGBColor c = k < colors.size() ? colors[k] : RGBColor{};
        const bool inside = isFinitePoint(p) && p.x() >= 0 && p.y() >= 0 && p.x() <= photoSize.width()
                            && p.y() <= photoSize.height();
        bool hair = false;
        if (!inside) {
            state = State::Background;
        } else if (state == State::Skin) {
            // With no skin samples nearest stays 0, and the skinColors size check below keeps the
            // point as skin.
            size_t nearest = 0;
            double best = std::numeric_limits<double>::infinity();
            for (size_t m = 0; m < skinPoints.size(); ++m) {
                const double dist = pointDistance(p, skinPoints[m]);
                if (dist < best) {
                    best = dist;
                    nearest = m;
                }
            }
            if (nearest < skinColors.size() && grey(skinColors[nearest]) - grey(c) > kHairThreshold) {
                hair = true;
                state = State::Hair;
            }
        } else if (state == State::Hair) {
            const qint64 n = hairCount + 1;
            // The mean includes the current sample, as if it were already part of the run.
            const qint64 mean[3] = {(sum[0] + c.red) / n, (sum[1] + c.green) / n, (sum[2] + c.blue) / n};
            hair = std::abs(c.red - mean[0]) < kHairRunTolerance && std::abs(c.green - mean[1]) < kHairRunTolerance
                   && std::abs(c.blue - mean[2]) < kHairRunTolerance;
            if (!hair)
                state = State::Background;
        }
        if (hair) {
            sum[0] += c.red;
            sum[1] += c.green;
            sum[2] += c.blue;
            ++hairCount;
        }
        isHair.push_back(hair);
    }
    return isHair;
}

// Rewrites a ray whose hair start disagrees with both of its neighbours in the convertRayIndex
// walk, when those neighbours agree with each other. The first and last positions of the walk are
// never rewritten, and a list of any other size is left unchanged.
void HairExtractor::smooth(std::vector<Ray> &rays)
{
    if (rays.size() != size_t(kRayCount))
        return;
    // Counts and first indexes are taken once: a rewrite does not feed later comparisons.
    std::vector<HairRun> runs;
    for (const Ray &r : rays)
        runs.push_back(hairRun(r.isHair));
    for (int i = 1; i <= kRayCount - 2; ++i) {
        const HairRun &p = runs[size_t(convertRayIndex(i - 1))];
        const HairRun &q = runs[size_t(convertRayIndex(i + 1))];
        const int c = convertRayIndex(i);
        // Neighbours whose hair starts are more than one point apart give no common start to align
        // to.
        if (std::abs(q.first - p.first) > 1)
            continue;
        // The middle ray is kept when its start is within 2 of the neighbours' truncated mean
        // start.
        if (std::abs((q.first + p.first) / 2 - runs[size_t(c)].first) < 3)
            continue;
        // The new run starts where the earlier neighbour's does and is as long as the neighbours'
        // mean length: p at 4 with 5 points and q at 5 with 3, middle starting at 10, give |5 - 4|
        // = 1, |4 - 10| = 6, and hair at points 4 to 7.
        const int end = p.first + (p.count + q.count) / 2;
        std::vector<bool> &flags = rays[size_t(c)].isHair;
        for (int k = 0; k < int(flags.size()); ++k)
            flags[size_t(k)] = p.first <= k && k < end;
    }
}

void HairExtractor::smoothHairZone()
{
    smooth(m_rays);
}

// Fills m_rays, the skin samples and the outline from leftEyePos, rightEyePos and baseImage, then
// returns the mask of that outline.
Image HairExtractor::getHairZone()
{
    clear();
    const EyeFrame f = eyeFrame(leftEyePos, rightEyePos);
    m_betweenEyes = f.between;
    m_eyesDistance = f.distance;
    // Eyes on top of each other give no eye line to cast rays from.
    if (!(f.distance >= 1.0f) || !std::isfinite(f.distance) || !isFinitePoint(f.n)) {
        Log::write(QStringLiteral("hair: the eyes are less than a pixel apart; no hair zone"));
        // The outline is empty after clear(), so the mask returned has nothing filled.
        return getHairMaskImage();
    }
    const float ed = f.distance;

    const float k = analysisScale();
    // A supplied analysisBuffer is used only when it was built at the same scale; otherwise
    // baseImage is resampled at k.
    RawImage analysis = analysisBuffer && analysisBuffer->scale() == k ? *analysisBuffer : RawImage(baseImage, k);
    // The forehead rectangle whose greys set the stretch: 1.6 ed by 1.3 ed, its top 1.456 ed
    // above the eyes.
    const QPointF mid = (leftEyePos + rightEyePos) / 2;
    const float w = ed * 1.6f, h = ed * 1.3f;
    // The rectangle is axis-aligned: a tilted face gets the same upright rectangle above the eyes'
    // midpoint.
    m_faceRectForAutoContrast = QRectF(mid.x() - double(w * 0.5f), mid.y() - double(h * 0.5f) + double(h * -0.62f), w, h);
    analysis.autoContrastWithSrcRect(m_faceRectForAutoContrast);

    m_rays = castRays(leftEyePos, rightEyePos);
    for (Ray &ray : m_rays)
        for (const QPointF &p : ray.points)
            ray.colors.push_back(analysis.getAverageHueInRect(sampleSquare(p)));

    // Skin: a row of ten samples along the eye line, half an eye distance above it, or a
    // quarter below it when hair covers the forehead.
    const float offset = foreheadHair ? 0.25f * ed : -0.5f * ed;
    for (int m = 0; m < kSkinSamples; ++m) {
        // The ten samples run along the eye line from 0.15 eye distances before the left eye to
        // 1.15 after it; with eyes 90 pixels apart they are 13 pixels apart, from -13.5 to 103.5
        // along the line.
        const QPointF q = leftEyePos + times(f.n, offset) + times(f.u, -0.15f * ed) + times(f.u, float(m) * 1.3f * ed / 9.0f);
        m_skinPoints.push_back(q);
        m_skinColors.push_back(analysis.getAverageHueInRect(sampleSquare(q)));
    }

    const QSizeF size = pointSize(baseImage);
    for (Ray &ray : m_rays)
        ray.isHair = decideRay(ray.points, ray.colors, m_skinPoints, m_skinColors, size);
    smoothHairZone();

    // Outline: the hairline from the left side over the top to the right side, then back
    // along the outer edge of the hair.
    auto firstHair = [](const Ray &r) -> const QPointF * {
        for (size_t k = 0; k < r.isHair.size(); ++k)
            if (r.isHair[k])
                return &r.points[k];
        return nullptr;
    };
    auto lastHair = [](const Ray &r) -> const QPointF * {
        for (size_t k = r.isHair.size(); k-- > 0;)
            if (r.isHair[k])
                return &r.points[k];
        return nullptr;
    };
    auto add = [this](const QPointF *p) {
        if (p)
            m_hairZoneCoordinates.push_back(*p);
    };
    // The hairline takes the first hair point of each ray, left fan in order then right fan
    // backwards, and the outer edge takes the last hair point in the opposite order, so index j
    // and its mirror from the end belong to the same ray when every ray found hair. Rays without
    // hair add nothing.
    for (int i = 0; i <= 11; ++i)
        add(firstHair(m_rays[size_t(i)]));
    for (int i = 23; i >= 12; --i)
        add(firstHair(m_rays[size_t(i)]));
    for (int i = 12; i <= 23; ++i)
        add(lastHair(m_rays[size_t(i)]));
    for (int i = 11; i >= 0; --i)
        add(lastHair(m_rays[size_t(i)]));
    return getHairMaskImage();
}

// The mask is the photo's size in points times analysisScale, e.g. 600 x 800 points at 0.25 give
// 150 x 200; the outline is filled white, clipped to cloud.png stretched over the whole canvas
// when that image loads.
Image HairExtractor::getHairMaskImage() const
{
    const float k = analysisScale();
    const QSizeF size = pointSize(baseImage);
    const double w = k * size.width(), h = k * size.height();
    // At least one pixel: a null mask would mean "the whole photo" to the whitening.
    const double cw = std::max(1.0, double(toInt<quint32>(w))), ch = std::max(1.0, double(toInt<quint32>(h)));
    BitmapContext ctx(QSizeF(cw, ch));
    if (ctx.isNull()) {
        // When no context can be made, a 1 x 1 transparent image is returned.
        QImage clear(1, 1, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        return Image(clear);
    }
    // y runs downward from the top-left corner, as the outline's photo pixels do.
    ctx.translateCTM(0, ch);
    ctx.scaleCTM(1, -1);
    const Image cloud = NamedImages::imageNamed(QStringLiteral("cloud.png"));
    if (!cloud.isNull() && w > 0 && h > 0)
        ctx.clipToImageMask(QRectF(0, 0, w, h), cloud.bitmap());
    ctx.setFillColor(QColor(255, 255, 255));
    ctx.beginPath();
    bool started = false;
    for (const QPointF &p : m_hairZoneCoordinates) {
        // Non-finite points are skipped and the first finite one starts the path; with none,
        // nothing is filled.
        if (!isFinitePoint(p))
            continue;
        if (!started)
            ctx.moveToPoint(p.x() * double(k), p.y() * double(k));
        else
            ctx.addLineToPoint(p.x() * double(k), p.y() * double(k));
        started = true;
    }
    if (started) {
        ctx.closePath();
        ctx.fillPath();
    }
    return Image(ctx.takeImage());
}

// Rewrites the stored outline in place before filling it, so getHairZone must run first, and a
// second call works on the already rewritten outline. An empty outline gives a null image.
Image HairExtractor::getEffectMaskImage()
{
    std::vector<QPointF> &pts = m_hairZoneCoordinates;
    const size_t N = pts.size();
    if (N == 0)
        return Image();
    const EyeFrame f = eyeFrame(leftEyePos, rightEyePos);
    const float ed = m_eyesDistance;
    const QPointF down = times(f.n, 2.0f * ed);
    const QPointF first = pts.front(), last = pts.back();
    const QPointF mid = pts[N / 2], before = pts[N >= 2 ? N / 2 - 1 : 0];
    const float toDegrees = 180.0f / kPi;
    // beta1 and beta2 are the angles in degrees of the first-to-last chord and of the step before
    // the middle point, relative to the eye line; they are not wrapped, so they may be negative or
    // beyond 180.
    const float beta1 = (float(vectorAngle(first - last)) - f.angle) * toDegrees;
    const float beta2 = (float(vectorAngle(before - mid)) - f.angle) * toDegrees;

    // The two ends of the hairline are carried down the sides of the face.
    if (beta1 < 30) {
        pts.push_back(last + down);
        pts.insert(pts.begin(), first + down);
    }
    // A hairline sagging in the middle (a parting) gets the middle pushed down as well.
    if (beta2 > 160 || beta2 < 0) {
        const size_t m = pts.size() / 2;
        // Both go in at the same index, so before + down ends up just ahead of mid + down.
        pts.insert(pts.begin() + std::ptrdiff_t(m), mid + down);
        pts.insert(pts.begin() + std::ptrdiff_t(m), before + down);
    }
    // The outer edge two eye distances beyond the matching hairline point.
    const size_t c = pts.size();
    const QPointF centre = (leftEyePos + rightEyePos) / 2;
    // Each point of the second half becomes its first-half partner moved two eye distances towards
    // it, or away from the eyes' centre when the two coincide; with eyes 80 pixels apart the outer
    // edge lies 160 pixels beyond the hairline. With an odd count the middle point stays.
    for (size_t j = 0; j < c / 2; ++j) {
        const QPointF A = pts[j], B = pts[c - 1 - j];
        const QPointF v = A == B ? B - centre : B - A;
        pts[c - 1 - j] = A + times(normalizeVector(v), 2.0f * ed);
    }
    return getHairMaskImage();
}

// Draws on a copy of baseImage, with the painter scaled by the image scale so point coordinates
// land on the right pixels: the mask tinted yellow at 45 % opacity, rays in red, every ray sample
// filled with its colour and edged green when hair, skin samples edged white, the rgbLeft and
// rgbRight swatches top-left and the auto-contrast rectangle in blue.
Image HairExtractor::getDebugImage() const
{
    if (baseImage.isNull())
        return Image();
    QImage canvas = baseImage.bitmap().copy();
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = baseImage.scale() > 0 ? baseImage.scale() : 1.0;
    p.scale(s, s);

    const Image mask = getHairMaskImage();
    if (!mask.isNull()) {
        QImage tinted = mask.bitmap().copy();
        QPainter t(&tinted);
        // SourceIn keeps the mask's alpha and replaces its colour with yellow.
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), QColor(255, 220, 0));
        t.end();
        p.setOpacity(0.45);
        p.drawImage(QRectF(QPointF(0, 0), pointSize(baseImage)), tinted);
        p.setOpacity(1.0);
    }
    for (const Ray &ray : m_rays) {
        p.setPen(QPen(QColor(230, 0, 0), 1.5));
        p.drawLine(ray.startPoint, ray.endPoint);
        for (size_t k = 0; k < ray.points.size(); ++k) {
            const RGBColor c = k < ray.colors.size() ? ray.colors[k] : RGBColor{};
            const bool hair = k < ray.isHair.size() && ray.isHair[k];
            p.setBrush(QColor(c.red, c.green, c.blue));
            p.setPen(QPen(hair ? QColor(0, 220, 0) : QColor(0, 0, 0), hair ? 2.0 : 1.0));
            p.drawRect(sampleSquare(ray.points[k]));
        }
    }
    for (size_t m = 0; m < m_skinPoints.size(); ++m) {
        const RGBColor c = m < m_skinColors.size() ? m_skinColors[m] : RGBColor{};
        p.setBrush(QColor(c.red, c.green, c.blue));
        p.setPen(QPen(Qt::white, 2.0));
        p.drawRect(sampleSquare(m_skinPoints[m]));
    }
    p.setPen(QPen(QColor(0, 0, 0), 1.0));
    p.setBrush(QColor(rgbLeft.red, rgbLeft.green, rgbLeft.blue));
    p.drawRect(QRectF(4, 4, 30, 30));
    p.setBrush(QColor(rgbRight.red, rgbRight.green, rgbRight.blue));
    p.drawRect(QRectF(38, 4, 30, 30));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 60, 255), 2.0));
    p.drawRect(m_faceRectForAutoContrast);
    p.end();
    return Image(canvas);
}

} // namespace velm
