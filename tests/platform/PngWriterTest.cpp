/*
 * Checks the PNG encoder by reading its output back with independent tools. The chunks are walked
 * and their CRCs checked, the joined IDAT data is inflated by zlib, and Qt decodes the file for an
 * exact pixel comparison. Each picture case is encoded with 1, 2, 3 and 8 threads. Every thread
 * count must give a well-formed file of the expected colour type with identical pixels. Further
 * tests check that eight threads cost under 1% in size, and that save leaves only the target file
 * and reports failures.
 */
#include "PngWriter.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace velm;

namespace {

// Reads a big-endian 32-bit value, the byte order of every PNG length and CRC. The caller must
// make sure the four bytes exist.
quint32 read32(const QByteArray &b, qsizetype at)
{
    return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) | (quint32(uchar(b[at + 2])) << 8)
           | quint32(uchar(b[at + 3]));
}

// Walks the file's chunks, checking each CRC; returns the IHDR colour type and the joined IDAT
// data, or -1 when the file is not well formed.
int walkChunks(const QByteArray &png, QByteArray *idat)
{
    if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        return -1;
    int colourType = -1;
    bool ended = false;
    for (qsizetype at = 8; at < png.size();) {
        // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, which is 12
        // bytes on top of the data.
        if (at + 12 > png.size())
            return -1;
        const qsizetype length = read32(png, at);
        if (at + 12 + length > png.size())
            return -1;
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray data = png.mid(at + 8, length);
        // The CRC covers the type and the data but not the length, hence length + 4 bytes from at
        // + 4.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + at + 4), uInt(length + 4)));
        if (crc != read32(png, at + 8 + length))
            return -1;
        // In IHDR, the width (4 bytes), the height (4) and the bit depth (1) come before the
        // colour type at byte 9.
        if (type == "IHDR")
            colourType = uchar(data[9]);
        else if (type == "IDAT")
            idat->append(data);
        else if (type == "IEND")
            ended = at + 12 + length == png.size();
        at += 12 + length;
    }
    return ended ? colourType : -1;
}

// The IDAT stream inflated by zlib itself (which checks the Adler-32); empty when it fails.
QByteArray inflateAll(const QByteArray &idat, qsizetype expected)
{
    // The spare byte lets a stream that inflates to more than expected show up. It fits but then
    // fails the size comparison, while anything larger than the buffer makes uncompress fail.
    QByteArray out(expected + 1, '\0');
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(idat.constData()),
                   uLong(idat.size()))
        != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

QImage noise(QSize size, QImage::Format format, bool translucent, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // A smooth picture with grain, as a photograph has.
            const int grain = int(random.bounded(24));
            const int a = translucent ? int(random.bounded(256)) : 255;
            // Each channel is a gradient plus grain, wrapped at 256. The max with 1 avoids
            // dividing by zero when a dimension is one pixel.
            image.setPixel(x, y, qRgba((x * 255 / std::max(1, size.width() - 1) + grain) % 256,
                                       (y * 255 / std::max(1, size.height() - 1) + grain) % 256,
                                       (x + y + grain) % 256, a));
        }
    return image.convertToFormat(format);
}

struct Case {
    const char *name;
    std::function<QImage()> make;
    // Each case's colour type is what the writer must choose. An opaque premultiplied or greyscale
    // source must come out as RGB, and any translucency as RGBA.
    int colourType; // 2 RGB, 6 RGBA
};

// gtest uses this to print a case by its name in failure messages.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class PngWriterCases : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(PngWriterCases, DecodesToTheSamePixelsWithEveryThreadCount)
{
    const Case &c = GetParam();
    const QImage source = c.make();
    const QImage expected = source.convertToFormat(QImage::Format_ARGB32);
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        const QByteArray png = PngWriter::encode(source, threads);
        QByteArray idat;
        ASSERT_EQ(walkChunks(png, &idat), c.colourType);
        // Every row inflates to its pixel bytes plus one filter byte.
        const qsizetype rowBytes = qsizetype(source.width()) * (c.colourType == 6 ? 4 : 3);
        EXPECT_EQ(inflateAll(idat, source.height() * (rowBytes + 1)).size(), source.height() * (rowBytes + 1));

        QImage decoded = QImage::fromData(png, "PNG");
        ASSERT_FALSE(decoded.isNull());
        decoded = decoded.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(decoded.size(), source.size());
        // Every pixel must match the source converted to straight ARGB32 exactly. For translucent
        // premultiplied cases, that holds the writer's conversion to Qt's own result.
        int differing = 0;
        for (int y = 0; y < decoded.height(); ++y)
            for (int x = 0; x < decoded.width(); ++x)
                differing += decoded.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PngWriterCases,
    ::testing::Values(
        Case{"OpaquePhotoPremultiplied",
             [] { return noise(QSize(640, 960), QImage::Format_ARGB32_Premultiplied, false, 1); }, 2},
        Case{"TranslucentPremultiplied",
             [] { return noise(QSize(97, 203), QImage::Format_ARGB32_Premultiplied, true, 2); }, 6},
        Case{"TranslucentStraight", [] { return noise(QSize(64, 70), QImage::Format_ARGB32, true, 3); }, 6},
        Case{"Rgb32", [] { return noise(QSize(33, 65), QImage::Format_RGB32, false, 4); }, 2},
        Case{"OtherFormatConverted", [] { return noise(QSize(5, 3), QImage::Format_Grayscale8, false, 5); }, 2},
        Case{"OnePixelTransparent",
             [] {
                 QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
                 i.fill(Qt::transparent);
                 return i;
             },
             6},
        // Rows of nine bytes: each strip's dictionary reaches back over many rows.
        Case{"TallAndNarrow", [] { return noise(QSize(3, 1000), QImage::Format_RGB32, false, 6); }, 2}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(PngWriter, StripsJoinIntoOneStreamAboutAsSmallAsASingleOne)
{
    const QImage photo = noise(QSize(640, 960), QImage::Format_ARGB32_Premultiplied, false, 7);
    // The same noise picture is encoded by one thread and by eight.
    const qsizetype single = PngWriter::encode(photo, 1).size();
    const qsizetype eight = PngWriter::encode(photo, 8).size();
    ASSERT_GT(single, 0);
    // Each strip starts from the window above it, so joining costs only the flush markers.
    EXPECT_LT(std::abs(double(eight - single)) / double(single), 0.01);
}

TEST(PngWriter, SavesAtomicallyAndReportsFailures)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.png"));
    const QImage photo = noise(QSize(40, 80), QImage::Format_ARGB32_Premultiplied, false, 8);
    QString error;
    ASSERT_TRUE(PngWriter::save(photo, path, &error)) << error.toStdString();
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_ARGB32), photo.convertToFormat(QImage::Format_ARGB32));
    // Only the target name is present, so no temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.png")});

    // A missing parent directory is not created, so the save fails with an error.
    EXPECT_FALSE(PngWriter::save(photo, dir.filePath(QStringLiteral("missing/out.png")), &error));
    EXPECT_FALSE(error.isEmpty());

    error.clear();
    // A null image is refused with an exact message before any file is created, and encode gives
    // empty bytes for it.
    EXPECT_FALSE(PngWriter::save(QImage(), dir.filePath(QStringLiteral("empty.png")), &error));
    EXPECT_EQ(error, QStringLiteral("the image is empty"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("empty.png"))));
    EXPECT_TRUE(PngWriter::encode(QImage()).isEmpty());
}
