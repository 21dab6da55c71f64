// A photo file decoded in part: reduced copies at the decoder's own scales, and regions of the
// upright photo, for every EXIF orientation, matching the same parts of the whole decode.
#include "EncodedPhoto.h"
#include "Image.h"

#include "LargePhotos.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// A picture with detail everywhere, so that a misplaced region shows.
QImage pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.drawImage(QRect(0, 0, w, h), QImage(test::dataPath(QStringLiteral("astronaut.png"))));
    p.fillRect(QRect(0, 0, w / 8, h / 8), Qt::red);
    p.fillRect(QRect(w - w / 8, h - h / 8, w / 8, h / 8), Qt::blue);
    return img;
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// The JPEG with an EXIF block holding only the orientation tag.
QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff.append(QByteArray("\0\x01", 2));                  // one entry
    tiff.append(QByteArray("\x01\x12\0\x03\0\0\0\x01", 8)); // Orientation, SHORT, 1
    tiff.append(char(0)).append(char(orientation)).append(QByteArray(2, '\0'));
    tiff.append(QByteArray(4, '\0'));                     // no next directory
    QByteArray app1("Exif\0\0", 6);
    app1.append(tiff);
    QByteArray segment("\xFF\xE1", 2);
    const int length = int(app1.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(app1);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

TEST(EncodedPhoto, ReducedCopiesUseTheDecodersScaleAtOrAboveTheSideAsked)
{
    // A 1600×1200 source gives the decoder's steps 200×150, 400×300, 800×600 and the full size,
    // which the rows below are checked against.
    const QByteArray jpeg = jpegOf(pattern(1600, 1200));
    QString error;
    const EncodedPhoto photo = EncodedPhoto::fromData(jpeg, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    struct Row {
        int side;
        QSize expected;
    };
    // Each row expects the smallest of those steps whose longer side reaches the side asked. So
    // 100 and 200 give 200×150, 201 gives 400×300 because 200 falls short, 801 gives the full
    // size, and 5000 is held at the full size.
    const Row rows[] = {{100, QSize(200, 150)}, {200, QSize(200, 150)}, {201, QSize(400, 300)},
                        {700, QSize(800, 600)}, {801, QSize(1600, 1200)}, {5000, QSize(1600, 1200)}};
    const Image whole = photo.decode(&error);
    for (const Row &r : rows) {
        const Image copy = photo.decodeReduced(r.side, &error);
        ASSERT_FALSE(copy.isNull()) << error.toStdString();
        EXPECT_EQ(copy.bitmapSize(), r.expected) << r.side;
        // The reference is the whole decode scaled smoothly to the same size, so a copy taken at
        // the wrong scale or from the wrong part differs far more than the scalers differ from
        // each other.
        const QImage reference = whole.bitmap().scaled(r.expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(test::meanAbsDifference(copy.bitmap(), reference), 4.0) << r.side;
    }
    // Other formats are reduced to the side asked.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A PNG has no decoder scales, so its longer side becomes exactly 320, and 4:3 then gives 240.
    pattern(1600, 1200).save(&buffer, "PNG");
    EXPECT_EQ(EncodedPhoto::fromData(png, &error).decodeReduced(320, &error).bitmapSize(), QSize(320, 240));
}

TEST(EncodedPhoto, RegionsMatchTheWholeDecodeInEveryOrientation)
{
    // Encoded once without EXIF: each orientation only inserts a segment, so the stored pixels
    // never change, only the upright view of them.
    const QByteArray plain = jpegOf(pattern(1200, 800));
    for (const int orientation : {1, 2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(orientation);
        QString error;
        const EncodedPhoto photo = EncodedPhoto::fromData(withOrientation(plain, orientation), &error);
        ASSERT_FALSE(photo.isNull()) << error.toStdString();
        // A separate whole decode through Image, the reference in upright coordinates.
        const Image whole = Image::fromData(withOrientation(plain, orientation), &error);
        ASSERT_FALSE(whole.isNull());
        EXPECT_EQ(photo.uprightSize(), whole.uprightSize());
        const QSize upright = photo.uprightSize();
        // The middle half across and 30% to 90% down. For a 1200×800 upright view that is x 300, y
        // 240, 600 wide, 480 high.
        const QRectF region(upright.width() * 0.25, upright.height() * 0.3, upright.width() * 0.5, upright.height() * 0.6);
        for (const double scale : {1.0, 0.5, 0.25}) {
            QRectF covered;
            // covered receives the upright rectangle actually decoded, which may be larger than
            // the one asked for; the test only requires it to contain region.
            const Image part = photo.decodeRegion(region, scale, &covered, &error);
            ASSERT_FALSE(part.isNull()) << error.toStdString();
            EXPECT_TRUE(covered.contains(region)) << scale;
            // The bitmap is covered times scale within a pixel, e.g. 600 wide at 0.5 gives about
            // 300.
            EXPECT_NEAR(part.bitmapSize().width(), covered.width() * scale, 1.0) << scale;
            EXPECT_NEAR(part.bitmapSize().height(), covered.height() * scale, 1.0) << scale;
            // Cut from the whole decode at covered rounded outward, then scaled to the part's
            // size. A region from the wrong place or turned the wrong way shows through the red
            // and blue corners.
            const QImage reference = whole.bitmap().copy(covered.toAlignedRect()).scaled(part.bitmapSize(), Qt::IgnoreAspectRatio,
                                                                                       Qt::SmoothTransformation);
            EXPECT_LT(test::meanAbsDifference(part.bitmap(), reference), 6.0) << scale;
        }
    }
}

TEST(EncodedPhoto, RegionsOfOtherFormatsMatchTheWholeDecode)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pattern(1000, 700).save(&buffer, "PNG");
    QString error;
    const EncodedPhoto photo = EncodedPhoto::fromData(png, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    const Image whole = photo.decode(&error);
    // A fractional origin checks that covered is rounded outward: it must start at or before 210.5
    // and 130.25.
    const QRectF region(210.5, 130.25, 400, 300);
    for (const double scale : {1.0, 0.5}) {
        QRectF covered;
        const Image part = photo.decodeRegion(region, scale, &covered, &error);
        ASSERT_FALSE(part.isNull()) << error.toStdString();
        EXPECT_TRUE(covered.contains(region));
        const QImage reference = whole.bitmap().copy(covered.toAlignedRect()).scaled(part.bitmapSize(), Qt::IgnoreAspectRatio,
                                                                                   Qt::SmoothTransformation);
        EXPECT_LT(test::meanAbsDifference(part.bitmap(), reference), 3.0) << scale;
    }
}

namespace {

// Files over EncodedPhoto::kLargestKeptFile whose rows are read from the file (PNG, TIFF).
struct LargeFile {
    // name is both the file name in the temporary folder and, with its dot replaced, the test's
    // name.
    const char *name;
    bool (*write)(const QString &path);
};

// Both files are 2200×1600; SetUp checks that each is larger than kLargestKeptFile.
const LargeFile kLargeFiles[] = {
    {"photo.tif", [](const QString &path) { return test::writeTiff16(path, QSize(2200, 1600)); }},
    {"photo.png", [](const QString &path) { return test::writePng16(path, QSize(2200, 1600)); }},
};

class LargeFileTest : public ::testing::TestWithParam<LargeFile> {
protected:
    void SetUp() override
    {
        path = test::tempDir() + QLatin1Char('/') + QLatin1String(GetParam().name);
        ASSERT_TRUE(GetParam().write(path));
        ASSERT_GT(QFileInfo(path).size(), EncodedPhoto::kLargestKeptFile);
        // Modified a day ago, as a photo in an album is: any write now shows in the time.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // setFileTime needs the file open. The time is set back a day so that a later write shows
        // as a different time.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
        f.close();
        // Read back after the time change and kept for comparing with what the photo gives.
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        bytes = in.readAll();
    }
    // The picture as decoded from the bytes in memory.
    QImage expected() const
    {
        QString error;
        // Decoded from the bytes in memory, not from the path, so it does not depend on reading
        // the file.
        const Image image = EncodedPhoto::fromData(bytes, &error).decode(&error);
        EXPECT_FALSE(image.isNull()) << error.toStdString();
        return image.bitmap();
    }
    QString path;
    QByteArray bytes;
};

} // namespace

TEST_P(LargeFileTest, IsReadFromTheFileAndGivesThePictureOfItsBytes)
{
    QString error;
    const EncodedPhoto photo = EncodedPhoto::read(path, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    // A large file is not held in memory: bytes() stays empty and each decode reads the file.
    EXPECT_TRUE(photo.readsFromFile());
    EXPECT_TRUE(photo.bytes().isEmpty());
    const QImage whole = expected();
    const Image decoded = photo.decode(&error);
    ASSERT_FALSE(decoded.isNull()) << error.toStdString();
    // Exact equality: reading from the file must give the same pixels as decoding the bytes.
    EXPECT_EQ(decoded.bitmap(), whole);
    QRectF covered;
    const Image part = photo.decodeRegion(QRectF(300, 200, 400, 300), 1.0, &covered, &error);
    ASSERT_FALSE(part.isNull()) << error.toStdString();
    // At scale 1 the region must be the exact crop of the whole decode at covered.
    EXPECT_EQ(part.bitmap(), whole.copy(covered.toAlignedRect()));
    QBuffer copy;
    copy.open(QIODevice::WriteOnly);
    // writeBytes copies the file to the device, and the result must be byte for byte what SetUp
    // read.
    ASSERT_TRUE(photo.writeBytes(&copy, &error)) << error.toStdString();
    EXPECT_EQ(copy.data(), bytes);

    // Deleted, or replaced by another file renamed over it: the file kept open is still read.
    ASSERT_TRUE(QFile::remove(path));
    // A new file at the same path, always a TIFF whatever the parameter. The photo must keep
    // reading the file it opened, so it still gives the old picture.
    ASSERT_TRUE(test::writeTiff16(path, QSize(2200, 1600)));
    const Image again = photo.decode(&error);
    ASSERT_FALSE(again.isNull()) << error.toStdString();
    EXPECT_EQ(again.bitmap(), whole);
}

TEST_P(LargeFileTest, WrittenOverAfterItWasReadIsAnErrorForEveryRead)
{
    // In place, the same size: a few bytes in the middle; or cut short.
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut short" : "written over");
        // Written afresh in each round, so that the cut-short round starts from a whole file and
        // not from the one changed before.
        ASSERT_TRUE(GetParam().write(path));
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
        old.close();
        QString error;
        const EncodedPhoto photo = EncodedPhoto::read(path, &error);
        ASSERT_FALSE(photo.isNull()) << error.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        if (cut) {
            // Halves the size.
            ASSERT_TRUE(f.resize(f.size() / 2));
        } else {
            // Same size, 64 bytes changed in the middle; only the contents and the modification
            // time differ.
            ASSERT_TRUE(f.seek(f.size() / 2));
            f.write(QByteArray(64, '\x55'));
        }
        f.close();
        EXPECT_TRUE(photo.decode(&error).isNull());
        EXPECT_TRUE(error.contains(QLatin1String("changed on disk"))) << error.toStdString();
        // Cleared so that each kind of read must give its own message.
        error.clear();
        EXPECT_TRUE(photo.decodeReduced(400, &error).isNull());
        EXPECT_TRUE(error.contains(QLatin1String("changed on disk"))) << error.toStdString();
        error.clear();
        QRectF covered;
        EXPECT_TRUE(photo.decodeRegion(QRectF(0, 0, 100, 100), 1.0, &covered, &error).isNull());
        EXPECT_TRUE(error.contains(QLatin1String("changed on disk"))) << error.toStdString();
        error.clear();
        QBuffer copy;
        copy.open(QIODevice::WriteOnly);
        // Copying the bytes out is refused as well, not only decoding.
        EXPECT_FALSE(photo.writeBytes(&copy, &error));
        EXPECT_TRUE(error.contains(QLatin1String("changed on disk"))) << error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EncodedPhoto, LargeFileTest, ::testing::ValuesIn(kLargeFiles),
                         [](const ::testing::TestParamInfo<LargeFile> &info) {
                             // Test names may hold only letters, digits and underscores, so
                             // photo.tif becomes photo_tif.
                             return QString::fromLatin1(info.param.name).replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

TEST(EncodedPhoto, ASmallFileIsKeptInMemory)
{
    const QString path = test::tempDir() + QStringLiteral("/small.jpg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 640×480 is small enough for the file to be kept in memory, as readsFromFile() then shows.
    const QByteArray jpeg = jpegOf(pattern(640, 480));
    f.write(jpeg);
    f.close();
    QString error;
    const EncodedPhoto photo = EncodedPhoto::read(path, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    EXPECT_FALSE(photo.readsFromFile());
    EXPECT_EQ(photo.bytes(), jpeg);
    // With the file gone, the decode can only come from the bytes kept in memory.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(photo.decode(&error).isNull()) << error.toStdString();
}
