// Face detection: the model load, a detection run on a 12-megapixel phone photo and on a
// 640 x 960 one, the crop to the working photo, and the whole command-line run of a
// 12-megapixel photo (a process of its own, model load included).
#include "Bench.h"

#include "FaceDetector.h"
#include "PlatformFaceDetector.h"

#include <QBuffer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

using namespace velm;

namespace {

// The test portrait on a backdrop, its face a sixth of the photo's width, as a phone takes a
// portrait.
QImage phonePortrait(QSize size)
{
    const QImage portrait(QStringLiteral(VELM_TEST_DATA_DIR "/astronaut.png"));
    QImage photo(size, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(138, 143, 150));
    const double k = size.width() / 6.0 / 117.0;  // the portrait's face is about 117 pixels wide
    QPainter p(&photo);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(size.width() / 2.0 - 220 * k, size.height() * 0.4 - 130 * k, 512 * k, 512 * k), portrait);
    return photo;
}

void detection()
{
    QString error;
    const double loadMs = bench::timeMs([&] { (void)PlatformFaceDetector::create(&error); });
    if (!error.isEmpty()) {
        std::printf("no face model: %s\n", qPrintable(error));
        return;
    }
    bench::report("face model load (shape predictor + HOG detector, once per process)", loadMs);

    const Image big(phonePortrait(QSize(3024, 4032)));
    const Image small(phonePortrait(QSize(640, 960)));
    FaceDetector detector;
    auto run = [&](const Image &photo) {
        return [&detector, &photo] {
            QString e;
            const auto faces = detector.detectFacesSynchronously(photo, &e);
            if (!faces || faces->size() != 1)
                std::printf("unexpected: %lld faces %s\n", faces ? qlonglong(faces->size()) : -1LL, qPrintable(e));
        };
    };
    run(big)();
    const QRectF face = detector.facesInfos().isEmpty() ? QRectF() : detector.facesInfos().first().bounds;
    bench::report("detection run, 3024x4032, face 1/6 wide (median of 10)", bench::medianMs(10, run(big)));
    bench::report("  of which the detection copy (median of 10)",
                  bench::medianMs(10, [&] { (void)detector.resetImage(big); }));
    bench::report("detection run, 640x960, face 1/6 wide (median of 20)", bench::medianMs(20, run(small)));

    bench::report("working photo cut from 3024x4032 (median of 10)", bench::medianMs(10, [&] {
                      (void)FaceDetector::cropAroundFace(big, face, DeviceProfile::phone());
                  }));
}

void wholeCommandLine()
{
    QTemporaryDir dir;
    const QString photo = dir.path() + QStringLiteral("/photo.jpg");
    phonePortrait(QSize(3024, 4032)).convertToFormat(QImage::Format_RGB32).save(photo, "JPEG", 92);
    const QString out = dir.path() + QStringLiteral("/out.png");
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        QProcess cli;
        times.push_back(bench::timeMs([&] {
            cli.start(QStringLiteral(VELM_CLI_PATH), {QStringLiteral("caricature"), photo, QStringLiteral("-o"), out});
            cli.waitForFinished(60000);
        }));
        if (cli.exitCode() != 0) {
            std::printf("quandel-cli failed: %s\n", cli.readAllStandardError().constData());
            return;
        }
    }
    std::sort(times.begin(), times.end());
    bench::report("quandel-cli caricature, 12 MP JPEG, no markers (median of 3)", times[1]);
}

} // namespace

VELM_BENCH("detect", detection);
VELM_BENCH("detect-cli", wholeCommandLine);
