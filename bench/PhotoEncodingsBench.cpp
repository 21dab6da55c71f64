// 64-megapixel photos (8000 x 8000) in each encoding a user may be sent: lossless WebP, TIFFs
// of one strip in each of libtiff's common codecs, TIFF strips of 512 rows, run-length coded
// and 32-bit BMPs. Each is read through a whole `detect` and caricature run of the command line
// and through the app's photo road (the pick: the detection copy and the working photo cut
// around a face; the album's tile and the home screen's thumbnail; an album of three of them
// whose tiles are decoded at once), and the peak memory of each process is printed. The files
// are written by child tasks, so that this process never holds a picture.
#include "Bench.h"
#include "Process.h"

#include "EncodedPhoto.h"
#include "SourcePhoto.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtEndian>
#include <tiffio.h>
#include <webp/encode.h>

namespace velm::bench {

namespace {

constexpr int kSide = 8000;

// A photograph's worth of detail: a ramp (red across, green down, blue 160) with noise of a few
// levels, which no codec compresses away.
inline uint32_t noise(uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 29;  // 0 to 7
}
void rampRow(int y, uchar *rgb, int channels, uint32_t &state)
{
    for (int x = 0; x < kSide; ++x) {
        uchar *p = rgb + size_t(x) * size_t(channels);
        p[0] = uchar(x * 247 / kSide + noise(state));
        p[1] = uchar(y * 247 / kSide + noise(state));
        p[2] = uchar(152 + noise(state));
        if (channels == 4)
            p[3] = 255;
    }
}

bool writeTiff(const QString &path, uint16_t compression, uint32_t rowsPerStrip)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(kSide));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(kSide));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    std::vector<uchar> row(size_t(kSide) * 3);
    uint32_t state = 1;
    bool ok = true;
    for (int y = 0; y < kSide && ok; ++y) {
        rampRow(y, row.data(), 3, state);
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

bool writeWebp(const QString &path)
{
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return false;
    config.lossless = 1;
    config.method = 0;
    config.quality = 0;
    picture.use_argb = 1;
    picture.width = picture.height = kSide;
    if (!WebPPictureAlloc(&picture))
        return false;
    std::vector<uchar> row(size_t(kSide) * 3);
    uint32_t state = 1;
    for (int y = 0; y < kSide; ++y) {
        rampRow(y, row.data(), 3, state);
        uint32_t *out = picture.argb + size_t(y) * size_t(picture.argb_stride);
        for (int x = 0; x < kSide; ++x)
            out[x] = 0xff000000u | uint32_t(row[size_t(x) * 3]) << 16 | uint32_t(row[size_t(x) * 3 + 1]) << 8 |
                     row[size_t(x) * 3 + 2];
    }
    QFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    picture.writer = [](const uint8_t *data, size_t size, const WebPPicture *p) -> int {
        return static_cast<QFile *>(p->custom_ptr)->write(reinterpret_cast<const char *>(data), qint64(size)) ==
               qint64(size);
    };
    picture.custom_ptr = &file;
    ok = ok && WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    return ok;
}

// A BMP header of 8000 x 8000 (bottom up) at the depth and compression given.
QByteArray bmpHeader(int bits, int compression, int paletteEntries)
{
    const int offset = 14 + 40 + 4 * paletteEntries;
    QByteArray h(offset, '\0');
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<quint32>(quint32(offset), h.data() + 10);
    qToLittleEndian<quint32>(40, h.data() + 14);
    qToLittleEndian<qint32>(kSide, h.data() + 18);
    qToLittleEndian<qint32>(kSide, h.data() + 22);
    qToLittleEndian<quint16>(1, h.data() + 26);
    qToLittleEndian<quint16>(quint16(bits), h.data() + 28);
    qToLittleEndian<quint32>(quint32(compression), h.data() + 30);
    qToLittleEndian<quint32>(quint32(paletteEntries), h.data() + 46);
    for (int i = 0; i < paletteEntries; ++i)
        qToLittleEndian<quint32>(quint32(i) << 16 | quint32(255 - i) << 8 | 160u, h.data() + 54 + 4 * i);
    return h;
}

// Run-length coded, 3 bytes a pixel: runs of one pixel, each four followed by a delta that
// moves nowhere.
bool writeRleBmp(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bmpHeader(8, 1, 256)) <= 0)
        return false;
    QByteArray row;
    uint32_t state = 1;
    for (int y = 0; y < kSide; ++y) {
        row.clear();
        for (int x = 0; x < kSide; ++x) {
            row.append(char(1));
            row.append(char((x * 247 / kSide + noise(state)) & 255));
            if (x % 4 == 3)
                row.append("\0\2\0\0", 4);
        }
        row.append(y + 1 == kSide ? QByteArray("\0\1", 2) : QByteArray("\0\0", 2));
        if (file.write(row) != row.size())
            return false;
    }
    return file.flush();
}

bool writeBmp32(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bmpHeader(32, 0, 0)) <= 0)
        return false;
    std::vector<uchar> rgb(size_t(kSide) * 3);
    QByteArray row(kSide * 4, '\0');
    uint32_t state = 1;
    for (int y = kSide - 1; y >= 0; --y) {
        rampRow(y, rgb.data(), 3, state);
        for (int x = 0; x < kSide; ++x) {
            row[4 * x] = char(rgb[size_t(x) * 3 + 2]);
            row[4 * x + 1] = char(rgb[size_t(x) * 3 + 1]);
            row[4 * x + 2] = char(rgb[size_t(x) * 3]);
        }
        if (file.write(row) != row.size())
            return false;
    }
    return file.flush();
}

struct Encoding {
    const char *what;
    bool (*write)(const QString &);
};
const Encoding kEncodings[] = {
    {"lossless WebP", writeWebp},
    {"TIFF, one LZW strip", [](const QString &p) { return writeTiff(p, COMPRESSION_LZW, kSide); }},
    {"TIFF, one Deflate strip", [](const QString &p) { return writeTiff(p, COMPRESSION_ADOBE_DEFLATE, kSide); }},
    {"TIFF, one PackBits strip", [](const QString &p) { return writeTiff(p, COMPRESSION_PACKBITS, kSide); }},
    {"TIFF, one ZSTD strip", [](const QString &p) { return writeTiff(p, COMPRESSION_ZSTD, kSide); }},
    {"BMP RLE8, 3 bytes a pixel", writeRleBmp},
    {"TIFF, LZW strips of 512 rows", [](const QString &p) { return writeTiff(p, COMPRESSION_LZW, 512); }},
    {"BMP, 32 bits", writeBmp32},
};

// Child task: write-encoding INDEX PATH.
int writeEncoding(const QStringList &args)
{
    const int index = args.value(0).toInt();
    if (args.size() != 2 || index < 0 || index >= int(std::size(kEncodings)))
        return 2;
    return kEncodings[index].write(args.at(1)) ? 0 : 1;
}

// Child task: photo-road PATH. What the app does with a picked photo: the file read and
// checked, the detection copy, the working photo cut around a face in the middle, then the
// album's tile and the home screen's thumbnail.
int photoRoad(const QStringList &args)
{
    QString error;
    const SourcePhoto photo = SourcePhoto::read(args.value(0), &error);
    bool ok = !photo.isNull() && !photo.detectionCopy(&error).isNull();
    ok = ok && !photo.cropAroundFace(QRectF(3000, 3000, 2000, 2000), DeviceProfile::phone(), &error).image.isNull();
    ok = ok && !photo.file().decodeCovering(150, &error).isNull();
    ok = ok && !photo.file().decodeFitting(QSize(220, 330), &error).isNull();
    if (!ok)
        std::printf("  photo road: %s\n", qPrintable(error));
    return ok ? 0 : 1;
}

// Child task: album-of-three PATH. Three such photos in the album, read and their tiles
// decoded at once.
int albumOfThree(const QStringList &args)
{
    std::atomic<int> failed{0};
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    for (int i = 0; i < 3; ++i)
        pool.start([&] {
            QString error;
            const EncodedPhoto photo = EncodedPhoto::read(args.value(0), &error);
            if (photo.isNull() || photo.decodeCovering(150, &error).isNull())
                ++failed;
        });
    pool.waitForDone();
    return failed == 0 ? 0 : 1;
}

void reportRun(const QByteArray &label, const QStringList &args)
{
    // A photo refused with the alert ends its process with an error, after its peak.
    const Run run = runProcess(args);
    if (run.peakMiB > 0)
        std::printf("%-60s %9.1f MiB%s\n", label.constData(), run.peakMiB, run.ok ? "" : " (refused)");
    else
        std::printf("%-60s    failed\n", label.constData());
}

void photoEncodings()
{
    QTemporaryDir dir;
    const QString self = QCoreApplication::applicationFilePath();
    for (int i = 0; i < int(std::size(kEncodings)); ++i) {
        const Encoding &e = kEncodings[i];
        const QString path = dir.filePath(QStringLiteral("photo"));
        const QString out = dir.filePath(QStringLiteral("out.png"));
        if (!runChild("write-encoding", {QString::number(i), path})) {
            std::printf("%s: cannot write it\n", e.what);
            continue;
        }
        const QByteArray name = QByteArray("64 MP ") + e.what;
        std::printf("%-60s %9.1f MiB\n", (name + " file").constData(), QFile(path).size() / 1048576.0);
        reportRun(name + ": detect peak", {QStringLiteral(VELM_CLI_PATH), QStringLiteral("detect"), path});
        reportRun(name + ": caricature peak",
                  {QStringLiteral(VELM_CLI_PATH), QStringLiteral("caricature"), path, QStringLiteral("-o"), out});
        reportRun(name + ": app pick and thumbnails peak", {self, QStringLiteral("--child"), QStringLiteral("photo-road"), path});
        reportRun(name + ": album of three peak", {self, QStringLiteral("--child"), QStringLiteral("album-of-three"), path});
        QFile::remove(path);
    }
}

} // namespace

VELM_BENCH("photo-encodings", photoEncodings);
VELM_BENCH_CHILD("write-encoding", writeEncoding);
VELM_BENCH_CHILD("photo-road", photoRoad);
VELM_BENCH_CHILD("album-of-three", albumOfThree);

} // namespace velm::bench
