// What reaches the photo state when the user confirms the markers: the pixels of each shown
// group, and the working photo cut again around hand-placed eyes.
#include "MarkerHandOver.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace velm;

namespace {

void expectNear(QPointF actual, QPointF expected, const char *what, double tolerance = 1e-3)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
}

// A grey photo with a red dot and a blue dot, so that a crop can be checked by its pixels.
Image dottedPhoto(QSize size, QPointF red, QPointF blue, double radius)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(128, 128, 128));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    p.drawEllipse(red, radius, radius);
    p.setBrush(Qt::blue);
    p.drawEllipse(blue, radius, radius);
    p.end();
    return Image(img);
}

const MarkerGroups kProduct = MarkerGroups::fromNames(MarkerGroups::productNames());

} // namespace

TEST(MarkerHandOver, ProductGroupsWriteEyesMouthAndChinOnly)
{
    PhotoState s;
    s.earLPos = QPointF(1, 2);
    s.eyebrowRPos = QPointF(3, 4);
    s.nosePos = QPointF(5, 6);
    MarkerCentres c;
    c.eyeL = QPointF(95, 160);
    c.eyeR = QPointF(155, 160);
    c.mouth = QPointF(125, 220);
    c.chin = QPointF(125, 259.1);
    c.earL = QPointF(10, 10);
    MarkerHandOver::writeMarkers(&s, c, kProduct, 0.5);
    expectNear(s.eyeLPos, QPointF(190, 320), "left eye");
    expectNear(s.eyeRPos, QPointF(310, 320), "right eye");
    expectNear(s.mouthPos, QPointF(250, 440), "mouth");
    expectNear(s.chinPos, QPointF(250, 518.2), "chin");
    EXPECT_EQ(s.earLPos, QPointF(1, 2));
    EXPECT_EQ(s.eyebrowRPos, QPointF(3, 4));
    EXPECT_EQ(s.nosePos, QPointF(5, 6));
}

TEST(MarkerHandOver, NoScaleWritesNothing)
{
    PhotoState s;
    s.eyeLPos = QPointF(7, 8);
    MarkerCentres c;
    c.eyeL = QPointF(95, 160);
    MarkerHandOver::writeMarkers(&s, c, kProduct, 0.0);
    MarkerHandOver::writeMarkers(&s, c, kProduct, NAN);
    EXPECT_EQ(s.eyeLPos, QPointF(7, 8));
}

TEST(MarkerHandOver, RecropAtEqualScalePutsTheLeftEyeAtAThirdOfTheFace)
{
    // Working photo and full photo of the same size: the eyes 100 pixels apart.
    const QSizeF working(640, 960);
    const QPointF eyeL(270, 400), eyeR(370, 400), mouth(320, 520), chin(320, 600);
    const Image full = dottedPhoto(QSize(640, 960), eyeL, eyeR, 6);
    const auto r = MarkerHandOver::recropAroundEyes(full, working, eyeL, eyeR, mouth, chin, DeviceProfile::phone());
    ASSERT_TRUE(r.has_value());
    // A 300-pixel square, its top-left corner 100 pixels left of and above the left eye.
    expectNear(r->square.topLeft(), QPointF(170, 300), "square corner");
    EXPECT_NEAR(r->square.width(), 300, 1e-3);
    EXPECT_NEAR(r->square.height(), 300, 1e-3);
    // The square spans 70 % of the working width, as a detected face would.
    EXPECT_NEAR(r->faceRect.width(), 448, 0.01);
    expectNear(r->eyeL, r->faceRect.topLeft() + QPointF(r->faceRect.width() / 3, r->faceRect.height() / 3),
               "left eye at a third across and down");
    const double k = 448.0 / 300.0;
    expectNear(r->eyeR - r->eyeL, QPointF(100 * k, 0), "right eye", 0.01);
    expectNear(r->mouth - r->eyeL, QPointF(50 * k, 120 * k), "mouth", 0.01);
    expectNear(r->chin - r->eyeL, QPointF(50 * k, 200 * k), "chin", 0.01);
    // The pixels agree: red under the new left eye, blue under the new right eye.
    const QImage out = r->image.bitmap();
    ASSERT_EQ(out.size(), QSize(640, 960));
    const QColor atL = out.pixelColor(r->eyeL.toPoint()), atR = out.pixelColor(r->eyeR.toPoint());
    EXPECT_GT(atL.red(), 200);
    EXPECT_LT(atL.blue(), 60);
    EXPECT_GT(atR.blue(), 200);
    EXPECT_LT(atR.red(), 60);
}

TEST(MarkerHandOver, RecropFromALargerPhotoMapsTheMarkers)
{
    // The full photo is three times the working photo: the square is three times larger too.
    const QSizeF working(640, 960);
    const QPointF eyeL(250, 380), eyeR(330, 380);
    const Image full = dottedPhoto(QSize(1920, 2880), eyeL * 3, eyeR * 3, 15);
    const auto r = MarkerHandOver::recropAroundEyes(full, working, eyeL, eyeR, QPointF(290, 480), QPointF(290, 560),
                                                    DeviceProfile::phone());
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->square.width(), 720, 1e-2);
    expectNear(r->square.topLeft(), QPointF(750 - 240, 1140 - 240), "square corner", 1e-2);
    EXPECT_GT(r->image.bitmap().pixelColor(r->eyeL.toPoint()).red(), 200);
    EXPECT_GT(r->image.bitmap().pixelColor(r->eyeR.toPoint()).blue(), 200);
}

TEST(MarkerHandOver, RecropIsSkippedWithoutAFaceSquare)
{
    const QSizeF working(640, 960);
    const Image full = dottedPhoto(QSize(640, 960), QPointF(300, 400), QPointF(301, 400), 2);
    const DeviceProfile phone = DeviceProfile::phone();
    // Coincident and nearly coincident eyes: no NaN, no infinite scale, no empty crop.
    EXPECT_FALSE(MarkerHandOver::recropAroundEyes(full, working, {300, 400}, {300, 400}, {300, 500}, {300, 560}, phone));
    EXPECT_FALSE(MarkerHandOver::recropAroundEyes(full, working, {300, 400}, {302, 401}, {300, 500}, {300, 560}, phone));
    // Markers that are not numbers, and a missing photo.
    EXPECT_FALSE(MarkerHandOver::recropAroundEyes(full, working, {NAN, 400}, {380, 400}, {300, 500}, {300, 560}, phone));
    EXPECT_FALSE(MarkerHandOver::recropAroundEyes(Image(), working, {250, 400}, {350, 400}, {300, 500}, {300, 560}, phone));
}

TEST(MarkerHandOver, ApplyRecropMovesOnlyTheShownGroups)
{
    MarkerHandOver::Recrop r;
    r.image = Image(QImage(640, 960, QImage::Format_ARGB32_Premultiplied));
    r.faceRect = QRectF(96, 200, 448, 448);
    r.eyeL = QPointF(245, 349);
    r.eyeR = QPointF(395, 349);
    r.mouth = QPointF(320, 520);
    r.chin = QPointF(320, 600);
    PhotoState s;
    s.mouthPos = QPointF(1, 1);
    s.earLPos = QPointF(2, 2);
    MarkerHandOver::applyRecrop(&s, r, MarkerGroups::fromNames({"eyes", "chin"}));
    EXPECT_EQ(s.originalImage.bitmapSize(), QSize(640, 960));
    EXPECT_EQ(s.faceRect, r.faceRect);
    EXPECT_EQ(s.eyeLPos, r.eyeL);
    EXPECT_EQ(s.eyeRPos, r.eyeR);
    EXPECT_EQ(s.chinPos, r.chin);
    EXPECT_EQ(s.mouthPos, QPointF(1, 1));
    EXPECT_EQ(s.earLPos, QPointF(2, 2));
}
