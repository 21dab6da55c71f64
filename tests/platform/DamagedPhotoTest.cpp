// Photos built to hurt the decoder are refused before it runs (a JPEG of thousands of scans,
// a BMP whose pixel data is not there, GIF and WebP files cut short), while every ordinary
// photo, progressive JPEGs and 16-bit PNGs included, is still read.
#include "EncodedPhoto.h"
#include "HostileImages.h"
#include "Image.h"
#include "PhotoFormat.h"

#include "TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace velm;

namespace {

QImage astronaut()
{
    static const QImage image(test::dataPath(QStringLiteral("astronaut.png")));
    return image;
}

QByteArray encode(const QImage &image, const char *format, bool progressive = false, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    if (quality >= 0)
        writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

} // namespace

TEST(DamagedPhoto, AJpegOfThousandsOfScansIsRefusedBeforeItIsDecoded)
{
    const QByteArray bomb = test::jpegScanBomb(1024, 20000);
    EXPECT_LT(bomb.size(), 300 * 1024);
    EXPECT_GT(PhotoFormat::jpegScanCount(bomb), PhotoFormat::kMaxJpegScans);
    QElapsedTimer timer;
    timer.start();
    QString error;
    EXPECT_TRUE(Image::fromData(bomb, &error).isNull());
    EXPECT_TRUE(error.contains(QLatin1String("scans"))) << error.toStdString();
    EXPECT_TRUE(EncodedPhoto::fromData(bomb, &error).isNull());
    // A refusal by walking the markers, not by decoding: a decode of this file takes seconds.
    EXPECT_LT(timer.elapsed(), 2000);

    // The same file with a few scans is a valid (grey) picture and is read.
    const Image few = Image::fromData(test::jpegScanBomb(1024, 3), &error);
    ASSERT_FALSE(few.isNull()) << error.toStdString();
    EXPECT_EQ(few.bitmapSize(), QSize(1024, 1024));
}

TEST(DamagedPhoto, ProgressiveJpegsOfOrdinaryEncodersAreRead)
{
    for (const int quality : {30, 75, 95}) {
        const QByteArray jpeg = encode(astronaut(), "jpeg", true, quality);
        const int scans = PhotoFormat::jpegScanCount(jpeg);
        EXPECT_GE(scans, 2) << quality;
        EXPECT_LE(scans, PhotoFormat::kMaxJpegScans);
        QString error;
        EXPECT_FALSE(Image::fromData(jpeg, &error).isNull()) << error.toStdString();
    }
    EXPECT_EQ(PhotoFormat::jpegScanCount(encode(astronaut(), "jpeg")), 1);
    // Grey progressive pictures too.
    QString error;
    EXPECT_FALSE(Image::fromData(encode(astronaut().convertToFormat(QImage::Format_Grayscale8), "jpeg", true), &error).isNull())
        << error.toStdString();
}

TEST(DamagedPhoto, FilesWithoutTheirDeclaredDataAreRefused)
{
    const QImage picture = astronaut().scaled(160, 120);
    // A BMP header alone, declaring 3000 x 3000 pixels of 24 bits.
    QByteArray header = encode(picture, "bmp").left(54);
    qToLittleEndian<quint32>(3000, header.data() + 18);
    qToLittleEndian<quint32>(3000, header.data() + 22);
    header.append(QByteArray(48, '\0'));  // 102 bytes
    const QByteArray bmp = encode(picture, "bmp");
    const QByteArray webp = encode(picture, "webp");
    const QByteArray lossless = encode(picture, "webp", false, 100);
    // A GIF from Qt's own palette conversion cannot be written by Qt: one from the GIF test
    // fixture writer is not at hand here, so a cut GIF is made from a hand-written one.
    QByteArray gif = QByteArrayLiteral("GIF89a\x02\0\x02\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x02\0\x02\0\0\x02\x02\x44\x01\0;");
    struct Row {
        const char *what;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"BMP header of 102 bytes declaring 3000 x 3000", header},
        {"BMP cut at half", bmp.left(bmp.size() / 2)},
        {"BMP cut one byte short", bmp.left(bmp.size() - 1)},
        {"GIF cut inside its first frame", gif.left(gif.size() - 4)},
        {"WebP cut at half", webp.left(webp.size() / 2)},
        {"lossless WebP cut at half", lossless.left(lossless.size() / 2)},
    };
    for (const Row &r : rows) {
        QString error;
        EXPECT_TRUE(Image::fromData(r.bytes, &error).isNull()) << r.what;
        EXPECT_FALSE(error.isEmpty()) << r.what;
    }
    // The whole files are read.
    for (const QByteArray &whole : {bmp, webp, lossless, gif}) {
        QString error;
        EXPECT_FALSE(Image::fromData(whole, &error).isNull()) << error.toStdString();
    }
}

TEST(DamagedPhoto, AWebpWhoseDataTheDecoderRejectsIsRefused)
{
    const QByteArray lossless = encode(astronaut().scaled(160, 120), "webp", false, 100);
    // Bytes overwritten in the middle of the compressed data, the container left whole.
    int refused = 0;
    for (int seed = 0; seed < 8; ++seed) {
        QByteArray damaged = lossless;
        for (int i = 0; i < 100; ++i)
            damaged[40 + (i * 37 + seed * 11) % (damaged.size() - 60)] = char(0xA5 ^ (i * 7 + seed));
        QString error;
        const Image image = Image::fromData(damaged, &error);
        if (image.isNull())
            ++refused;
        else
            EXPECT_TRUE(error.isEmpty());
    }
    // A lossless stream has little slack: most such damage is found by the decoder.
    EXPECT_GT(refused, 0);
}

TEST(DamagedPhoto, SixteenBitPngsUpToThePixelLimitAreRead)
{
    // The allocation guard follows the decoded format: 8 bytes a pixel for 16-bit PNGs. With a
    // limit of a million pixels, a 16-bit 1000 x 900 picture (7.2 MB decoded) must be read.
    QImage deep(1000, 900, QImage::Format_RGBA64);
    deep.fill(QColor(200, 100, 50, 255));
    const QByteArray png = encode(deep, "png");
    EXPECT_EQ(PhotoFormat::inspect(png).decodedBytesPerPixel, 8);
    QString error;
    const Image image = Image::fromData(png, &error, 1'000'000);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(image.bitmapSize(), QSize(1000, 900));
    EXPECT_EQ(QColor(image.bitmap().pixel(500, 450)), QColor(200, 100, 50));
    // Over the limit it is refused, by its declared size.
    EXPECT_TRUE(Image::fromData(png, &error, 800'000).isNull());
    EXPECT_TRUE(error.startsWith(QLatin1String("image too large"))) << error.toStdString();
}

namespace {

QByteArray fixture(const char *name)
{
    QFile f(test::dataPath(QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

} // namespace

TEST(DamagedPhoto, AnArithmeticCodedJpegCutOrZeroedIsRefusedAsAHuffmanOneIs)
{
    for (const char *name : {"astronaut-arithmetic.jpg", "astronaut-arithmetic-progressive.jpg"}) {
        const QByteArray jpeg = fixture(name);
        QString error;
        const Image whole = Image::fromData(jpeg, &error);
        ASSERT_FALSE(whole.isNull()) << name << ": " << error.toStdString();
        EXPECT_EQ(whole.bitmapSize(), QSize(192, 192));
        EXPECT_LT(test::meanAbsDifference(whole.bitmap().convertToFormat(QImage::Format_RGB32),
                                          astronaut().scaled(192, 192, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                              .convertToFormat(QImage::Format_RGB32)),
                  12.0)
            << name;

        const auto [start, end] = test::largestScan(jpeg);
        ASSERT_GT(end - start, 2000) << name;
        for (int tenth = 1; tenth <= 8; ++tenth) {
            const qsizetype at = start + (end - start) * tenth / 10;
            // Cut there, with an end marker appended.
            const QByteArray cut = jpeg.left(at) + QByteArrayLiteral("\xFF\xD9");
            EXPECT_TRUE(Image::fromData(cut, &error).isNull()) << name << ": cut at " << tenth << "/10";
            EXPECT_TRUE(error.startsWith(QLatin1String("cannot decode image"))) << error.toStdString();
            // Zeros over 200 bytes there.
            QByteArray zeroed = jpeg;
            zeroed.replace(at, 200, QByteArray(200, '\0'));
            EXPECT_TRUE(Image::fromData(zeroed, &error).isNull()) << name << ": zeros at " << tenth << "/10";
        }
    }
}
