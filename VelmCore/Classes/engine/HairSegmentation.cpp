#include "HairSegmentation.h"

#include "VelmGeometry.h"

#include <QImage>
#include <algorithm>
#include <cmath>

namespace velm {

namespace {
// A ray's hair samples are hair seeds while their colour lies this close to the hair's, and
// this close to the sample before.
constexpr float kSeedTolerance = 25.0f;
constexpr float kSeedStep = 24.0f;
// The rays round each eye from this index on point up over the head: where the hair is surest.
constexpr size_t kFirstUpperRay = 6;
// How many samples of each ray's hair run give the hair's colour.
constexpr size_t kReferenceSamples = 2;
// How much of a pixel's colour goes into the colour its region carries on.
constexpr float kCarry = 0.2f;
// Weight of the difference to the carried colour in a step's cost.
constexpr float kCarriedWeight = 0.5f;
constexpr int kLevels = 1024;
// The hair's step cost inside the hair extraction's mask.
constexpr float kInsideZone = 0.7f;
// Half the side of the face seeds' squares, in pixels of the map.
constexpr int kFaceSeedHalf = 1;
// A pixel is smooth when no channel of the softened copy bends by more than this (its second
// difference, across and down, here and at its four neighbours): a gradient is smooth, any
// texture is not.
constexpr float kSmoothBend = 2.5f;
// The smooth backdrop reaches this many pixels of the map further, over the soft edge where
// the fill meets the photo.
constexpr int kSmoothReach = 2;
// A colour is the skin's when it has nearly the hue (degrees) and saturation of one of the
// face's skin samples at between these shares of its brightness, or lies this close to a
// sample outright: the same skin lit more or less, as a bald crown, its shaded rim and the ears
// are. Hair differs in hue, or is much more or less saturated than the skin.
constexpr float kSkinHue = 6.0f;
constexpr float kSkinSaturation = 0.12f;
constexpr float kSkinShadeLow = 0.35f, kSkinShadeHigh = 1.35f;
constexpr float kSkinNear = 25.0f;
// A colour is the backdrop's when it lies this close to a colour of the photo's border.
constexpr float kBackdropNear = 22.0f;
// The border's colours are sampled this many pixels of the map inside the photo's edge (past
// the feathered edge into the fill).
constexpr int kBorderInset = 2;
// The stand-in hair loses thin bits (an edge between skin and wall) narrower than twice this.
constexpr int kOpening = 1;
// The backdrop's colours are gathered this many eye distances round the hair, from this many
// pixels of the map off it, and the hair's as deep inside it (nearer the edge, the softened
// copy mixes the two).
constexpr double kBesideReach = 0.4;
constexpr int kBesideFrom = 3;
// Backdrop colours are kept once per cube of this many levels a side.
constexpr int kColourBin = 8;
} // namespace

HairSegmentation::HairSegmentation(const RawImage &reduced)
    : m_width(reduced.width())
    , m_height(reduced.height())
    , m_scale(reduced.scale())
{
    const uchar *data = reduced.getPixelsData();
    if (!data || m_width <= 0 || m_height <= 0) {
        m_width = m_height = 0;
        return;
    }
    const size_t n = size_t(m_width) * size_t(m_height);
    std::vector<Colour> raw(n);
    for (size_t i = 0; i < n; ++i) {
        const uchar *px = data + i * 4;
        const int a = px[0];
        raw[i] = {float(RawImage::unpremultiply(px[1], a)), float(RawImage::unpremultiply(px[2], a)),
                  float(RawImage::unpremultiply(px[3], a))};
    }
    // A 3 x 3 mean: single noisy pixels and fine hair strands do not make walls.
    m_colours.resize(n);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            Colour sum;
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= m_width || yy >= m_height)
                        continue;
                    const Colour &c = raw[size_t(yy) * size_t(m_width) + size_t(xx)];
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    ++count;
                }
            m_colours[size_t(y) * size_t(m_width) + size_t(x)] = {sum.r / float(count), sum.g / float(count),
                                                                  sum.b / float(count)};
        }
}

void HairSegmentation::setMarkers(QPointF eyeL, QPointF eyeR, QPointF mouth)
{
    m_eyeL = eyeL;
    m_eyeR = eyeR;
    m_mouth = mouth;
}

void HairSegmentation::setRays(const std::vector<HairExtractor::Ray> &rays)
{
    m_rays = rays;
}

void HairSegmentation::setHairZone(const Image &hairMask)
{
    m_hairZone.clear();
    if (hairMask.isNull() || m_width == 0 || m_height == 0)
        return;
    QImage zone = hairMask.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (zone.size() != QSize(m_width, m_height))
        zone = zone.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (zone.size() != QSize(m_width, m_height))
        return;
    m_hairZone.assign(size_t(m_width) * size_t(m_height), false);
    for (int y = 0; y < m_height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(zone.constScanLine(y));
        for (int x = 0; x < m_width; ++x)
            m_hairZone[size_t(y) * size_t(m_width) + size_t(x)] = qAlpha(row[x]) > 127;
    }
}

float HairSegmentation::distance(const Colour &a, const Colour &b)
{
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

QPoint HairSegmentation::toMap(QPointF photoPoint) const
{
    if (!isFinitePoint(photoPoint))
        return QPoint(-1, -1);
    const double x = std::floor(photoPoint.x() * double(m_scale)), y = std::floor(photoPoint.y() * double(m_scale));
    if (x < -1e6 || x > 1e6 || y < -1e6 || y > 1e6)
        return QPoint(-1, -1);
    return QPoint(int(x), int(y));
}

HairSegmentation::Colour HairSegmentation::colourAt(QPointF photoPoint) const
{
    const QPoint p = toMap(photoPoint);
    const int x = std::clamp(p.x(), 0, m_width - 1), y = std::clamp(p.y(), 0, m_height - 1);
    return m_colours[size_t(y) * size_t(m_width) + size_t(x)];
}

HairSegmentation::Region HairSegmentation::regionAt(QPoint p) const
{
    if (!inside(p) || m_regions.empty())
        return Region::None;
    return m_regions[size_t(p.y()) * size_t(m_width) + size_t(p.x())];
}

void HairSegmentation::seedFace()
{
    const QPointF between = m_eyeR - m_eyeL;
    const double d = vectorLength(between);
    if (!(d >= 1.0) || !std::isfinite(d))
        return;
    const QPointF down = normalizeVector(QPointF(-between.y(), between.x()));
    const QPointF mid = (m_eyeL + m_eyeR) / 2;
    const QPointF points[] = {m_eyeL + down * (0.4 * d), m_eyeR + down * (0.4 * d), mid,
                              mid + (m_mouth - mid) * 0.5, m_mouth};
    for (const QPointF &pt : points) {
        const QPoint c = toMap(pt);
        for (int dy = -kFaceSeedHalf; dy <= kFaceSeedHalf; ++dy)
            for (int dx = -kFaceSeedHalf; dx <= kFaceSeedHalf; ++dx) {
                const QPoint p = c + QPoint(dx, dy);
                if (!inside(p))
                    continue;
                m_seeds.push_back({p, Region::Face});
                // The skin's colours: the cheeks, between the eyes and the nose (not the lips).
                if (&pt != &points[4]) {
                    m_skin.push_back(m_colours[size_t(p.y()) * size_t(m_width) + size_t(p.x())]);
                    m_skinShades.push_back(shadeOf(m_skin.back()));
                }
            }
    }
}

void HairSegmentation::seedHair()
{
    // A ray's first hair sample straddles the hairline (its square is only partly on hair), so
    // the seeds start one sample further out. The hair's colour: the median, channel by channel,
    // of the next two samples of the rays that point up over the head (those beside the face
    // may meet the backdrop first, a dark one passing for hair).
    auto hairRun = [this](const HairExtractor::Ray &ray) {
        std::vector<QPointF> run;
        bool started = false;
        for (size_t k = 0; k < ray.isHair.size() && k < ray.points.size(); ++k) {
            if (!ray.isHair[k]) {
                if (started)
                    break;
                continue;
            }
            if (started && inside(toMap(ray.points[k])))
                run.push_back(ray.points[k]);
            else if (started)
                break;
            started = true;
        }
        return run;
    };
    std::vector<float> r, g, b;
    for (size_t i = 0; i < m_rays.size(); ++i) {
        if (i % HairExtractor::kRaysPerEye < kFirstUpperRay)
            continue;
        const std::vector<QPointF> run = hairRun(m_rays[i]);
        for (size_t k = 0; k < run.size() && k < kReferenceSamples; ++k) {
            const Colour c = colourAt(run[k]);
            r.push_back(c.r);
            g.push_back(c.g);
            b.push_back(c.b);
        }
    }
    if (r.empty())
        return;
    auto median = [](std::vector<float> &v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const Colour hair{median(r), median(g), median(b)};
    // What the rays took for hair is the skin's colour: a bald crown and its shaded rim against
    // the wall. No hair, then.
    if (isSkinLike(hair))
        return;
    // Each ray's hair run outward, up to the first sample that is not of the hair's colour:
    // past it the ray may have left the hair for a backdrop it took for hair.
    // A jump from one sample to the next is an edge crossed as well.
    for (const HairExtractor::Ray &ray : m_rays) {
        const std::vector<QPointF> run = hairRun(ray);
        for (size_t k = 0; k < run.size(); ++k) {
            const Colour c = colourAt(run[k]);
            if (distance(c, hair) > kSeedTolerance || (k > 0 && distance(c, colourAt(run[k - 1])) > kSeedStep))
                break;
            if (isSkinLike(c))
                continue;
            m_seeds.push_back({toMap(run[k]), Region::Hair});
            m_hairSeeds.push_back(toMap(run[k]));
        }
    }
}

std::vector<bool> HairSegmentation::joinedToBorder(const std::vector<bool> &passable) const
{
    std::vector<bool> joined(passable.size(), false);
    if (passable.size() != size_t(m_width) * size_t(m_height))
        return joined;
    std::vector<int> stack;
    for (int x = 0; x < m_width; ++x)
        stack.insert(stack.end(), {x, (m_height - 1) * m_width + x});
    for (int y = 0; y < m_height; ++y)
        stack.insert(stack.end(), {y * m_width, y * m_width + m_width - 1});
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        if (joined[size_t(i)] || !passable[size_t(i)])
            continue;
        joined[size_t(i)] = true;
        const int x = i % m_width, y = i / m_width;
        if (x > 0)
            stack.push_back(i - 1);
        if (x + 1 < m_width)
            stack.push_back(i + 1);
        if (y > 0)
            stack.push_back(i - m_width);
        if (y + 1 < m_height)
            stack.push_back(i + m_width);
    }
    return joined;
}

void HairSegmentation::findSmoothBackdrop()
{
    const size_t n = size_t(m_width) * size_t(m_height);
    m_smooth.assign(n, false);
    std::vector<bool> flat(n, false);
    auto bend = [this](int x, int y) {
        float most = 0;
        const Colour &c = m_colours[size_t(y) * size_t(m_width) + size_t(x)];
        const Colour &l = m_colours[size_t(y) * size_t(m_width) + size_t(std::max(x - 1, 0))];
        const Colour &r = m_colours[size_t(y) * size_t(m_width) + size_t(std::min(x + 1, m_width - 1))];
        const Colour &u = m_colours[size_t(std::max(y - 1, 0)) * size_t(m_width) + size_t(x)];
        const Colour &d = m_colours[size_t(std::min(y + 1, m_height - 1)) * size_t(m_width) + size_t(x)];
        most = std::max({most, std::abs(l.r + r.r - 2 * c.r), std::abs(l.g + r.g - 2 * c.g), std::abs(l.b + r.b - 2 * c.b)});
        most = std::max({most, std::abs(u.r + d.r - 2 * c.r), std::abs(u.g + d.g - 2 * c.g), std::abs(u.b + d.b - 2 * c.b)});
        return most;
    };
    std::vector<float> bends(n);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            bends[size_t(y) * size_t(m_width) + size_t(x)] = bend(x, y);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            bool ok = true;
            for (const auto &[dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int xx = std::clamp(x + dx, 0, m_width - 1), yy = std::clamp(y + dy, 0, m_height - 1);
                ok = ok && bends[size_t(yy) * size_t(m_width) + size_t(xx)] <= kSmoothBend;
            }
            flat[size_t(y) * size_t(m_width) + size_t(x)] = ok;
        }
    // Joined to the border through smooth pixels.
    m_smooth = joinedToBorder(flat);
    for (int step = 0; step < kSmoothReach; ++step) {
        std::vector<bool> grown = m_smooth;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (!m_smooth[size_t(y) * size_t(m_width) + size_t(x)])
                    grown[size_t(y) * size_t(m_width) + size_t(x)] =
                        (x > 0 && m_smooth[size_t(y) * size_t(m_width) + size_t(x - 1)]) ||
                        (x + 1 < m_width && m_smooth[size_t(y) * size_t(m_width) + size_t(x + 1)]) ||
                        (y > 0 && m_smooth[size_t(y - 1) * size_t(m_width) + size_t(x)]) ||
                        (y + 1 < m_height && m_smooth[size_t(y + 1) * size_t(m_width) + size_t(x)]);
        m_smooth.swap(grown);
    }
}

bool HairSegmentation::isSmoothBackdrop(QPoint p) const
{
    return inside(p) && !m_smooth.empty() && m_smooth[size_t(p.y()) * size_t(m_width) + size_t(p.x())];
}

HairSegmentation::Shade HairSegmentation::shadeOf(const Colour &c)
{
    const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    Shade out;
    out.saturation = hi > 0 ? (hi - lo) / hi : 0;
    if (hi - lo > 0) {
        float h = hi == c.r ? (c.g - c.b) / (hi - lo) : hi == c.g ? 2 + (c.b - c.r) / (hi - lo) : 4 + (c.r - c.g) / (hi - lo);
        out.hue = std::fmod(h * 60 + 360, 360.0f);
    }
    return out;
}

bool HairSegmentation::isSkinLike(const Colour &c) const
{
    const Shade shade = shadeOf(c);
    for (size_t i = 0; i < m_skin.size(); ++i) {
        const Colour &s = m_skin[i];
        if (distance(c, s) <= kSkinNear)
            return true;
        const float ss = s.r * s.r + s.g * s.g + s.b * s.b;
        if (ss < 1.0f)
            continue;
        const float k = (c.r * s.r + c.g * s.g + c.b * s.b) / ss;
        if (k < kSkinShadeLow || k > kSkinShadeHigh)
            continue;
        const float turn = std::abs(shade.hue - m_skinShades[i].hue);
        if (std::min(turn, 360 - turn) <= kSkinHue && std::abs(shade.saturation - m_skinShades[i].saturation) <= kSkinSaturation)
            return true;
    }
    return false;
}

void HairSegmentation::setPhotoRect(const QRectF &photoPixels)
{
    m_photoRect = photoPixels;
}

void HairSegmentation::sampleBorder()
{
    m_border.clear();
    QRect photo(0, 0, m_width, m_height);
    if (m_photoRect.isValid() && isFinitePoint(m_photoRect.topLeft()) && isFinitePoint(m_photoRect.bottomRight())) {
        const QRectF r(m_photoRect.topLeft() * double(m_scale), m_photoRect.size() * double(m_scale));
        if (r.left() > -1e6 && r.right() < 1e6 && r.top() > -1e6 && r.bottom() < 1e6)
            photo = photo.intersected(QRect(QPoint(int(std::ceil(r.left())), int(std::ceil(r.top()))),
                                            QPoint(int(std::floor(r.right())) - 1, int(std::floor(r.bottom())) - 1)));
    }
    photo.adjust(kBorderInset, kBorderInset, -kBorderInset, -kBorderInset);
    if (photo.width() < 1 || photo.height() < 1)
        return;
    // Within the rays' hair zone the border may be the hair itself, cut by the photo's edge; so
    // may the sides above the mouth, where a close-up's edges cut through the hair beside the
    // face. The sides below the mouth and the bottom edge show what lies behind the head.
    const int from = std::clamp(toMap(m_mouth).y(), photo.top(), photo.bottom());
    auto take = [this](int x, int y) {
        const size_t i = size_t(y) * size_t(m_width) + size_t(x);
        if (m_hairZone.empty() || !m_hairZone[i])
            m_border.push_back(m_colours[i]);
    };
    for (int x = photo.left(); x <= photo.right(); ++x)
        take(x, photo.bottom());
    for (int y = from; y < photo.bottom(); ++y) {
        take(photo.left(), y);
        take(photo.right(), y);
    }
}

bool HairSegmentation::isBackdropLike(const Colour &c) const
{
    return std::any_of(m_border.begin(), m_border.end(), [&c](const Colour &b) {
        const float dr = c.r - b.r, dg = c.g - b.g, db = c.b - b.b;
        return dr * dr + dg * dg + db * db <= kBackdropNear * kBackdropNear;
    });
}

void HairSegmentation::run()
{
    m_seeds.clear();
    m_hairSeeds.clear();
    m_skin.clear();
    m_skinShades.clear();
    m_regions.assign(size_t(m_width) * size_t(m_height), Region::None);
    if (m_width == 0 || m_height == 0)
        return;
    findSmoothBackdrop();
    sampleBorder();
    seedFace();
    seedHair();
    // The smooth backdrop is backdrop before anything grows: hair never enters it.
    for (size_t i = 0; i < m_smooth.size(); ++i)
        if (m_smooth[i])
            m_regions[i] = Region::Backdrop;
    std::erase_if(m_seeds, [this](const auto &seed) { return isSmoothBackdrop(seed.first); });
    std::erase_if(m_hairSeeds, [this](const QPoint &p) { return isSmoothBackdrop(p); });
    if (m_hairSeeds.empty())
        return;  // no hair: nothing is hair, and nothing needs telling apart
    for (int x = 0; x < m_width; ++x) {
        m_seeds.push_back({QPoint(x, 0), Region::Backdrop});
        m_seeds.push_back({QPoint(x, m_height - 1), Region::Backdrop});
    }
    for (int y = 1; y + 1 < m_height; ++y) {
        m_seeds.push_back({QPoint(0, y), Region::Backdrop});
        m_seeds.push_back({QPoint(m_width - 1, y), Region::Backdrop});
    }
    grow();
    // Skin the hair reached (a forehead, an ear) is the face's.
    for (size_t i = 0; i < m_regions.size(); ++i)
        if (m_regions[i] == Region::Hair && isSkinLike(m_colours[i]))
            m_regions[i] = Region::Face;
}

void HairSegmentation::grow()
{
    struct Item {
        int index;
        Region region;
        Colour carried;
    };
    std::vector<std::vector<Item>> buckets(kLevels);
    // Seeds first come, first kept: the face's and the hair's before the border's.
    for (const auto &[p, region] : m_seeds) {
        const int i = p.y() * m_width + p.x();
        buckets[0].push_back({i, region, m_colours[size_t(i)]});
    }
    const int offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int level = 0; level < kLevels; ++level) {
        std::vector<Item> &bucket = buckets[size_t(level)];
        // Items pushed at this level during the loop are taken in turn.
        for (size_t n = 0; n < bucket.size(); ++n) {
            const Item item = bucket[n];
            Region &region = m_regions[size_t(item.index)];
            if (region != Region::None)
                continue;
            region = item.region;
            const Colour &c = m_colours[size_t(item.index)];
            const Colour carried{item.carried.r + (c.r - item.carried.r) * kCarry,
                                 item.carried.g + (c.g - item.carried.g) * kCarry,
                                 item.carried.b + (c.b - item.carried.b) * kCarry};
            const int x = item.index % m_width, y = item.index / m_width;
            for (const auto &o : offsets) {
                const int xx = x + o[0], yy = y + o[1];
                if (xx < 0 || yy < 0 || xx >= m_width || yy >= m_height)
                    continue;
                const int j = yy * m_width + xx;
                if (m_regions[size_t(j)] != Region::None)
                    continue;
                const Colour &cj = m_colours[size_t(j)];
                float cost = distance(cj, c) + kCarriedWeight * distance(cj, carried);
                if (item.region == Region::Hair && !m_hairZone.empty() && m_hairZone[size_t(j)])
                    cost *= kInsideZone;
                const int at = std::clamp(int(cost), level, kLevels - 1);
                buckets[size_t(at)].push_back({j, item.region, carried});
            }
        }
        std::vector<Item>().swap(bucket);
    }
}

Image HairSegmentation::hairMapOr(const Image &hairMask) const
{
    if (!m_hairSeeds.empty() || hairMask.isNull() || m_width == 0 || m_height == 0)
        return hairMap();
    QImage zone = hairMask.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (zone.size() != QSize(m_width, m_height))
        zone = zone.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (zone.size() != QSize(m_width, m_height))
        return hairMap();
    // Kept where the photo shows neither skin nor a colour of its border.
    const size_t n = size_t(m_width) * size_t(m_height);
    std::vector<bool> keep(n, false);
    for (int y = 0; y < m_height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(zone.constScanLine(y));
        for (int x = 0; x < m_width; ++x) {
            const size_t i = size_t(y) * size_t(m_width) + size_t(x);
            keep[i] = qAlpha(row[x]) > 0 && !m_smooth[i] && !isSkinLike(m_colours[i]) && !isBackdropLike(m_colours[i]);
        }
    }
    // Thin bits go: what is left between the crown and the wall is their mixed edge, not hair.
    auto morph = [this, n](const std::vector<bool> &from, bool grow) {
        std::vector<bool> to(n);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                bool v = !grow;
                for (int dy = -kOpening; dy <= kOpening; ++dy)
                    for (int dx = -kOpening; dx <= kOpening; ++dx) {
                        const int xx = std::clamp(x + dx, 0, m_width - 1), yy = std::clamp(y + dy, 0, m_height - 1);
                        const bool f = from[size_t(yy) * size_t(m_width) + size_t(xx)];
                        v = grow ? (v || f) : (v && f);
                    }
                to[size_t(y) * size_t(m_width) + size_t(x)] = v;
            }
        return to;
    };
    const std::vector<bool> opened = morph(morph(keep, false), true);
    for (int y = 0; y < m_height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(zone.scanLine(y));
        for (int x = 0; x < m_width; ++x) {
            const size_t i = size_t(y) * size_t(m_width) + size_t(x);
            const int a = keep[i] && opened[i] ? qAlpha(row[x]) : 0;
            row[x] = qRgba(a, a, a, a);
        }
    }
    return Image(zone);
}

HairSegmentation::Colours HairSegmentation::coloursBeside(const Image &headMap) const
{
    Colours out;
    if (headMap.isNull() || m_width == 0 || m_height == 0 || m_regions.empty())
        return out;
    QImage map = headMap.bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (map.size() != QSize(m_width, m_height))
        map = map.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (map.size() != QSize(m_width, m_height))
        return out;
    const size_t n = size_t(m_width) * size_t(m_height);
    std::vector<bool> hair(n, false);
    for (int y = 0; y < m_height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(map.constScanLine(y));
        for (int x = 0; x < m_width; ++x)
            hair[size_t(y) * size_t(m_width) + size_t(x)] = qAlpha(row[x]) > 127;
    }
    if (std::find(hair.begin(), hair.end(), true) == hair.end())
        return out;
    // Steps from the nearest pixel of the other kind, up to reach (a flood from all at once).
    auto stepsFrom = [this, n](const std::vector<bool> &from, bool kind, int reach) {
        std::vector<int> steps(n, -1);
        std::vector<int> front;
        for (size_t i = 0; i < n; ++i)
            if (from[i] == kind) {
                steps[i] = 0;
                front.push_back(int(i));
            }
        for (int step = 1; step <= reach && !front.empty(); ++step) {
            std::vector<int> next;
            for (const int i : front) {
                const int x = i % m_width, y = i / m_width;
                for (const int j : {x > 0 ? i - 1 : -1, x + 1 < m_width ? i + 1 : -1, y > 0 ? i - m_width : -1,
                                    y + 1 < m_height ? i + m_width : -1})
                    if (j >= 0 && steps[size_t(j)] < 0) {
                        steps[size_t(j)] = step;
                        next.push_back(j);
                    }
            }
            front.swap(next);
        }
        return steps;
    };
    const double d = vectorLength(m_eyeR - m_eyeL) * double(m_scale);
    const int reach = std::max(kBesideFrom + 2, int(std::isfinite(d) ? std::min(d * kBesideReach, 1e4) : 0));
    const std::vector<int> outward = stepsFrom(hair, true, reach);
    const std::vector<int> inward = stepsFrom(hair, false, kBesideFrom);

    constexpr int bins = 256 / kColourBin;
    std::vector<bool> seen(size_t(bins) * bins * bins * 2, false);
    auto add = [&seen](std::vector<QRgb> &to, size_t set, const Colour &c) {
        auto bin = [](float v) { return std::clamp(int(v) / kColourBin, 0, bins - 1); };
        const int r = bin(c.r), g = bin(c.g), b = bin(c.b);
        const size_t key = size_t((r * bins + g) * bins + b) * 2 + set;
        if (seen[key])
            return;
        seen[key] = true;
        auto centre = [](int k) { return k * kColourBin + kColourBin / 2; };
        to.push_back(qRgb(centre(r), centre(g), centre(b)));
    };
    // The backdrop: with the map's hair, what the map grew; with the stand-in, whose regions
    // never grew, the smooth backdrop and the border's colours. The hair: all but its rim.
    const bool grown = !m_hairSeeds.empty();
    for (size_t i = 0; i < n; ++i) {
        if (outward[i] >= kBesideFrom && (grown ? m_regions[i] == Region::Backdrop : m_smooth[i]))
            add(out.backdrop, 0, m_colours[i]);
        if (hair[i] && inward[i] < 0)
            add(out.hair, 1, m_colours[i]);
    }
    if (!grown)
        for (const Colour &c : m_border)
            add(out.backdrop, 0, c);

    // The heart: the hair with what it encloses (not joined to the border but through hair),
    // less its rim.
    std::vector<bool> open(n);
    for (size_t i = 0; i < n; ++i)
        open[i] = !hair[i];
    const std::vector<bool> outside = joinedToBorder(open);
    QImage heart(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    if (heart.isNull())
        return out;
    for (int y = 0; y < m_height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(heart.scanLine(y));
        for (int x = 0; x < m_width; ++x) {
            bool sure = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = std::clamp(x + dx, 0, m_width - 1), yy = std::clamp(y + dy, 0, m_height - 1);
                    sure = sure && !outside[size_t(yy) * size_t(m_width) + size_t(xx)];
                }
            row[x] = sure ? 0xffffffffu : 0u;
        }
    }
    out.heart = Image(heart);
    return out;
}

Image HairSegmentation::hairMap() const
{
    if (m_width == 0 || m_height == 0)
        return Image();
    QImage map(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    if (map.isNull())
        return Image();
    map.fill(Qt::transparent);
    if (!m_regions.empty())
        for (int y = 0; y < m_height; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(map.scanLine(y));
            for (int x = 0; x < m_width; ++x)
                if (m_regions[size_t(y) * size_t(m_width) + size_t(x)] == Region::Hair)
                    row[x] = 0xffffffffu;
        }
    return Image(map);
}

} // namespace velm
