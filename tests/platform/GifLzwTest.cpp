// The GIF reader on files of real LZW codes: codes that grow from 3 to 12 bits, a full table of
// 4096 codes (cleared at once, cleared later, or never), codes that name the entry being made
// (KwKwK), clear codes in the middle of a picture, interlaced rows and the first frame of an
// animation; pictures of 512 x 512 of noise and gradients, so that the dictionary fills and
// grows long strings. Each file is first read by Qt's own GIF reader, which must give the
// pixels written, and the reader must give Qt's pixels exactly.
#include "LzwGif.h"
#include "RowDecode.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace velm;
using namespace velm::test;

namespace {

constexpr QSize kSize(512, 512);

std::vector<uchar> pixelsOf(int colours, const std::function<int(int, int)> &index)
{
    std::vector<uchar> out(size_t(kSize.width()) * kSize.height());
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x)
            out[size_t(y) * kSize.width() + x] = uchar(index(x, y) % colours);
    return out;
}

std::vector<uchar> noise(int colours, quint32 seed)
{
    QRandomGenerator random(seed);
    return pixelsOf(colours, [&](int, int) { return int(random.bounded(colours)); });
}

// A diagonal ramp, steps a few pixels wide, with a little noise on one side: long runs repeat,
// which is where the dictionary's strings grow and a code names the entry being made.
std::vector<uchar> gradient(int colours, quint32 seed)
{
    QRandomGenerator random(seed);
    return pixelsOf(colours, [&](int x, int y) { return (x + 2 * y) / 5 + (x > 400 ? int(random.bounded(2)) : 0); });
}

// Flat patches with noisy edges, as a photo reduced to a palette looks.
std::vector<uchar> patches(int colours, quint32 seed)
{
    QRandomGenerator random(seed);
    return pixelsOf(colours, [&](int x, int y) {
        const int patch = (x / 37) * 7 + (y / 23) * 3;
        return (x % 37 == 0 || y % 23 == 0) ? int(random.bounded(colours)) : patch;
    });
}

QList<QRgb> paletteOf(int bits)
{
    QList<QRgb> palette;
    for (int i = 0; i < 1 << bits; ++i)
        palette << qRgb((i * 37) & 255, (i * 101 + 13) & 255, 255 - ((i * 59) & 255));
    return palette;
}

QImage picture(const std::vector<uchar> &indices, const QList<QRgb> &palette)
{
    QImage image(kSize, QImage::Format_ARGB32);
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x)
            image.setPixel(x, y, palette[indices[size_t(y) * kSize.width() + x]]);
    return image;
}

std::string firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return "sizes differ";
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = QStringLiteral("(%1, %2): %3 against %4")
                            .arg(x)
                            .arg(y)
                            .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                            .arg(b.pixel(x, y), 8, 16, QLatin1Char('0'))
                            .toStdString();
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ, first at " + first;
}

TEST(GifLzw, RealLzwCodesAreReadAsQtReadsThem)
{
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("gif"));
    using Full = LzwGifOptions::Full;
    struct Reaches {
        int codeSize;
        bool fullTable, clearInside, kwkwk, codesAtAFullTable;
    };
    const struct Row {
        const char *what;
        int bits;
        std::vector<uchar> first;
        bool interlaced;
        LzwGifOptions options;
        Reaches reaches;
        std::vector<uchar> second;  // a second frame, when not empty
    } rows[] = {
        {"noise of 256 colours, cleared as the table fills", 8, noise(256, 1), false, {Full::Clear, 0, 0}, {12, true, true, false, false}, {}},
        {"a ramp of 256 colours", 8, gradient(256, 2), false, {Full::Clear, 0, 0}, {12, true, true, true, false}, {}},
        {"noise of 4 colours, codes from 3 to 12 bits", 2, noise(4, 3), false, {Full::Clear, 0, 0}, {12, true, true, true, false}, {}},
        {"two colours", 1, noise(2, 4), false, {Full::Clear, 0, 0}, {12, true, true, true, false}, {}},
        {"noise, the table full for 3000 codes before its clear", 8, noise(256, 5), false, {Full::ClearLater, 3000, 0}, {12, true, true, false, true}, {}},
        {"patches of 16 colours, the table full and never cleared", 4, patches(16, 6), false, {Full::KeepGoing, 0, 0}, {12, true, false, true, true}, {}},
        {"a ramp with a clear code every 700 codes", 8, gradient(256, 7), false, {Full::Clear, 0, 700}, {10, false, true, true, false}, {}},
        {"interlaced patches of 64 colours", 6, patches(64, 8), true, {Full::Clear, 0, 0}, {12, true, true, true, false}, {}},
        {"interlaced noise of 32 colours", 5, noise(32, 9), true, {Full::ClearLater, 500, 0}, {12, true, true, true, true}, {}},
        {"the first of two frames", 8, gradient(256, 10), false, {Full::Clear, 0, 0}, {12, true, true, true, false}, noise(256, 11)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QList<QRgb> palette = paletteOf(row.bits);
        QList<LzwGifFrame> frames = {{row.first, row.interlaced}};
        if (!row.second.empty())
            frames << LzwGifFrame{row.second, false};
        LzwGifStats stats;
        const QByteArray gif = writeLzwGif(kSize, row.bits, palette, frames, row.options, &stats);
        // The file reaches what it is meant to.
        EXPECT_GE(stats.largestCodeSize, row.reaches.codeSize);
        EXPECT_EQ(stats.fullTables > 0, row.reaches.fullTable);
        EXPECT_EQ(stats.clears > 0, row.reaches.clearInside);
        if (row.reaches.kwkwk) {
            EXPECT_GT(stats.kwkwk, 0);
        }
        EXPECT_EQ(stats.codesAtAFullTable > 0, row.reaches.codesAtAFullTable);

        QBuffer buffer;
        buffer.setData(gif);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "gif");
        const QImage reference = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(reference.isNull()) << reader.errorString().toStdString();
        ASSERT_EQ(firstDifference(reference, picture(row.first, palette)), "") << "Qt does not read the file as written";

        QString error;
        const QImage read = RowDecode::readGif(gif, kSize, {}, &error);
        ASSERT_FALSE(read.isNull()) << error.toStdString();
        EXPECT_EQ(firstDifference(read.convertToFormat(QImage::Format_ARGB32), reference), "");
        EXPECT_EQ(RowDecode::gifFrameIsInterlaced(gif), row.interlaced);
    }
}

} // namespace
