// Large photos of ordinary tools (deep PNG and TIFF, progressive JPEG) through whole
// `detect` runs of the command line: wall time and peak memory of each (median of three), each
// labelled with the size the detector scans it at.
// The files are written by a new process of this program (a child task), so that this process
// never holds a picture itself (a program started from it would inherit its peak).
#include "Bench.h"
#include "Process.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

namespace velm::bench {

namespace {

struct Photo {
    const char *what;
    const char *format;
    QSize size;
    QImage::Format pixels;
    bool progressive;
};

// A ramp: red across, green down, blue 160.
QImage ramp(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_RGBA64);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgba64 *>(image.scanLine(y));
        const quint16 g = quint16(65535.0 * y / size.height());
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgba64(quint16(65535.0 * x / size.width()), g, 160 * 257, 65535);
    }
    return format == QImage::Format_RGBA64 ? image : std::move(image).convertToFormat(format);
}

// Every file within the photo cap (256 MiB), so that each case measures a reading, never a
// refusal: JPEG at quality 90, PNG and TIFF at their writers' usual compression.
const Photo kPhotos[] = {
    {"6000x6000 16-bit RGBA PNG", "png", QSize(6000, 6000), QImage::Format_RGBA64, false},
    {"6000x4000 16-bit RGB PNG", "png", QSize(6000, 4000), QImage::Format_RGBX64, false},
    {"6000x4000 16-bit RGB TIFF", "tiff", QSize(6000, 4000), QImage::Format_RGBX64, false},
    {"6000x4000 progressive JPEG", "jpeg", QSize(6000, 4000), QImage::Format_RGB32, true},
    {"8000x8000 progressive JPEG", "jpeg", QSize(8000, 8000), QImage::Format_RGB32, true},
};

// Child task: write-photo INDEX PATH.
int writePhoto(const QStringList &args)
{
    const int index = args.value(0).toInt();
    if (args.size() != 2 || index < 0 || index >= int(std::size(kPhotos)))
        return 2;
    const Photo &p = kPhotos[index];
    QImageWriter writer(args.at(1), p.format);
    writer.setProgressiveScanWrite(p.progressive);
    if (qstrcmp(p.format, "jpeg") == 0)
        writer.setQuality(90);
    return writer.write(ramp(p.size, p.pixels)) ? 0 : 1;
}

void photoRows()
{
    QTemporaryDir dir;
    for (int i = 0; i < int(std::size(kPhotos)); ++i) {
        const Photo &p = kPhotos[i];
        const QString path = dir.filePath(QStringLiteral("photo"));
        if (!runChild("write-photo", {QString::number(i), path})) {
            std::printf("%s: cannot write it\n", p.what);
            continue;
        }
        std::printf("%-60s %9.1f MiB\n", (QByteArray(p.what) + " file").constData(), QFile(path).size() / 1048576.0);
        // Labelled with the size it is scanned at: a photo over the decode budget is read reduced.
        const QByteArray label = QByteArray("detect ") + p.what + ", scanned " + scanSizeOf(path).toUtf8();
        if (!reportMedianOfThreeRuns(label.constData(), {QStringLiteral(VELM_CLI_PATH), QStringLiteral("detect"), path}))
            std::printf("%s: detect failed\n", p.what);
    }
}

} // namespace

VELM_BENCH("photo-rows", photoRows);
VELM_BENCH_CHILD("write-photo", writePhoto);

} // namespace velm::bench
