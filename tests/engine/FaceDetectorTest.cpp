// The detection run against a scripted platform detector: the copy it is given, the turn from
// the platform's bottom-left units to upright-photo pixels, the fractions, the missing
// features, and how the answer reaches the delegate.
#include "FaceDetector.h"
#include "FaceFixtures.h"
#include "Log.h"
#include "MainThread.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace velm;

namespace {

// Answers every call with the same script and remembers the images it was given.
struct Script {
    // Locked around each scripted call, so the run and the test can both use the script while a
    // detection is under way.
    std::mutex mutex;
    // A fresh script answers with an empty list, which means no face at all; clearing the optional
    // turns every call into a failure that reports the error below.
    std::optional<std::vector<PlatformFaceFeature>> features = std::vector<PlatformFaceFeature>{};
    // Handed to the caller only when features holds no list, and only if the caller passed
    // somewhere to put it.
    QString error;
    // Every image the detector was handed, in call order; the tests read its size to count the
    // scans and the size of each image scanned.
    QList<QImage> seen;
};

// Shares its Script with the test through a shared_ptr, so the test can still read what was seen
// after the FaceDetector has dropped this object.
class ScriptedDetector : public PlatformFaceDetector {
public:
    explicit ScriptedDetector(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    // Records the image before answering, then returns a copy of the scripted optional as it is,
    // so every call gives the same answer.
    std::optional<std::vector<PlatformFaceFeature>> featuresInImage(const QImage &image, QString *error) override
    {
        std::lock_guard lock(m_script->mutex);
        m_script->seen.append(image);
        if (!m_script->features && error)
            *error = m_script->error;
        return m_script->features;
    }

private:
    std::shared_ptr<Script> m_script;
};

// The factory captures the script by value, so each platform detector the FaceDetector asks for
// answers from this one script; the factory's error argument is left untouched.
std::shared_ptr<FaceDetector> scriptedDetector(const std::shared_ptr<Script> &script)
{
    auto d = std::make_shared<FaceDetector>();
    d->setPlatformDetectorFactory([script](QString *) { return std::make_unique<ScriptedDetector>(script); });
    return d;
}

// Records which message arrived and what it carried, so a test can check the kind, the order and
// the thread of the answer.
class Recorder : public FaceDetectorDelegate {
public:
    // With answersFailure false, faceDetectorDidFail declines the message; the test rows then
    // expect the run to follow with faceDetectorDidNotFindFaces.
    explicit Recorder(bool answersFailure = true) : m_answersFailure(answersFailure) {}
    bool faceDetectorDidFindFaces(const FaceDetectionResult &r) override
    {
        ++*messages;
        calls.append(QStringLiteral("found"));
        result = r;
        // Read inside the callback, while the result still points at a live detector.
        infos = r.faceDetector->facesInfos();
        onMainThread = MainThread::isMainThread();
        return true;
    }
    bool faceDetectorDidNotFindFaces() override
    {
        ++*messages;
        calls.append(QStringLiteral("none"));
        onMainThread = MainThread::isMainThread();
        return true;
    }
    bool faceDetectorDidFail(const QString &why) override
    {
        ++*messages;
        // A declined failure still counts in messages but adds nothing to calls.
        if (!m_answersFailure)
            return false;
        calls.append(QStringLiteral("failed"));
        error = why;
        return true;
    }
    QStringList calls;
    // Every message received; shared so that it can be read after the recorder is gone.
    std::shared_ptr<int> messages = std::make_shared<int>(0);
    FaceDetectionResult result;
    QList<FaceInfo> infos;
    QString error;
    bool onMainThread = false;

private:
    bool m_answersFailure;
};

// A uniform grey photo: only its size and orientation matter to the tests, never its content.
Image greyPhoto(int w, int h, Orientation o = Orientation::Up)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::gray);
    return Image(img, o);
}

// Features left out stay empty optionals; the run is expected to turn each of them into the point
// (0, 0).
PlatformFaceFeature feature(QRectF bounds, std::optional<QPointF> leftEye = {}, std::optional<QPointF> rightEye = {},
                            std::optional<QPointF> mouth = {})
{
    return {bounds, leftEye, rightEye, mouth};
}

// Starts a run, drops the caller's reference at once (as the photo picker does) and pumps the
// main thread until the delegate has been told.
void runToAnswer(std::shared_ptr<FaceDetector> detector, const std::shared_ptr<Recorder> &recorder, const Image &photo)
{
    // The detector is taken by value, so resetting it drops this function's last reference; the
    // answer arrives only if the run keeps the detector alive by itself.
    detector->setDelegate(recorder);
    detector->detectFacesInImage(photo);
    detector.reset();
    // Fails the test if the pump gives up before any message has been recorded.
    ASSERT_TRUE(test::dispatcher()->pumpUntil([&] { return !recorder->calls.isEmpty(); }, 30));
}

void expectPointNear(QPointF actual, QPointF expected, double tolerance, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
}

} // namespace

TEST(FaceDetectorRun, TurnsPlatformUnitsIntoUprightPhotoPixelsAndFractions)
{
    // 3200 x 2400 photo, scanned at its own size. The platform's face (100, 60, 50, 50) from the
    // bottom-left is (100, 2400 - 60 - 50, 50, 50) from the top-left in the photo.
    auto script = std::make_shared<Script>();
    // All points are in the platform's bottom-left units; the photo is 2400 high.
    script->features = std::vector{feature(QRectF(100, 60, 50, 50), QPointF(110, 100), QPointF(140, 100), QPointF(125, 70))};
    auto recorder = std::make_shared<Recorder>();
    runToAnswer(scriptedDetector(script), recorder, greyPhoto(3200, 2400));

    ASSERT_EQ(recorder->calls, QStringList{QStringLiteral("found")});
    EXPECT_TRUE(recorder->onMainThread);
    ASSERT_EQ(recorder->result.faces.size(), 1);
    // y = 2400 - 60 - 50 = 2290, while x, width and height stay the same at a ratio of 1.
    EXPECT_EQ(recorder->result.faces.first(), QRectF(100, 2290, 50, 50));
    EXPECT_DOUBLE_EQ(recorder->result.faceDetector->scaleRatio(), 1.0);
    ASSERT_EQ(recorder->infos.size(), 1);
    const FaceInfo &f = recorder->infos.first();
    EXPECT_EQ(f.bounds, QRectF(100, 2290, 50, 50));
    // Left eye (110, 100) -> photo (110, 2300) -> (0.2, 0.2) of the face.
    expectPointNear(f.leftEyePos, QPointF(0.2, 0.2), 1e-12, "left eye");
    // Right eye (140, 100) -> photo (140, 2300) -> ((140 - 100) / 50, (2300 - 2290) / 50) = (0.8,
    // 0.2); mouth (125, 70) -> (125, 2330) -> (0.5, 0.8).
    expectPointNear(f.rightEyePos, QPointF(0.8, 0.2), 1e-12, "right eye");
    expectPointNear(f.mouthPos, QPointF(0.5, 0.8), 1e-12, "mouth");
    EXPECT_EQ(f.thumbnail.bitmapSize(), QSize(200, 200));
    ASSERT_EQ(script->seen.size(), 1);
    // A single scan, of an image the size of the photo, which agrees with the scale ratio of 1.
    EXPECT_EQ(script->seen.first().size(), QSize(3200, 2400));
}

TEST(FaceDetectorRun, MissingFeaturesAreTheZeroPoint)
{
    auto script = std::make_shared<Script>();
    // 200 x 100 photo: the copy is the photo's size.
    script->features = std::vector{feature(QRectF(10, 10, 40, 40)), feature(QRectF(60, 10, 40, 40), QPointF(70, 40))};
    auto recorder = std::make_shared<Recorder>();
    runToAnswer(scriptedDetector(script), recorder, greyPhoto(200, 100));
    ASSERT_EQ(recorder->infos.size(), 2);
    for (const QPointF &p : {recorder->infos[0].leftEyePos, recorder->infos[0].rightEyePos, recorder->infos[0].mouthPos,
                             recorder->infos[1].rightEyePos, recorder->infos[1].mouthPos})
        EXPECT_EQ(p, QPointF(0, 0));
    EXPECT_NE(recorder->infos[1].leftEyePos, QPointF(0, 0));
    // Faces keep the detector's order.
    EXPECT_EQ(recorder->result.faces, (QList<QRectF>{QRectF(10, 50, 40, 40), QRectF(60, 50, 40, 40)}));
}

TEST(FaceDetectorRun, DetectionCopySizeAndRatio)
{
    struct Row {
        const char *what;
        QSize bitmap;
        Orientation orientation;
        QSize copy;
        double ratio;
    };
    const Row rows[] = {
        {"portrait camera photo, stored landscape, orientation Right", {3264, 2448}, Orientation::Right, {2448, 3264}, 1.0},
        {"smaller photos keep their size", {300, 200}, Orientation::Up, {300, 200}, 1.0},
        {"square", {320, 320}, Orientation::Down, {320, 320}, 1.0},
        {"exactly the copy's size", {1600, 900}, Orientation::Up, {1600, 900}, 1.0},
        {"tall photo up to 2048 keeps its size", {1000, 2000}, Orientation::Up, {1000, 2000}, 1.0},
        {"mirrored quarter turn swaps too", {640, 480}, Orientation::LeftMirrored, {480, 640}, 1.0},
        {"larger than the copy, up to 2048", {1601, 800}, Orientation::Up, {1601, 800}, 1.0},
        {"exactly 2048 keeps its size", {2048, 1536}, Orientation::Up, {2048, 1536}, 1.0},
        {"tall, larger than 2048, turned", {2050, 1000}, Orientation::Left, {1000, 2050}, 1.0},
    };
    // Each row uses a new detector, so no copy or ratio carries over from the row before.
    for (const Row &r : rows) {
        FaceDetector d;
        // A quarter turn, mirrored or not, swaps the copy's width and height; in every row the
        // ratio stays 1.
        const QImage copy = d.resetImage(greyPhoto(r.bitmap.width(), r.bitmap.height(), r.orientation));
        EXPECT_EQ(copy.size(), r.copy) << r.what;
        EXPECT_EQ(copy.format(), QImage::Format_RGB888) << r.what;
        EXPECT_DOUBLE_EQ(d.scaleRatio(), r.ratio) << r.what;
    }
    // An upright photo larger than 2048 pixels is read in place by the detector, as it is.
    for (const QSize size : {QSize(2049, 1000), QSize(4032, 3024), QSize(1000, 2050)}) {
        FaceDetector d;
        const Image photo = greyPhoto(size.width(), size.height());
        const QImage copy = d.resetImage(photo);
        EXPECT_EQ(copy.size(), size);
        // The same pixel buffer proves no copy was made; equal contents alone would not.
        EXPECT_EQ(copy.constBits(), photo.bitmap().constBits()) << "copied";
        EXPECT_DOUBLE_EQ(d.scaleRatio(), 1.0);
    }
}

TEST(FaceDetectorRun, QuarterTurnedPhotoMeasuresHeightsFromItsUprightHeight)
{
    // 3264 x 2448 stored, orientation Right: upright 2448 x 3264, H = 3264, copied at its own
    // size. A face filling the whole copy is the whole upright photo.
    auto script = std::make_shared<Script>();
    // In the copy's bottom-left units the eye at (612, 2448) becomes y = 3264 - 2448 = 816 from
    // the top, so (612 / 2448, 816 / 3264) = (0.25, 0.25).
    script->features = std::vector{feature(QRectF(0, 0, 2448, 3264), QPointF(612, 2448))};
    auto recorder = std::make_shared<Recorder>();
    runToAnswer(scriptedDetector(script), recorder, greyPhoto(3264, 2448, Orientation::Right));
    ASSERT_EQ(recorder->infos.size(), 1);
    const QRectF b = recorder->infos.first().bounds;
    EXPECT_NEAR(b.x(), 0, 1e-9);
    EXPECT_NEAR(b.y(), 0, 1e-9);
    EXPECT_NEAR(b.width(), 2448, 1e-9);
    // The height is the upright height of 3264, not the stored 2448; measuring from the stored
    // height would shift y and clip the face.
    EXPECT_NEAR(b.height(), 3264, 1e-9);
    expectPointNear(recorder->infos.first().leftEyePos, QPointF(0.25, 0.25), 1e-12, "left eye");
}

TEST(FaceDetectorRun, ALargePhotoHandedOverAsItIsMapsBackWhole)
{
    // 2200 x 3000, upright: the detector reads the photo itself. Mapping the whole of it back
    // gives the whole photo exactly.
    QImage white(2200, 3000, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    auto script = std::make_shared<Script>();
    // y = 3000 - 0 - 3000 = 0: a face covering the whole photo maps back onto the whole photo with
    // no offset.
    script->features = std::vector{feature(QRectF(0, 0, 2200, 3000))};
    auto recorder = std::make_shared<Recorder>();
    runToAnswer(scriptedDetector(script), recorder, Image(white));
    ASSERT_EQ(recorder->infos.size(), 1);
    const QRectF b = recorder->infos.first().bounds;
    EXPECT_NEAR(b.x(), 0, 1e-9);
    EXPECT_NEAR(b.y(), 0, 1e-9);
    EXPECT_NEAR(b.width(), 2200, 1e-9);
    EXPECT_NEAR(b.height(), 3000, 1e-9);
}

TEST(FaceDetectorRun, EveryOrientationGivesTheSameUprightCopy)
{
    const QImage upright = test::astronaut().scaled(400, 300);
    FaceDetector d;
    const QImage reference = d.resetImage(Image(upright));
    ASSERT_EQ(reference.size(), QSize(400, 300));
    // Casts 0 to 7 to Orientation; storedFor stores the upright picture the way that orientation
    // describes, and resetImage has to turn it back.
    for (int o = 0; o < 8; ++o) {
        const auto orientation = static_cast<Orientation>(o);
        const QImage copy = d.resetImage(Image(test::storedFor(upright, orientation), orientation));
        ASSERT_EQ(copy.size(), reference.size()) << "orientation " << o;
        // A mean difference below 1 leaves room for resampling to differ while still catching a
        // wrong turn or mirror.
        EXPECT_LT(test::meanAbsDifference(copy, reference), 1.0) << "orientation " << o;
    }
}

TEST(FaceDetectorRun, NoFaceIsAnsweredAsSuch)
{
    auto recorder = std::make_shared<Recorder>();
    // The default script returns an empty list, which is answered as no face.
    runToAnswer(scriptedDetector(std::make_shared<Script>()), recorder, greyPhoto(100, 100));
    EXPECT_EQ(recorder->calls, QStringList{QStringLiteral("none")});
    EXPECT_TRUE(recorder->onMainThread);
}

TEST(FaceDetectorRun, NoFeatureListIsLoggedAndStillAnswered)
{
    QStringList log;
    // Every log line is collected in order to check both the fixed problem message and the
    // factory's error.
    const Log::Sink previous = Log::setSink([&](const QString &line) { log.append(line); });

    struct Row {
        const char *what;
        bool modelMissing;
        bool answersFailure;
        QString expectedCall;
    };
    const Row rows[] = {
        {"no list, failure answered", false, true, QStringLiteral("failed")},
        {"no list, failure not answered: told there is no face", false, false, QStringLiteral("none")},
        {"no platform detector (model missing)", true, true, QStringLiteral("failed")},
    };
    for (const Row &r : rows) {
        log.clear();
        auto detector = std::make_shared<FaceDetector>();
        if (r.modelMissing) {
            // A factory that returns no detector and fills in the error, as when the face model is
            // missing.
            detector->setPlatformDetectorFactory([](QString *error) {
                *error = QStringLiteral("face model not found: /nowhere.dat");
                return std::unique_ptr<PlatformFaceDetector>();
            });
        } else {
            auto script = std::make_shared<Script>();
            // No list at all, rather than an empty one, so the call fails with the scripted error.
            script->features.reset();
            script->error = QStringLiteral("detector broke");
            detector = scriptedDetector(script);
        }
        auto recorder = std::make_shared<Recorder>(r.answersFailure);
        runToAnswer(detector, recorder, greyPhoto(100, 100));
        EXPECT_EQ(recorder->calls, QStringList{r.expectedCall}) << r.what;
        // The same line is expected in all three rows: no list and no detector are logged the same
        // way.
        EXPECT_TRUE(log.contains(QStringLiteral(">>>>>> CIDetector Problem -> openCv not available anymore"))) << r.what;
        if (r.answersFailure) {
            EXPECT_FALSE(recorder->error.isEmpty()) << r.what;
        }
    }
    EXPECT_TRUE(log.contains(QStringLiteral("face model not found: /nowhere.dat")));
    Log::setSink(previous);
}

TEST(FaceDetectorRun, DelegateGoneBeforeTheAnswerIsNotCalled)
{
    auto script = std::make_shared<Script>();
    script->features = std::vector{feature(QRectF(10, 10, 40, 40))};
    auto detector = scriptedDetector(script);
    std::weak_ptr<FaceDetector> weakDetector = detector;
    std::shared_ptr<int> messages;
    {
        auto recorder = std::make_shared<Recorder>();
        // Kept by the test, so the count can still be read after the recorder has been destroyed.
        messages = recorder->messages;
        detector->setDelegate(recorder);
        detector->detectFacesInImage(greyPhoto(100, 100));
        // Both the detector and the recorder lose their last outside reference before anything is
        // pumped.
        detector.reset();
    }
    // The run ends by itself and lets the detector go, without a word to the gone delegate.
    ASSERT_TRUE(test::dispatcher()->pumpUntil([&] { return weakDetector.expired(); }, 30));
    // Zero means none of the three callbacks ran: holding the delegate did not keep the recorder
    // alive.
    EXPECT_EQ(*messages, 0);
}

TEST(FaceDetectorRun, SynchronousRunKeepsTheFacesWithoutMessages)
{
    auto script = std::make_shared<Script>();
    script->features = std::vector{feature(QRectF(10, 10, 40, 40))};
    auto detector = scriptedDetector(script);
    auto recorder = std::make_shared<Recorder>();
    detector->setDelegate(recorder);
    QString error;
    // The faces come back directly and are also kept in facesInfos, but the delegate is never
    // told.
    const auto faces = detector->detectFacesSynchronously(greyPhoto(100, 100), &error);
    ASSERT_TRUE(faces.has_value());
    EXPECT_EQ(faces->size(), 1);
    EXPECT_EQ(detector->facesInfos().size(), 1);
    EXPECT_TRUE(recorder->calls.isEmpty());
    EXPECT_FALSE(detector->useOpenCv());

    // A null Image gives no list and fills in the error.
    EXPECT_FALSE(detector->detectFacesSynchronously(Image(), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}
