// WebPs as users are sent them: animations (read as their first frame, at the cost of what
// libwebp holds for that frame, however large their canvas) and lossy stills cut at any pixel,
// checked against libwebp's own whole decode cut by hand.
#include "EncodedPhoto.h"
#include "LargePhotos.h"
#include "RowDecode.h"
#include "WebpPhotos.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <webp/decode.h>

using namespace velm;

namespace {

// Red across, green down in steps of 13 and 11 a pixel, up and down again (no sharp edge, which
// libwebp's cut would blur differently from its whole decode): a picture shifted by one pixel
// is off by a step, which a lossy picture cut by libwebp never is.
int bounce(int v)
{
    v %= 510;
    return v > 255 ? 510 - v : v;
}

QImage ramp(QSize size, int blue)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(bounce(x * 13), bounce(y * 11), blue));
    return image;
}

// The largest difference of any channel between a and b (same size), and where.
int largestDifference(const QImage &a, const QImage &b, QPoint *at = nullptr)
{
    int most = a.size() == b.size() ? 0 : 256;
    for (int y = 0; y < a.height() && most < 256; ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > most) {
                most = d;
                if (at)
                    *at = QPoint(x, y);
            }
        }
    return most;
}

// libwebp's decode of the whole picture, with nothing cut or scaled.
QImage wholeDecode(const QByteArray &bytes)
{
    int w = 0, h = 0;
    uint8_t *argb = WebPDecodeBGRA(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), &w, &h);
    if (!argb)
        return {};
    QImage image = QImage(argb, w, h, w * 4, QImage::Format_ARGB32).copy();
    WebPFree(argb);
    return image;
}

} // namespace

TEST(WebpReading, AnAnimationIsReadAsItsFirstFrameOnItsCanvas)
{
    // A first frame of 20 x 16 at (10, 6) on a canvas of 40 x 30, then a frame over all of it.
    const QImage first = ramp(QSize(20, 16), 40);
    QImage second(40, 30, QImage::Format_ARGB32);
    second.fill(qRgb(250, 10, 10));
    const QByteArray bytes = test::webpAnimation(QSize(40, 30), {{first, QPoint(10, 6)}, {second, QPoint(0, 0)}}, true);
    ASSERT_FALSE(bytes.isEmpty());
    QString error;
    const EncodedPhoto photo = EncodedPhoto::fromData(bytes, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    EXPECT_EQ(photo.uprightSize(), QSize(40, 30));
    const QImage whole = photo.decode(&error).bitmap();
    ASSERT_FALSE(whole.isNull()) << error.toStdString();
    ASSERT_EQ(whole.size(), QSize(40, 30));
    QImage expected(40, 30, QImage::Format_ARGB32);
    expected.fill(Qt::transparent);
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            expected.setPixel(10 + x, 6 + y, first.pixel(x, y));
    EXPECT_EQ(largestDifference(whole.convertToFormat(QImage::Format_ARGB32), expected), 0);
    // A part across the frame's edge, at an odd pixel.
    QRectF covered;
    const QImage part = photo.decodeRegion(QRectF(5, 3, 21, 15), 1.0, &covered, &error).bitmap();
    ASSERT_FALSE(part.isNull()) << error.toStdString();
    EXPECT_EQ(covered, QRectF(5, 3, 21, 15));
    EXPECT_EQ(largestDifference(part.convertToFormat(QImage::Format_ARGB32), expected.copy(5, 3, 21, 15)), 0);
    // Reduced: the frame's cells hold its colours, the rest is clear.
    const QImage half = photo.decodeFitting(QSize(20, 15), &error).bitmap();
    ASSERT_EQ(half.size(), QSize(20, 15)) << error.toStdString();
    EXPECT_EQ(qAlpha(half.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(half.pixel(10, 7)), 255);
    EXPECT_EQ(qBlue(half.pixel(10, 7)), 40);
}

TEST(WebpReading, ALargeAnimationCostsWhatLibwebpHoldsForItsFirstFrame)
{
    // Two flat lossless frames on a canvas of 8000 x 8000: a file of a few hundred bytes that
    // libwebp decodes into 244 MiB of ARGB. Each door stays within what a decode alone may
    // take, or is refused.
    QImage flat(8000, 8000, QImage::Format_RGB32);
    flat.fill(qRgb(30, 140, 220));
    QByteArray bytes = test::webpAnimation(QSize(8000, 8000), {{flat, QPoint(0, 0)}, {flat, QPoint(0, 0)}}, true);
    flat = QImage();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_LT(bytes.size(), 4096);
    QString error;
    const EncodedPhoto photo = EncodedPhoto::fromData(bytes, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    const struct {
        const char *door;
        std::function<Image()> open;
    } doors[] = {
        {"whole", [&] { return photo.decode(&error); }},
        {"detection copy", [&] { return photo.decodeReduced(1600, &error); }},
        {"album tile", [&] { return photo.decodeCovering(150, &error); }},
        {"grid thumbnail", [&] { return photo.decodeFitting(QSize(220, 330), &error); }},
        {"crop", [&] { return photo.decodeRegion(QRectF(2000, 2000, 4000, 4000), 0.25, nullptr, &error); }},
    };
    for (const auto &d : doors) {
        test::resetPeakMemory();
        const qint64 before = test::residentMiB();
        const Image image = d.open();
        const qint64 peak = test::peakMiB() - before;
        if (image.isNull()) {
            EXPECT_TRUE(error.startsWith(QLatin1String("not a readable image"))) << d.door << ": " << error.toStdString();
        } else {
            const QImage bitmap = image.bitmap();
            EXPECT_EQ(bitmap.pixel(bitmap.width() / 2, bitmap.height() / 2), qRgb(30, 140, 220)) << d.door;
        }
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(peak, (EncodedPhoto::kAloneDecodeBudget >> 20) + 16) << d.door;
#else
        (void)peak;
#endif
    }
    // The detection copy and the thumbnails are read.
    EXPECT_FALSE(photo.decodeReduced(1600, &error).isNull()) << error.toStdString();
}

TEST(WebpReading, ALossyPictureCutAtAnOddPixelIsNotShifted)
{
    const QImage picture = ramp(QSize(64, 48), 120);
    const QByteArray bytes = test::webpStill(picture, false, 95);
    ASSERT_FALSE(bytes.isEmpty());
    const QImage reference = wholeDecode(bytes);
    ASSERT_EQ(reference.size(), picture.size());
    // libwebp's cut rebuilds the colour of its edge rows and columns from the chroma inside the
    // cut only, as at the picture's edges (its whole decode blends in the neighbours beyond):
    // those are left out; elsewhere the loop filter run within the cut differs by a level or two.
    constexpr int kCutFilter = 3;
    for (const QRect clip : {QRect(5, 3, 31, 21), QRect(1, 0, 40, 40), QRect(0, 7, 33, 20), QRect(6, 4, 30, 30)}) {
        QString error;
        const QImage part = RowDecode::readWebp(bytes, picture.size(), {clip, QSize()}, &error);
        ASSERT_EQ(part.size(), clip.size()) << error.toStdString();
        const QRect inside(1, 1, clip.width() - 2, clip.height() - 2);
        QPoint at;
        const int most = largestDifference(part.convertToFormat(QImage::Format_ARGB32).copy(inside),
                                           reference.copy(clip).copy(inside), &at);
        EXPECT_LE(most, kCutFilter) << clip.x() << "," << clip.y() << " at " << at.x() << "," << at.y();
    }
    // Through the photo: the crop door at full scale.
    QString error;
    const EncodedPhoto photo = EncodedPhoto::fromData(bytes, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    const QImage part = photo.decodeRegion(QRectF(9, 5, 20, 20), 1.0, nullptr, &error).bitmap();
    ASSERT_EQ(part.size(), QSize(20, 20)) << error.toStdString();
    EXPECT_LE(largestDifference(part.convertToFormat(QImage::Format_ARGB32).copy(1, 1, 18, 18),
                                reference.copy(10, 6, 18, 18)),
              kCutFilter);
}

TEST(WebpReading, ALargeStillWebpIsReadFromItsFileForEachDecode)
{
    // 2600 x 2600 of noise, lossless: a file of more than 16 MiB, which the photo does not keep
    // in memory once it is checked.
    QImage noise(2600, 2600, QImage::Format_RGB32);
    uint32_t state = 3;
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    const QByteArray bytes = test::webpStill(noise, true);
    ASSERT_GT(bytes.size(), EncodedPhoto::kLargestKeptFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.webp"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QString error;
    const EncodedPhoto photo = EncodedPhoto::read(path, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    EXPECT_TRUE(photo.readsFromFile());
    // libwebp takes the bitstream whole, and a lossless picture's ARGB: both are counted.
    EXPECT_GE(photo.decodeCost(), bytes.size() + qint64(2600) * 2600 * 8);
    const QImage part = photo.decodeRegion(QRectF(1001, 503, 300, 200), 1.0, nullptr, &error).bitmap();
    ASSERT_EQ(part.size(), QSize(300, 200)) << error.toStdString();
    EXPECT_EQ(largestDifference(part.convertToFormat(QImage::Format_ARGB32), noise.copy(1001, 503, 300, 200)), 0);
}
