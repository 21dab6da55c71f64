// The ageing filter (8) on the test portrait set against other backdrops: the backdrop beside
// and above the head keeps the colour the final desaturation gives it, and the hair is still
// whitened. The reference is the plain caricature of the same photo, desaturated as the ageing
// documents it (c - (c - mean) x 0.6).
#include "AgeingColours.h"
#include "FaceDetector.h"
#include "FaceFixtures.h"
#include "OstrelTransformation.h"
#include "QuandelTransformation.h"
#include "TestEnvironment.h"

#include <QPainter>
#include <QRandomGenerator>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace velm;
using velm::test::Colour;
using velm::test::desaturated;
using velm::test::distance;
using velm::test::meanOf;

namespace {

// The portrait (512 x 512) scaled to fill a 640 x 960 working photo, as the benchmarks take it.
constexpr double kScale = 960.0 / 512.0;
constexpr double kOffsetX = (640 - 512 * kScale) / 2;

QRect toWorking(const QRect &portrait)
{
    return QRectF(kOffsetX + portrait.x() * kScale, portrait.y() * kScale, portrait.width() * kScale,
                  portrait.height() * kScale)
        .toAlignedRect();
}

// The portrait's backdrop above the shoulders: the grey wall, and the flag and the model beside
// it, joined to the top edge. Above row 140 a pixel is backdrop when it lies beyond the head's
// columns or is a light, nearly grey one (the hair is brown, the skin warm).
std::vector<bool> backdropOf(const QImage &portrait)
{
    const int w = portrait.width(), h = 140;
    std::vector<bool> candidate(size_t(w * h)), mask(size_t(portrait.width() * portrait.height()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = portrait.pixel(x, y);
            const int mx = std::max({qRed(c), qGreen(c), qBlue(c)}), mn = std::min({qRed(c), qGreen(c), qBlue(c)});
            const bool wall = mx - mn < 32 && (qRed(c) + qGreen(c) + qBlue(c)) / 3 > 130;
            candidate[size_t(y * w + x)] = x < 110 || x > 345 || wall;
        }
    // Only what is joined to the top edge: light patches inside the hair stay hair.
    std::vector<QPoint> stack;
    for (int x = 0; x < w; ++x)
        stack.push_back({x, 0});
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        const size_t i = size_t(p.y() * w + p.x());
        if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h || mask[i] || !candidate[i])
            continue;
        mask[i] = true;
        stack.insert(stack.end(), {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
    }
    return mask;
}

// The portrait with its backdrop painted over by paint (which fills the whole picture).
QImage portraitOn(const std::function<void(QPainter &, QSize)> &paint)
{
    const QImage portrait = test::astronaut();
    const std::vector<bool> mask = backdropOf(portrait);
    QImage wall(portrait.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&wall);
        paint(p, wall.size());
    }
    QImage out = portrait.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (mask[size_t(y * out.width() + x)])
                out.setPixel(x, y, wall.pixel(x, y));
    return out;
}

PhotoState workingPhoto(const QImage &portrait)
{
    QImage canvas(640, 960, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::gray);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(kOffsetX, 0, 512 * kScale, 512 * kScale), portrait);
    p.end();
    PhotoState s;
    s.originalImage = Image(canvas);
    auto at = [](QPointF q) { return QPointF(kOffsetX + q.x() * kScale, q.y() * kScale); };
    s.eyeLPos = at(test::kAstronautEyeL);
    s.eyeRPos = at(test::kAstronautEyeR);
    s.mouthPos = at(test::kAstronautMouth);
    s.chinPos = at(test::kAstronautChin);
    return s;
}

class Waiter : public VelmTransformationDelegate {
public:
    bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &t) override
    {
        image = t->getImage();
        done = true;
        return true;
    }
    bool done = false;
    Image image;
};

QImage runWhole(const std::shared_ptr<VelmTransformation> &t, const PhotoState &state)
{
    auto waiter = std::make_shared<Waiter>();
    t->setPhotoState(state);
    t->setDevice(DeviceProfile::phone());
    t->setDelegate(waiter);
    t->startTransformation();
    EXPECT_TRUE(test::dispatcher()->pumpUntil([&] { return waiter->done; }, 120));
    return waiter->image.bitmap().convertToFormat(QImage::Format_RGB32);
}

// The HSL lightness of a colour: the mean of its largest and smallest channel.
double lightness(test::Colour c)
{
    return (std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b})) / 2;
}

// The hair's own mean colour in the portrait (over the crown).
const QRect kCrown(185, 22, 80, 26);

QColor hairColour()
{
    const test::ChannelMeans m = test::regionMean(test::astronaut(), kCrown);
    return QColor(int(m.r), int(m.g), int(m.b));
}

struct Backdrop {
    const char *what;
    std::function<void(QPainter &, QSize)> paint;
    // Boxes of backdrop, in portrait pixels.
    std::vector<QRect> boxes;
};

const std::vector<QRect> kBesideAndAbove = {
    {112, 50, 30, 60},   // left of the hair
    {312, 50, 30, 60},   // right of the hair
    {175, 0, 100, 7},    // above it
    {112, 0, 40, 30},    // above and to the left
    {300, 0, 40, 30},    // above and to the right
};

void flat(QPainter &p, QSize s, QColor c)
{
    p.fillRect(QRect(QPoint(0, 0), s), c);
}

// A wallpaper: a pattern of light and dark tiles with noise (a fixed seed).
void textured(QPainter &p, QSize s)
{
    QRandomGenerator random(7);
    for (int y = 0; y < s.height(); y += 4)
        for (int x = 0; x < s.width(); x += 4) {
            const bool tile = ((x / 24) + (y / 24)) % 2 == 0;
            const int n = int(random.bounded(40)) - 20;
            const QColor c = tile ? QColor(120 + n, 132 + n, 150 + n) : QColor(190 + n, 176 + n, 150 + n);
            p.fillRect(QRect(x, y, 4, 4), c);
        }
}

std::vector<Backdrop> backdrops()
{
    const QColor hair = hairColour();
    auto near = [hair](int d) { return QColor(std::min(255, hair.red() + d), std::min(255, hair.green() + d),
                                              std::min(255, hair.blue() + d)); };
    return {
        {"a wall close to the hair's colour", [near](QPainter &p, QSize s) { flat(p, s, near(30)); }, kBesideAndAbove},
        {"a dark wall", [](QPainter &p, QSize s) { flat(p, s, QColor(42, 44, 33)); }, kBesideAndAbove},
        {"a tan wall", [](QPainter &p, QSize s) { flat(p, s, QColor(165, 134, 81)); }, kBesideAndAbove},
        {"a light wall", [](QPainter &p, QSize s) { flat(p, s, QColor(236, 234, 228)); }, kBesideAndAbove},
        {"a textured wall", textured, kBesideAndAbove},
        {"hair reaching the top left corner",
         [hair](QPainter &p, QSize s) {
             flat(p, s, QColor(200, 205, 214));
             // A lock of the hair's colour from the crown to the corner.
             QPolygon lock({QPoint(0, 0), QPoint(120, 0), QPoint(200, 30), QPoint(160, 60), QPoint(0, 40)});
             p.setBrush(hair);
             p.setPen(Qt::NoPen);
             p.drawPolygon(lock);
         },
         {{312, 50, 30, 60}, {300, 0, 40, 30}, {240, 0, 40, 7}}},
    };
}

} // namespace

TEST(AgeingBackdrop, TheBackdropKeepsItsDesaturatedColourAndTheHairTurnsWhite)
{
    for (const Backdrop &b : backdrops()) {
        SCOPED_TRACE(b.what);
        const PhotoState state = workingPhoto(portraitOn(b.paint));
        const QImage aged = runWhole(std::make_shared<OstrelTransformation>(state.originalImage, 8), state);
        const QImage plain = runWhole(std::make_shared<QuandelTransformation>(state.originalImage), state);
        ASSERT_EQ(aged.size(), QSize(640, 960));
        ASSERT_EQ(plain.size(), QSize(640, 960));
        const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            const QString name = QString::fromLatin1(b.what).replace(QLatin1Char(' '), QLatin1Char('-'));
            aged.save(dir + QStringLiteral("/aged-") + name + QStringLiteral(".png"));
        }
        for (const QRect &box : b.boxes) {
            const QRect at = toWorking(box);
            const Colour want = desaturated(meanOf(plain, at)), got = meanOf(aged, at);
            EXPECT_LE(distance(got, want), 40.0) << "box (" << box.x() << ", " << box.y() << "): got (" << got.r << ", "
                                                 << got.g << ", " << got.b << "), want (" << want.r << ", " << want.g
                                                 << ", " << want.b << ")";
        }
        // The crown's hair turns white: lighter than the plain caricature's hair after the same
        // desaturation by what the whitening gives this portrait's hair.
        const QRect crown = toWorking(kCrown);
        EXPECT_GE(lightness(meanOf(aged, crown)) - lightness(desaturated(meanOf(plain, crown))), 60.0);
    }
}

namespace {

// The portrait with its hair turned grey: above the mouth, the pixels of the head that are
// not the backdrop and are much yellower than the skin (blue well under red) lose their colour
// and lighten.
QImage withGreyHair(QImage portrait)
{
    const QImage original = test::astronaut();
    const std::vector<bool> backdrop = backdropOf(original);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < portrait.width(); ++x) {
            const QRgb c = original.pixel(x, y);
            if (backdrop[size_t(y * portrait.width() + x)] || qBlue(c) > qRed(c) * 0.6)
                continue;
            const int v = std::min(255, 60 + (qRed(c) + qGreen(c) + qBlue(c)) / 3);
            portrait.setPixel(x, y, qRgb(v, v, v));
        }
    return portrait;
}

struct CloseUp {
    const char *what;
    QColor wall;
    bool greyHair;
    QRect cut;  // the part of the portrait the close-up shows (the hair touches its top edge)
    double enlarge;
};

} // namespace

TEST(AgeingBackdrop, ACloseUpsFillAndAWarmWallKeepTheirDesaturatedColour)
{
    // Close-ups of the portrait, cut so the hair touches the top edge and enlarged: drawn at
    // their place they leave a band of fill above the hair.
    const CloseUp closeUps[] = {
        {"brown hair on a warm wall", QColor(150, 95, 60), false, QRect(110, 18, 240, 222), 1.5},
        {"hair cut by the top edge on a light wall", QColor(232, 228, 218), false, QRect(125, 40, 200, 190), 2.0},
        {"grey hair before a warm dark wall", QColor(96, 58, 36), true, QRect(110, 30, 240, 200), 1.6},
    };
    for (const CloseUp &c : closeUps) {
        SCOPED_TRACE(c.what);
        const QImage onWall = portraitOn([&c](QPainter &p, QSize s) { flat(p, s, c.wall); });
        const QImage portrait = c.greyHair ? withGreyHair(onWall) : onWall;
        const QImage photo =
            portrait.copy(c.cut).scaled(c.cut.size() * c.enlarge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QRectF face((165 - c.cut.x()) * c.enlarge, (69 - c.cut.y()) * c.enlarge, 116 * c.enlarge, 116 * c.enlarge);
        const FaceDetector::Placement place =
            FaceDetector::placementAroundFace(QSizeF(photo.size()), face, DeviceProfile::phone());
        const FaceDetector::WorkingPhoto crop = FaceDetector::cropAroundFace(Image(photo), face, DeviceProfile::phone());
        ASSERT_FALSE(crop.image.isNull());
        const double k = place.drawn.width() / photo.width();
        auto toWorkingPhoto = [&](QPointF q) {
            return QPointF(place.drawn.x() + (q.x() - c.cut.x()) * c.enlarge * k,
                           place.drawn.y() + (q.y() - c.cut.y()) * c.enlarge * k);
        };
        auto boxToWorking = [&](const QRect &r) {
            return QRectF(toWorkingPhoto(r.topLeft()), toWorkingPhoto(r.topLeft() + QPoint(r.width(), r.height())))
                .toAlignedRect();
        };
        PhotoState state;
        state.originalImage = crop.image;
        state.eyeLPos = toWorkingPhoto(test::kAstronautEyeL);
        state.eyeRPos = toWorkingPhoto(test::kAstronautEyeR);
        state.mouthPos = toWorkingPhoto(test::kAstronautMouth);
        state.chinPos = toWorkingPhoto(test::kAstronautChin);
        const QImage aged = runWhole(std::make_shared<OstrelTransformation>(state.originalImage, 8), state);
        const QImage plain = runWhole(std::make_shared<QuandelTransformation>(state.originalImage), state);
        ASSERT_EQ(aged.size(), QSize(640, 960));
        const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            const QString name = QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-'));
            aged.save(dir + QStringLiteral("/aged-close-up-") + name + QStringLiteral(".png"));
            plain.save(dir + QStringLiteral("/plain-close-up-") + name + QStringLiteral(".png"));
        }
        // Boxes of wall beside and above the hair, as far as the close-up shows them.
        std::vector<std::pair<const char *, QRect>> boxes;
        for (const auto &[what, box] : {std::pair{"wall left of the hair", QRect(112, 50, 30, 50)},
                                        std::pair{"wall right of the hair", QRect(312, 50, 30, 50)},
                                        std::pair{"wall above the left", QRect(112, 18, 40, 25)},
                                        std::pair{"wall above the right", QRect(300, 18, 40, 25)}}) {
            const QRect shown = box.intersected(c.cut);
            if (shown.width() >= 10 && shown.height() >= 10)
                boxes.emplace_back(what, boxToWorking(shown));
        }
        const int top = int(place.drawn.top());
        if (top > 24) {
            // Right above the hair, where a mirrored or smeared edge would carry the hair on.
            const QRect overHair = boxToWorking(QRect(180, c.cut.y(), 90, 10));
            boxes.insert(boxes.end(), {{"fill above the head", QRect(220, 4, 200, top - 8)},
                                       {"fill above the left", QRect(10, 4, 150, top - 8)},
                                       {"fill above the right", QRect(480, 4, 150, top - 8)},
                                       {"fill just above the hair", QRect(overHair.x(), top / 2, overHair.width(), top / 2 - 2)}});
        }
        for (const auto &[what, at] : boxes) {
            const Colour want = desaturated(meanOf(plain, at)), got = meanOf(aged, at);
            EXPECT_LE(distance(got, want), 40.0) << what << ": got (" << got.r << ", " << got.g << ", " << got.b
                                                 << "), want (" << want.r << ", " << want.g << ", " << want.b << ")";
        }
    }
}

namespace {

// The wall right beside the head above the shoulders: the pixels of the plain caricature of
// the wall's colour (within 6 levels) that lie 2 to 10 pixels from the nearest pixel that is
// not, above row 200 of the working photo (the portrait's row 107, above the shoulders).
std::vector<QPoint> wallBesideTheHead(const QImage &plain, QColor wall)
{
    const int w = plain.width(), h = 200, reach = 10;
    auto isWall = [&](int x, int y) {
        const QRgb c = plain.pixel(x, y);
        return std::abs(qRed(c) - wall.red()) <= 6 && std::abs(qGreen(c) - wall.green()) <= 6 &&
               std::abs(qBlue(c) - wall.blue()) <= 6;
    };
    std::vector<int> steps(size_t(w * h), -1);
    std::vector<QPoint> front;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!isWall(x, y)) {
                steps[size_t(y * w + x)] = 0;
                front.push_back({x, y});
            }
    std::vector<QPoint> beside;
    for (int step = 1; step <= reach && !front.empty(); ++step) {
        std::vector<QPoint> next;
        for (const QPoint p : front)
            for (const QPoint q : {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)})
                if (q.x() >= 0 && q.y() >= 0 && q.x() < w && q.y() < h && steps[size_t(q.y() * w + q.x())] < 0) {
                    steps[size_t(q.y() * w + q.x())] = step;
                    next.push_back(q);
                    if (step >= 2)
                        beside.push_back(q);
                }
        front.swap(next);
    }
    return beside;
}

Colour meanAt(const QImage &img, const std::vector<QPoint> &pixels)
{
    Colour sum;
    for (const QPoint p : pixels) {
        const QRgb c = img.pixel(p);
        sum.r += qRed(c);
        sum.g += qGreen(c);
        sum.b += qBlue(c);
    }
    const double n = double(std::max<size_t>(pixels.size(), 1));
    return {sum.r / n, sum.g / n, sum.b / n};
}

} // namespace

TEST(AgeingBackdrop, TheWallRightBesideTheHairIsNotLitUp)
{
    // The whitening's masks are softened past the hair's edge; the wall there keeps the colour
    // the final desaturation gives it (unchecked, it turned some 50 levels lighter, a white
    // halo round the head), while the hair turns white.
    const struct {
        const char *what;
        QColor wall;
        bool greyHair;
        double whiter;  // how much lighter the crown turns, at least
    } cases[] = {
        {"brown hair on a light wall", QColor(220, 220, 218), false, 80},
        {"grey hair before a blue-grey window", QColor(155, 192, 199), true, 38},
        {"brown hair on a beige wall", QColor(217, 192, 162), false, 55},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage onWall = portraitOn([&c](QPainter &p, QSize s) { flat(p, s, c.wall); });
        const PhotoState state = workingPhoto(c.greyHair ? withGreyHair(onWall) : onWall);
        const QImage aged = runWhole(std::make_shared<OstrelTransformation>(state.originalImage, 8), state);
        const QImage plain = runWhole(std::make_shared<QuandelTransformation>(state.originalImage), state);
        ASSERT_EQ(aged.size(), QSize(640, 960));
        ASSERT_EQ(plain.size(), aged.size());
        const std::vector<QPoint> beside = wallBesideTheHead(plain, c.wall);
        ASSERT_GT(beside.size(), 3000u);
        const Colour want = desaturated(meanAt(plain, beside)), got = meanAt(aged, beside);
        EXPECT_LE(distance(got, want), 40.0) << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                             << want.r << ", " << want.g << ", " << want.b << ")";
        const QRect crown = toWorking(kCrown);
        EXPECT_GE(lightness(meanOf(aged, crown)) - lightness(desaturated(meanOf(plain, crown))), c.whiter);
    }
}
