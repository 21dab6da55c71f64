/*
 * Checks the image and geometry helpers against hand-worked numbers, mostly as tables of device
 * profiles, orientations and points. Each device case is a stock profile with one field changed or
 * reset, so each row isolates one rule for the working photo size. Later tests pin down edge
 * behaviour: which inputs give a null image, a non-finite number or the same image back, and that
 * geometry results pass through single precision.
 */
#include "ImageUtils.h"
#include "Utils.h"
#include "VelmGeometry.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace velm;

TEST(ImageUtils, WorkingPhotoSizePerDevice)
{
    struct Row {
        const char *what;
        DeviceProfile device;
        QSizeF expected;
    };
    // Copies with one field changed or reset: each covers one rule that the stock profiles leave
    // untested.
    DeviceProfile phoneScale1 = DeviceProfile::phone();
    phoneScale1.scale = 1.0;
    DeviceProfile tabletScale2 = DeviceProfile::tablet();
    tabletScale2.scale = 2.0;
    DeviceProfile noIdiomLong = DeviceProfile::phoneLong();
    noIdiomLong.idiom.reset();
    DeviceProfile noScale = DeviceProfile::phone();
    noScale.scale.reset();
    // A phone at scale 2 gives 320 x 480 doubled, 640 x 960; the long phone would give 640 x 1136,
    // but the height is capped at 960.
    const Row rows[] = {
        {"phone 320x480 @2", DeviceProfile::phone(), QSizeF(640, 960)},
        {"long phone 320x568 @2 (height capped)", DeviceProfile::phoneLong(), QSizeF(640, 960)},
        {"phone @1", phoneScale1, QSizeF(320, 480)},
        {"tablet @1", DeviceProfile::tablet(), QSizeF(768, 1024)},
        {"tablet @2 uses scale 1", tabletScale2, QSizeF(768, 1024)},
        {"no idiom counts as a phone", noIdiomLong, QSizeF(640, 960)},
        {"no scale answer counts as 1", noScale, QSizeF(320, 480)},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ImageUtils::getImageSizeForThisScreen(r.device), r.expected) << r.what;
    // The tablet's size ignores its scale of 2, yet the scale getter still reports 2.
    EXPECT_FLOAT_EQ(ImageUtils::getScreenScale(tabletScale2), 2.0f);
}

TEST(ImageUtils, LongScreenIsATallPhoneOnly)
{
    EXPECT_FALSE(DeviceProfile::phone().haveLongScreen());
    EXPECT_TRUE(DeviceProfile::phoneLong().haveLongScreen());
    // A stock tablet is tall, but only a phone counts as long.
    DeviceProfile tallTablet = DeviceProfile::tablet();
    EXPECT_FALSE(tallTablet.haveLongScreen());
}

TEST(ImageUtils, PixelSizeSwapsOnlyForQuarterTurns)
{
    const QImage bitmap(300, 200, QImage::Format_ARGB32_Premultiplied);
    struct Row {
        Orientation o;
        QSizeF expected;
    };
    // Only Left and Right swap 300 x 200 to 200 x 300; their mirrored forms keep the stored size.
    const Row rows[] = {
        {Orientation::Up, {300, 200}},          {Orientation::Down, {300, 200}},
        {Orientation::Left, {200, 300}},        {Orientation::Right, {200, 300}},
        {Orientation::UpMirrored, {300, 200}},  {Orientation::DownMirrored, {300, 200}},
        {Orientation::LeftMirrored, {300, 200}}, {Orientation::RightMirrored, {300, 200}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ImageUtils::getImagePixelSize(Image(bitmap, r.o)), r.expected) << int(r.o);
}

TEST(ImageUtils, SharableVersionKeepsSmallImagesAndShrinksLargeOnes)
{
    QImage small(480, 480, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::red);
    const Image smallImage(small);
    const Image same = ImageUtils::getSharableVersionOfImage(smallImage, DeviceProfile::phone());
    // Equal pixel pointers show the input image itself is returned, not a copy.
    EXPECT_EQ(same.bitmap().constBits(), smallImage.bitmap().constBits()) << "the same image comes back";

    QImage wide(1000, 500, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::blue);
    // 1000 x 500 has its longer side cut to 480 on a phone and 600 on a tablet, keeping the 2:1
    // ratio.
    EXPECT_EQ(ImageUtils::getSharableVersionOfImage(Image(wide), DeviceProfile::phone()).bitmapSize(), QSize(480, 240));
    EXPECT_EQ(ImageUtils::getSharableVersionOfImage(Image(wide), DeviceProfile::tablet()).bitmapSize(), QSize(600, 300));
    // A portrait camera photo stored landscape comes out upright.
    const Image turned(wide, Orientation::Right);
    // Right orientation makes the 1000 x 500 bitmap a 500 x 1000 picture, so the result is 240 x
    // 480.
    EXPECT_EQ(ImageUtils::getSharableVersionOfImage(turned, DeviceProfile::phone()).bitmapSize(), QSize(240, 480));
}

TEST(ImageUtils, ResizeOfNullOrDegenerateRatioIsNull)
{
    EXPECT_TRUE(ImageUtils::resizeImage(Image(), 0.5f).isNull());
    const QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
    // A zero or NaN ratio gives a null image rather than an empty or invalid bitmap.
    EXPECT_TRUE(ImageUtils::resizeImage(Image(img), 0.0f).isNull());
    EXPECT_TRUE(ImageUtils::resizeImage(Image(img), std::nanf("")).isNull());
}

TEST(ImageUtils, ConvertPointFitsAspect)
{
    // 1000 x 1000 fits 640 x 960 at scale 0.64 as a 640 x 640 square centred 160 down, so (500,
    // 500) maps to (320, 320 + 160).
    const QPointF p = ImageUtils::convertPoint(QPointF(500, 500), QSizeF(1000, 1000), QSizeF(640, 960));
    EXPECT_NEAR(p.x(), 320, 1e-4);
    EXPECT_NEAR(p.y(), 480, 1e-4);
    // Relatively taller source: fitted to the height, centred across.
    const QPointF q = ImageUtils::convertPoint(QPointF(0, 0), QSizeF(100, 400), QSizeF(200, 200));
    // 100 x 400 at scale 0.5 becomes 50 x 200, centred 75 across, so the origin lands at (75, 0).
    EXPECT_NEAR(q.x(), 75, 1e-4);
    EXPECT_NEAR(q.y(), 0, 1e-4);
}

TEST(Utils, MapValue)
{
    EXPECT_FLOAT_EQ(Utils::mapValue(5, 0, 10, 100, 200), 150);
    // An empty source range gives minB only when the value sits on it; any other value gives a
    // non-finite result.
    EXPECT_FLOAT_EQ(Utils::mapValue(3, 3, 3, 7, 9), 7) << "value = minA = maxA gives minB";
    EXPECT_FALSE(std::isfinite(Utils::mapValue(4, 3, 3, 7, 9))) << "minA = maxA with another value";
    EXPECT_FLOAT_EQ(Utils::mapValue(20, 0, 10, 0, 1), 2) << "no clamping";
}

TEST(Geometry, FunctionsGoThroughSinglePrecision)
{
    EXPECT_DOUBLE_EQ(vectorLength(QPointF(3, 4)), 5.0);
    EXPECT_DOUBLE_EQ(pointDistance(QPointF(1, 1), QPointF(4, 5)), 5.0);
    // A zero vector is not guarded: normalizing it gives non-finite coordinates.
    const QPointF n = normalizeVector(QPointF(0, 0));
    EXPECT_FALSE(std::isfinite(n.x()));
    EXPECT_FALSE(isFinitePoint(n));
    const QPointF u = normalizeVector(QPointF(0, -2));
    EXPECT_DOUBLE_EQ(u.y(), -1.0);
    EXPECT_NEAR(vectorAngle(QPointF(0, 1)), M_PI / 2, 1e-6);
    EXPECT_NEAR(unitVectorForAngle(M_PI).x(), -1.0, 1e-6);
    // 0.1 is not exact in float: the length comes back rounded through float.
    EXPECT_EQ(vectorLength(QPointF(0.1, 0)), double(0.1f));
}
