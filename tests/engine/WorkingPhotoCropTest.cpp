// The working photo: cut around a face, centred without one, the face nearest the centre,
// the face thumbnail and the default face square.
#include "ChoicesManager.h"
#include "FaceDetector.h"
#include "HostileImages.h"
#include "LargePhotos.h"
#include "TestEnvironment.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// A grey photo with a red face square and a blue backdrop band above everything else.
Image photoWithFace(QSize size, const QRectF &face)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(128, 128, 128));
    QPainter p(&img);
    p.fillRect(face, QColor(220, 0, 0));
    p.end();
    return Image(img);
}

QColor at(const Image &image, QPointF p)
{
    return image.bitmap().pixelColor(int(p.x()), int(p.y()));
}

bool isRed(QColor c)
{
    return c.red() > 200 && c.green() < 30 && c.blue() < 30;
}

} // namespace

TEST(WorkingPhotoCrop, FaceSpansItsShareOfTheWidthAtTheFixedPlace)
{
    // Phone, 640 x 960: a 200-pixel face in a 1000 x 1500 photo gives k = 448 / 200 = 2.24.
    const QRectF face(400, 500, 200, 200);
    const auto crop = FaceDetector::cropAroundFace(photoWithFace({1000, 1500}, face), face, DeviceProfile::phone());
    ASSERT_EQ(crop.image.bitmapSize(), QSize(640, 960));
    EXPECT_NEAR(crop.faceRect.width(), 448, 1e-3);
    EXPECT_NEAR(crop.faceRect.height(), 448, 1e-3);
    EXPECT_NEAR(crop.faceRect.center().x(), 320, 1e-3);
    EXPECT_NEAR(crop.faceRect.center().y(), 460.8, 1e-3);
    // The drawn face is where faceRect says.
    EXPECT_TRUE(isRed(at(crop.image, crop.faceRect.center())));
    EXPECT_TRUE(isRed(at(crop.image, crop.faceRect.topLeft() + QPointF(3, 3))));
    EXPECT_TRUE(isRed(at(crop.image, crop.faceRect.bottomRight() - QPointF(3, 3))));
    EXPECT_FALSE(isRed(at(crop.image, crop.faceRect.topLeft() - QPointF(3, 3))));
    EXPECT_FALSE(isRed(at(crop.image, crop.faceRect.bottomRight() + QPointF(3, 3))));
}

TEST(WorkingPhotoCrop, ScaleAndPlacementCases)
{
    struct Row {
        const char *what;
        DeviceProfile device;
        QSize photo;
        QRectF face;
        QRectF expected;  // faceRect in the working photo
    };
    const Row rows[] = {
        // ox = 320 - 100 * 2.24 = 96 and oy = 460.8 - 224 = 236.8 would leave empty bands on the
        // left and top: both clamp to 0.
        {"face in the top-left corner is clamped", DeviceProfile::phone(), {1000, 1500}, {0, 0, 200, 200}, {0, 0, 448, 448}},
        // The far corner clamps the other way: ox = 640 - 2240, oy = 960 - 3360.
        {"face in the bottom-right corner is clamped", DeviceProfile::phone(), {1000, 1500}, {800, 1300, 200, 200},
         {800 * 2.24 - 1600, 1300 * 2.24 - 2400, 448, 448}},
        // A photo too small to cover the canvas at the face's share (a close-up) keeps the face's
        // place (centre at (320, 460.8)) and is enlarged as long as the warp's room, 1.25 times
        // the face's width and 1.6 times its height about its centre, stays inside: the face
        // spans at most 640 / 1.25 = 512 px, faceRect = (320 - 256, 460.8 - 256, 512, 512).
        // A 900-pixel face: k = 448 / 900 draws the photo 498 wide; the room allows
        // k = 320 / (0.625 x 900) = 0.569, short of covering (499.2 / 750 = 0.666).
        {"a face too wide for the photo's width is enlarged up to its room", DeviceProfile::phone(), {1000, 1500},
         {50, 300, 900, 900}, {64, 204.8, 512, 512}},
        // A wide photo: k = 448 / 600 draws it 746.7 high; the room allows 320 / 375 = 0.853,
        // and covering needs 499.2 / 500 = 0.998.
        {"a face too tall for the photo's height is enlarged up to its room", DeviceProfile::phone(), {3000, 1000},
         {1200, 200, 600, 600}, {64, 204.8, 512, 512}},
        // A tight crop of a head, off-centre (face centre (170, 160)): the room allows
        // 320 / (0.625 x 220) = 2.327, before covering (499.2 / 152 = 3.28).
        {"a close-up is enlarged up to its room", DeviceProfile::phone(), {295, 312}, {60, 50, 220, 220},
         {64, 204.8, 512, 512}},
        // Enlarged only until it covers the canvas: a 270 x 500 photo, face (35, 100, 200, 200)
        // centred at (135, 200), covers at k = 320 / 135 = 2.370, below the room's 512 / 200.
        {"a close-up is enlarged only until it covers", DeviceProfile::phone(), {270, 500}, {35, 100, 200, 200},
         {320 - 100 * 320.0 / 135, 460.8 - 100 * 320.0 / 135, 200 * 320.0 / 135, 200 * 320.0 / 135}},
        // The same on a tablet (768 x 1024, centre at 52 %): the room allows
        // 384 / (0.625 x 250) = 2.458, the face 614.4 wide.
        {"a tablet close-up is enlarged up to its room", DeviceProfile::tablet(), {300, 320},
         {30, 40, 250, 250}, {384 - 307.2, 1024 * 0.52 - 307.2, 614.4, 614.4}},
        // Tablet 768 x 1024: share 0.6, centre at 52 % of the height.
        {"tablet shares", DeviceProfile::tablet(), {2000, 3000}, {900, 1300, 200, 200},
         {384 - 230.4, 1024 * 0.52 - 230.4, 460.8, 460.8}},
    };
    for (const Row &r : rows) {
        const auto crop = FaceDetector::cropAroundFace(photoWithFace(r.photo, r.face), r.face, r.device);
        const QSizeF working = r.device.isTablet() ? QSizeF(768, 1024) : QSizeF(640, 960);
        EXPECT_EQ(QSizeF(crop.image.bitmapSize()), working) << r.what;
        EXPECT_NEAR(crop.faceRect.x(), r.expected.x(), 1e-2) << r.what;
        EXPECT_NEAR(crop.faceRect.y(), r.expected.y(), 1e-2) << r.what;
        EXPECT_NEAR(crop.faceRect.width(), r.expected.width(), 1e-2) << r.what;
        EXPECT_NEAR(crop.faceRect.height(), r.expected.height(), 1e-2) << r.what;
        // No empty band anywhere: every corner is photo, or carried on from it.
        for (QPoint c : {QPoint(0, 0), QPoint(int(working.width()) - 1, 0), QPoint(0, int(working.height()) - 1),
                         QPoint(int(working.width()) - 1, int(working.height()) - 1)})
            EXPECT_EQ(qAlpha(crop.image.bitmap().pixel(c)), 255) << r.what << " corner " << c.x() << "," << c.y();
        EXPECT_TRUE(isRed(at(crop.image, crop.faceRect.center()))) << r.what;
    }
}

TEST(WorkingPhotoCrop, GetCroppedImageStoresTheFaceRect)
{
    const DeviceProfile previous = DeviceProfile::current();
    DeviceProfile::setCurrent(DeviceProfile::phone());
    ChoicesManager::sharedManager().setFaceRect(QRectF());
    const QRectF face(400, 500, 200, 200);
    const Image working = FaceDetector::getCroppedImage(photoWithFace({1000, 1500}, face), face);
    EXPECT_EQ(working.bitmapSize(), QSize(640, 960));
    EXPECT_NEAR(ChoicesManager::sharedManager().faceRect().width(), 448, 1e-3);
    EXPECT_NEAR(ChoicesManager::sharedManager().faceRect().center().y(), 460.8, 1e-3);
    DeviceProfile::setCurrent(previous);
}

TEST(WorkingPhotoCrop, EmptyInputGivesNothing)
{
    EXPECT_TRUE(FaceDetector::cropAroundFace(Image(), QRectF(0, 0, 10, 10), DeviceProfile::phone()).image.isNull());
    const auto noWidth = FaceDetector::cropAroundFace(photoWithFace({100, 100}, {}), QRectF(5, 5, 0, 0), DeviceProfile::phone());
    EXPECT_TRUE(noWidth.image.isNull());
    EXPECT_TRUE(noWidth.faceRect.isNull());
    EXPECT_TRUE(FaceDetector::getCroppedImageWithNoFaces(Image(), DeviceProfile::phone()).isNull());
}

TEST(WorkingPhotoCrop, WithoutAFaceThePhotoCoversTheCanvasCentred)
{
    // Left half red, right half blue.
    auto halves = [](QSize size) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::blue);
        QPainter p(&img);
        p.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
        return Image(img);
    };
    struct Row {
        const char *what;
        QSize photo;
    };
    // Wider than the canvas: drawn 1920 x 960, 640 cut off each side. Taller: 640 x 1280.
    const Row rows[] = {{"wide photo", {1000, 500}}, {"tall photo", {500, 1000}}, {"same aspect", {320, 480}}};
    for (const Row &r : rows) {
        const Image working = FaceDetector::getCroppedImageWithNoFaces(halves(r.photo), DeviceProfile::phone());
        ASSERT_EQ(working.bitmapSize(), QSize(640, 960)) << r.what;
        const QImage &b = working.bitmap();
        EXPECT_EQ(b.pixelColor(316, 480), QColor(Qt::red)) << r.what;
        EXPECT_EQ(b.pixelColor(323, 480), QColor(Qt::blue)) << r.what;
        for (QPoint c : {QPoint(0, 0), QPoint(639, 959)})
            EXPECT_EQ(qAlpha(b.pixel(c)), 255) << r.what;
    }
}

TEST(WorkingPhotoCrop, CentredFaceIsTheNearestAndTheEarlierOnATie)
{
    const QSizeF photo(1000, 1000);  // centre (500, 500)
    const QRectF left(300, 450, 100, 100), right(600, 450, 100, 100);  // both 150 from the centre
    const QRectF middle(450, 450, 100, 100), corner(0, 0, 100, 100);
    struct Row {
        const char *what;
        QList<QRectF> faces;
        QRectF expected;
    };
    const Row rows[] = {
        {"one face", {corner}, corner},
        {"tie keeps the earlier", {left, right}, left},
        {"tie keeps the earlier, other order", {right, left}, right},
        {"a later, nearer face wins", {corner, left, middle, right}, middle},
        {"an earlier nearest face stays", {middle, corner, left}, middle},
    };
    for (const Row &r : rows)
        EXPECT_EQ(FaceDetector::getCenteredFaceInFaces(r.faces, photo), r.expected) << r.what;
    EXPECT_TRUE(FaceDetector::getCenteredFaceInFaces({}, photo).isNull());
}

TEST(WorkingPhotoCrop, ThumbnailShowsTheFaceFromItsTopLeftCorner)
{
    // Face (100, 60, 50, 80): k = 4, so the face's 50-pixel width fills the thumbnail and its
    // top 50 pixels show.
    const QRectF face(100, 60, 50, 80);
    const Image thumb = FaceDetector::getThumbnailOfFace(face, photoWithFace({400, 300}, face));
    ASSERT_EQ(thumb.bitmapSize(), QSize(200, 200));
    for (QPoint p : {QPoint(2, 2), QPoint(197, 2), QPoint(2, 197), QPoint(100, 100), QPoint(197, 197)})
        EXPECT_TRUE(isRed(thumb.bitmap().pixelColor(p))) << p.x() << "," << p.y();

    // A face reaching past the photo's edge leaves the outside transparent.
    const QRectF edge(350, 250, 100, 100);
    const Image cut = FaceDetector::getThumbnailOfFace(edge, photoWithFace({400, 300}, edge));
    EXPECT_EQ(qAlpha(cut.bitmap().pixel(50, 50)), 255);
    EXPECT_EQ(qAlpha(cut.bitmap().pixel(150, 150)), 0);
}

TEST(WorkingPhotoCrop, TheThumbnailOfAFaceInALargePhotoCopiesNoneOfIt)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow takes memory of its own";
#else
    // A close-up of 24 megapixels whose face is 3800 pixels wide: its thumbnail is read from
    // the photo where it lies, not from a copy of the face's 55 MiB.
    const QRectF face(100, 100, 3800, 3800);
    const Image photo = photoWithFace({4000, 6000}, face);
    ASSERT_TRUE(test::resetPeakMemory());
    const qint64 before = test::residentMiB();
    const Image thumb = FaceDetector::getThumbnailOfFace(face, photo);
    EXPECT_LT(test::peakMiB() - before, 20);
    ASSERT_EQ(thumb.bitmapSize(), QSize(200, 200));
    for (QPoint p : {QPoint(2, 2), QPoint(100, 100), QPoint(197, 197)})
        EXPECT_TRUE(isRed(thumb.bitmap().pixelColor(p))) << p.x() << "," << p.y();
#endif
}

TEST(WorkingPhotoCrop, DefaultFaceSquare)
{
    DeviceProfile tabletScale2 = DeviceProfile::tablet();
    tabletScale2.scale = 2.0;
    DeviceProfile phoneScale1 = DeviceProfile::phone();
    phoneScale1.scale = 1.0;
    EXPECT_EQ(FaceDetector::defaultFaceSquare(DeviceProfile::phone()), QRectF(106, 172, 440, 440));
    EXPECT_EQ(FaceDetector::defaultFaceSquare(phoneScale1), QRectF(53, 86, 220, 220));
    EXPECT_EQ(FaceDetector::defaultFaceSquare(DeviceProfile::tablet()), QRectF(84, 100, 600, 600));
    EXPECT_EQ(FaceDetector::defaultFaceSquare(tabletScale2), QRectF(84, 100, 600, 600));
}

TEST(WorkingPhotoCrop, SimpleCropIsTheCentredCropWithTheFaceFollowingThePhoto)
{
    // Phone, 640 x 960 (aspect 1.5).
    //  1000 x 2000 (taller, 2 >= 1.5): drawn 640 x 1280, k = 0.64, offsets (0, -160).
    //  2000 x 1000 (wider): drawn 1920 x 960, k = 0.96, offsets (-640, 0).
    struct Row {
        const char *what;
        QSize photo;
        QRectF face;
        QRectF expected;
    };
    const Row rows[] = {
        {"taller photo: the vertical offset moves the face", {1000, 2000}, {400, 600, 200, 200},
         {400 * 0.64, 600 * 0.64 - 160, 128, 128}},
        {"wider photo: the horizontal offset moves it", {2000, 1000}, {900, 300, 200, 200},
         {900 * 0.96 - 640, 300 * 0.96, 192, 192}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const Image photo = photoWithFace(r.photo, r.face);
        const auto crop = FaceDetector::centredCrop(photo, r.face, DeviceProfile::phone());
        ASSERT_EQ(crop.image.bitmapSize(), QSize(640, 960));
        EXPECT_NEAR(crop.faceRect.x(), r.expected.x(), 1e-3);
        EXPECT_NEAR(crop.faceRect.y(), r.expected.y(), 1e-3);
        EXPECT_NEAR(crop.faceRect.width(), r.expected.width(), 1e-3);
        EXPECT_NEAR(crop.faceRect.height(), r.expected.height(), 1e-3);
        EXPECT_TRUE(isRed(at(crop.image, crop.faceRect.center())));
        EXPECT_TRUE(isRed(at(crop.image, crop.faceRect.topLeft() + QPointF(3, 3))));
        EXPECT_FALSE(isRed(at(crop.image, crop.faceRect.topLeft() - QPointF(3, 3))));
        EXPECT_FALSE(isRed(at(crop.image, crop.faceRect.bottomRight() + QPointF(3, 3))));
        // The same picture as the crop without a face.
        const Image plain = FaceDetector::getCroppedImageWithNoFaces(photo, DeviceProfile::phone());
        EXPECT_EQ(plain.bitmap(), crop.image.bitmap());
    }
}

TEST(WorkingPhotoCrop, SimpleCropStoresTheFaceInThePhotoState)
{
    const DeviceProfile previous = DeviceProfile::current();
    DeviceProfile::setCurrent(DeviceProfile::phone());
    const QRectF face(400, 600, 200, 200);
    ChoicesManager::sharedManager().setFaceRect(QRectF());
    const Image working = FaceDetector::getSimpleCroppedImage(photoWithFace({1000, 2000}, face), face);
    EXPECT_EQ(working.bitmapSize(), QSize(640, 960));
    const QRectF stored = ChoicesManager::sharedManager().faceRect();
    EXPECT_NEAR(stored.x(), 256, 1e-3);
    EXPECT_NEAR(stored.y(), 224, 1e-3);
    EXPECT_NEAR(stored.width(), 128, 1e-3);
    EXPECT_TRUE(FaceDetector::getSimpleCroppedImage(Image(), face).isNull());
    DeviceProfile::setCurrent(previous);
}
