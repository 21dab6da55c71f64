// The landmark model's cost per face: the 68 landmarks of each of 40 faces of a group photo
// from the converted model, with the file in the page cache, and again with the file dropped
// from the page cache before every face (as when the machine needs its memory for other
// things between two photos): time, and bytes read from the file and from the disk.
#include "Bench.h"

#include "DlibImages.h"
#include "FaceModel.h"
#include "PlatformFaceDetector.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <fcntl.h>
#include <unistd.h>

using namespace velm;

namespace {

// A field of /proc/self/io ("rchar": bytes asked of read calls; "read_bytes": bytes the process
// made the storage read).
double processIo(const char *field)
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().toDouble();
    return 0;
}

// Drops the model file's pages from the page cache (they are clean, so nothing is lost).
void dropFromPageCache(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void landmarksOf40Faces()
{
    const std::string path = QFile::encodeName(PlatformFaceDetector::modelPath()).toStdString();
    std::string error;
    const std::unique_ptr<FaceModel> model = FaceModel::open(path, &error);
    if (!model) {
        std::printf("no face model: %s\n", error.c_str());
        return;
    }
    // Forty faces, eight by five, each the test portrait's face and some of the backdrop,
    // every other one mirrored and a little larger, so that the trees take different ways.
    const QImage portrait(QStringLiteral(VELM_TEST_DATA_DIR "/astronaut.png"));
    dlib::frontal_face_detector detector = model->detector();
    const dlib::array2d<unsigned char> portraitGrey = test::grey(portrait);
    const std::vector<dlib::rectangle> own = detector(GreyImage::of(portraitGrey));
    if (own.size() != 1) {
        std::printf("unexpected: %zu faces in the portrait\n", own.size());
        return;
    }
    const dlib::rectangle f = own.front();
    const QImage face = portrait.copy(int(f.left() - f.width() / 2), int(f.top() - f.height() / 2), int(f.width() * 2),
                                      int(f.height() * 2));
    QImage photo(8 * 240, 5 * 240, QImage::Format_RGB32);
    photo.fill(QColor(138, 143, 150));
    {
        QPainter p(&photo);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < 40; ++i) {
            const double side = i % 2 ? 236 : 210;
            const QRectF cell((i % 8) * 240 + (240 - side) / 2, (i / 8) * 240 + (240 - side) / 2, side, side);
            p.drawImage(cell, i % 2 ? face.mirrored(true, false) : face);
        }
    }
    const dlib::array2d<unsigned char> image = test::grey(photo);
    const std::vector<dlib::rectangle> faces = detector(GreyImage::of(image));
    if (faces.size() != 40) {
        std::printf("unexpected: %zu faces in the group photo, not 40\n", faces.size());
        return;
    }
    auto all = [&] {
        for (const dlib::rectangle &r : faces)
            (void)model->landmarks(GreyImage::of(image), r);
    };
    all();  // the file into the page cache
    const double readBefore = processIo("rchar");
    const double warm = bench::medianMs(5, all);
    const double readPerFace = (processIo("rchar") - readBefore) / 5 / 40;
    bench::report("landmarks of 40 faces, model in the page cache (median of 5)", warm);
    bench::report("  per face", warm / 40);
    std::printf("%-60s %9.2f MiB\n", "  read from the model file per face", readPerFace / (1 << 20));

    const double diskBefore = processIo("read_bytes");
    const double cold = bench::timeMs([&] {
        for (const dlib::rectangle &r : faces) {
            dropFromPageCache(path);
            (void)model->landmarks(GreyImage::of(image), r);
        }
    });
    bench::report("landmarks of 40 faces, model dropped from the cache before each", cold);
    std::printf("%-60s %9.2f MiB\n", "  read from the disk, 40 faces", (processIo("read_bytes") - diskBefore) / (1 << 20));
    std::fflush(stdout);
}

} // namespace

VELM_BENCH("face-model", landmarksOf40Faces);
