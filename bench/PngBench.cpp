// Writing a finished 640 x 960 picture as PNG: the command line's encoder on one thread and on
// all of them, against Qt's general writer at its fastest level, with the file sizes.
#include "Bench.h"

#include "PngWriter.h"
#include "WorkingPhoto.h"

#include <QBuffer>

using namespace velm;

namespace {

void pngWriting()
{
    const QImage picture = bench::astronautWorkingPhoto().originalImage.bitmap();
    qsizetype oneSize = 0, allSize = 0, qtSize = 0;
    const double one = bench::medianMs(15, [&] { oneSize = PngWriter::encode(picture, 1).size(); });
    const double all = bench::medianMs(15, [&] { allSize = PngWriter::encode(picture).size(); });
    const double qt = bench::medianMs(15, [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG", 80);
        qtSize = bytes.size();
    });
    bench::report("PNG encoder, 640x960 photo, one thread (median of 15)", one);
    bench::report("PNG encoder, 640x960 photo, all threads (median of 15)", all);
    bench::report("Qt PNG writer at its fastest level, 640x960 (median of 15)", qt);
    std::printf("%-60s %9.0f / %.0f / %.0f KiB\n", "file size: one thread / all threads / Qt", oneSize / 1024.0,
                allSize / 1024.0, qtSize / 1024.0);
}

} // namespace

VELM_BENCH("png", pngWriting);
