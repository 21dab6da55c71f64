/*
 * Writes large test photos as JPEG, 16-bit PNG and 16-bit TIFF one row at a time, so the writer
 * only ever holds a row buffer of the picture. It also reads the process's resident and peak
 * memory from /proc for tests that measure a decode. Each writer makes a fresh Ramp from the size,
 * so the same size always yields the same pixels and noise. The noise state advances once per
 * sample, so pixel values depend on the order rows are made in, which every writer keeps top to
 * bottom.
 */
#include "LargePhotos.h"

#include <QFile>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace velm::test {

namespace {

// One row of the ramp at 16 bits a channel, `channels` of them (alpha opaque), with a noise of
// a few levels of 8 bits from a fixed sequence.
struct Ramp {
    QSize size;
    quint32 seed = 12345;
    quint16 noise()
    {
        // A linear congruential step. The mask keeps 11 bits of the high half, 0 to 2047, which is
        // up to about eight levels once a writer drops to 8 bits.
        seed = seed * 1664525u + 1013904223u;
        return quint16((seed >> 16) & 0x7ff);
    }
    void row(int y, int channels, quint16 *out)
    {
        // Green ramps down the rows: at height 1000, row 500 gives 30000. The ramps top out at
        // 60000, so adding at most 2047 of noise stays below 65535 and the quint16 casts never
        // wrap.
        const quint32 g = quint32(60000.0 * y / size.height());
        for (int x = 0; x < size.width(); ++x) {
            quint16 *p = out + qsizetype(x) * channels;
            p[0] = quint16(quint32(60000.0 * x / size.width()) + noise());
            p[1] = quint16(g + noise());
            // 160 * 257 spreads the 8-bit level 160 over 16 bits, giving 41120.
            p[2] = quint16(160 * 257 + noise());
            if (channels == 4)
                p[3] = 65535;
        }
    }
};

} // namespace

bool writeProgressiveJpeg(const QString &path, QSize size)
{
    // Only a failed fopen or fclose gives false here; errors inside libjpeg go to its standard
    // error manager.
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = JDIMENSION(size.width());
    c.image_height = JDIMENSION(size.height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before it; quality
    // and progression then override its defaults.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Ramp ramp{size};
    std::vector<quint16> wide(size_t(size.width()) * 3);
    std::vector<JSAMPLE> row(wide.size());
    while (c.next_scanline < c.image_height) {
        ramp.row(int(c.next_scanline), 3, wide.data());
        for (size_t i = 0; i < wide.size(); ++i)
            row[i] = JSAMPLE(wide[i] >> 8);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(file) == 0;
}

bool writePng16(const QString &path, QSize size, bool alpha)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by a longjmp back to this point, so any failure after it, including
    // one in png_write_row, frees both structs, closes the file and returns false.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    const int channels = alpha ? 4 : 3;
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), 16,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores 16-bit samples with the most significant byte first; png_set_swap makes libpng
    // swap the two bytes of each sample in the rows it is given.
    png_set_swap(png);  // the rows are in the machine's order
    Ramp ramp{size};
    std::vector<quint16> row(size_t(size.width()) * channels);
    for (int y = 0; y < size.height(); ++y) {
        ramp.row(y, channels, row.data());
        png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool writeTiff16(const QString &path, QSize size)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(size.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    Ramp ramp{size};
    std::vector<quint16> row(size_t(size.width()) * 3);
    bool ok = true;
    // Writing stops at the first failed scanline, since TIFFWriteScanline returns 1 only on
    // success. The file is closed either way, and the result reflects the rows only.
    for (int y = 0; y < size.height() && ok; ++y) {
        ramp.row(y, 3, row.data());
        ok = TIFFWriteScanline(tiff, row.data(), quint32(y), 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

bool resetPeakMemory()
{
    // "5" resets the peak to the resident size (Linux 4.0 and later).
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

namespace {

// A field of /proc/self/status given in kB ("VmRSS:"), in MiB; -1 where it cannot be read.
qint64 statusMiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

} // namespace

qint64 residentMiB()
{
    return statusMiB("VmRSS:");
}

qint64 peakMiB()
{
    return statusMiB("VmHWM:");
}

} // namespace velm::test
