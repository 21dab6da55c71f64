// The JPEG scan limit at its edge: a JPEG of 100 scans is read, one of 101 is refused before any
// decoder sees it.
#include "EncodedPhoto.h"
#include "HostileImages.h"
#include "Image.h"
#include "PhotoFormat.h"

#include <gtest/gtest.h>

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
