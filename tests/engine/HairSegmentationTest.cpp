// The head map on a small drawn head: the hair found from the rays' seeds up to its edge, and
// the backdrop (joined to the photo's border) left out, whatever its colour.
#include "HairSegmentation.h"

#include "HairExtractor.h"
#include "RawImage.h"

#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// 200 x 300: a cap of brown hair (an ellipse centred (100, 110), radii 70 and 75) with the
// face (an ellipse centred (100, 170), radii 50 and 70) over its lower part; eyes at (80, 150)
// and (120, 150), the mouth at (100, 195).
const QColor kHair(120, 85, 55), kSkin(214, 172, 146);
const QPointF kEyeL(80, 150), kEyeR(120, 150), kMouth(100, 195);

bool inEllipse(QPointF p, QPointF c, double rx, double ry, double grow = 0)
{
    const double dx = (p.x() - c.x()) / (rx + grow), dy = (p.y() - c.y()) / (ry + grow);
    return dx * dx + dy * dy <= 1;
}
bool inCap(QPointF p, double grow = 0)
{
    return inEllipse(p, {100, 110}, 70, 75, grow);
}
bool inFace(QPointF p, double grow = 0)
{
    return inEllipse(p, {100, 170}, 50, 70, grow);
}

QImage head(const std::function<void(QPainter &)> &backdrop)
{
    QImage img(200, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    backdrop(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kHair);
    p.drawEllipse(QPointF(100, 110), 70, 75);
    p.setBrush(kSkin);
    p.drawEllipse(QPointF(100, 170), 50, 70);
    return img;
}

struct Result {
    double hairFound = 0;     // share of the hair labelled hair
    double backdropHair = 0;  // share of the backdrop labelled hair
    bool cornerHair = false;  // any hair in the top-left 40 x 40 photo pixels
};

// Runs the map at half size from the hair extractor's rays on the photo.
void runOnRaysOf(HairSegmentation &map, const QImage &photo)
{
    HairExtractor extractor;
    extractor.baseImage = Image(photo);
    extractor.leftEyePos = kEyeL;
    extractor.rightEyePos = kEyeR;
    extractor.mouthPos = kMouth;
    extractor.screenScale = 1.0;
    (void)extractor.getHairZone();
    map.setMarkers(kEyeL, kEyeR, kMouth);
    map.setRays(extractor.rays());
    map.run();
}

Result segment(const QImage &photo)
{
    HairSegmentation map(RawImage(Image(photo), 0.5f));
    runOnRaysOf(map, photo);
    EXPECT_EQ(map.size(), QSize(100, 150));
    EXPECT_FALSE(map.hairSeeds().empty());

    Result r;
    int hair = 0, hairFound = 0, backdrop = 0, backdropHair = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 100; ++x) {
            const QPointF p((x + 0.5) * 2, (y + 0.5) * 2);
            const bool isHair = map.regionAt(QPoint(x, y)) == HairSegmentation::Region::Hair;
            // Pixels within 4 photo pixels of an edge are left out.
            if (inCap(p, -4) && !inFace(p, 4)) {
                ++hair;
                hairFound += isHair;
            } else if (!inCap(p, 4)) {
                ++backdrop;
                backdropHair += isHair;
                if (p.x() < 40 && p.y() < 40)
                    r.cornerHair = r.cornerHair || isHair;
            }
        }
    r.hairFound = double(hairFound) / hair;
    r.backdropHair = double(backdropHair) / backdrop;
    return r;
}

} // namespace

TEST(HairSegmentation, TheHairIsFoundAndTheBackdropLeftOutWhateverItsColour)
{
    const struct {
        const char *what;
        std::function<void(QPainter &)> backdrop;
    } rows[] = {
        {"a light wall", [](QPainter &p) { p.fillRect(QRect(0, 0, 200, 300), QColor(205, 200, 195)); }},
        // The rays take a dark wall for more hair: it is as much darker than the skin.
        {"a dark wall", [](QPainter &p) { p.fillRect(QRect(0, 0, 200, 300), QColor(42, 44, 33)); }},
        {"a light wall with a hair-coloured top corner",
         [](QPainter &p) {
             p.fillRect(QRect(0, 0, 200, 300), QColor(205, 200, 195));
             p.fillRect(QRect(0, 0, 26, 30), kHair);
         }},
        {"a wall lit from above",
         [](QPainter &p) {
             QLinearGradient g(0, 0, 0, 300);
             g.setColorAt(0, QColor(235, 225, 205));
             g.setColorAt(1, QColor(110, 100, 90));
             p.fillRect(QRect(0, 0, 200, 300), g);
         }},
        {"a tan wall", [](QPainter &p) { p.fillRect(QRect(0, 0, 200, 300), QColor(165, 134, 81)); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const Result r = segment(head(row.backdrop));
        EXPECT_GE(r.hairFound, 0.95);
        EXPECT_LE(r.backdropHair, 0.005);
        EXPECT_FALSE(r.cornerHair);
    }
}

TEST(HairSegmentation, TheMapIsOpaqueOnTheHairOnly)
{
    const QImage photo = head([](QPainter &p) { p.fillRect(QRect(0, 0, 200, 300), QColor(42, 44, 33)); });
    HairSegmentation map(RawImage(Image(photo), 0.5f));
    runOnRaysOf(map, photo);
    const QImage m = map.hairMap().bitmap();
    ASSERT_EQ(m.size(), QSize(100, 150));
    EXPECT_EQ(qAlpha(m.pixel(50, 30)), 255) << "the crown";        // photo (100, 60)
    EXPECT_EQ(qAlpha(m.pixel(5, 5)), 0) << "the backdrop";          // photo (10, 10)
    EXPECT_EQ(qAlpha(m.pixel(50, 85)), 0) << "the face";            // photo (100, 170)

    // Without rays there is no hair seed, and nothing is hair.
    HairSegmentation none(RawImage(Image(photo), 0.5f));
    none.setMarkers(kEyeL, kEyeR, kMouth);
    none.run();
    EXPECT_TRUE(none.hairSeeds().empty());
    const QImage empty = none.hairMap().bitmap();
    ASSERT_EQ(empty.size(), QSize(100, 150));
    EXPECT_EQ(qAlpha(empty.pixel(50, 30)), 0);
}

TEST(HairSegmentation, WithoutHairSeedsTheHairMaskStandsInLessTheSmoothBackdrop)
{
    // A hair mask reaching over the whole photo (as the rays' zone may, beyond the hair).
    QImage zone(200, 300, QImage::Format_ARGB32_Premultiplied);
    zone.fill(Qt::white);
    const QImage photo = head([](QPainter &p) { p.fillRect(QRect(0, 0, 200, 300), QColor(150, 95, 60)); });

    // No rays: the map finds no hair, so the hair mask stands in, except on the plain wall
    // joined to the border.
    HairSegmentation none(RawImage(Image(photo), 0.5f));
    none.setMarkers(kEyeL, kEyeR, kMouth);
    none.run();
    ASSERT_TRUE(none.hairSeeds().empty());
    const QImage fallback = none.hairMapOr(Image(zone)).bitmap();
    ASSERT_EQ(fallback.size(), QSize(100, 150));
    EXPECT_EQ(qAlpha(fallback.pixel(50, 30)), 255) << "the crown";  // photo (100, 60)
    EXPECT_EQ(qAlpha(fallback.pixel(5, 5)), 0) << "the wall";       // photo (10, 10)
    EXPECT_EQ(qAlpha(fallback.pixel(95, 60)), 0) << "the wall";     // photo (190, 120)
    // No hair mask either: nothing is hair.
    EXPECT_EQ(qAlpha(none.hairMapOr(Image()).bitmap().pixel(50, 30)), 0);

    // With seeds the map's own answer holds: the wall is left out however the mask reaches.
    HairSegmentation found(RawImage(Image(photo), 0.5f));
    runOnRaysOf(found, photo);
    ASSERT_FALSE(found.hairSeeds().empty());
    const QImage own = found.hairMapOr(Image(zone)).bitmap();
    const QImage map = found.hairMap().bitmap();
    for (const QPoint p : {QPoint(50, 30), QPoint(5, 5), QPoint(50, 85)})
        EXPECT_EQ(qAlpha(own.pixel(p)), qAlpha(map.pixel(p))) << p.x() << "," << p.y();
}

namespace {

// The head of the drawn fixture on a light wall, its crown painted with two colours (left and
// right of the middle), and rays laid by hand, each straight up the crown on one side: five
// hair samples 10 pixels apart from y 96, the first straddling the hairline. The rays that
// point up over the head (6 to 11 of each eye) lie half on each side.
QImage crown(QColor left, QColor right)
{
    QImage img = head([](QPainter &p) { p.fillRect(QRect(0, 0, 200, 300), QColor(205, 200, 195)); });
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    QPainterPath cap;
    cap.addEllipse(QPointF(100, 110), 70, 75);
    QPainterPath face;
    face.addEllipse(QPointF(100, 170), 50, 70);
    p.setClipPath(cap.subtracted(face));
    p.fillRect(QRect(0, 0, 100, 300), left);
    p.fillRect(QRect(100, 0, 100, 300), right);
    return img;
}

int opaquePixels(const QImage &map)
{
    int n = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            n += qAlpha(map.pixel(x, y)) > 0;
    return n;
}

std::vector<HairExtractor::Ray> raysUpTheCrown()
{
    std::vector<HairExtractor::Ray> rays(2 * HairExtractor::kRaysPerEye);
    for (size_t i = 0; i < rays.size(); ++i) {
        HairExtractor::Ray &ray = rays[i];
        const size_t k = i % HairExtractor::kRaysPerEye;
        const double x = (k % 2 == 0 ? 60 : 125) + double(k % 3) * 5;
        for (int s = 0; s < 16; ++s) {
            ray.points.emplace_back(x, 96 - s * 10);
            ray.isHair.push_back(s < 5);
        }
    }
    return rays;
}

} // namespace

TEST(HairSegmentation, ACrownOfTheSkinsColourIsNoHair)
{
    // A bald crown lit unevenly: each half alone is off the skin's hue, but the rays' hair
    // colour (the median of their samples, channel by channel) is the skin's, brighter.
    const QColor warmer(235, 189, 141), redder(235, 169, 161);
    HairSegmentation bald(RawImage(Image(crown(warmer, redder)), 0.5f));
    bald.setMarkers(kEyeL, kEyeR, kMouth);
    bald.setRays(raysUpTheCrown());
    bald.run();
    EXPECT_TRUE(bald.hairSeeds().empty());
    const QImage map = bald.hairMap().bitmap();
    ASSERT_EQ(map.size(), QSize(100, 150));
    EXPECT_EQ(opaquePixels(map), 0);

    // The same rays on a crown of brown hair find it.
    HairSegmentation brown(RawImage(Image(crown(kHair, kHair.darker(115))), 0.5f));
    brown.setMarkers(kEyeL, kEyeR, kMouth);
    brown.setRays(raysUpTheCrown());
    brown.run();
    EXPECT_FALSE(brown.hairSeeds().empty());
    EXPECT_EQ(brown.regionAt(QPoint(35, 35)), HairSegmentation::Region::Hair);  // photo (70, 70)
}

TEST(HairSegmentation, SkinTheHairSurroundsIsTheFaces)
{
    // A bald patch in the hair, of the face's colour: only the hair reaches it.
    QImage photo = head([](QPainter &p) { p.fillRect(QRect(0, 0, 200, 300), QColor(205, 200, 195)); });
    {
        QPainter p(&photo);
        p.setPen(Qt::NoPen);
        p.setBrush(kSkin);
        p.drawEllipse(QPointF(100, 66), 14, 12);
    }
    HairSegmentation map(RawImage(Image(photo), 0.5f));
    runOnRaysOf(map, photo);
    ASSERT_FALSE(map.hairSeeds().empty());
    EXPECT_EQ(map.regionAt(QPoint(50, 33)), HairSegmentation::Region::Face) << "the patch";  // photo (100, 66)
    EXPECT_EQ(map.regionAt(QPoint(30, 40)), HairSegmentation::Region::Hair) << "the hair";   // photo (60, 80)
}

TEST(HairSegmentation, TheStandInLosesTheThinEdgeBetweenACrownAndTheWall)
{
    // A bald head before a blue wall (all round it: the border shows only the wall), both
    // grainy (no smooth backdrop, +-10 levels): where the crown meets the wall, the softened
    // photo has a band two pixels wide of colours neither the skin's nor the wall's. It is no hair, and the stand-in for the hair (the hair mask, less the skin's
    // colours and the border's) leaves it out.
    QImage photo(200, 300, QImage::Format_ARGB32_Premultiplied);
    const QColor wall(60, 90, 160);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool skin = x >= 60 && x < 140 && y >= 40 && y < 260;
            const QColor c = skin ? kSkin : wall;
            const int n = int((quint32(x) * 2654435761u ^ quint32(y) * 40503u) % 21) - 10;  // a fixed grain
            photo.setPixel(x, y, qRgb(c.red() + n, c.green() - n, c.blue() + n));
        }
    QImage zone(200, 300, QImage::Format_ARGB32_Premultiplied);
    zone.fill(Qt::transparent);
    QPainter(&zone).fillRect(QRect(30, 10, 140, 90), Qt::white);

    HairSegmentation none(RawImage(Image(photo), 1.0f));
    none.setMarkers(QPointF(85, 120), QPointF(115, 120), QPointF(100, 160));
    none.run();
    ASSERT_TRUE(none.hairSeeds().empty());
    ASSERT_FALSE(none.isSmoothBackdrop(QPoint(10, 10))) << "the wall is grainy";
    const QImage standIn = none.hairMapOr(Image(zone)).bitmap();
    ASSERT_EQ(standIn.size(), QSize(200, 300));
    EXPECT_EQ(opaquePixels(standIn), 0);
}
