// Large photos of ordinary tools (deep PNG and TIFF, progressive JPEG) through whole
// `detect` runs of the command line: wall time and peak memory of each (median of three).
// The files are written by a child process of this one, so that this process never holds a
// picture itself (a program started from it would inherit its peak).
#include "Bench.h"
#include "Process.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <sys/wait.h>
#include <unistd.h>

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

bool writeInChild(const QString &path, const Photo &p)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        QImageWriter writer(path, p.format);
        writer.setProgressiveScanWrite(p.progressive);
        writer.setQuality(90);
        ::_exit(writer.write(ramp(p.size, p.pixels)) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void photoRows()
{
    const Photo photos[] = {
        {"6000x6000 16-bit RGBA PNG", "png", QSize(6000, 6000), QImage::Format_RGBA64, false},
        {"6000x4000 16-bit RGB PNG", "png", QSize(6000, 4000), QImage::Format_RGBX64, false},
        {"6000x4000 16-bit RGB TIFF", "tiff", QSize(6000, 4000), QImage::Format_RGBX64, false},
        {"6000x4000 progressive JPEG", "jpeg", QSize(6000, 4000), QImage::Format_RGB32, true},
        {"8000x8000 progressive JPEG", "jpeg", QSize(8000, 8000), QImage::Format_RGB32, true},
    };
    QTemporaryDir dir;
    for (const Photo &p : photos) {
        const QString path = dir.filePath(QStringLiteral("photo"));
        if (!writeInChild(path, p)) {
            std::printf("%s: cannot write it\n", p.what);
            continue;
        }
        std::printf("%-60s %9.1f MiB\n", (QByteArray(p.what) + " file").constData(), QFile(path).size() / 1048576.0);
        const QByteArray label = QByteArray("detect ") + p.what;
        if (!reportMedianOfThreeRuns(label.constData(), {QStringLiteral(VELM_CLI_PATH), QStringLiteral("detect"), path}))
            std::printf("%s: detect failed\n", p.what);
    }
}

} // namespace

VELM_BENCH("photo-rows", photoRows);

} // namespace velm::bench
