// The head map on a small drawn head: the hair found from the rays' seeds up to its edge, and
// the backdrop (joined to the photo's border) left out, whatever its colour.
#include "HairSegmentation.h"

#include "HairExtractor.h"
#include "RawImage.h"

#include <QPainter>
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
