// A JPEG whose scan data has a few bytes changed is shown as image viewers show it: whole above
// the damaged spot, a band of shifted colour from there on. The same JPEG cut short at that
// spot is refused.
#include "HostileImages.h"
#include "Image.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

using namespace velm;

namespace {

QByteArray jpegOf(const QImage &image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// Four bytes of entropy-coded data changed from the first spot at or after `at` where neither
// they nor their neighbours are a marker's FF (so no marker is made or broken).
QByteArray withChangedBytes(QByteArray jpeg, qsizetype at)
{
    auto plain = [&](qsizetype i) { return quint8(jpeg[i]) != 0xFF && quint8(jpeg[i] ^ 0x5A) != 0xFF; };
    while (!(plain(at - 1) && plain(at) && plain(at + 1) && plain(at + 2) && plain(at + 3) && plain(at + 4)))
        ++at;
    for (qsizetype i = at; i < at + 4; ++i)
        jpeg[i] = char(jpeg[i] ^ 0x5A);
    return jpeg;
}

} // namespace

TEST(DamagedJpegScan, AJpegWithChangedScanBytesIsShownWithAShiftedBand)
{
    const QImage photo = QImage(test::dataPath(QStringLiteral("astronaut.png"))).convertToFormat(QImage::Format_RGB32);
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QByteArray jpeg = jpegOf(photo, progressive);
        QString error;
        const Image whole = Image::fromData(jpeg, &error);
        ASSERT_FALSE(whole.isNull()) << error.toStdString();
        const QImage wholePixels = whole.bitmap().convertToFormat(QImage::Format_RGB32);

        const auto [start, end] = test::largestScan(jpeg);
        ASSERT_GT(end - start, 4000);
        const qsizetype at = start + (end - start) * 4 / 10;
        const Image damaged = Image::fromData(withChangedBytes(jpeg, at), &error);
        ASSERT_FALSE(damaged.isNull()) << error.toStdString();
        const QImage pixels = damaged.bitmap().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(pixels.size(), wholePixels.size());
        const int w = pixels.width(), h = pixels.height();
        // Whole above the spot (the top fifth of the rows comes before it in every scan)...
        EXPECT_LT(test::meanAbsDifference(pixels, wholePixels, QRect(0, 0, w, h / 5)), 0.5);
        // ...and shifted from there on. The two decodes of the undamaged parts are the same to
        // the bit, so the bottom fifth's mean difference is the damage's alone (a progressive
        // file's largest scan holds a band of coefficients, which shifts the colours less).
        EXPECT_GT(test::meanAbsDifference(pixels, wholePixels, QRect(0, h - h / 5, w, h / 5)), 2.0);

        // Cut short at that spot (an end marker appended), the file is refused.
        EXPECT_TRUE(Image::fromData(jpeg.left(at) + QByteArrayLiteral("\xFF\xD9"), &error).isNull());
        EXPECT_TRUE(error.startsWith(QLatin1String("cannot decode image"))) << error.toStdString();
    }
}
