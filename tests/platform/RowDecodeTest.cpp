// The row-by-row readers and their reduction, checked against the obvious computation: each
// output pixel the mean of the premultiplied source pixels whose position falls in its cell
// (source x in cell floor(x * out / clip)), for odd ratios, rows that come pass by pass, and
// the sample layouts a reader turns into RGBA (inverted grey, associated alpha, palettes,
// channel masks, a GIF frame inside a larger screen).
#include "HostileImages.h"
#include "RowDecode.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <vector>

using namespace velm;

namespace {

// A seeded picture of straight-alpha pixels, a few of them clear or half clear.
QImage noise(QSize size, quint32 seed, bool alpha)
{
    // The generator is seeded, so each call with the same seed, size and flag gives the same
    // picture and every test compares against repeatable pixels.
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // With alpha set, the alpha is drawn from {0, 128, 255, 255}: about half the pixels
            // opaque, a quarter clear and a quarter half clear. Without it no draw is spent on
            // alpha, so the colour draws differ from the alpha case for the same seed.
            const int a = !alpha ? 255 : std::array<int, 4>{0, 128, 255, 255}[random.bounded(4)];
            image.setPixel(x, y, qRgba(random.bounded(256), random.bounded(256), random.bounded(256), a));
        }
    return image;
}

// The mean of the premultiplied pixels of source inside clip, cell by cell.
QImage expectedReduction(const QImage &source, QRect clip, QSize out)
{
    // Five running sums per output cell: premultiplied red, green and blue, the raw alpha, and the
    // count of source pixels that fell in the cell.
    std::vector<double> sums(size_t(out.width()) * out.height() * 5, 0.0);
    for (int y = clip.top(); y <= clip.bottom(); ++y)
        for (int x = clip.left(); x <= clip.right(); ++x) {
            // The cell is found by flooring offset times output size over clip size. For clip
            // width 23 and output 7, offset 3 gives 21/23 = 0, offset 4 gives 28/23 = 1 and offset
            // 22 gives 154/23 = 6, so cells hold 3 or 4 source columns.
            const int bx = (x - clip.left()) * out.width() / clip.width();
            const int by = (y - clip.top()) * out.height() / clip.height();
            const QRgb p = source.pixel(x, y);
            // Colour is weighted by alpha in 0..1 before it is summed, so a clear pixel adds
            // nothing to the colour. Alpha itself is summed unweighted, so its mean is a plain
            // average.
            const double a = qAlpha(p) / 255.0;
            double *s = &sums[(size_t(by) * out.width() + bx) * 5];
            s[0] += qRed(p) * a;
            s[1] += qGreen(p) * a;
            s[2] += qBlue(p) * a;
            s[3] += qAlpha(p);
            s[4] += 1;
        }
    // The result is premultiplied, so the averaged premultiplied values are stored as they stand.
    QImage result(out, QImage::Format_ARGB32_Premultiplied);
    for (int by = 0; by < out.height(); ++by)
        for (int bx = 0; bx < out.width(); ++bx) {
            const double *s = &sums[(size_t(by) * out.width() + bx) * 5];
            // Each cell's count must be non-zero, which holds only while the output is no larger
            // than the clip in both directions, as in every cut below. The mean rounds to nearest:
            // a half-clear (200, 100, 40, 128) pixel alone gives red 200 * 128/255 = 100.4, so
            // 100.
            auto mean = [&](int c) { return int(std::lround(s[c] / s[4])); };
            result.setPixel(bx, by, qRgba(mean(0), mean(1), mean(2), mean(3)));
        }
    return result;
}

// The first pixel where two pictures differ by more than tolerance in a channel, or empty.
std::string firstDifference(const QImage &a, const QImage &b, int tolerance)
{
    // A size mismatch is reported before any pixel is read, so the loops below never index past
    // the smaller picture.
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A pixel fails when any one of its four channels is off by more than the tolerance. A
            // tolerance of 0 asks for identical pixels.
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(p, 8, 16, QLatin1Char('0'))
                    .arg(q, 8, 16, QLatin1Char('0'))
                    .toStdString();
        }
    // An empty string means no pixel differs; the tests compare the result against "".
    return {};
}

// Rounding of the premultiplied sums, a unit either way.
constexpr int kRounding = 1;

// A source rectangle to reduce and the size it is reduced to.
struct Cut {
    QRect clip;
    QSize out;
};
// Odd ratios, a cut that starts off the origin, one output pixel, no reduction.
const Cut kCuts[] = {
    {QRect(0, 0, 23, 17), QSize(7, 5)},
    {QRect(3, 2, 19, 13), QSize(4, 6)},
    {QRect(0, 0, 23, 17), QSize(1, 1)},
    {QRect(5, 4, 11, 9), QSize(11, 9)},
};

// Encodes the picture as an 8-bit straight RGBA PNG, Adam7-interlaced when asked.
QByteArray writePng(const QImage &image, bool interlaced)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Encoded bytes are appended to the QByteArray passed as the I/O pointer; no flush function is
    // needed for an in-memory target.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t n) {
            static_cast<QByteArray *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data), qsizetype(n));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // With interlace handling on, libpng needs every full row once per pass (seven passes for
    // Adam7, one otherwise) and takes from each row only the pixels its pass holds.
    const int passes = png_set_interlace_handling(png);
    // One row buffer of width * 4 bytes is refilled for every row of every pass.
    std::vector<png_byte> row(size_t(image.width()) * 4);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                const png_byte v[4] = {png_byte(qRed(p)), png_byte(qGreen(p)), png_byte(qBlue(p)), png_byte(qAlpha(p))};
                std::copy(v, v + 4, row.begin() + 4 * x);
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// A TIFF of one strip of 8-bit samples, written by libtiff.
QByteArray writeTiff(QSize size, int samples, int photometric, int extra, const std::vector<uchar> &data)
{
    // libtiff writes to a path, so the file goes in a temporary directory. The directory is
    // removed when it goes out of scope, after the bytes have been read back.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("t.tif")));
    TIFF *t = TIFFOpen(path.constData(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, size.width());
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, size.height());
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // All rows go in strip 0, so data must hold width * height * samples bytes.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, size.height());
    // A negative extra writes no extra-samples tag. Otherwise it sets the kind of the one extra
    // sample, here associated alpha.
    if (extra >= 0) {
        const uint16_t kind = uint16_t(extra);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    // libtiff takes a non-const buffer, hence the cast; the data is only read.
    TIFFWriteEncodedStrip(t, 0, const_cast<uchar *>(data.data()), tmsize_t(data.size()));
    TIFFClose(t);
    QFile file(QString::fromLocal8Bit(path));
    // An empty array comes back if the written file cannot be reopened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each cut is fed twice, rows in order and rows in two passes. Both results must match the
// reference mean within a unit.
TEST(RowDecode, TheReductionIsTheMeanOfEachCellWhateverTheRatioAndTheOrderOfRows)
{
    const QImage source = noise(QSize(23, 17), 7, true);
    for (const Cut &cut : kCuts) {
        for (const bool inOrder : {true, false}) {
            // The reducer gets the same flag that picks the row order below.
            AreaReducer reducer(cut.clip, cut.out, inOrder);
            ASSERT_TRUE(reducer.isValid());
            // Out of order: every other row first, then the rest, as passes come.
            std::vector<int> rows;
            // Out of order, odd rows 1, 3, ..., 15 come first, then even rows 0, 2, ..., 16: each
            // of the 17 rows exactly once.
            for (int start : inOrder ? std::vector<int>{0} : std::vector<int>{1, 0})
                for (int y = start; y < source.height(); y += inOrder ? 1 : 2)
                    rows.push_back(y);
            for (const int y : rows) {
                std::vector<uchar> rgba;
                // Rows are handed over whole, in straight RGBA as the source holds them. The
                // weighting by alpha is left to the reducer, since the reference weights them.
                for (int x = 0; x < source.width(); ++x) {
                    const QRgb p = source.pixel(x, y);
                    rgba.insert(rgba.end(), {uchar(qRed(p)), uchar(qGreen(p)), uchar(qBlue(p)), uchar(qAlpha(p))});
                }
                reducer.addPixels(y, 0, 1, rgba.data(), source.width());
            }
            const QImage result = reducer.finish();
            // The trailing message names the cut and order when the check fails.
            EXPECT_EQ(firstDifference(result, expectedReduction(source, cut.clip, cut.out), kRounding), "")
                << cut.out.width() << " x " << cut.out.height() << (inOrder ? " in order" : " out of order");
        }
    }
}

// The same pixels are encoded interlaced and plain. The interlaced result must match the reference
// within rounding and also match the plain-row result exactly.
TEST(RowDecode, InterlacedPngPassesLandWhereThePlainRowsDo)
{
    const QImage source = noise(QSize(23, 17), 11, true);
    const QByteArray interlaced = writePng(source, true);
    const QByteArray plain = writePng(source, false);
    for (const Cut &cut : kCuts) {
        QString error;
        const RowDecode::Target target{cut.clip, cut.out};
        const QImage fromPasses = RowDecode::readPng(interlaced, source.size(), target, false, false, &error);
        ASSERT_FALSE(fromPasses.isNull()) << error.toStdString();
        // This call also differs from the one above in its fourth argument.
        const QImage fromRows = RowDecode::readPng(plain, source.size(), target, true, false, &error);
        EXPECT_EQ(firstDifference(fromPasses, expectedReduction(source, cut.clip, cut.out), kRounding), "")
            << cut.out.width() << " x " << cut.out.height();
        // A tolerance of 0 here: passes and plain rows must give identical pixels.
        EXPECT_EQ(firstDifference(fromPasses, fromRows, 0), "");
    }
}

TEST(RowDecode, TiffSamplesBecomeStraightRgbaBeforeTheyAreAveraged)
{
    const QSize size(9, 7);
    // Inverted grey: 0 is white.
    std::vector<uchar> grey(size_t(size.width()) * size.height());
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uchar(i * 4);
    const QByteArray white = writeTiff(size, 1, PHOTOMETRIC_MINISWHITE, -1, grey);
    ASSERT_TRUE(RowDecode::canReadTiff(white));
    QString error;
    // The checks below index the result at full size.
    const QImage inverted = RowDecode::readTiff(white, size, {}, &error);
    ASSERT_FALSE(inverted.isNull()) << error.toStdString();
    for (const QPoint p : {QPoint(0, 0), QPoint(4, 3), QPoint(8, 6)}) {
        // For example, (4, 3) is index 31, stored grey 124, expected 255 - 124 = 131.
        const int v = 255 - grey[size_t(p.y() * size.width() + p.x())];
        EXPECT_EQ(inverted.pixel(p), qRgb(v, v, v)) << p.x() << ", " << p.y();
    }
    // Associated alpha: colour stored already multiplied by alpha; half clear pixels of
    // (200, 100, 40) are stored as (100, 50, 20, 128) and come out the same, premultiplied.
    // Their mean with opaque white pixels is worked out on straight colour.
    std::vector<uchar> rgba;
    QImage straight(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // A checkerboard: cells where x + y is even are the half-clear ones.
            const bool half = (x + y) % 2 == 0;
            rgba.insert(rgba.end(), half ? std::initializer_list<uchar>{100, 50, 20, 128}
                                         : std::initializer_list<uchar>{255, 255, 255, 255});
            // The straight colour of (100, 50, 20, 128) is each value * 255 / 128: 199.2, 99.6 and
            // 39.8, rounded to 199, 100 and 40.
            straight.setPixel(x, y, half ? qRgba(199, 100, 40, 128) : qRgba(255, 255, 255, 255));
        }
    const QByteArray associated = writeTiff(size, 4, PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA, rgba);
    ASSERT_TRUE(RowDecode::canReadTiff(associated));
    const QImage whole = RowDecode::readTiff(associated, size, {}, &error);
    ASSERT_FALSE(whole.isNull()) << error.toStdString();
    // (0, 0) is a half-clear cell, since 0 + 0 is even.
    const QRgb half = whole.pixel(0, 0);
    EXPECT_NEAR(qRed(half), 100, kRounding);
    EXPECT_NEAR(qGreen(half), 50, kRounding);
    EXPECT_NEAR(qBlue(half), 20, kRounding);
    EXPECT_EQ(qAlpha(half), 128);
    // The reduced read must match the mean worked out from the straight pixels, so the reader has
    // to turn associated alpha into straight RGBA before averaging.
    const QImage reduced = RowDecode::readTiff(associated, size, {QRect(0, 0, 9, 7), QSize(4, 3)}, &error);
    EXPECT_EQ(firstDifference(reduced, expectedReduction(straight, QRect(0, 0, 9, 7), QSize(4, 3)), kRounding), "");
}

TEST(RowDecode, BmpGifAndWebpRowsMatchTheirPixels)
{
    const QImage opaque = noise(QSize(23, 17), 13, false);
    QImage paletted(opaque.size(), QImage::Format_ARGB32);
    QList<QRgb> palette;
    // Each index maps to a distinct colour, so a wrong index shows in the result.
    for (int i = 0; i < 256; ++i)
        palette.append(qRgb(i, 255 - i, (i * 7) & 255));
    // A GIF frame of 15 x 11 at (4, 3) on a screen of 23 x 17, index 5 clear.
    const QRect frame(4, 3, 15, 11);
    // Index 5 does occur in the frame, for example at (1, 0), so the clear index is exercised.
    auto indexAt = [](int x, int y) { return (x * 5 + y * 11) % 256; };
    // Pixels outside the frame stay clear, which is what a reader should give for the uncovered
    // screen.
    paletted.fill(Qt::transparent);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const int i = indexAt(x, y);
            paletted.setPixel(frame.x() + x, frame.y() + y, i == 5 ? qRgba(0, 0, 0, 0) : palette[i]);
        }
    auto gif = [&](bool interlaced) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The callback fills frame row y with its palette indices. Index 5 is passed as the clear
        // one, and interlacing follows the flag.
        EXPECT_TRUE(test::writeGif(&buffer, opaque.size(), frame, palette, 5, interlaced, [&](int y, uchar *out) {
            for (int x = 0; x < frame.width(); ++x)
                out[x] = uchar(indexAt(x, y));
        }));
        return bytes;
    };
    auto encoded = [](const QImage &image, const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setQuality(100);  // lossless WebP
        EXPECT_TRUE(writer.write(image)) << format;
        return bytes;
    };
    // Red runs 0 to 220 and green 0 to 224, so the ramp stays within a byte.
    QImage ramp(opaque.size(), QImage::Format_ARGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x * 10, y * 14, 160));
    // A 32-bit BMP whose version 4 header gives alpha its mask.
    const QImage translucent = noise(QSize(23, 17), 17, true);
    // A 14-byte file header and a 108-byte version-4 info header, with the pixels appended after
    // them.
    QByteArray bmp32(14 + 108, '\0');
    bmp32[0] = 'B';
    bmp32[1] = 'M';
    // Pixel data starts at offset 122, right after both headers.
    qToLittleEndian<quint32>(14 + 108, bmp32.data() + 10);
    qToLittleEndian<quint32>(108, bmp32.data() + 14);
    qToLittleEndian<qint32>(translucent.width(), bmp32.data() + 18);
    qToLittleEndian<qint32>(-translucent.height(), bmp32.data() + 22);  // top down
    // One plane, 32 bits a pixel, compression 3 (bitfields), so the masks at offset 54 say where
    // each channel sits.
    qToLittleEndian<quint16>(1, bmp32.data() + 26);
    qToLittleEndian<quint16>(32, bmp32.data() + 28);
    qToLittleEndian<quint32>(3, bmp32.data() + 30);
    const quint32 masks[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<quint32>(masks[i], bmp32.data() + 54 + 4 * i);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x) {
            char p[4];
            // A QRgb is 0xAARRGGBB. Written little-endian, it gives bytes B, G, R, A, which are
            // the places the four masks describe.
            qToLittleEndian<quint32>(translucent.pixel(x, y), p);
            bmp32.append(p, 4);
        }
    const struct {
        const char *what;
        QByteArray bytes;
        QImage pixels;
        // Every reader shares this signature, so the table can call them alike.
        QImage (*read)(const QByteArray &, QSize, const RowDecode::Target &, QString *);
        // libwebp scales with weights of its own, its cells up to a pixel from these: its rows
        // are checked on a ramp (steps of 10 and 14 a pixel) to within about a step, which a
        // cut misplaced by two pixels or more still breaks.
        int tolerance;
    } rows[] = {
        {"24-bit BMP", encoded(opaque, "bmp"), opaque, RowDecode::readBmp, kRounding},
        {"32-bit BMP with an alpha mask", bmp32, translucent, RowDecode::readBmp, kRounding},
        {"GIF", gif(false), paletted, RowDecode::readGif, kRounding},
        {"interlaced GIF", gif(true), paletted, RowDecode::readGif, kRounding},
        {"lossless WebP", encoded(ramp, "webp"), ramp, RowDecode::readWebp, 16},
    };
    for (const auto &row : rows) {
        for (const Cut &cut : kCuts) {
            QString error;
            const QImage image = row.read(row.bytes, row.pixels.size(), {cut.clip, cut.out}, &error);
            ASSERT_FALSE(image.isNull()) << row.what << ": " << error.toStdString();
            // With no reduction, output size equals clip size and each reader must give the pixels
            // exactly.
            const int tolerance = cut.out == cut.clip.size() ? 0 : row.tolerance;
            EXPECT_EQ(firstDifference(image, expectedReduction(row.pixels, cut.clip, cut.out), tolerance), "")
                << row.what << ", " << cut.out.width() << " x " << cut.out.height();
        }
    }
}
