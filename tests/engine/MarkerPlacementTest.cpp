// Where the eye, mouth and chin markers first go, from the detector's fractions or from the
// face rectangle alone.
#include "MarkerPlacement.h"

#include <gtest/gtest.h>

using namespace velm;

namespace {

const MarkerSizes kSizes{QSizeF(40, 40), QSizeF(50, 30)};  // mouth 40 high, chin 30 high

void expectNear(QPointF actual, QPointF expected, const char *what, double tolerance = 1e-4)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
}

} // namespace

TEST(MarkerPlacement, DetectedFractionsBecomeCentresAndTheEyesPixels)
{
    PhotoState s;
    s.faceRect = QRectF(100, 200, 300, 300);
    s.eyeLPos = QPointF(0.3, 0.4);
    s.eyeRPos = QPointF(0.7, 0.4);
    s.mouthPos = QPointF(0.5, 0.8);
    const PlacedMarkers p = MarkerPlacement::placeEyesMouthChin(&s, 0.5, kSizes, DeviceProfile::phone());
    expectNear(p.eyeL, QPointF(95, 160), "left eye centre");
    expectNear(p.eyeR, QPointF(155, 160), "right eye centre");
    expectNear(s.eyeLPos, QPointF(190, 320), "stored left eye");
    expectNear(s.eyeRPos, QPointF(310, 320), "stored right eye");
    expectNear(p.mouth, QPointF(125, 220), "mouth");
    // Chin: mouth + 0.65 (mouth - eye midpoint) = (125, 220 + 0.65 * 60).
    expectNear(p.chin, QPointF(125, 259), "chin");
    EXPECT_EQ(s.mouthPos, QPointF(0.5, 0.8)) << "the mouth is written only when the user confirms";
}

TEST(MarkerPlacement, MissingFeaturesTakeTheirPlaceInTheFace)
{
    PhotoState s;
    s.faceRect = QRectF(60, 90, 240, 300);
    const PlacedMarkers p = MarkerPlacement::placeEyesMouthChin(&s, 1.0, kSizes, DeviceProfile::tablet());
    // Eyes a third down, at a third and two thirds across; mouth five sixths down, centred.
    expectNear(p.eyeL, QPointF(140, 190), "left eye");
    expectNear(p.eyeR, QPointF(220, 190), "right eye");
    expectNear(p.mouth, QPointF(180, 340), "mouth");
    expectNear(p.chin, QPointF(180, 340 + 0.65 * 150), "chin");
}

TEST(MarkerPlacement, MouthFromTheEyesWhenThereIsNoFaceRectangle)
{
    // Stored eyes already in pixels (the eye group computed them): (100, 100) and (200, 100).
    const QPointF eyeL(100, 100), eyeR(200, 100);
    const QPointF mouth = MarkerPlacement::mouthCentre(QRectF(), QPointF(0.5, 0.8), eyeL, eyeR, 0.5);
    // 1.15 eye distances below the midpoint, square to the eye line: (150, 215) pixels.
    expectNear(mouth, QPointF(75, 107.5), "mouth");
    // Chin: 0.6 (not 0.65) of the distance from the stored eye midpoint.
    const QPointF chin = MarkerPlacement::chinCentre(QRectF(), QPointF(), QPointF(), mouth, eyeL, eyeR, 0.5);
    expectNear(chin, QPointF(75, 107.5 + 0.6 * 57.5), "chin");
    // A tilted eye line turns the mouth with it.
    const QPointF tilted = MarkerPlacement::mouthCentre(QRectF(0, 0, 0, 10), QPointF(), QPointF(0, 0), QPointF(0, 100), 1);
    expectNear(tilted, QPointF(-115, 50), "mouth of a face on its side");
}

TEST(MarkerPlacement, ChinStopsTenPointsPastTheLimitAndPushesTheMouthUp)
{
    struct Row {
        const char *what;
        QPointF chin, mouth;
        DeviceProfile device;
        QPointF chinAfter, mouthAfter;
    };
    const Row rows[] = {
        // Chin bottom 415 + 15 = 430 > 420: bottom moved to 430 (centre 415) - unchanged here.
        {"bottom edge exactly 10 past", {100, 415}, {100, 300}, DeviceProfile::phone(), {100, 415}, {100, 300}},
        // Bottom 510: moved up to end at 430; its top (400) is below the mouth's bottom (320).
        {"far below is moved up", {100, 495}, {100, 300}, DeviceProfile::phone(), {100, 415}, {100, 300}},
        // Bottom 425, between the limit and limit + 10: moved down to 430.
        {"just past the limit moves down", {100, 410}, {100, 300}, DeviceProfile::phone(), {100, 415}, {100, 300}},
        // Within the limit: stays.
        {"inside the limit stays", {100, 380}, {100, 300}, DeviceProfile::phone(), {100, 380}, {100, 300}},
        // After the move the chin's top is 400; a mouth whose bottom reaches 410 sits on it.
        {"overlapping mouth is pushed up", {100, 495}, {120, 390}, DeviceProfile::phone(), {100, 415}, {120, 380}},
        // Tablets draw the line at 1000.
        {"tablet limit", {100, 995}, {100, 900}, DeviceProfile::tablet(), {100, 995}, {100, 900}},
        {"tablet limit passed", {100, 1100}, {100, 900}, DeviceProfile::tablet(), {100, 995}, {100, 900}},
    };
    for (const Row &r : rows) {
        QPointF chin = r.chin, mouth = r.mouth;
        MarkerPlacement::applyChinLimit(&chin, &mouth, kSizes, MarkerPlacement::chinLimit(r.device));
        expectNear(chin, r.chinAfter, r.what);
        expectNear(mouth, r.mouthAfter, r.what);
    }
}

TEST(MarkerPlacement, ZeroAndEmptyAreExact)
{
    EXPECT_TRUE(MarkerPlacement::isZero(QPointF(0, 0)));
    EXPECT_FALSE(MarkerPlacement::isZero(QPointF(0, 1e-9)));
    EXPECT_TRUE(MarkerPlacement::isEmptyFace(QRectF()));
    EXPECT_TRUE(MarkerPlacement::isEmptyFace(QRectF(10, 10, 0, 20)));
    EXPECT_FALSE(MarkerPlacement::isEmptyFace(QRectF(0, 0, 1, 1)));
}

TEST(MarkerPlacement, ImageScaleIsScreenPointsPerPixel)
{
    QImage working(640, 960, QImage::Format_ARGB32_Premultiplied);
    EXPECT_DOUBLE_EQ(MarkerPlacement::imageScale(DeviceProfile::phone(), Image(working)), 0.5);
    QImage tablet(768, 1024, QImage::Format_ARGB32_Premultiplied);
    EXPECT_DOUBLE_EQ(MarkerPlacement::imageScale(DeviceProfile::tablet(), Image(tablet)), 1.0);
    EXPECT_DOUBLE_EQ(MarkerPlacement::imageScale(DeviceProfile::phone(), Image()), 0.0);
}
