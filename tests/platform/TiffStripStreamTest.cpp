// A TIFF's strips decoded a piece of the file at a time give, row for row, the samples libtiff's
// own codecs give: TIFFs written by libtiff in every codec the stream decodes, with and without
// horizontal differencing, in both byte orders, in one strip and in many; and damaged strips are
// an error, never a crash.
#include "TiffStripStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

using namespace velm;

namespace {

struct Layout {
    const char *what;
    uint16_t compression;
    uint16_t predictor;
    int bits;
    bool bigEndian;
    uint32_t rowsPerStrip;
};

// 300 x 200 RGB: rows of long flat runs (PackBits' runs, LZW's growing strings and codes of a
// string not yet in its table) between rows of noise (literals, and enough codes to fill LZW's
// table and clear it), so that every path of each codec runs.
std::vector<uchar> samples(const Layout &l, int width, int height)
{
    const int bytes = l.bits / 8;
    std::vector<uchar> data(size_t(width) * size_t(height) * 3 * size_t(bytes));
    uint32_t state = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
            state = state * 1664525u + 1013904223u;
            const bool flat = (y / 8) % 2 == 0 && x < width * 2;
            const uint32_t v = flat ? uint32_t(y * 3) : state >> 16;
            uchar *p = data.data() + (size_t(y) * size_t(width) * 3 + size_t(x)) * size_t(bytes);
            if (l.bits == 8)
                *p = uchar(v);
            else if (l.bits == 16) {
                const uint16_t s = uint16_t(v * 7);
                std::memcpy(p, &s, 2);
            } else {
                const float f = float(v & 0xffff) / 65535.0f;
                std::memcpy(p, &f, 4);
            }
        }
    return data;
}

QByteArray writeTiff(const Layout &l, int width, int height)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("t.tif")));
    TIFF *t = TIFFOpen(path.constData(), l.bigEndian ? "wb" : "wl");
    if (!t)
        return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(l.bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(l.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    if (l.predictor != PREDICTOR_NONE)
        TIFFSetField(t, TIFFTAG_PREDICTOR, l.predictor);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
    const std::vector<uchar> data = samples(l, width, height);
    const size_t rowBytes = size_t(width) * 3 * size_t(l.bits / 8);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(t, const_cast<uchar *>(data.data()) + rowBytes * size_t(y), uint32_t(y), 0) >= 0;
    TIFFClose(t);
    QFile file(QString::fromLocal8Bit(path));
    return ok && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Source {
    QByteArray bytes;
    toff_t at = 0;
};
extern "C" {
static tmsize_t sourceRead(thandle_t h, void *out, tmsize_t size)
{
    auto *s = static_cast<Source *>(h);
    const tmsize_t n = std::min<tmsize_t>(size, tmsize_t(s->bytes.size()) - tmsize_t(s->at));
    if (n <= 0)
        return 0;
    std::memcpy(out, s->bytes.constData() + s->at, size_t(n));
    s->at += toff_t(n);
    return n;
}
static tmsize_t sourceWrite(thandle_t, void *, tmsize_t) { return 0; }
static toff_t sourceSeek(thandle_t h, toff_t offset, int whence)
{
    auto *s = static_cast<Source *>(h);
    s->at = (whence == SEEK_CUR ? s->at : whence == SEEK_END ? toff_t(s->bytes.size()) : 0) + offset;
    return s->at;
}
static int sourceClose(thandle_t) { return 0; }
static toff_t sourceSize(thandle_t h) { return toff_t(static_cast<Source *>(h)->bytes.size()); }
}

// Every row of the TIFF by libtiff and by the stream: the first row that differs, or -1 when
// all agree; -2 when the stream fails.
int firstDifferentRow(const QByteArray &bytes, const Layout &l, QByteArray damaged = {})
{
    Source source{bytes};
    TIFF *t = TIFFClientOpen("t", "rm", &source, sourceRead, sourceWrite, sourceSeek, sourceClose, sourceSize, nullptr,
                             nullptr);
    if (!t)
        return -3;
    uint32_t height = 0;
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    const size_t rowBytes = size_t(TIFFScanlineSize(t));
    const QByteArray streamed = damaged.isEmpty() ? bytes : damaged;
    TiffStripStream stream(
        [&streamed](qint64 offset, void *out, size_t length) {
            if (offset >= streamed.size())
                return size_t(0);
            const size_t n = std::min(length, size_t(streamed.size() - offset));
            std::memcpy(out, streamed.constData() + offset, n);
            return n;
        },
        l.compression, l.predictor, l.bits, 3, TIFFIsByteSwapped(t) != 0, rowBytes);
    std::vector<uchar> expected(rowBytes), row(rowBytes);
    int result = -1;
    uint32_t strip = UINT32_MAX;
    for (uint32_t y = 0; y < height && result == -1; ++y) {
        if (y / l.rowsPerStrip != strip) {
            strip = y / l.rowsPerStrip;
            if (!stream.start(qint64(TIFFGetStrileOffset(t, strip)), qint64(TIFFGetStrileByteCount(t, strip))))
                result = -2;
        }
        if (result == -1 && !stream.readRow(row.data()))
            result = -2;
        if (result == -1 && (TIFFReadScanline(t, expected.data(), y, 0) < 0 || row != expected))
            result = int(y);
    }
    TIFFClose(t);
    return result;
}

const Layout kLayouts[] = {
    {"LZW, one strip", COMPRESSION_LZW, PREDICTOR_NONE, 8, false, 200},
    {"LZW, strips of 37 rows", COMPRESSION_LZW, PREDICTOR_NONE, 8, false, 37},
    {"LZW, differences", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 8, false, 200},
    {"LZW, 16-bit big-endian differences", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 16, true, 64},
    {"Deflate, one strip", COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, 8, false, 200},
    {"Deflate, 16-bit differences", COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL, 16, false, 200},
    {"Deflate, big-endian floats", COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, 32, true, 50},
    {"PackBits, one strip", COMPRESSION_PACKBITS, PREDICTOR_NONE, 8, false, 200},
    {"PackBits, 16-bit big-endian", COMPRESSION_PACKBITS, PREDICTOR_NONE, 16, true, 37},
    {"ZSTD, one strip", COMPRESSION_ZSTD, PREDICTOR_NONE, 8, false, 200},
    {"ZSTD, 16-bit differences", COMPRESSION_ZSTD, PREDICTOR_HORIZONTAL, 16, false, 64},
};

} // namespace

TEST(TiffStripStream, RowsMatchLibtiffsOwnDecodeInEveryCodec)
{
    for (const Layout &l : kLayouts) {
        const QByteArray bytes = writeTiff(l, 300, 200);
        ASSERT_FALSE(bytes.isEmpty()) << l.what;
        ASSERT_TRUE(TiffStripStream::handles(l.compression, l.predictor, l.bits, true)) << l.what;
        EXPECT_EQ(firstDifferentRow(bytes, l), -1) << l.what;
    }
}

TEST(TiffStripStream, ADamagedOrCutStripIsAnError)
{
    for (const Layout &l : kLayouts) {
        if (l.rowsPerStrip != 200)
            continue;
        const QByteArray bytes = writeTiff(l, 300, 200);
        // The file cut in the middle of its strip, then the strip's middle overwritten.
        const int result = firstDifferentRow(bytes, l, bytes.left(bytes.size() / 2));
        EXPECT_NE(result, -1) << l.what;
        QByteArray scrambled = bytes;
        for (qsizetype i = scrambled.size() / 3; i < scrambled.size() / 2; ++i)
            scrambled[i] = char(0xff);
        EXPECT_NE(firstDifferentRow(bytes, l, scrambled), -1) << l.what;
    }
    // Differencing of floating-point samples and bits in the reverse order are left to libtiff.
    EXPECT_FALSE(TiffStripStream::handles(COMPRESSION_LZW, PREDICTOR_FLOATINGPOINT, 32, true));
    EXPECT_FALSE(TiffStripStream::handles(COMPRESSION_LZW, PREDICTOR_NONE, 8, false));
    EXPECT_FALSE(TiffStripStream::handles(COMPRESSION_JPEG, PREDICTOR_NONE, 8, true));
}
