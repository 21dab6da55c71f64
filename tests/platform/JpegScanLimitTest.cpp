// The JPEG scan limit at its edge: a JPEG of 100 scans is read, one of 101 is refused before any
// decoder sees it; the scans counted are those libjpeg reads, whatever lies between segments,
// in a JPEG file or in a TIFF's strip.
#include "EncodedPhoto.h"
#include "HostileImages.h"
#include "Image.h"
#include "PhotoFormat.h"

#include <csetjmp>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>

using namespace velm;

TEST(JpegScanLimit, AHundredScansAreReadAndOneMoreIsRefused)
{
    // test::jpegScanBomb writes one DC scan before the refinement scans it is asked for.
    const QByteArray atLimit = test::jpegScanBomb(1024, 99);
    const QByteArray overLimit = test::jpegScanBomb(1024, 100);
    ASSERT_EQ(PhotoFormat::jpegScanCount(atLimit), 100);
    ASSERT_EQ(PhotoFormat::jpegScanCount(overLimit), 101);

    QString error;
    const Image read = Image::fromData(atLimit, &error);
    ASSERT_FALSE(read.isNull()) << error.toStdString();
    EXPECT_EQ(read.bitmapSize(), QSize(1024, 1024));

    error.clear();
    EXPECT_TRUE(Image::fromData(overLimit, &error).isNull());
    EXPECT_TRUE(error.contains(QLatin1String("more than 100 scans"))) << error.toStdString();
    error.clear();
    EXPECT_TRUE(EncodedPhoto::fromData(overLimit, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

namespace {

// The scans libjpeg itself starts in a JPEG, read to its end at 1/8 scale (warnings kept
// quiet, an error ending the count).
struct ScanCounter {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

extern "C" {
static void scanCounterExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ScanCounter *>(info->err)->jump, 1);
}
static void scanCounterMessage(j_common_ptr, int) {}
}

int scansLibjpegReads(const QByteArray &jpeg)
{
    jpeg_decompress_struct info{};
    ScanCounter counter;
    info.err = jpeg_std_error(&counter.manager);
    counter.manager.error_exit = scanCounterExit;
    counter.manager.emit_message = scanCounterMessage;
    volatile int scans = 0;
    if (setjmp(counter.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        info.buffered_image = TRUE;
        info.scale_num = 1;
        info.scale_denom = 8;
        jpeg_start_decompress(&info);
        int status;
        do {
            status = jpeg_consume_input(&info);
            scans = info.input_scan_number;
        } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED);
    }
    jpeg_destroy_decompress(&info);
    return scans;
}

// A progressive JPEG of one DC and one AC scan, then `between` after a comment segment, then
// `copies` copies of its last scan: libjpeg reads every one of them whatever `between` holds.
QByteArray withHiddenScans(const QByteArray &between, int copies)
{
    const QByteArray jpeg = test::jpegScanBomb(1024, 1);
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.size() - 2;  // the end of image
    const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
    QByteArray hidden = jpeg.left(end) + QByteArray("\xFF\xFE\x00\x06note", 8) + between;
    for (int i = 0; i < copies; ++i)
        hidden += scan;
    return hidden + QByteArray("\xFF\xD9", 2);
}

} // namespace

// Bytes that libjpeg's marker reader passes over between segments (a stray byte, a stuffed
// FF 00, fill, a restart or TEM marker out of place, a comment whose length is too short to
// hold itself) hide no scan from the count: it is libjpeg's own.
TEST(JpegScanLimit, BytesBetweenSegmentsHideNoScan)
{
    const struct {
        const char *what;
        QByteArray between;
    } cases[] = {
        {"nothing", QByteArray()},
        {"a stray 00", QByteArray(1, '\0')},
        {"stray bytes", QByteArray("\x12\x34\x56", 3)},
        {"a stuffed FF 00", QByteArray("\xFF\x00", 2)},
        {"fill", QByteArray("\xFF\xFF\xFF", 3)},
        {"a restart marker", QByteArray("\xFF\xD3", 2)},
        {"a TEM marker", QByteArray("\xFF\x01", 2)},
        {"a comment of length 0", QByteArray("\xFF\xFE\x00\x00", 4)},
        {"a comment of length 1 before a stray byte", QByteArray("\xFF\xFE\x00\x01\x00", 5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray jpeg = withHiddenScans(c.between, 30);
        const int scans = scansLibjpegReads(jpeg);
        EXPECT_EQ(scans, 32);
        EXPECT_EQ(PhotoFormat::jpegScanCount(jpeg), scans);
    }
}

TEST(JpegScanLimit, ScansAfterAStrayByteAreRefusedWithTheRest)
{
    const QByteArray jpeg = withHiddenScans(QByteArray(1, '\0'), 200);
    ASSERT_EQ(scansLibjpegReads(jpeg), 202);
    QString error;
    EXPECT_TRUE(EncodedPhoto::fromData(jpeg, &error).isNull());
    EXPECT_TRUE(error.contains(QLatin1String("more than 100 scans"))) << error.toStdString();
}

// A TIFF whose strip is a JPEG of thousands of scans is refused before libtiff's codec reads
// any: its strips are counted as a JPEG file is.
TEST(JpegScanLimit, ATiffStripOfTooManyScansIsRefusedBeforeItIsRead)
{
    const struct {
        const char *what;
        QByteArray strip;
    } cases[] = {
        {"5000 refinement scans", test::jpegScanBomb(1024, 5000)},
        {"200 scans after a stray byte", withHiddenScans(QByteArray(1, '\0'), 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray tiff = test::tiffOfOneStrip(1024, 1024, 1, 1, 7, c.strip);
        QString error;
        EXPECT_TRUE(EncodedPhoto::fromData(tiff, &error).isNull());
        EXPECT_TRUE(error.contains(QLatin1String("more than 100 scans"))) << error.toStdString();
    }
}
