// Large photos as cameras, phones, editors and raw developers write them (deep PNG and TIFF,
// progressive JPEG in each subsampling) are read through the album's tile and the pick (the
// detection copy and the crop around a face), each in a child process whose peak memory is
// measured. The files are written here, row by row, by the same libraries that read them.
#include "DeviceProfile.h"
#include "HostileImages.h"
#include "LargePhotos.h"
#include "Image.h"
#include "SourcePhoto.h"

#include <QColor>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

using namespace velm;

namespace {

// The picture every file holds: red rises left to right, green top to bottom, blue is 160;
// where there is alpha it is 255. value(t) is a channel at fraction t in [0, 1].
struct Ramp {
    int width, height;
    double red(double x) const { return x / width; }
    double green(double y) const { return y / height; }
    static constexpr double kBlue = 160.0 / 255.0;
};

bool writePng(const QString &path, const Ramp &ramp, int depth, bool alpha, bool interlaced)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int channels = alpha ? 4 : 3;
    const int bytes = depth / 8;
    std::vector<png_byte> row(size_t(ramp.width) * channels * bytes);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(ramp.width), png_uint_32(ramp.height), depth,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    const double top = depth == 16 ? 65535.0 : 255.0;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < ramp.height; ++y) {
            for (int x = 0; x < ramp.width; ++x) {
                const double v[4] = {ramp.red(x), ramp.green(y), Ramp::kBlue, 1.0};
                for (int c = 0; c < channels; ++c) {
                    const unsigned s = unsigned(v[c] * top + 0.5);
                    png_byte *at = row.data() + (size_t(x) * channels + c) * bytes;
                    if (bytes == 2) {
                        at[0] = png_byte(s >> 8);
                        at[1] = png_byte(s & 0xff);
                    } else {
                        at[0] = png_byte(s);
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// A progressive JPEG; subsampling 1 is 4:4:4, 2 is 4:2:0.
bool writeJpeg(const QString &path, const Ramp &ramp, int subsampling, bool progressive, int exifOrientation = 0)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = JDIMENSION(ramp.width);
    info.image_height = JDIMENSION(ramp.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.comp_info[0].h_samp_factor = subsampling;
    info.comp_info[0].v_samp_factor = subsampling;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    if (exifOrientation != 0) {
        // An EXIF block holding the orientation alone: a little-endian TIFF header and one
        // entry, tag 0x0112 of one SHORT.
        const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0,
                                      1, 0, 0, 0, (unsigned char)exifOrientation, 0, 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::vector<JSAMPLE> row(size_t(ramp.width) * 3);
    for (int y = 0; y < ramp.height; ++y) {
        for (int x = 0; x < ramp.width; ++x) {
            row[size_t(x) * 3] = JSAMPLE(ramp.red(x) * 255 + 0.5);
            row[size_t(x) * 3 + 1] = JSAMPLE(ramp.green(y) * 255 + 0.5);
            row[size_t(x) * 3 + 2] = JSAMPLE(Ramp::kBlue * 255 + 0.5);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(f) == 0;
}

// An RGB TIFF of 16-bit or 32-bit floating-point samples, deflated, in strips of 16 rows.
bool writeTiff(const QString &path, const Ramp &ramp, bool floating)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(ramp.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(ramp.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, floating ? 32 : 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint16_t> deep(size_t(ramp.width) * 3);
    std::vector<float> real(size_t(ramp.width) * 3);
    bool ok = true;
    for (int y = 0; y < ramp.height && ok; ++y) {
        for (int x = 0; x < ramp.width; ++x) {
            const double v[3] = {ramp.red(x), ramp.green(y), Ramp::kBlue};
            for (int c = 0; c < 3; ++c) {
                deep[size_t(x) * 3 + c] = uint16_t(v[c] * 65535 + 0.5);
                real[size_t(x) * 3 + c] = float(v[c]);
            }
        }
        ok = TIFFWriteScanline(tiff, floating ? static_cast<void *>(real.data()) : deep.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

// A 32-bit BMP (BGRX, bottom up) of the ramp.
bool writeBmp(const QString &path, const Ramp &ramp)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray head(54, '\0');
    head[0] = 'B';
    head[1] = 'M';
    const qint64 data = qint64(ramp.width) * ramp.height * 4;
    qToLittleEndian<quint32>(quint32(54 + data), head.data() + 2);
    qToLittleEndian<quint32>(54, head.data() + 10);
    qToLittleEndian<quint32>(40, head.data() + 14);
    qToLittleEndian<qint32>(ramp.width, head.data() + 18);
    qToLittleEndian<qint32>(ramp.height, head.data() + 22);
    qToLittleEndian<quint16>(1, head.data() + 26);
    qToLittleEndian<quint16>(32, head.data() + 28);
    bool ok = file.write(head) == head.size();
    QByteArray row(qsizetype(ramp.width) * 4, '\0');
    for (int y = ramp.height - 1; y >= 0 && ok; --y) {
        for (int x = 0; x < ramp.width; ++x) {
            row[4 * x] = char(160);
            row[4 * x + 1] = char(int(ramp.green(y) * 255 + 0.5));
            row[4 * x + 2] = char(int(ramp.red(x) * 255 + 0.5));
        }
        ok = file.write(row) == row.size();
    }
    return ok;
}

// The ramp in a palette of 16 reds by 16 greens (blue 160), ordered-dithered over 4 x 4
// pixels, so that the mean of a few pixels follows the ramp: the palette, and the index of a
// pixel.
QList<QRgb> rampPalette()
{
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.append(qRgb((i >> 4) * 17, (i & 15) * 17, 160));
    return palette;
}

uchar rampIndex(const Ramp &ramp, int x, int y)
{
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    auto level = [&](double v) { return std::min(15, int(v * 15 + (bayer[y & 3][x & 3] + 0.5) / 16)); };
    return uchar(level(ramp.red(x)) << 4 | level(ramp.green(y)));
}

// A GIF of the ramp in its palette.
bool writeGif(const QString &path, const Ramp &ramp)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return test::writeGif(&file, QSize(ramp.width, ramp.height), QRect(0, 0, ramp.width, ramp.height), rampPalette(), -1,
                          false, [&](int y, uchar *out) {
                              for (int x = 0; x < ramp.width; ++x)
                                  out[x] = rampIndex(ramp, x, y);
                          });
}

// A run-length coded 8-bit BMP of the ramp in its palette, as costly to read as such a file
// gets: every pixel a run of 1, and a delta that moves nowhere after every fourth (3 bytes a
// pixel, 192 MB at 8000 x 8000).
bool writeRleBmp(const QString &path, const Ramp &ramp)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QList<QRgb> palette = rampPalette();
    const qint64 data = qint64(ramp.width) * ramp.height * 3 + qint64(ramp.height) * 2 + 2;
    QByteArray head(54 + 4 * 256, '\0');
    head[0] = 'B';
    head[1] = 'M';
    qToLittleEndian<quint32>(quint32(head.size() + data), head.data() + 2);
    qToLittleEndian<quint32>(quint32(head.size()), head.data() + 10);
    qToLittleEndian<quint32>(40, head.data() + 14);
    qToLittleEndian<qint32>(ramp.width, head.data() + 18);
    qToLittleEndian<qint32>(ramp.height, head.data() + 22);
    qToLittleEndian<quint16>(1, head.data() + 26);
    qToLittleEndian<quint16>(8, head.data() + 28);
    qToLittleEndian<quint32>(1, head.data() + 30);  // RLE8
    qToLittleEndian<quint32>(quint32(data), head.data() + 34);
    qToLittleEndian<quint32>(256, head.data() + 46);
    for (int i = 0; i < 256; ++i)
        qToLittleEndian<quint32>(palette[i] & 0xffffff, head.data() + 54 + 4 * i);
    bool ok = file.write(head) == head.size();
    QByteArray row;
    for (int y = ramp.height - 1; y >= 0 && ok; --y) {
        row.clear();
        for (int x = 0; x < ramp.width; ++x) {
            row.append('\1').append(char(rampIndex(ramp, x, y)));
            if (x % 4 == 3)
                row.append("\0\2\0\0", 4);
        }
        row.append("\0\0", 2);
        ok = file.write(row) == row.size();
    }
    return ok && file.write("\0\1", 2) == 2;
}

// A lossless WebP of the ramp, encoded in a child process (the encoder holds the whole
// picture several times over), so that this process never holds it.
bool writeWebp(const QString &path, const Ramp &ramp)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        QImage image(ramp.width, ramp.height, QImage::Format_RGB32);
        for (int y = 0; y < ramp.height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < ramp.width; ++x)
                line[x] = qRgb(int(ramp.red(x) * 255 + 0.5), int(ramp.green(y) * 255 + 0.5), 160);
        }
        QImageWriter writer(path, "webp");
        writer.setQuality(100);  // lossless
        ::_exit(writer.write(image) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Row {
    const char *what;
    QSize size;
    std::function<bool(const QString &, const Ramp &)> write;
};

// Differences from the ramp a copy may show: JPEG's quantisation and chroma subsampling, and
// the cell a pixel of a reduced copy averages.
constexpr int kTolerance = 8;
// The side of the block whose mean is compared with the ramp: a GIF's palette is dithered over
// 4 x 4 pixels, so that its single pixels stand up to a palette step (17 levels) off the ramp
// while the block's mean follows it.
constexpr int kBlock = 4;

// The ramp's colour at the centre of the block of kBlock pixels a side that holds (x, y), against
// the block's mean: the ramp is linear, so the mean of its block is its colour at the centre.
QString offRamp(const QImage &image, QPoint at)
{
    const int x0 = std::clamp(at.x() - at.x() % kBlock, 0, std::max(0, image.width() - kBlock));
    const int y0 = std::clamp(at.y() - at.y() % kBlock, 0, std::max(0, image.height() - kBlock));
    const int w = std::min(kBlock, image.width()), h = std::min(kBlock, image.height());
    double sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            sum[0] += c.red();
            sum[1] += c.green();
            sum[2] += c.blue();
        }
    const Ramp ramp{image.width(), image.height()};
    const double cx = x0 + w / 2.0, cy = y0 + h / 2.0;
    const int want[3] = {int(ramp.red(cx) * 255 + 0.5), int(ramp.green(cy) * 255 + 0.5), 160};
    int got[3];
    for (int c = 0; c < 3; ++c)
        got[c] = int(sum[c] / (w * h) + 0.5);
    for (int c = 0; c < 3; ++c)
        if (std::abs(want[c] - got[c]) > kTolerance)
            return QStringLiteral("the block of %1 pixels at (%2, %3) of %4 x %5 is (%6, %7, %8) on average, the ramp gives (%9, %10, %11)")
                .arg(w * h).arg(x0).arg(y0).arg(image.width()).arg(image.height())
                .arg(got[0]).arg(got[1]).arg(got[2]).arg(want[0]).arg(want[1]).arg(want[2]);
    return {};
}

QString checkRamp(const QImage &image)
{
    for (const QPointF f : {QPointF(0.1, 0.1), QPointF(0.5, 0.5), QPointF(0.9, 0.3), QPointF(0.3, 0.9)}) {
        const QString why = offRamp(image, QPoint(int(f.x() * image.width()), int(f.y() * image.height())));
        if (!why.isEmpty())
            return why;
    }
    return {};
}

// What the app does with a picked file: the album's tile, then the pick's detection copy and
// the working photo cut around a face in the middle. Empty when all went as it should.
QString readThroughEveryDoor(const QString &path, QSize size)
{
    QString error;
    constexpr int kTile = 150;
    const Image tile = Image::loadCovering(path, kTile, &error);
    if (tile.isNull())
        return QStringLiteral("album tile: ") + error;
    if (tile.bitmapSize() != size.scaled(kTile, kTile, Qt::KeepAspectRatioByExpanding))
        return QStringLiteral("album tile of %1 x %2").arg(tile.bitmapSize().width()).arg(tile.bitmapSize().height());
    if (const QString why = checkRamp(tile.bitmap()); !why.isEmpty())
        return QStringLiteral("album tile: ") + why;

    const SourcePhoto photo = SourcePhoto::read(path, &error);
    if (photo.isNull())
        return QStringLiteral("pick: ") + error;
    const Image copy = photo.detectionCopy(&error);
    if (copy.isNull())
        return QStringLiteral("detection copy: ") + error;
    if (std::max(copy.bitmapSize().width(), copy.bitmapSize().height()) < 1600)
        return QStringLiteral("detection copy too small");
    if (const QString why = checkRamp(copy.bitmap()); !why.isEmpty())
        return QStringLiteral("detection copy: ") + why;
    const QRectF face(size.width() * 0.4, size.height() * 0.4, size.width() * 0.2, size.height() * 0.2);
    const FaceDetector::WorkingPhoto crop = photo.cropAroundFace(face, DeviceProfile::current(), &error);
    if (crop.image.isNull())
        return QStringLiteral("crop: ") + error;
    return {};
}

struct ChildResult {
    QString failure;
    qint64 peakMiB = -1;
};

// Runs readThroughEveryDoor in a child process; its peak resident memory comes back from
// the kernel's account of waited-for children.
ChildResult readInChild(const QString &path, QSize size)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {QStringLiteral("no pipe"), -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        // Its own peak first: the kernel's account of children would also hold the peaks of
        // the children that wrote the files.
        const QByteArray failure = readThroughEveryDoor(path, size).toUtf8();
        const QByteArray why = QByteArray::number(test::peakMiB()) + '\n' + failure;
        [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], why.constData(), size_t(why.size()));
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QByteArray text;
    char chunk[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {QStringLiteral("the child ended with status %1").arg(status), -1};
    const qsizetype line = text.indexOf('\n');
    return {QString::fromUtf8(text.mid(line + 1)), text.left(line).toLongLong()};
}

constexpr qint64 kPeakMiB = 400;

void readEveryRow(const std::vector<Row> &rows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Row &row : rows) {
        const QString path = dir.filePath(QStringLiteral("photo"));
        ASSERT_TRUE(row.write(path, Ramp{row.size.width(), row.size.height()})) << row.what;
        const ChildResult result = readInChild(path, row.size);
        EXPECT_TRUE(result.failure.isEmpty()) << row.what << ": " << result.failure.toStdString();
        EXPECT_GT(result.peakMiB, 0) << row.what;
#if !defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's shadow and quarantine take memory of their own.
        EXPECT_LE(result.peakMiB, kPeakMiB) << row.what;
#endif
        std::printf("%s: read, peak %lld MiB\n", row.what, static_cast<long long>(result.peakMiB));
        QFile::remove(path);
    }
}

auto pngFile(int depth, bool alpha, bool interlaced = false)
{
    return [=](const QString &path, const Ramp &ramp) { return writePng(path, ramp, depth, alpha, interlaced); };
}
auto jpegFile(int subsampling, bool progressive = true)
{
    return [=](const QString &path, const Ramp &ramp) { return writeJpeg(path, ramp, subsampling, progressive); };
}
auto tiffFile(bool floating)
{
    return [=](const QString &path, const Ramp &ramp) { return writeTiff(path, ramp, floating); };
}

} // namespace

TEST(EveryPhotoIsRead, PhotosOfOrdinaryToolsAreReadWithinThePeak)
{
    readEveryRow({
        {"6000 x 6000 16-bit RGBA PNG", QSize(6000, 6000), pngFile(16, true)},
        {"6000 x 4000 progressive 4:4:4 JPEG", QSize(6000, 4000), jpegFile(1)},
        {"16 Mpx progressive 4:2:0 JPEG", QSize(4900, 3266), jpegFile(2)},
        {"12 Mpx progressive 4:4:4 JPEG", QSize(4000, 3000), jpegFile(1)},
        {"6000 x 4000 16-bit RGB TIFF", QSize(6000, 4000), tiffFile(false)},
        {"6000 x 4000 16-bit RGB PNG", QSize(6000, 4000), pngFile(16, false)},
        {"6000 x 4000 floating-point RGB TIFF", QSize(6000, 4000), tiffFile(true)},
        {"6000 x 4000 interlaced 16-bit RGB PNG", QSize(6000, 4000), pngFile(16, false, true)},
    });
}

TEST(EveryPhotoIsRead, PhotosOfSixtyFourMegapixelsAreReadWithinThePeak)
{
    readEveryRow({
        {"8000 x 8000 progressive 4:2:0 JPEG", QSize(8000, 8000), jpegFile(2)},
        {"8000 x 8000 baseline 4:4:4 JPEG", QSize(8000, 8000), jpegFile(1, false)},
        {"8000 x 8000 16-bit RGB PNG", QSize(8000, 8000), pngFile(16, false)},
        {"8000 x 8000 32-bit BMP", QSize(8000, 8000), writeBmp},
        {"8000 x 8000 run-length 8-bit BMP of 3 bytes a pixel", QSize(8000, 8000), writeRleBmp},
        {"8000 x 8000 lossless WebP", QSize(8000, 8000), writeWebp},
    });
}

TEST(EveryPhotoIsRead, PhotosThatOnlyOneDecodeAtATimeCanReadAreReadWithinThePeak)
{
    readEveryRow({
        // 290 MiB of coefficients: read alone.
        {"8000 x 6000 progressive 4:4:4 JPEG", QSize(8000, 6000), jpegFile(1)},
        {"7000 x 7000 GIF", QSize(7000, 7000), writeGif},
    });
}

// A phone's 48-megapixel photo taken upright, stored on its side with an EXIF orientation: its
// turned copy would take a second 183 MiB beside the first, over the decode budget, so the
// face detector reads it at the largest of the decoder's scales within it (half its size, where
// faces from 160 pixels are found), not at the smallest copy it may scan.
TEST(EveryPhotoIsRead, ATurnedFortyEightMegapixelPhotoIsScannedAtHalfItsSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(writeJpeg(path, Ramp{8000, 6000}, 2, false, 6));
    QString error;
    const SourcePhoto photo = SourcePhoto::read(path, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    ASSERT_EQ(photo.uprightSize(), QSize(6000, 8000));
    const Image copy = photo.detectionCopy(&error);
    ASSERT_FALSE(copy.isNull()) << error.toStdString();
    EXPECT_EQ(copy.uprightSize(), QSize(3000, 4000));
}

// A 32-bit BMP of 49 megapixels: decoded whole it takes 187 MiB, within what one decode may
// take alone. Read from its file (kept open, not in memory) the face detector scans it at its
// own size; handed over as bytes in memory (a downloaded photo), those 187 MiB of bytes lie
// beside the decode, so it is scanned at half its size instead.
TEST(EveryPhotoIsRead, ALargePhotoHeldInMemoryIsScannedAtHalfItsSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.bmp"));
    ASSERT_TRUE(writeBmp(path, Ramp{7000, 7000}));
    QString error;
    {
        const SourcePhoto fromFile = SourcePhoto::read(path, &error);
        ASSERT_FALSE(fromFile.isNull()) << error.toStdString();
        ASSERT_TRUE(fromFile.file().readsFromFile());
        ASSERT_LE(fromFile.file().decodeCost(), EncodedPhoto::kAloneDecodeBudget);
        const Image copy = fromFile.detectionCopy(&error);
        ASSERT_FALSE(copy.isNull()) << error.toStdString();
        EXPECT_EQ(copy.uprightSize(), QSize(7000, 7000)) << "read from its file";
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const EncodedPhoto held = EncodedPhoto::fromData(file.readAll(), &error);
    file.close();
    ASSERT_FALSE(held.isNull()) << error.toStdString();
    ASSERT_GT(held.bytes().size() + held.decodeCost(), EncodedPhoto::kAloneDecodeBudget);
    const Image copy = SourcePhoto(held).detectionCopy(&error);
    ASSERT_FALSE(copy.isNull()) << error.toStdString();
    EXPECT_EQ(copy.uprightSize(), QSize(3500, 3500)) << "held in memory";
}
