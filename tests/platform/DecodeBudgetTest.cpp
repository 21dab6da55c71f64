// Small files that declare pictures under the pixel limit but decode to hundreds of megabytes
// (deep formats, conversions through new buffers) are read row by row into what is kept, or
// refused before the decoder runs where they cannot be; the same formats at ordinary sizes
// are read, thumbnails decode only what a thumbnail keeps, and decodes running together stay
// within one budget and a number.
#include "DecodeTurn.h"
#include "EncodedPhoto.h"
#include "HostileImages.h"
#include "LargePhotos.h"
#include "Image.h"

#include "TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QImageWriter>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <tiffio.h>
#include <vector>

using namespace velm;

namespace {

QByteArray encode(const QImage &image, const char *format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (progressive)
        writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// A 5000 x 3400 progressive JPEG of one colour: 17 Mpx in 4:2:0, whose coefficients (3 bytes a
// pixel in a progressive decoder) come to more than the 48 MiB a thumbnail may take.
QByteArray progressiveJpegOverTheThumbnailShare()
{
    QImage picture(5000, 3400, QImage::Format_RGB32);
    picture.fill(QColor(200, 60, 40));
    return encode(picture, "jpeg", true);
}

struct Bomb {
    const char *what;
    QByteArray bytes;
    QSize size;
    // Whether the whole picture is read, and whether reduced copies and parts are: deep PNGs
    // and TIFFs, and BMPs, are read row by row into what is kept.
    bool wholeIsRead;
    bool reducedIsRead;
};

const QList<Bomb> &bombs()
{
    static const QList<Bomb> list = {
        // 64 Mpx kept at 4 bytes a pixel (244 MiB) fits the budget.
        {"float RGBA TIFF 8000 x 8000", test::tiffDepthBomb(8000, 8000, 32, 4, true), QSize(8000, 8000), true, true},
        {"16-bit RGB TIFF 8000 x 8000", test::tiffDepthBomb(8000, 8000, 16, 3, false), QSize(8000, 8000), true, true},
        {"16-bit RGB PNG 6000 x 6000", test::png16Bomb(6000, 6000), QSize(6000, 6000), true, true},
        {"RLE BMP 8000 x 8000", test::bmpRleBomb(8000, 8000), QSize(8000, 8000), true, true},
    };
    return list;
}

// Decodes several at once hold here until every one of them has its turn or waits for one.
std::atomic<int> g_decodesAsked{0};
std::atomic<int> g_decodesEnded{0};
void holdUntilEveryDecodeIsPlaced()
{
    for (int i = 0; i < 30000; ++i) {
        if (DecodeTurn::running() + DecodeTurn::waiting() + g_decodesEnded.load() >= g_decodesAsked.load())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs asked reads on as many threads at once, each held at its turn until every one has its
// turn or waits for one (DecodeTurn's most at once is then the most the budget lets run
// together). The count of reads that gave a picture.
int readSideBySide(int asked, const std::function<bool()> &read)
{
    g_decodesAsked = asked;
    g_decodesEnded = 0;
    DecodeTurn::resetMostAtOnce();
    DecodeTurn::setTakenHook(holdUntilEveryDecodeIsPlaced);
    QThreadPool pool;
    pool.setMaxThreadCount(asked);
    std::atomic<int> done{0};
    for (int i = 0; i < asked; ++i)
        pool.start([&read, &done] {
            if (read())
                ++done;
            ++g_decodesEnded;
        });
    pool.waitForDone();
    DecodeTurn::setTakenHook(nullptr);
    return done.load();
}

QByteArray dataFile(const char *name)
{
    QFile file(test::dataPath(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Every door into a photo: the whole picture, the detection copy, the album's tile, the home
// grid's thumbnail and the crop of a working photo (a quarter of the photo at a quarter).
struct Door {
    const char *name;
    Image (*open)(const EncodedPhoto &, QString *);
};
const Door kDoors[] = {
    {"whole", [](const EncodedPhoto &p, QString *e) { return p.decode(e); }},
    {"detection copy", [](const EncodedPhoto &p, QString *e) { return p.decodeReduced(1600, e); }},
    {"album tile", [](const EncodedPhoto &p, QString *e) { return p.decodeCovering(150, e); }},
    {"grid thumbnail", [](const EncodedPhoto &p, QString *e) { return p.decodeFitting(QSize(220, 330), e); }},
    {"crop", [](const EncodedPhoto &p, QString *e) {
         const QSize s = p.uprightSize();
         return p.decodeRegion(QRectF(s.width() / 4.0, s.height() / 4.0, s.width() / 2.0, s.height() / 2.0), 0.25,
                               nullptr, e);
     }},
};

// The first decode to take its turn while g_holdNext is set keeps it until g_release.
std::atomic<bool> g_holdNext{false};
std::atomic<bool> g_release{false};
void holdTheNextTurn()
{
    if (!g_holdNext.exchange(false))
        return;
    while (!g_release.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Waits (at most 30 s) until done() holds.
template <typename Done>
bool eventually(Done done)
{
    for (int i = 0; i < 30000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

} // namespace

TEST(DecodeBudget, SmallFilesThatDecodeToHundredsOfMegabytesAreReadOrRefusedWithinBounds)
{
    const qint64 before = velm::test::peakMiB();
    for (const Bomb &b : bombs()) {
        EXPECT_LT(b.bytes.size(), 400 * 1024) << b.what;
        QString error;
        const EncodedPhoto photo = EncodedPhoto::fromData(b.bytes, &error);
        ASSERT_FALSE(photo.isNull()) << b.what << ": under the pixel limit, checked but not decoded: " << error.toStdString();
        EXPECT_EQ(photo.decodeCost() <= EncodedPhoto::kDecodeBudget, b.wholeIsRead) << b.what;
        const struct {
            Image image;
            QSize size;
            bool read;
        } doors[] = {
            {photo.decode(&error), b.size, b.wholeIsRead},
            {photo.decodeReduced(1600, &error), b.size.scaled(1600, 1600, Qt::KeepAspectRatio), b.reducedIsRead},
            {photo.decodeCovering(100, &error), b.size.scaled(100, 100, Qt::KeepAspectRatioByExpanding), b.reducedIsRead},
            // At a quarter, the largest power-of-two reduction that keeps a scale of 0.3.
            {photo.decodeRegion(QRectF(0, 0, 2000, 2000), 0.3, nullptr, &error), QSize(1000, 1000), b.reducedIsRead},
        };
        for (const auto &door : doors) {
            EXPECT_EQ(!door.image.isNull(), door.read) << b.what << " " << door.size.width() << ": " << error.toStdString();
            if (door.image.isNull())
                continue;
            EXPECT_EQ(door.image.bitmapSize(), door.size) << b.what;
            // All zeros: black, and clear where the file has alpha.
            EXPECT_EQ(door.image.bitmap().pixel(door.size.width() / 2, door.size.height() / 2) & 0xffffff, 0u) << b.what;
        }
        if (!b.wholeIsRead) {
            EXPECT_TRUE(photo.decodeCovering(100, &error).isNull()) << b.what;
            EXPECT_TRUE(error.startsWith(QLatin1String("not a readable image"))) << b.what << ": " << error.toStdString();
        }
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Each of these decoded whole at its file's depth takes from 400 MiB to 2 GB; what is read
    // stays within one decode budget.
    EXPECT_LT(velm::test::peakMiB() - before, (EncodedPhoto::kDecodeBudget >> 20) + 64);
#else
    (void)before;
#endif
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

TEST(DecodeBudget, ThumbnailsDecodeOnlyWhatAThumbnailKeeps)
{
    // A 16-bit TIFF of 3000 x 2000 (6 Mpx at 8 bytes, 48 MiB decoded at its depth) is read
    // row by row into the thumbnail.
    const QByteArray tiff = test::tiffDepthBomb(3000, 2000, 16, 3, false);
    QString error;
    const EncodedPhoto deep = EncodedPhoto::fromData(tiff, &error);
    ASSERT_FALSE(deep.isNull()) << error.toStdString();
    const qint64 before = velm::test::peakMiB();
    const Image covering = deep.decodeCovering(150, &error);
    ASSERT_FALSE(covering.isNull()) << error.toStdString();
    EXPECT_EQ(covering.bitmapSize(), QSize(225, 150));
    const Image fitting = deep.decodeFitting(QSize(220, 330), &error);
    ASSERT_FALSE(fitting.isNull()) << error.toStdString();
    EXPECT_EQ(fitting.bitmapSize(), QSize(220, 146));
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(velm::test::peakMiB() - before, 16);
#else
    (void)before;
#endif
    EXPECT_FALSE(deep.decode(&error).isNull()) << error.toStdString();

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

TEST(DecodeBudget, TiffStripsThatTheirCodecDecodesWholeAreCountedThroughEveryDoor)
{
    // One strip of 8000 x 8000 that libtiff and its codec take at once: libjpeg keeps a
    // progressive strip's coefficients (366 MiB in 4:4:4), libtiff decodes a WebP strip
    // (lossless: libwebp's ARGB as well) or a LERC strip into buffers of the whole strip.
    const QByteArray progressive = test::jpegFlatProgressive(8000, 8000, 3);
    const struct {
        const char *what;
        QByteArray bytes;
        bool reducedIsRead;  // the whole picture never is
        QRgb colour;
    } rows[] = {
        {"progressive JPEG strip, RGB", test::tiffOfOneStrip(8000, 8000, 3, 2, 7, progressive), false, 0},
        {"progressive JPEG strip, YCbCr", test::tiffOfOneStrip(8000, 8000, 3, 6, 7, progressive), false, 0},
        {"lossless WebP strip", dataFile("tiff-8000x8000-webp-strip.tif"), false, 0},
        {"LERC strip", dataFile("tiff-8000x8000-lerc-strip.tif"), true, qRgb(40, 120, 200)},
    };
    for (const auto &row : rows) {
        EXPECT_LT(row.bytes.size(), 1 << 20) << row.what;
        QString error;
        const EncodedPhoto photo = EncodedPhoto::fromData(row.bytes, &error);
        ASSERT_FALSE(photo.isNull()) << row.what << ": " << error.toStdString();
        EXPECT_GT(photo.decodeCost(), EncodedPhoto::kAloneDecodeBudget) << row.what;
        for (const Door &door : kDoors) {
            const qint64 before = velm::test::peakMiB();
            const Image image = door.open(photo, &error);
            const bool read = row.reducedIsRead && qstrcmp(door.name, "whole") != 0;
            EXPECT_EQ(!image.isNull(), read) << row.what << ", " << door.name << ": " << error.toStdString();
            if (image.isNull()) {
                EXPECT_TRUE(error.startsWith(QLatin1String("not a readable image"))) << row.what << ": " << error.toStdString();
                continue;
            }
            const QImage bitmap = image.bitmap();
            EXPECT_EQ(bitmap.pixel(bitmap.width() / 2, bitmap.height() / 2), row.colour) << row.what << ", " << door.name;
#if !defined(__SANITIZE_ADDRESS__)
            EXPECT_LT(velm::test::peakMiB() - before, (EncodedPhoto::kAloneDecodeBudget >> 20) + 16)
                << row.what << ", " << door.name;
#else
            (void)before;
#endif
        }
    }
    // The same kind of strip at 2000 x 2000 (25 MiB of coefficients) is read.
    const QByteArray small = test::tiffOfOneStrip(2000, 2000, 3, 2, 7, test::jpegFlatProgressive(2000, 2000, 3));
    QString error;
    const EncodedPhoto photo = EncodedPhoto::fromData(small, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    for (const Door &door : kDoors) {
        const Image image = door.open(photo, &error);
        ASSERT_FALSE(image.isNull()) << door.name << ": " << error.toStdString();
        EXPECT_EQ(qGreen(image.bitmap().pixel(image.bitmap().width() / 2, image.bitmap().height() / 2)), 128) << door.name;
    }
}

TEST(DecodeBudget, ProgressiveJpegCoefficientsAreCountedWhateverTheSizeMade)
{
    // 48 Mpx in 4:4:4 keep 290 MiB of coefficients: over the shared budget, read alone; 64 Mpx
    // keep 385 MiB: refused, even for a thumbnail of a few kilobytes.
    const struct {
        QSize size;
        bool reducedIsRead;
    } rows[] = {{QSize(8000, 6000), true}, {QSize(8000, 8000), false}};
    for (const auto &row : rows) {
        QString error;
        const EncodedPhoto photo =
            EncodedPhoto::fromData(test::jpegFlatProgressive(row.size.width(), row.size.height(), 3), &error);
        ASSERT_FALSE(photo.isNull()) << error.toStdString();
        for (const Door &door : kDoors) {
            const qint64 before = velm::test::peakMiB();
            const Image image = door.open(photo, &error);
            const bool read = row.reducedIsRead && qstrcmp(door.name, "whole") != 0;
            EXPECT_EQ(!image.isNull(), read) << row.size.width() << " x " << row.size.height() << ", " << door.name << ": "
                                             << error.toStdString();
            if (image.isNull()) {
                EXPECT_TRUE(error.startsWith(QLatin1String("not a readable image"))) << error.toStdString();
                continue;
            }
            EXPECT_EQ(qGreen(image.bitmap().pixel(image.bitmap().width() / 2, image.bitmap().height() / 2)), 128);
#if !defined(__SANITIZE_ADDRESS__)
            EXPECT_LT(velm::test::peakMiB() - before, (EncodedPhoto::kAloneDecodeBudget >> 20) + 16) << door.name;
#else
            (void)before;
#endif
        }
    }
}

TEST(DecodeBudget, DecodesOverTheirShareWaitUntilTheyCanRunAlone)
{
    // A small decode holds its turn; a thumbnail over its 48 MiB share (a 17 Mpx progressive
    // JPEG, 3 bytes of coefficients a pixel) and a detection copy over the shared budget (48
    // Mpx in 4:4:4) wait until it ends, a small decode does not.
    const QByteArray jpeg = progressiveJpegOverTheThumbnailShare();
    ASSERT_FALSE(jpeg.isEmpty());
    QString error;
    const EncodedPhoto thumbnailSource = EncodedPhoto::fromData(jpeg, &error);
    const EncodedPhoto large = EncodedPhoto::fromData(test::jpegFlatProgressive(8000, 6000, 3), &error);
    const EncodedPhoto small = EncodedPhoto::fromData(encode(QImage(400, 300, QImage::Format_RGB32), "png"), &error);
    ASSERT_FALSE(thumbnailSource.isNull() || large.isNull() || small.isNull());
    const struct {
        const char *what;
        std::function<Image(QString *)> open;
        bool waits;
    } rows[] = {
        {"thumbnail over its share", [&](QString *e) { return thumbnailSource.decodeCovering(150, e); }, true},
        {"detection copy over the shared budget", [&](QString *e) { return large.decodeReduced(1600, e); }, true},
        {"small decode", [&](QString *e) { return small.decode(e); }, false},
    };
    DecodeTurn::setTakenHook(holdTheNextTurn);
    for (const auto &row : rows) {
        g_release = false;
        g_holdNext = true;
        std::thread holder([&small] {
            QString why;
            small.decode(&why);
        });
        ASSERT_TRUE(eventually([] { return DecodeTurn::running() == 1 && !g_holdNext.load(); })) << row.what;
        std::atomic<bool> done{false};
        Image result;
        std::thread asker([&] {
            QString why;
            result = row.open(&why);
            done = true;
        });
        EXPECT_TRUE(eventually([&] { return DecodeTurn::waiting() == 1 || done.load(); })) << row.what;
        EXPECT_EQ(DecodeTurn::waiting() == 1 && !done.load(), row.waits) << row.what;
        if (!row.waits) {
            EXPECT_TRUE(eventually([&] { return done.load(); })) << row.what << " ends beside the held decode";
        }
        g_release = true;
        holder.join();
        asker.join();
        EXPECT_FALSE(result.isNull()) << row.what;
    }
    DecodeTurn::setTakenHook(nullptr);
}

TEST(DecodeBudget, AProgressiveJpegOverTheThumbnailShareWaitsForTheSharedBudget)
{
    // 17 Mpx in 4:2:0: a progressive decoder keeps 3 bytes of coefficients a pixel (over 48
    // MiB), whatever the size it makes.
    const QByteArray bytes = progressiveJpegOverTheThumbnailShare();
    ASSERT_FALSE(bytes.isEmpty());
    QString error;
    const EncodedPhoto photo = EncodedPhoto::fromData(bytes, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    ASSERT_GT(qint64(5000) * 3400 * 3, EncodedPhoto::kThumbnailBudget);
    const Image thumb = photo.decodeCovering(150, &error);
    ASSERT_FALSE(thumb.isNull()) << error.toStdString();
    EXPECT_EQ(thumb.bitmapSize(), QSize(220, 150));
    EXPECT_LT(qAbs(QColor(thumb.bitmap().pixel(100, 70)).red() - 200), 6);
}

TEST(DecodeBudget, AtMostThreeDecodesRunAtOnce)
{
    const QByteArray png = encode(QImage(400, 300, QImage::Format_RGB32), "png");
    QString error;
    const EncodedPhoto photo = EncodedPhoto::fromData(png, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    constexpr int kAsked = 12;
    const int read = readSideBySide(kAsked, [&photo] {
        QString why;
        return !photo.decode(&why).isNull();
    });
    EXPECT_EQ(read, kAsked);
    EXPECT_EQ(DecodeTurn::mostAtOnce(), 3);
    EXPECT_EQ(EncodedPhoto::kMaxDecodesAtOnce, 3);
}

TEST(DecodeBudget, DecodesRunningTogetherShareOneBudget)
{
    // Twelve decodes of 16-bit pictures of 4000 x 4000 (61 MiB each kept at 8 bits) started
    // at once: decoded all together they would take over 700 MiB.
    const QByteArray png = test::png16Bomb(4000, 4000);
    QString error;
    const EncodedPhoto photo = EncodedPhoto::fromData(png, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    ASSERT_GT(photo.decodeCost(), 60LL << 20);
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

TEST(DecodeBudget, A64MegapixelTiffOfOneCompressedStripIsReadAPieceAtATime)
{
    // 8000 x 8000 RGB with a little noise in one LZW strip, as a raw converter writes it: about
    // 140 MB of compressed bytes that libtiff would read whole before its first row.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one-strip.tif"));
    {
        TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8000u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8000u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8000u);
        std::vector<uchar> row(8000 * 3);
        uint32_t state = 1;
        for (uint32_t y = 0; y < 8000; ++y) {
            for (size_t i = 0; i < row.size(); ++i) {
                state = state * 1664525u + 1013904223u;
                row[i] = uchar((i % 3 == 2 ? 160 : i % 3 == 1 ? y * 200 / 8000 : i / 3 * 200 / 8000) + (state >> 29));
            }
            ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
        }
        TIFFClose(t);
    }
    ASSERT_GT(QFileInfo(path).size(), 100LL << 20);
    QString error;
    const EncodedPhoto photo = EncodedPhoto::read(path, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    ASSERT_TRUE(photo.readsFromFile());
    for (const Door &door : kDoors) {
        if (qstrcmp(door.name, "whole") == 0)
            continue;  // 244 MiB kept: the decode is what is kept
        test::resetPeakMemory();
        [[maybe_unused]] const qint64 before = test::residentMiB();
        const Image image = door.open(photo, &error);
        ASSERT_FALSE(image.isNull()) << door.name << ": " << error.toStdString();
        const QImage bitmap = image.bitmap();
        const QRgb middle = bitmap.pixel(bitmap.width() / 2, bitmap.height() / 2);
        EXPECT_NEAR(qBlue(middle), 163, 2) << door.name;
#if !defined(__SANITIZE_ADDRESS__)
        // What is kept (at most a crop of 2000 x 2000), a row and the window on the file; never
        // the strip's bytes.
        EXPECT_LT(test::peakMiB() - before, 48) << door.name;
#endif
    }
}

TEST(DecodeBudget, LargeFilesReadWholeToBeCheckedShareTheBudgetWithDecodes)
{
    // Three photos of 115 MiB (an uncompressed 16-bit TIFF of 4000 x 5000) picked or shown in
    // the album at once: each lies whole in memory while it is checked, so no more than two of
    // them (their bytes within the 256 MiB shared by the decodes) are read together.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.tif"));
    ASSERT_TRUE(test::writeTiff16(path, QSize(4000, 5000)));
    ASSERT_GT(QFileInfo(path).size(), 100LL << 20);
    constexpr int kAsked = 3;
    const int read = readSideBySide(kAsked, [&path] {
        QString why;
        return !EncodedPhoto::read(path, &why).isNull();
    });
    EXPECT_EQ(read, kAsked);
    EXPECT_EQ(DecodeTurn::mostAtOnce(), 2);
}
