// The real detector (dlib and the 68-point model) on the test portrait and on photos composed
// from it: where it finds the eyes and the mouth, small faces, turned photos, several faces,
// no face, and a missing or broken model.
#include "FaceDetector.h"
#include "FaceFixtures.h"
#include "FaceModel.h"
#include "Image.h"
#include "Log.h"
#include "PlatformFaceDetector.h"
#include "RewriteDuringRead.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace velm;

namespace {

// Landmarks land within a few pixels of where a person would put the marker.
constexpr double kFeatureTolerance = 4.0;

QPointF inPhoto(const FaceInfo &f, QPointF fraction)
{
    return QPointF(f.bounds.x() + fraction.x() * f.bounds.width(), f.bounds.y() + fraction.y() * f.bounds.height());
}

QList<FaceInfo> detect(const Image &photo)
{
    FaceDetector detector;
    QString error;
    const auto faces = detector.detectFacesSynchronously(photo, &error);
    EXPECT_TRUE(faces.has_value()) << error.toStdString();
    return faces.value_or(QList<FaceInfo>());
}

void expectNear(QPointF actual, QPointF expected, double tolerance, const std::string &what)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
}

class ModelPath {
public:
    explicit ModelPath(const QString &path) : m_previous(PlatformFaceDetector::modelPath())
    {
        PlatformFaceDetector::setModelPath(path);
    }
    ~ModelPath() { PlatformFaceDetector::setModelPath(m_previous); }

private:
    QString m_previous;
};

// The face module's reads of its model file pass through this program, which exports its own
// pread (tests/CMakeLists.txt): a test writes the file over in the middle of one read, with the
// same bytes and times, so that this one read comes back short. While a file is watched, its
// reads take turns, so that no other read meets the file half written.
struct RewriteDuringRead {
    std::atomic<bool> watching{false};
    std::mutex turns;
    bool armed = false;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t cutFrom = 0;
    std::string path;
    QByteArray bytes;
    timespec times[2]{};
    int cuts = 0;
};
RewriteDuringRead rewriteDuringRead;

} // namespace

extern "C" ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
    using Pread = ssize_t (*)(int, void *, size_t, off_t);
    static const auto real = reinterpret_cast<Pread>(::dlsym(RTLD_NEXT, "pread"));
    RewriteDuringRead &r = rewriteDuringRead;
    struct stat st {};
    if (!r.watching || ::fstat(fd, &st) != 0 || st.st_dev != r.device || st.st_ino != r.inode)
        return real(fd, buf, count, offset);
    std::lock_guard turn(r.turns);
    if (!r.armed || uint64_t(offset) < r.cutFrom)
        return real(fd, buf, count, offset);
    r.armed = false;
    const ssize_t n = test::readWhileRewritten(r.path, r.bytes, r.times, offset, [&] { return real(fd, buf, count, offset); });
    ++r.cuts;
    return n;
}

TEST(DlibFaceDetection, FindsThePortraitsEyesAndMouth)
{
    const QList<FaceInfo> faces = detect(Image(test::astronaut()));
    ASSERT_EQ(faces.size(), 1);
    const FaceInfo &f = faces.first();
    expectNear(inPhoto(f, f.leftEyePos), test::kAstronautEyeL, kFeatureTolerance, "left eye");
    expectNear(inPhoto(f, f.rightEyePos), test::kAstronautEyeR, kFeatureTolerance, "right eye");
    expectNear(inPhoto(f, f.mouthPos), test::kAstronautMouth, kFeatureTolerance, "mouth");
    // The face rectangle holds all three and the chin, the eyes in its upper half; it is as
    // wide as the face (about 117 pixels).
    EXPECT_TRUE(f.bounds.contains(inPhoto(f, f.mouthPos)));
    EXPECT_TRUE(f.bounds.contains(test::kAstronautChin)) << "bottom " << f.bounds.bottom();
    EXPECT_NEAR(f.bounds.width(), 117, 0.12 * 117);
    EXPECT_LT(f.leftEyePos.y(), 0.5);
    EXPECT_LT(f.leftEyePos.x(), f.rightEyePos.x()) << "the left eye is the one nearer the photo's left edge";
    EXPECT_EQ(f.thumbnail.bitmapSize(), QSize(200, 200));
}

TEST(DlibFaceDetection, EveryExifOrientationGivesTheSameUprightPositions)
{
    const QImage upright = test::astronaut();
    QList<FaceInfo> first;
    for (int tag = 1; tag <= 8; ++tag) {
        const Orientation o = Image::fromExif(tag);
        const QString path = test::writeTemp(QStringLiteral("exif-%1.jpg").arg(tag),
                                             test::jpegWithExifOrientation(test::storedFor(upright, o), tag));
        QString error;
        const Image photo = Image::load(path, &error);
        ASSERT_FALSE(photo.isNull()) << error.toStdString();
        ASSERT_EQ(photo.orientation(), Orientation::Up) << "the loader turns the bitmap upright";
        EXPECT_LT(test::meanAbsDifference(photo.bitmap(), upright), 3.0) << "tag " << tag;

        const QList<FaceInfo> faces = detect(photo);
        ASSERT_EQ(faces.size(), 1) << "tag " << tag;
        const FaceInfo &f = faces.first();
        const std::string what = "EXIF orientation " + std::to_string(tag);
        expectNear(inPhoto(f, f.leftEyePos), test::kAstronautEyeL, kFeatureTolerance, what + " left eye");
        expectNear(inPhoto(f, f.rightEyePos), test::kAstronautEyeR, kFeatureTolerance, what + " right eye");
        expectNear(inPhoto(f, f.mouthPos), test::kAstronautMouth, kFeatureTolerance, what + " mouth");
        if (first.isEmpty())
            first = faces;
        expectNear(f.bounds.center(), first.first().bounds.center(), 3.0, what + " face centre");
    }
}

TEST(DlibFaceDetection, TurnedPhotoWithoutExifIsDetectedUpright)
{
    // The same photo handed over as a stored bitmap plus orientation (no loader involved).
    const QImage upright = test::astronaut();
    for (Orientation o : {Orientation::Right, Orientation::LeftMirrored}) {
        const QList<FaceInfo> faces = detect(Image(test::storedFor(upright, o), o));
        ASSERT_EQ(faces.size(), 1) << int(o);
        const FaceInfo &f = faces.first();
        expectNear(inPhoto(f, f.leftEyePos), test::kAstronautEyeL, kFeatureTolerance, "left eye");
        expectNear(inPhoto(f, f.mouthPos), test::kAstronautMouth, kFeatureTolerance, "mouth");
    }
}

TEST(DlibFaceDetection, FaceASixthOfThePhotosWidthIsFound)
{
    // A 3:4 portrait whose face is a sixth of its width, at the detection copy's own size and
    // on a 12 MP photo, where the badge on the suit makes a weak window of its own. The face
    // is found once.
    const struct {
        QSize size;
        double faceCentreY;  // as a share of the height
    } rows[] = {{{1200, 1600}, 0.4375}, {{3024, 4032}, 0.4}};
    for (const auto &r : rows) {
        const QImage portrait = test::astronaut();
        QImage photo(r.size, QImage::Format_ARGB32_Premultiplied);
        photo.fill(QColor(138, 143, 150));
        const double k = r.size.width() / 6.0 / 117.0;  // the portrait's face is about 117 pixels wide
        const QRectF placed(r.size.width() / 2.0 - 220 * k, r.size.height() * r.faceCentreY - 130 * k, 512 * k, 512 * k);
        QPainter p(&photo);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(placed, portrait);
        p.end();

        const QList<FaceInfo> faces = detect(Image(photo));
        ASSERT_EQ(faces.size(), 1) << r.size.width() << " x " << r.size.height();
        const FaceInfo &f = faces.first();
        auto expected = [&](QPointF q) { return placed.topLeft() + q * k; };
        // The landmarks are taken on the detection copy, a copy pixel 1 to 2.5 photo pixels.
        const double tolerance = std::max(k, r.size.height() / FaceDetector::kDetectionSide) * kFeatureTolerance;
        expectNear(inPhoto(f, f.leftEyePos), expected(test::kAstronautEyeL), tolerance, "left eye");
        expectNear(inPhoto(f, f.rightEyePos), expected(test::kAstronautEyeR), tolerance, "right eye");
        expectNear(inPhoto(f, f.mouthPos), expected(test::kAstronautMouth), tolerance, "mouth");
    }
}

TEST(DlibFaceDetection, SmallFacesOfSeveralPeopleAreFound)
{
    // Faces from 5 % of the photo's longer side up: on a 12 MP photo of two people and on a
    // small wide one, on a plain and on a noisy background. Each face is found once, with its
    // eyes and mouth where the portrait has them, scaled.
    struct Row {
        const char *what;
        QSize size;
        double faceWidth;
        QList<QPointF> centres;
        bool noisy;
    };
    const Row rows[] = {
        {"4032 x 3024, two faces of 9 % of the width", {4032, 3024}, 363, {{1008, 1512}, {3024, 1400}}, true},
        {"4032 x 3024, two faces of 8 % on grey", {4032, 3024}, 323, {{1000, 1300}, {2900, 1700}}, false},
        {"1024 x 512, two faces of 6 %", {1024, 512}, 61, {{256, 256}, {768, 240}}, false},
        {"1024 x 512 on noise, faces of 5.5 %", {1024, 512}, 56, {{300, 250}, {700, 260}}, true},
        {"3024 x 4032 portrait, one face of 5.5 %", {3024, 4032}, 222, {{1500, 1200}}, true},
    };
    for (const Row &r : rows) {
        QList<test::PlacedPortrait> placed;
        const QImage photo = test::peopleAt(r.size, r.faceWidth, r.centres, r.noisy, &placed);
        const QList<FaceInfo> faces = detect(Image(photo));
        ASSERT_EQ(faces.size(), r.centres.size()) << r.what;
        for (const test::PlacedPortrait &person : placed) {
            const QPointF eye = person.map(test::kAstronautEyeL);
            const FaceInfo *match = nullptr;
            for (const FaceInfo &f : faces)
                if (f.bounds.contains(eye))
                    match = &f;
            ASSERT_NE(match, nullptr) << r.what << ": no face around the eye at " << eye.x() << "," << eye.y();
            // A copy pixel is up to 2.5 photo pixels; the landmarks keep their few copy pixels.
            const double tolerance = std::max(person.k, std::max(r.size.width(), r.size.height()) / FaceDetector::kDetectionSide) *
                                     kFeatureTolerance * 1.5;
            expectNear(inPhoto(*match, match->leftEyePos), eye, tolerance, std::string(r.what) + " left eye");
            expectNear(inPhoto(*match, match->rightEyePos), person.map(test::kAstronautEyeR), tolerance,
                       std::string(r.what) + " right eye");
            expectNear(inPhoto(*match, match->mouthPos), person.map(test::kAstronautMouth), tolerance,
                       std::string(r.what) + " mouth");
        }
    }
}

TEST(DlibFaceDetection, FacesOfVeryDifferentStrengthInOnePhotoAreBothFound)
{
    // Two people on one photo: the portrait's head as it is, and beside it the same head
    // blurred (taken down six times and back up) or turned away (squeezed to 55 % of its
    // width). dlib scores the second a fifth of the first or less; both are faces.
    const QImage head = test::astronaut().copy(75, 0, 300, 360);
    const QImage blurred = head.scaled(50, 60, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .scaled(300, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage turned = head.scaled(165, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPointF eye = test::kAstronautEyeL - QPointF(75, 0);  // in the head's pixels
    const struct {
        const char *what;
        QImage weak;
        double squeeze;
    } rows[] = {{"blurred", blurred, 1.0}, {"turned", turned, 0.55}};
    for (const auto &r : rows) {
        QImage photo = test::peopleAt(QSize(1300, 670), 0, {}, true);
        QPainter p(&photo);
        p.drawImage(QPoint(80, 120), head);
        p.drawImage(QPoint(800, 100), r.weak);
        p.end();
        const QList<FaceInfo> faces = detect(Image(photo));
        ASSERT_EQ(faces.size(), 2) << r.what;
        for (const QPointF at : {QPointF(80, 120) + eye, QPointF(800 + eye.x() * r.squeeze, 100 + eye.y())}) {
            const bool found = std::any_of(faces.begin(), faces.end(), [&](const FaceInfo &f) { return f.bounds.contains(at); });
            EXPECT_TRUE(found) << r.what << ": no face around the eye at " << at.x() << "," << at.y();
        }
    }
}

TEST(DlibFaceDetection, ADarkenedTurnedPortraitWithAPendantIsOneFace)
{
    // The portrait with a pendant beside the jaw that holds a small picture of the face,
    // darkened by half and turned by 8 degrees, at its size and enlarged to 4000 pixels. The
    // pendant is a part of the head and the badge on the suit no face: one face, round the eyes.
    QImage portrait = test::astronaut();
    {
        const QImage small = portrait.copy(150, 40, 140, 140).scaled(36, 36, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter p(&portrait);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 170, 60));
        p.drawEllipse(QRectF(289, 147, 42, 42));
        p.setClipRegion(QRegion(QRect(292, 150, 36, 36), QRegion::Ellipse));
        p.drawImage(QPointF(292, 150), small);
    }
    for (int y = 0; y < portrait.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(portrait.scanLine(y));
        for (int x = 0; x < portrait.width(); ++x)
            line[x] = qRgba(qRed(line[x]) / 2, qGreen(line[x]) / 2, qBlue(line[x]) / 2, qAlpha(line[x]));
    }
    const QTransform turn = QImage::trueMatrix(QTransform().rotate(8), portrait.width(), portrait.height());
    const QImage turned = portrait.transformed(QTransform().rotate(8), Qt::SmoothTransformation);
    const QPointF eyes = turn.map((test::kAstronautEyeL + test::kAstronautEyeR) / 2);
    const double k = 4000.0 / std::max(turned.width(), turned.height());
    const struct {
        const char *what;
        QImage photo;
        double scale;
    } rows[] = {{"at its size", turned, 1.0},
                {"enlarged to 4000 pixels", turned.scaled(turned.size() * k, Qt::KeepAspectRatio, Qt::SmoothTransformation), k}};
    for (const auto &r : rows) {
        const QList<FaceInfo> faces = detect(Image(r.photo));
        ASSERT_EQ(faces.size(), 1) << r.what;
        EXPECT_TRUE(faces.first().bounds.contains(eyes * r.scale)) << r.what;
    }
}

TEST(DlibFaceDetection, LargeFaceInASmallPhotoIsFound)
{
    // Photos whose face is a large share of a small picture: the detector enlarges them for
    // small faces, and must still find the large one.
    const QImage portrait = test::astronaut();
    const struct {
        const char *what;
        QImage photo;
        QPointF eye;  // the left eye in the photo
    } rows[] = {
        {"portrait at 256 x 256", portrait.scaled(256, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
         test::kAstronautEyeL / 2},
        {"head at 150 x 180", portrait.copy(75, 0, 300, 360).scaled(150, 180, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
         (test::kAstronautEyeL - QPointF(75, 0)) / 2},
        {"close-up of the face, 200 x 240", portrait.copy(120, 20, 200, 240), test::kAstronautEyeL - QPointF(120, 20)},
    };
    for (const auto &r : rows) {
        const QList<FaceInfo> faces = detect(Image(r.photo));
        ASSERT_EQ(faces.size(), 1) << r.what;
        EXPECT_TRUE(faces.first().bounds.contains(r.eye)) << r.what;
        expectNear(inPhoto(faces.first(), faces.first().leftEyePos), r.eye, kFeatureTolerance, r.what);
    }
}

TEST(DlibFaceDetection, NoFaceOnPhotosWithoutOne)
{
    const QImage noise = test::peopleAt(QSize(4032, 3024), 0, {}, true);
    EXPECT_TRUE(detect(Image(noise)).isEmpty()) << "noise";
    EXPECT_TRUE(detect(Image(test::gradientPhoto(QSize(1024, 512)))).isEmpty()) << "gradient";
}

TEST(DlibFaceDetection, TwoFacesAndNoFace)
{
    const QImage two = test::headsAt(QSize(640, 360), {QPoint(0, 0), QPoint(330, 0)});
    const QList<FaceInfo> faces = detect(Image(two));
    ASSERT_EQ(faces.size(), 2);
    // One face in each half, each with its own eyes.
    const bool firstIsLeft = faces[0].bounds.center().x() < faces[1].bounds.center().x();
    const FaceInfo &left = faces[firstIsLeft ? 0 : 1];
    const FaceInfo &right = faces[firstIsLeft ? 1 : 0];
    EXPECT_LT(left.bounds.right(), 330);
    EXPECT_GT(right.bounds.left(), 330);
    expectNear(inPhoto(right, right.leftEyePos) - inPhoto(left, left.leftEyePos), QPointF(330, 0), 3.0,
               "the same eye, one head apart");

    EXPECT_TRUE(detect(Image(test::gradientPhoto(QSize(800, 600)))).isEmpty());
}

TEST(DlibFaceDetection, MissingOrBrokenModelIsAClearErrorNotAHang)
{
    const QString garbage = test::writeTemp(QStringLiteral("broken.dat"), QByteArray("not a landmark model\n").repeated(50));
    const QString truncated = [] {
        QFile model(QString::fromLatin1(PlatformFaceDetector::kDefaultModelPath));
        model.open(QIODevice::ReadOnly);
        return test::writeTemp(QStringLiteral("truncated.dat"), model.read(4096));
    }();
    struct Row {
        const char *what;
        QString path;
        const char *mentions;
    };
    const Row rows[] = {
        {"missing", QStringLiteral("/nonexistent/shape_predictor.dat"), "not found"},
        {"a folder", test::tempDir(), "not readable"},
        {"not a model", garbage, "unreadable"},
        {"truncated", truncated, "unreadable"},
    };
    const Log::Sink previous = Log::setSink([](const QString &) {});
    for (const Row &r : rows) {
        ModelPath use(r.path);
        QString error;
        EXPECT_EQ(PlatformFaceDetector::create(&error), nullptr) << r.what;
        EXPECT_TRUE(error.contains(r.path)) << r.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(r.mentions))) << r.what << ": " << error.toStdString();

        // A run with that model answers its delegate.
        struct Answer : FaceDetectorDelegate {
            bool faceDetectorDidFail(const QString &why) override
            {
                error = why;
                return true;
            }
            QString error;
        };
        auto answer = std::make_shared<Answer>();
        auto detector = std::make_shared<FaceDetector>();
        detector->setDelegate(answer);
        detector->detectFacesInImage(Image(test::astronaut()));
        detector.reset();
        ASSERT_TRUE(test::dispatcher()->pumpUntil([&] { return !answer->error.isEmpty(); }, 30)) << r.what;
        EXPECT_TRUE(answer->error.contains(r.path)) << r.what;
    }
    Log::setSink(previous);
}

TEST(DlibFaceDetection, DetectorsOnSeveralThreadsShareOneModel)
{
    // Four runs at once, each with its own detector object: all find the same face.
    struct Count : FaceDetectorDelegate {
        bool faceDetectorDidFindFaces(const FaceDetectionResult &r) override
        {
            centres.append(r.faces.first().center());
            return true;
        }
        QList<QPointF> centres;
    };
    PlatformFaceDetector::preload();
    auto count = std::make_shared<Count>();
    const Image photo(test::astronaut());
    for (int i = 0; i < 4; ++i) {
        auto detector = std::make_shared<FaceDetector>();
        detector->setDelegate(count);
        detector->detectFacesInImage(photo);
    }
    ASSERT_TRUE(test::dispatcher()->pumpUntil([&] { return count->centres.size() == 4; }, 60));
    for (const QPointF &c : count->centres)
        EXPECT_EQ(c, count->centres.first());
}

TEST(DlibFaceDetection, ExitingWhileTheModelLoadsIsClean)
{
    // The program ends while the module opens or the model loads (its detector's filters are
    // computed with LAPACK): the exit must not unload the libraries under that thread. The
    // children end at several moments after the module appears, since the window is a few
    // milliseconds wide.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto exitWhileLoading = [](int afterMs) {
        PlatformFaceDetector::preload();
        for (int i = 0; i < 2000; ++i) {
            QFile maps(QStringLiteral("/proc/self/maps"));
            if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libvelm_faces"))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        std::exit(0);
    };
    for (int afterMs = 0; afterMs < 30; ++afterMs)
        EXPECT_EXIT(exitWhileLoading(afterMs), ::testing::ExitedWithCode(0), "") << afterMs << " ms after";
}

TEST(DlibFaceDetection, AModelWrittenOverWhileAFacesLandmarksAreReadLosesThatFaceAlone)
{
    // The model file is written over (and left as it was) while the landmarks of one of two
    // faces are read: that face is left out with an error naming the file, the other is given
    // as before, and the next detection gives both again.
    const QString path = test::tempDir() + QStringLiteral("/rewritten-while-read.velmmodel");
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(PlatformFaceDetector::modelPath(), path));
    ModelPath use(path);
    QString error;
    const std::unique_ptr<PlatformFaceDetector> detector = PlatformFaceDetector::create(&error);
    ASSERT_TRUE(detector) << error.toStdString();
    const QImage two = test::headsAt(QSize(640, 360), {QPoint(0, 0), QPoint(330, 0)}).convertToFormat(QImage::Format_RGB888);
    const auto before = detector->featuresInImage(two, &error);
    ASSERT_TRUE(before.has_value()) << error.toStdString();
    ASSERT_EQ(before->size(), 2u);

    RewriteDuringRead &r = rewriteDuringRead;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    r.bytes = file.readAll();
    ASSERT_GE(size_t(r.bytes.size()), sizeof(FaceModelHeader));
    FaceModelHeader h;
    std::memcpy(&h, r.bytes.constData(), sizeof h);
    struct stat st {};
    ASSERT_EQ(::stat(file.encodeName(path).constData(), &st), 0);
    r.path = QFile::encodeName(path).toStdString();
    r.device = st.st_dev;
    r.inode = st.st_ino;
    r.times[0] = st.st_atim;
    r.times[1] = st.st_mtim;
    // Half-way through the leaves: the run has added leaves of the cascades before.
    r.cutFrom = h.leavesOffset + (h.fileSize - h.leavesOffset) / 2;
    r.cuts = 0;
    r.armed = true;
    r.watching = true;
    QString why;
    const auto cut = detector->featuresInImage(two, &why);
    r.watching = false;
    r.bytes.clear();
    ASSERT_EQ(r.cuts, 1) << "no read reached the middle of the leaves";
    ASSERT_TRUE(cut.has_value()) << "the whole detection failed: " << why.toStdString();
    ASSERT_EQ(cut->size(), 1u);
    EXPECT_TRUE(why.contains(path)) << why.toStdString();
    EXPECT_TRUE(why.contains(QLatin1String("1 of 2"))) << why.toStdString();
    const PlatformFaceFeature &kept = cut->front();
    const auto same = [&](const PlatformFaceFeature &f) {
        return f.bounds == kept.bounds && f.leftEyePosition == kept.leftEyePosition && f.mouthPosition == kept.mouthPosition;
    };
    EXPECT_TRUE(std::any_of(before->begin(), before->end(), same)) << "the face given is not as it was";

    QString next;
    const auto again = detector->featuresInImage(two, &next);
    ASSERT_TRUE(again.has_value()) << next.toStdString();
    EXPECT_EQ(again->size(), 2u);
    EXPECT_TRUE(next.isEmpty()) << next.toStdString();
}
