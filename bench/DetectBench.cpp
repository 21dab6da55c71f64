// Face detection: the model load (module and converted model, once per process), detection runs
// on a 12-megapixel phone portrait, on a 12-megapixel photo of two people with small faces, on a
// 640 x 960 photo and on a 2000 x 1500 photo of five people (scanned at its own size), the
// detection copy of a 12-megapixel JPEG, the crop to the working photo; whole command-line runs
// of `detect` on a 0.3-megapixel and a 12-megapixel photo, each in turn with OpenCV's Haar face
// detector on the same photo (bench/haar-peer.py, a 640-pixel copy) in the same minutes, and on
// a 48-megapixel photo; `detect` against plain dlib on group photos of 12, 48 and 64 megapixels;
// and a whole caricature of a 12-megapixel photo.
#include "Bench.h"
#include "Process.h"

#include "FaceDetector.h"
#include "PlatformFaceDetector.h"
#include "SourcePhoto.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

using namespace velm;

namespace {

// The test portrait on a backdrop, its face faceShare of the photo's width, once per centre
// (as fractions of the photo's size).
QImage portraitPhoto(QSize size, double faceShare, const QList<QPointF> &centres = {{0.5, 0.4}})
{
    const QImage portrait(QStringLiteral(VELM_TEST_DATA_DIR "/astronaut.png"));
    QImage photo(size, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(138, 143, 150));
    const double k = size.width() * faceShare / 117.0;  // the portrait's face is about 117 pixels wide
    QPainter p(&photo);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QPointF &c : centres)
        p.drawImage(QRectF(size.width() * c.x() - 220 * k, size.height() * c.y() - 130 * k, 512 * k, 512 * k), portrait);
    return photo;
}

void detection()
{
    // The module first (the detector's code mapped), through a model path
    // that does not exist, then the model itself.
    QString error;
    const QString model = PlatformFaceDetector::modelPath();
    PlatformFaceDetector::setModelPath(QStringLiteral("/nonexistent/faces.velmmodel"));
    const double moduleMs = bench::timeMs([&] { (void)PlatformFaceDetector::create(&error); });
    PlatformFaceDetector::setModelPath(model);
    error.clear();
    const double loadMs = bench::timeMs([&] { (void)PlatformFaceDetector::create(&error); });
    if (!error.isEmpty()) {
        std::printf("no face model: %s\n", qPrintable(error));
        return;
    }
    bench::report("face module open, in process, once", moduleMs);
    bench::report("face model load (converted file), in process, once", loadMs);

    const Image big(portraitPhoto(QSize(3024, 4032), 1.0 / 6));
    const Image two(portraitPhoto(QSize(4032, 3024), 0.09, {{0.25, 0.5}, {0.75, 0.45}}));
    const Image small(portraitPhoto(QSize(640, 960), 1.0 / 6));
    FaceDetector detector;
    auto run = [&](const Image &photo, qsizetype expected) {
        return [&detector, &photo, expected] {
            QString e;
            const auto faces = detector.detectFacesSynchronously(photo, &e);
            if (!faces || faces->size() != expected)
                std::printf("unexpected: %lld faces %s\n", faces ? qlonglong(faces->size()) : -1LL, qPrintable(e));
        };
    };
    run(big, 1)();
    const QRectF face = detector.facesInfos().isEmpty() ? QRectF() : detector.facesInfos().first().bounds;
    bench::report("detection run, 3024x4032, face 1/6 wide (median of 5)", bench::medianMs(5, run(big, 1)));
    // The detection copy of a photo read from a file: a photo this size is decoded whole, and
    // the detector reads it in place (a run on a decoded photo, as above, makes no copy).
    {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/big.jpg");
        big.bitmap().convertToFormat(QImage::Format_RGB32).save(file, "JPEG", 92);
        QString e;
        const SourcePhoto source = SourcePhoto::read(file, &e);
        bench::report("detection copy of a 3024x4032 JPEG, decoded (median of 5)", bench::medianMs(5, [&] {
                          if (source.detectionCopy(&e).isNull())
                              std::printf("decode failed: %s\n", qPrintable(e));
                      }));
    }
    bench::report("detection run, 4032x3024, two faces 9 % wide (median of 5)", bench::medianMs(5, run(two, 2)));
    bench::report("detection run, 640x960, face 1/6 wide (median of 5)", bench::medianMs(5, run(small, 1)));
    // Scanned at its own size (up to 2048 pixels a side), in colour.
    const Image group(portraitPhoto(QSize(2000, 1500), 0.06, {{0.2, 0.3}, {0.5, 0.35}, {0.8, 0.3}, {0.35, 0.75}, {0.65, 0.75}}));
    bench::report("detection run, 2000x1500, five faces 6 % wide (median of 5)", bench::medianMs(5, run(group, 5)));

    bench::report("working photo cut from 3024x4032 (median of 10)", bench::medianMs(10, [&] {
                      (void)FaceDetector::cropAroundFace(big, face, DeviceProfile::phone());
                  }));
}

// quandel-cli detect and the Haar peer on one photo, in turn, nine times each.
void detectAgainstPeer(const char *label, const QString &photo, bool havePeer)
{
    const QStringList cli = {QStringLiteral(VELM_CLI_PATH), QStringLiteral("detect"), photo};
    const QStringList peer = {QStringLiteral("/usr/bin/python3"), QStringLiteral(VELM_BENCH_DIR "/haar-peer.py"), photo};
    std::vector<double> wall, cpu, peak, peerWall, peerCpu, peerPeak, ratios;
    for (int i = 0; i < 9; ++i) {
        const bench::Run a = bench::runProcess(cli);
        if (!a.ok) {
            std::printf("quandel-cli detect failed on %s\n", label);
            return;
        }
        wall.push_back(a.wallMs);
        cpu.push_back(a.cpuMs);
        peak.push_back(a.peakMiB);
        if (!havePeer)
            continue;
        const bench::Run b = bench::runProcess(peer);
        if (!b.ok) {
            std::printf("the Haar peer failed on %s\n", label);
            havePeer = false;
            continue;
        }
        peerWall.push_back(b.wallMs);
        peerCpu.push_back(b.cpuMs);
        peerPeak.push_back(b.peakMiB);
        ratios.push_back(a.wallMs / b.wallMs);
    }
    auto line = [&](const char *what, const char *tool, double ms) {
        bench::report(qPrintable(QStringLiteral("%1 %2, %3 (median of 9)")
                                     .arg(QLatin1String(tool), QLatin1String(label), QLatin1String(what))),
                      ms);
    };
    line("wall", "quandel-cli detect,", bench::median(wall));
    line("CPU", "quandel-cli detect,", bench::median(cpu));
    std::printf("%-60s %9.1f MiB\n", qPrintable(QStringLiteral("quandel-cli detect, %1, peak memory").arg(QLatin1String(label))),
                bench::median(peak));
    if (ratios.empty())
        return;
    line("wall", "Haar peer,", bench::median(peerWall));
    line("CPU", "Haar peer,", bench::median(peerCpu));
    std::printf("%-60s %9.1f MiB\n", qPrintable(QStringLiteral("Haar peer, %1, peak memory").arg(QLatin1String(label))),
                bench::median(peerPeak));
    std::printf("%-60s %9.2f\n", qPrintable(QStringLiteral("wall-time ratio detect / Haar peer, %1").arg(QLatin1String(label))),
                bench::median(ratios));
    std::fflush(stdout);
}

void wholeCommandLine()
{
    QTemporaryDir dir;
    const QString small = dir.path() + QStringLiteral("/small.jpg");
    portraitPhoto(QSize(640, 480), 0.18).convertToFormat(QImage::Format_RGB32).save(small, "JPEG", 92);
    const QString big = dir.path() + QStringLiteral("/big.jpg");
    portraitPhoto(QSize(4032, 3024), 0.09, {{0.25, 0.5}, {0.75, 0.45}})
        .convertToFormat(QImage::Format_RGB32)
        .save(big, "JPEG", 92);

    const bool havePeer = bench::runProcess({QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), QStringLiteral("import cv2")}).ok;
    if (!havePeer)
        std::printf("OpenCV for Python not found: the Haar peer is skipped (scripts/setup --bench installs it)\n");
    detectAgainstPeer("640x480 JPEG", small, havePeer);
    detectAgainstPeer("4032x3024 JPEG, two faces", big, havePeer);
    const QString huge = dir.path() + QStringLiteral("/huge.jpg");
    portraitPhoto(QSize(8000, 6000), 0.09, {{0.25, 0.5}, {0.75, 0.45}}).convertToFormat(QImage::Format_RGB32).save(huge, "JPEG", 92);
    detectAgainstPeer("8000x6000 JPEG, two faces", huge, false);

    const QString portrait = dir.path() + QStringLiteral("/portrait.jpg");
    portraitPhoto(QSize(3024, 4032), 1.0 / 6).convertToFormat(QImage::Format_RGB32).save(portrait, "JPEG", 92);
    const QString out = dir.path() + QStringLiteral("/out.png");
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        const bench::Run r = bench::runProcess(
            {QStringLiteral(VELM_CLI_PATH), QStringLiteral("caricature"), portrait, QStringLiteral("-o"), out});
        if (!r.ok) {
            std::printf("quandel-cli caricature failed\n");
            return;
        }
        times.push_back(r.wallMs);
    }
    bench::report("quandel-cli caricature, 12 MP JPEG, no markers (median of 3)", bench::median(times));
}

// A group photo of a phone camera: dlib's example photo of bald men and four of its group
// photos on its photo of dogs, faces of 2 % to 7 % of the width, at size.
QImage groupPhoto(QSize size)
{
    const QString faces = QStringLiteral(VELM_DLIB_EXAMPLE_FACES "/");
    QImage photo(4032, 3024, QImage::Format_RGB32);
    QPainter p(&photo);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, 4032, 4104), QImage(faces + QStringLiteral("dogs.jpg")));
    const struct {
        const char *name;
        double k;
        QPointF at;
    } pieces[] = {{"bald_guys.jpg", 1.0, {40, 40}},          {"2008_002079.jpg", 2.4, {2060, 60}},
                  {"2008_002470.jpg", 2.0, {2080, 1040}},    {"2008_001322.jpg", 1.2, {60, 1660}},
                  {"2009_004587.jpg", 1.1, {3300, 1800}},    {"2008_007676.jpg", 2.3, {700, 1900}}};
    for (const auto &piece : pieces) {
        const QImage image(faces + QLatin1String(piece.name));
        p.drawImage(QRectF(piece.at, QSizeF(image.size()) * piece.k), image);
    }
    p.end();
    return size == photo.size() ? photo : photo.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// One measured program's runs: wall, CPU (user + system of the child) and peak memory.
struct Runs {
    std::vector<double> wall, cpu, peak;
    void add(const bench::Run &r)
    {
        wall.push_back(r.wallMs);
        cpu.push_back(r.cpuMs);
        peak.push_back(r.peakMiB);
    }
};

// quandel-cli detect and plain dlib at the photo's own size, in turn, five times each (three at
// 64 megapixels: 9216 x 6912, within the photos' cap of 64 million pixels). Plain dlib is timed twice: built as a program would build it (-O3, no AVX2)
// and built with the face module's flags (-O3 -mavx2 -mfma -ffp-contract=off); both run dlib's
// scan on one thread, while the module spreads its scan and landmarks over up to 8 threads.
void detectAgainstPlainDlib()
{
    QTemporaryDir dir;
    const struct {
        QSize size;
        int runs;
    } photos[] = {{QSize(4032, 3024), 5}, {QSize(8000, 6000), 5}, {QSize(9216, 6912), 3}};
    const QStringList plainPeers[] = {{QStringLiteral(VELM_PLAIN_DLIB_PATH)}, {QStringLiteral(VELM_PLAIN_DLIB_AVX2_PATH)}};
    const char *peerNames[] = {"plain dlib (-O3, no AVX2, 1 thread)", "plain dlib built like the module (-O3 -mavx2 -mfma, 1 thread)"};
    for (const auto &photo : photos) {
        const QString path = dir.path() + QStringLiteral("/group.jpg");
        groupPhoto(photo.size).save(path, "JPEG", 92);
        const QString label = QStringLiteral("%1x%2 group photo (%3 Mpx)")
                                  .arg(photo.size.width())
                                  .arg(photo.size.height())
                                  .arg(qRound(photo.size.width() * double(photo.size.height()) / 1e6));
        // The size the detector scans it at (a photo over the decode budget is read reduced).
        std::printf("%-60s %s\n", qPrintable(label + QStringLiteral(", detect scans it")), qPrintable(bench::scanSizeOf(path)));
        const QStringList detect = {QStringLiteral(VELM_CLI_PATH), QStringLiteral("detect"), path};
        Runs ours, peers[2];
        std::vector<double> ratios[2];
        for (int i = 0; i < photo.runs; ++i) {
            const bench::Run a = bench::runProcess(detect);
            if (!a.ok) {
                std::printf("quandel-cli detect failed on %s\n", qPrintable(label));
                return;
            }
            ours.add(a);
            for (int p = 0; p < 2; ++p) {
                const bench::Run b = bench::runProcess(plainPeers[p] + QStringList{path});
                if (!b.ok) {
                    std::printf("%s failed on %s\n", peerNames[p], qPrintable(label));
                    return;
                }
                peers[p].add(b);
                ratios[p].push_back(a.wallMs / b.wallMs);
            }
        }
        // The faces each finds, from one more run of each, untimed.
        const QJsonArray found =
            QJsonDocument::fromJson(bench::outputOf(detect)).object().value(QLatin1String("faces")).toArray();
        const QByteArray plainFound = bench::outputOf(plainPeers[0] + QStringList{path}).trimmed();
        const QByteArray avx2Found = bench::outputOf(plainPeers[1] + QStringList{path}).trimmed();
        std::printf("%-60s %9lld / %s / %s\n",
                    qPrintable(QStringLiteral("faces, %1: detect / plain dlib / built like the module").arg(label)),
                    qlonglong(found.size()), plainFound.constData(), avx2Found.constData());
        auto lines = [&](const char *who, const Runs &r) {
            const QString n = QString::number(photo.runs);
            bench::report(qPrintable(QStringLiteral("%1, %2, wall (median of %3)").arg(QLatin1String(who), label, n)),
                          bench::median(r.wall));
            bench::report(qPrintable(QStringLiteral("%1, %2, CPU (median of %3)").arg(QLatin1String(who), label, n)),
                          bench::median(r.cpu));
            std::printf("%-60s %9.1f MiB\n", qPrintable(QStringLiteral("%1, %2, peak memory").arg(QLatin1String(who), label)),
                        bench::median(r.peak));
        };
        lines("quandel-cli detect (up to 8 threads)", ours);
        for (int p = 0; p < 2; ++p) {
            lines(peerNames[p], peers[p]);
            std::printf("%-60s %9.2f\n",
                        qPrintable(QStringLiteral("wall-time ratio detect / %1, %2").arg(QLatin1String(peerNames[p]), label)),
                        bench::median(ratios[p]));
        }
        std::fflush(stdout);
    }
}

// Child task: detection-copy-size PATH prints "WIDTH HEIGHT OWN" of the copy the detector
// scans the photo as (OWN 1 when at the photo's own size).
int detectionCopySize(const QStringList &args)
{
    if (args.size() != 1)
        return 2;
    QString error;
    const SourcePhoto source = SourcePhoto::read(args.at(0), &error);
    const Image copy = source.isNull() ? Image() : source.detectionCopy(&error);
    if (copy.isNull())
        return 1;
    const QSize size = copy.uprightSize();
    std::printf("%d %d %d\n", size.width(), size.height(), size == source.uprightSize() ? 1 : 0);
    return 0;
}

} // namespace

VELM_BENCH("detect", detection);
VELM_BENCH("detect-vs-dlib", detectAgainstPlainDlib);
VELM_BENCH("detect-cli", wholeCommandLine);
VELM_BENCH_CHILD("detection-copy-size", detectionCopySize);

QString velm::bench::scanSizeOf(const QString &path)
{
    // Decoded in a process of its own: this one must not grow by a whole photo (Process.h).
    const QList<QByteArray> f =
        outputOf({QCoreApplication::applicationFilePath(), QStringLiteral("--child"), QStringLiteral("detection-copy-size"), path})
            .trimmed()
            .split(' ');
    if (f.size() != 3)
        return QStringLiteral("at a size not known (the photo could not be read)");
    if (f.at(2) == "1")
        return QStringLiteral("at its own size, %1x%2").arg(QString::fromLatin1(f.at(0)), QString::fromLatin1(f.at(1)));
    return QStringLiteral("reduced to %1x%2 (over the decode budget)").arg(QString::fromLatin1(f.at(0)), QString::fromLatin1(f.at(1)));
}
