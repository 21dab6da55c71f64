// The converted face model against dlib's own: the packaged shape predictor read with
// dlib::deserialize and dlib's built-in detector find the same faces and the same 68
// landmarks, to the pixel, as the converted file on the test photos. And a damaged converted
// file is refused with a clear error.
#include "DlibImages.h"
#include "FaceModel.h"
#include "RewriteDuringRead.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/serialize.h>
#include <gtest/gtest.h>

using namespace velm;

namespace {

QImage astronaut()
{
    return QImage(test::dataPath(QStringLiteral("astronaut.png")));
}

// The portrait at several sizes and places on one canvas, some turned a little, so that the
// landmarks fall on sub-pixel positions of every kind.
QImage crowd()
{
    QImage img(1280, 720, QImage::Format_RGB32);
    img.fill(QColor(120, 124, 130));
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage portrait = astronaut();
    const struct {
        double x, y, side, angle;
    } people[] = {{20, 40, 300, 0}, {380, 10, 420, -8}, {830, 200, 260, 6}, {1060, 420, 200, 0}};
    for (const auto &person : people) {
        p.save();
        p.translate(person.x + person.side / 2, person.y + person.side / 2);
        p.rotate(person.angle);
        p.drawImage(QRectF(-person.side / 2, -person.side / 2, person.side, person.side), portrait);
        p.restore();
    }
    return img;
}

} // namespace

TEST(FaceModel, ConvertedModelFindsWhatDlibsOwnFinds)
{
    std::string error;
    const std::unique_ptr<FaceModel> converted = FaceModel::open(VELM_FACE_MODEL_FILE, &error);
    ASSERT_TRUE(converted) << error;
    EXPECT_EQ(converted->parts(), 68u);

    dlib::shape_predictor packaged;
    dlib::deserialize(VELM_DLIB_LANDMARKS) >> packaged;
    dlib::frontal_face_detector reference = dlib::get_frontal_face_detector();
    dlib::frontal_face_detector ours = converted->detector();

    const struct {
        const char *what;
        QImage photo;
        size_t minFaces, maxFaces;
    } photos[] = {
        {"portrait", astronaut(), 1, 1},
        {"four people, some turned", crowd(), 2, 4},
        {"no face", [] { QImage i(640, 480, QImage::Format_RGB32); i.fill(QColor(90, 110, 140)); return i; }(), 0, 0},
    };
    for (const auto &photo : photos) {
        const dlib::array2d<unsigned char> image = test::grey(photo.photo);
        const std::vector<dlib::rectangle> expected = reference(image);
        const std::vector<dlib::rectangle> found = ours(GreyImage::of(image));
        EXPECT_GE(found.size(), photo.minFaces) << photo.what;
        EXPECT_LE(found.size(), photo.maxFaces) << photo.what;
        ASSERT_EQ(found, expected) << photo.what;
        for (const dlib::rectangle &r : found) {
            const dlib::full_object_detection a = packaged(image, r);
            const dlib::full_object_detection b = converted->landmarks(GreyImage::of(image), r);
            ASSERT_EQ(b.num_parts(), a.num_parts());
            EXPECT_EQ(b.get_rect(), a.get_rect());
            for (unsigned long i = 0; i < a.num_parts(); ++i)
                EXPECT_EQ(b.part(i), a.part(i)) << photo.what << ": landmark " << i;
        }
    }
}

TEST(FaceModel, DamagedFilesAreRefusedWithTheirReason)
{
    QFile model(QStringLiteral(VELM_FACE_MODEL_FILE));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QByteArray head = model.read(64 * 1024);
    auto write = [](const QString &name, const QByteArray &bytes) {
        const QString path = test::tempDir() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path.toStdString();
    };
    // The header's landmark count made absurd (its fourth 32-bit word after the magic).
    QByteArray counts = head;
    const quint32 absurd = 1u << 30;
    std::memcpy(counts.data() + sizeof(FaceModelHeader::kMagic) + 4, &absurd, sizeof absurd);
    const struct {
        const char *what;
        std::string path;
        const char *mentions;
    } rows[] = {
        {"missing", "/nonexistent/faces.velmmodel", "not found"},
        {"the packaged model itself", VELM_DLIB_LANDMARKS, "not a converted face model"},
        {"empty", write(QStringLiteral("empty.velmmodel"), QByteArray()), "not a converted face model"},
        {"truncated", write(QStringLiteral("truncated.velmmodel"), head), "truncated"},
        {"absurd counts", write(QStringLiteral("counts.velmmodel"), counts), "unreadable"},
    };
    for (const auto &row : rows) {
        std::string error;
        EXPECT_EQ(FaceModel::open(row.path, &error), nullptr) << row.what;
        EXPECT_NE(error.find(row.path), std::string::npos) << row.what << ": " << error;
        EXPECT_NE(error.find(row.mentions), std::string::npos) << row.what << ": " << error;
    }

    std::string error;
    EXPECT_FALSE(FaceModel::convert("/nonexistent/landmarks.dat", test::tempDir().toStdString() + "/out", &error));
    EXPECT_NE(error.find("/nonexistent/landmarks.dat"), std::string::npos) << error;
}

namespace {

// The mappings of the model file in this process (/proc/self/maps).
int mappingsOfModel()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray model = QByteArray(VELM_FACE_MODEL_FILE);
    int count = 0;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.endsWith(model))
            ++count;
    return count;
}

} // namespace

// The model is read into memory of its own, and the leaves the trees reach while landmarks are
// taken: no page of the file is mapped, so none can be cut from under a reader.
TEST(FaceModel, TheModelFileIsReadNotMapped)
{
    std::string error;
    const std::unique_ptr<FaceModel> model = FaceModel::open(VELM_FACE_MODEL_FILE, &error);
    ASSERT_TRUE(model) << error;
    EXPECT_EQ(mappingsOfModel(), 0) << "after opening";
    const dlib::array2d<unsigned char> image = test::grey(astronaut());
    const std::vector<dlib::rectangle> faces = dlib::frontal_face_detector(model->detector())(GreyImage::of(image));
    ASSERT_EQ(faces.size(), 1u);

    const dlib::full_object_detection first = model->landmarks(GreyImage::of(image), faces.front());
    EXPECT_EQ(mappingsOfModel(), 0) << "while landmarks are taken";
    const dlib::full_object_detection second = model->landmarks(GreyImage::of(image), faces.front());
    for (unsigned long i = 0; i < first.num_parts(); ++i)
        EXPECT_EQ(second.part(i), first.part(i)) << "landmark " << i;
}

namespace {

// A copy of the converted model in a folder of its own.
std::string modelCopy(const char *name)
{
    const QString path = test::tempDir() + QLatin1Char('/') + QLatin1String(name);
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QStringLiteral(VELM_FACE_MODEL_FILE), path));
    return path.toStdString();
}

// The header of a converted model file.
FaceModelHeader headerOf(const std::string &path)
{
    FaceModelHeader h{};
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(reinterpret_cast<char *>(&h), sizeof h), qint64(sizeof h));
    return h;
}

// Every leaf of the model's trees set to value, in place (the file keeps its size).
void setEveryLeaf(const std::string &path, float value)
{
    const FaceModelHeader h = headerOf(path);
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));  // no truncation
    ASSERT_TRUE(f.seek(qint64(h.leavesOffset)));
    const std::vector<float> leaves((f.size() - qint64(h.leavesOffset)) / sizeof(float), value);
    ASSERT_EQ(f.write(reinterpret_cast<const char *>(leaves.data()), qint64(leaves.size() * sizeof(float))),
              qint64(leaves.size() * sizeof(float)));
}

} // namespace

// The model's trees are read from the file again at every detection, so a file changed in place
// after it was opened must be noticed before its pages are read: a file cut short gave SIGBUS,
// one rewritten gave landmarks a million pixels away. Both are refused with an error naming
// the file; a file replaced by a new one (renamed over it) leaves the opened one whole.
TEST(FaceModel, AModelFileChangedInPlaceAfterOpeningIsRefused)
{
    const dlib::array2d<unsigned char> image = test::grey(astronaut());
    std::string error;
    const std::unique_ptr<FaceModel> reference = FaceModel::open(VELM_FACE_MODEL_FILE, &error);
    ASSERT_TRUE(reference) << error;
    const std::vector<dlib::rectangle> faces = dlib::frontal_face_detector(reference->detector())(GreyImage::of(image));
    ASSERT_EQ(faces.size(), 1u);
    const dlib::full_object_detection expected = reference->landmarks(GreyImage::of(image), faces.front());

    // Every leaf of the trees rewritten to a million pixels' worth of offset, in place.
    auto rewrite = [](const std::string &path) { setEveryLeaf(path, 1.0e6f / 500); };
    auto truncateToHalf = [](const std::string &path) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.resize(f.size() / 2));
    };
    auto replace = [](const std::string &path) {
        const QString fresh = QString::fromStdString(path) + QStringLiteral(".new");
        QFile::remove(fresh);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELM_FACE_MODEL_FILE), fresh));
        ASSERT_EQ(::rename(fresh.toLocal8Bit().constData(), path.c_str()), 0);
    };
    const struct {
        const char *what;
        std::function<void(const std::string &)> change;
        bool refused;
    } rows[] = {
        {"truncated in place", truncateToHalf, true},
        {"rewritten in place", rewrite, true},
        {"replaced by a new file", replace, false},
    };
    for (const auto &row : rows) {
        const std::string path = modelCopy("changed.velmmodel");
        const std::unique_ptr<FaceModel> model = FaceModel::open(path, &error);
        ASSERT_TRUE(model) << error;
        const dlib::full_object_detection before = model->landmarks(GreyImage::of(image), faces.front());
        EXPECT_EQ(before.part(30), expected.part(30)) << row.what;
        row.change(path);
        std::optional<dlib::full_object_detection> after;
        std::string why;
        try {
            after = model->landmarks(GreyImage::of(image), faces.front());
        } catch (const std::runtime_error &e) {
            why = e.what();
        }
        if (row.refused) {
            EXPECT_FALSE(after.has_value()) << row.what << ": point 30 at " << after->part(30);
            EXPECT_NE(why.find(path), std::string::npos) << row.what << ": " << why;
            EXPECT_NE(why.find("changed"), std::string::npos) << row.what << ": " << why;
            // And again at the next run.
            EXPECT_THROW(model->landmarks(GreyImage::of(image), faces.front()), std::runtime_error) << row.what;
        } else {
            ASSERT_TRUE(after.has_value()) << row.what << ": " << why;
            for (unsigned long i = 0; i < expected.num_parts(); ++i)
                EXPECT_EQ(after->part(i), expected.part(i)) << row.what << ", landmark " << i;
        }
    }
}

namespace {

// A copy of the model being written over the open file while a landmark run reads it, as cp -p
// or install -p does: cut to what has been written so far, written to its end, then given its
// old time again. The test links with -Wl,--wrap=pread, so that the cut can fall in the middle
// of a run: the first read of the armed file at or past cutFrom finds the file cut at its own
// offset (a short read); the file is whole again, with its old size and time, before that read
// returns, so the run's own check of the file at its end finds nothing changed.
struct RewriteDuringRead {
    std::atomic<bool> armed{false};
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
    uint64_t cutFrom = 0;
    QByteArray bytes;  // the file's contents, written back
    timespec times[2]{};
    std::atomic<int> cuts{0};
};
RewriteDuringRead rewriteDuringRead;

} // namespace

extern "C" ssize_t __real_pread(int fd, void *buf, size_t count, off_t offset);

extern "C" ssize_t __wrap_pread(int fd, void *buf, size_t count, off_t offset)
{
    RewriteDuringRead &r = rewriteDuringRead;
    struct stat st {};
    if (!r.armed || uint64_t(offset) < r.cutFrom || ::fstat(fd, &st) != 0 || st.st_dev != r.device ||
        st.st_ino != r.inode || !r.armed.exchange(false))
        return __real_pread(fd, buf, count, offset);
    const ssize_t n = test::readWhileRewritten(r.path, r.bytes, r.times, offset, [&] { return __real_pread(fd, buf, count, offset); });
    ++r.cuts;
    return n;
}

// A read of the trees' leaves that comes back short, because the file was being written over
// just then, gives an error for that face, never the landmarks of leaves half read, even when
// the file is whole again, as it was, by the end of the run; the next face reads it whole.
TEST(FaceModel, AReadCutShortWhileLandmarksAreTakenIsAnErrorForThatFace)
{
    const dlib::array2d<unsigned char> image = test::grey(astronaut());
    const std::string path = modelCopy("cut-while-read.velmmodel");
    std::string error;
    const std::unique_ptr<FaceModel> model = FaceModel::open(path, &error);
    ASSERT_TRUE(model) << error;
    const std::vector<dlib::rectangle> faces = dlib::frontal_face_detector(model->detector())(GreyImage::of(image));
    ASSERT_EQ(faces.size(), 1u);
    const dlib::full_object_detection expected = model->landmarks(GreyImage::of(image), faces.front());

    RewriteDuringRead &r = rewriteDuringRead;
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    r.bytes = file.readAll();
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    r.device = before.st_dev;
    r.inode = before.st_ino;
    r.path = path;
    r.times[0] = before.st_atim;
    r.times[1] = before.st_mtim;
    const FaceModelHeader h = headerOf(path);
    // Half-way through the leaves: the run has added leaves of the cascades before.
    r.cutFrom = h.leavesOffset + (h.fileSize - h.leavesOffset) / 2;
    r.cuts = 0;
    r.armed = true;
    std::optional<dlib::full_object_detection> cut;
    std::string why;
    try {
        cut = model->landmarks(GreyImage::of(image), faces.front());
    } catch (const std::runtime_error &e) {
        why = e.what();
    }
    r.armed = false;
    r.bytes.clear();
    ASSERT_EQ(r.cuts.load(), 1) << "no read reached the middle of the leaves";
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(cut.has_value()) << "landmarks from leaves half read: point 30 at " << cut->part(30) << ", not "
                                  << expected.part(30);
    EXPECT_NE(why.find(path), std::string::npos) << why;

    const dlib::full_object_detection next = model->landmarks(GreyImage::of(image), faces.front());
    for (unsigned long i = 0; i < expected.num_parts(); ++i)
        EXPECT_EQ(next.part(i), expected.part(i)) << "landmark " << i;
}

// A model of the right layout whose leaves are garbage opens (the leaves are not checked when
// it is opened), but its landmarks, billions of pixels away or no numbers at all, are no answer.
TEST(FaceModel, LandmarksFarOutsideThePhotoAreAnError)
{
    const dlib::array2d<unsigned char> image = test::grey(astronaut());
    std::string error;
    const std::unique_ptr<FaceModel> reference = FaceModel::open(VELM_FACE_MODEL_FILE, &error);
    ASSERT_TRUE(reference) << error;
    const std::vector<dlib::rectangle> faces = dlib::frontal_face_detector(reference->detector())(GreyImage::of(image));
    ASSERT_EQ(faces.size(), 1u);
    const struct {
        const char *what;
        float leaf;
    } rows[] = {
        {"far away", 2.0e3f},
        {"not a number", std::numeric_limits<float>::quiet_NaN()},
        {"infinite", -std::numeric_limits<float>::infinity()},
    };
    for (const auto &row : rows) {
        const std::string path = modelCopy("garbage-leaves.velmmodel");
        setEveryLeaf(path, row.leaf);
        if (::testing::Test::HasFatalFailure())
            return;
        const std::unique_ptr<FaceModel> model = FaceModel::open(path, &error);
        ASSERT_TRUE(model) << row.what << ": " << error;
        std::string why;
        try {
            const dlib::full_object_detection shape = model->landmarks(GreyImage::of(image), faces.front());
            ADD_FAILURE() << row.what << ": an answer, point 36 at " << shape.part(36);
        } catch (const std::runtime_error &e) {
            why = e.what();
        }
        EXPECT_NE(why.find(path), std::string::npos) << row.what << ": " << why;
        EXPECT_NE(why.find("far outside the photo"), std::string::npos) << row.what << ": " << why;
    }
}

// The file rewritten in place over and over (cut to nothing, then written again, as cp does)
// while it is opened: every open ends with a clean error or a whole model, never a crash.
TEST(FaceModel, AModelRewrittenWhileItIsOpenedGivesAnErrorOrAWholeModel)
{
    QFile source(QStringLiteral(VELM_FACE_MODEL_FILE));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const std::string path = modelCopy("rewritten.velmmodel");
    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0};
    std::thread writer([&] {
        while (!stop) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0)
                return;
            for (qsizetype done = 0; done < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.constData() + done, size_t(std::min<qsizetype>(bytes.size() - done, 128 * 1024)));
                if (n <= 0)
                    break;
                done += n;
            }
            ::close(fd);
            ++rewrites;
            // A moment whole, so that opens get past the size check before the next cut.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    for (int i = 0; i < 300; ++i) {
        std::string error;
        const std::unique_ptr<FaceModel> model = FaceModel::open(path, &error);
        if (model) {
            EXPECT_EQ(model->parts(), 68u);
            EXPECT_GT(model->detector().num_detectors(), 0u);
        } else {
            EXPECT_NE(error.find(path), std::string::npos) << error;
        }
    }
    stop = true;
    writer.join();
    EXPECT_GT(rewrites.load(), 0) << "the file was never rewritten meanwhile";
}
