// A 48-megapixel JPEG (8000 x 6000, made from the test portrait) through whole
// command-line runs: `detect` and the caricature without a marker file, each with its wall
// time and peak memory (medians of three runs); and the work the app does on its interface
// thread between the pick and the detection overlay (reading and checking the file; the
// decoding happens behind the overlay).
#include "Bench.h"
#include "Process.h"

#include "EncodedPhoto.h"
#include "SourcePhoto.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace velm::bench {

namespace {

// The portrait enlarged to 8000 x 6000 (a face of about half the width), as a baseline JPEG of
// quality 90, written by ImageMagick in a process of its own: a child started from this one
// inherits its peak memory (the kernel keeps it across exec), so this process must never hold
// the 48 MP picture itself.
bool writeLargePhoto(const QString &path)
{
    for (const char *name : {"magick", "convert-im6.q16", "convert"}) {
        const QString tool = QStandardPaths::findExecutable(QLatin1String(name));
        if (tool.isEmpty())
            continue;
        QStringList args{tool};
        if (qstrcmp(name, "magick") == 0)
            args << QStringLiteral("convert");
        args << QStringLiteral(VELM_TEST_DATA_DIR "/astronaut.png") << QStringLiteral("-resize")
             << QStringLiteral("8000x6000!") << QStringLiteral("-quality") << QStringLiteral("90") << path;
        return bench::runProcess(args).ok;
    }
    std::printf("ImageMagick not found (scripts/setup --bench installs it)\n");
    return false;
}

void largePhoto()
{
    QTemporaryDir dir;
    const QString photo = dir.path() + QStringLiteral("/large.jpg");
    if (!writeLargePhoto(photo)) {
        std::printf("cannot write the 48 MP photo\n");
        return;
    }
    std::printf("%-60s %9.1f MiB\n", "48 MP JPEG file", QFile(photo).size() / 1048576.0);
    const QString out = dir.path() + QStringLiteral("/out.png");
    struct Command {
        const char *name;
        QStringList args;
    };
    const Command commands[] = {
        {"detect", {QStringLiteral(VELM_CLI_PATH), QStringLiteral("detect"), photo}},
        {"caricature (no marker file)",
         {QStringLiteral(VELM_CLI_PATH), QStringLiteral("caricature"), photo, QStringLiteral("-o"), out}},
    };
    for (const Command &c : commands) {
        const QByteArray label = QByteArray("48 MP ") + c.name;
        if (!bench::reportMedianOfThreeRuns(label.constData(), c.args)) {
            std::printf("%s: the run failed\n", c.name);
            return;
        }
    }
    // The interface thread's share of a pick: the file read and checked, not decoded.
    const double pickMs = medianMs(5, [&] {
        QString error;
        const EncodedPhoto file = EncodedPhoto::read(photo, &error);
        if (file.isNull())
            std::printf("pick failed: %s\n", qPrintable(error));
    });
    report("48 MP pick to detection overlay (interface thread)", pickMs);
    // The decoding inside those runs, in this process.
    QString error;
    const SourcePhoto source = SourcePhoto::read(photo, &error);
    report("48 MP detection copy decoded (in process)", medianMs(3, [&] {
        if (source.detectionCopy(&error).isNull())
            std::printf("decode failed: %s\n", qPrintable(error));
    }));
    report("48 MP working photo cut around a face (in process)", medianMs(3, [&] {
        if (source.cropAroundFace(QRectF(2900, 900, 2200, 2200), DeviceProfile::phone(), &error).image.isNull())
            std::printf("crop failed: %s\n", qPrintable(error));
    }));
}

} // namespace

VELM_BENCH("large-photo", largePhoto);

} // namespace velm::bench
