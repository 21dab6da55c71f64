// Small files that declare pictures under the pixel limit but decode to hundreds of megabytes
// (deep formats, conversions through new buffers) are refused before the decoder runs; the
// same formats at ordinary sizes are read, thumbnails decode only what fits a thumbnail, and
// decodes running together stay within one budget.
#include "EncodedPhoto.h"
#include "HostileImages.h"
#include "Image.h"

#include "TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace velm;

namespace {

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

struct Bomb {
    const char *what;
    QByteArray bytes;
};

const QList<Bomb> &bombs()
{
    static const QList<Bomb> list = {
        {"float RGBA TIFF 8000 x 8000", test::tiffDepthBomb(8000, 8000, 32, 4, true)},
        {"16-bit RGB TIFF 8000 x 8000", test::tiffDepthBomb(8000, 8000, 16, 3, false)},
        {"16-bit RGB PNG 6000 x 6000", test::png16Bomb(6000, 6000)},
        {"RLE BMP 8000 x 8000", test::bmpRleBomb(8000, 8000)},
    };
    return list;
}

} // namespace

TEST(DecodeBudget, SmallFilesThatDecodeToHundredsOfMegabytesAreRefused)
{
    const qint64 before = velm::test::peakMiB();
    for (const Bomb &b : bombs()) {
        EXPECT_LT(b.bytes.size(), 400 * 1024) << b.what;
        QString error;
        const EncodedPhoto photo = EncodedPhoto::fromData(b.bytes, &error);
        ASSERT_FALSE(photo.isNull()) << b.what << ": under the pixel limit, checked but not decoded: " << error.toStdString();
        EXPECT_GT(photo.decodeCost(), EncodedPhoto::kDecodeBudget) << b.what;
        for (const Image &image : {photo.decode(&error), photo.decodeReduced(1600, &error), photo.decodeCovering(100, &error),
                                   photo.decodeRegion(QRectF(0, 0, 2000, 2000), 0.3, nullptr, &error)}) {
            EXPECT_TRUE(image.isNull()) << b.what;
            EXPECT_TRUE(error.startsWith(QLatin1String("not a readable image"))) << b.what << ": " << error.toStdString();
        }
        EXPECT_TRUE(Image::fromData(b.bytes, &error).isNull()) << b.what;
    }
    // Nothing was decoded: each of these took from 400 MiB to 2 GB.
    EXPECT_LT(velm::test::peakMiB() - before, 100);
}

TEST(DecodeBudget, TheSameFormatsAtOrdinarySizesAreRead)
{
    for (const auto &[what, bytes, size] : {
             std::make_tuple("float RGBA TIFF", test::tiffDepthBomb(600, 400, 32, 4, true), QSize(600, 400)),
             std::make_tuple("16-bit TIFF", test::tiffDepthBomb(600, 400, 16, 3, false), QSize(600, 400)),
             std::make_tuple("16-bit PNG", test::png16Bomb(600, 400), QSize(600, 400)),
             std::make_tuple("RLE BMP", test::bmpRleBomb(600, 400), QSize(600, 400)),
         }) {
        QString error;
        const EncodedPhoto photo = EncodedPhoto::fromData(bytes, &error);
        ASSERT_FALSE(photo.isNull()) << what << ": " << error.toStdString();
        EXPECT_LE(photo.decodeCost(), EncodedPhoto::kDecodeBudget) << what;
        const Image whole = photo.decode(&error);
        ASSERT_FALSE(whole.isNull()) << what << ": " << error.toStdString();
        EXPECT_EQ(whole.bitmapSize(), size) << what;
        const Image part = photo.decodeRegion(QRectF(100, 50, 200, 100), 0.5, nullptr, &error);
        ASSERT_FALSE(part.isNull()) << what << ": " << error.toStdString();
        EXPECT_EQ(part.bitmapSize(), QSize(100, 50)) << what;
    }
}

TEST(DecodeBudget, ThumbnailsDecodeOnlyWhatFitsAThumbnail)
{
    // A 16-bit TIFF of 3000 x 2000 (6 Mpx at 8 bytes, then converted) is read whole, but its
    // decoder cannot reduce as it reads: too large to become a thumbnail.
    const QByteArray tiff = test::tiffDepthBomb(3000, 2000, 16, 3, false);
    QString error;
    const EncodedPhoto deep = EncodedPhoto::fromData(tiff, &error);
    ASSERT_FALSE(deep.isNull()) << error.toStdString();
    EXPECT_FALSE(deep.decode(&error).isNull()) << error.toStdString();
    EXPECT_TRUE(deep.decodeCovering(150, &error).isNull());
    EXPECT_TRUE(error.startsWith(QLatin1String("not a readable image"))) << error.toStdString();
    EXPECT_TRUE(deep.decodeFitting(QSize(220, 330), &error).isNull());

    // A JPEG and an 8-bit PNG of 4000 x 3000 are reduced while they are read.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 200));
    for (const char *format : {"jpeg", "png"}) {
        const EncodedPhoto file = EncodedPhoto::fromData(encode(photo, format), &error);
        ASSERT_FALSE(file.isNull()) << format;
        const Image thumb = file.decodeCovering(150, &error);
        ASSERT_FALSE(thumb.isNull()) << format << ": " << error.toStdString();
        EXPECT_EQ(thumb.bitmapSize(), QSize(200, 150)) << format;
        const Image fitted = file.decodeFitting(QSize(220, 330), &error);
        ASSERT_FALSE(fitted.isNull()) << format << ": " << error.toStdString();
        EXPECT_EQ(fitted.bitmapSize(), QSize(220, 165)) << format;
        EXPECT_LT(qAbs(QColor(fitted.bitmap().pixel(110, 80)).blue() - 200), 6) << format;
    }
}

TEST(DecodeBudget, DecodesRunningTogetherShareOneBudget)
{
    // Twelve decodes of 16-bit pictures of 2800 x 2800 (about 90 MiB each) started at once:
    // decoded all together they would take over a gigabyte.
    const QByteArray png = test::png16Bomb(2800, 2800);
    QString error;
    const EncodedPhoto photo = EncodedPhoto::fromData(png, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    ASSERT_GT(photo.decodeCost(), 80LL << 20);
    const qint64 before = velm::test::peakMiB();
    QThreadPool pool;
    pool.setMaxThreadCount(12);
    std::atomic<int> read{0};
    for (int i = 0; i < 12; ++i)
        pool.start([&photo, &read] {
            QString why;
            if (!photo.decode(&why).isNull())
                ++read;
        });
    pool.waitForDone();
    EXPECT_EQ(read.load(), 12);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed buffers in its quarantine, so its peak counts them all.
    EXPECT_LT(velm::test::peakMiB() - before, (EncodedPhoto::kDecodeBudget >> 20) + 64);
#else
    (void)before;
#endif
}
