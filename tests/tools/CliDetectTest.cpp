// The command line's own road through face detection: "detect", and "caricature" without a
// marker file on a portrait, on a photo with two faces and on a photo with none.
#include "ChoicesManager.h"
#include "CliRun.h"
#include "FaceDetector.h"
#include "SourcePhoto.h"
#include "PlatformFaceDetector.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

using namespace velm;

namespace {

using Result = test::CliResult;
using test::runCli;

// Writes the image into the temporary directory under name and returns the path whether or not the
// save worked; a failed save only shows up later, when the command line cannot read the file.
QString savePng(const QString &name, const QImage &image)
{
    const QString path = test::tempDir() + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

// Converted to premultiplied ARGB, the same format as the canvas that twoHeads draws the head
// crops onto.
QImage portrait()
{
    return QImage(test::dataPath(QStringLiteral("astronaut.png"))).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Two heads of the portrait: one on the photo's centre, one at its left edge.
QImage twoHeads()
{
    // A 300 x 360 head crop drawn at x 0 and x 350 on a 1000-wide canvas: the heads' centres fall
    // near x 150 and x 500, so the second lies on the photo's centre and the first at its left
    // edge.
    const QImage head = portrait().copy(75, 0, 300, 360);
    QImage img(1000, 360, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(190, 186, 182));
    QPainter p(&img);
    p.drawImage(0, 0, head);
    p.drawImage(350, 0, head);
    return img;
}

// Reads a JSON [x, y] pair; a missing or short array gives 0 for the absent coordinates, so a
// malformed reply fails the position checks rather than crashing.
QPointF point(const QJsonValue &v)
{
    const QJsonArray a = v.toArray();
    return QPointF(a.at(0).toDouble(), a.at(1).toDouble());
}

} // namespace

TEST(CliDetect, PrintsFacesAsJsonInPhotoPixels)
{
    // The portrait is 512 x 512; the eyes and mouth are checked to within 4 pixels of their places
    // in the photo's own pixels, not the working photo's.
    const Result res = runCli({"detect", test::dataPath("astronaut.png")});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    QJsonParseError parseError;
    const QJsonObject doc = QJsonDocument::fromJson(res.out.toUtf8(), &parseError).object();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << res.out.toStdString();
    EXPECT_EQ(doc.value("width").toInt(), 512);
    EXPECT_EQ(doc.value("height").toInt(), 512);
    const QJsonArray faces = doc.value("faces").toArray();
    ASSERT_EQ(faces.size(), 1);
    const QJsonObject face = faces.at(0).toObject();
    EXPECT_EQ(face.value("bounds").toArray().size(), 4);
    const QPointF eyeL = point(face.value("leftEye")), eyeR = point(face.value("rightEye"));
    const QPointF mouth = point(face.value("mouth"));
    EXPECT_NEAR(eyeL.x(), 204, 4);
    EXPECT_NEAR(eyeL.y(), 101, 4);
    EXPECT_NEAR(eyeR.x(), 247, 4);
    EXPECT_NEAR(eyeR.y(), 103, 4);
    EXPECT_NEAR(mouth.x(), 224, 4);
    EXPECT_NEAR(mouth.y(), 145, 4);
}

TEST(CliDetect, NoFaceIsAnEmptyListAndErrorsAreOneLine)
{
    QImage plain(400, 300, QImage::Format_RGB32);
    plain.fill(QColor(120, 130, 140));
    // A flat colour holds no face: the run still succeeds (code 0) and prints an empty faces list.
    const Result none = runCli({"detect", savePng("plain.png", plain)});
    ASSERT_EQ(none.code, 0) << none.err.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(none.out.toUtf8()).object().value("faces").toArray().isEmpty());

    // No photo argument is a usage error (code 2); an unreadable photo is a failure (code 1) whose
    // message trimmed holds no newline.
    const Result usage = runCli({"detect"});
    EXPECT_EQ(usage.code, 2);
    const Result missing = runCli({"detect", "/nonexistent/photo.png"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err.trimmed().count(QLatin1Char('\n')), 0);
}

TEST(CliDetect, MissingModelIsAClearError)
{
    // The model path is shared by the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const QString previous = PlatformFaceDetector::modelPath();
    PlatformFaceDetector::setModelPath(QStringLiteral("/nonexistent/landmarks.dat"));
    const QString out = test::tempDir() + QStringLiteral("/none.png");
    for (const QStringList &args : {QStringList{"detect", test::dataPath("astronaut.png")},
                                    QStringList{"caricature", test::dataPath("astronaut.png"), "-o", out}}) {
        const Result res = runCli(args);
        EXPECT_EQ(res.code, 1) << args.first().toStdString();
        EXPECT_TRUE(res.err.contains(QLatin1String("/nonexistent/landmarks.dat"))) << res.err.toStdString();
    }
    // The caricature run must fail before writing anything to out.
    EXPECT_FALSE(QFile::exists(out));
    PlatformFaceDetector::setModelPath(previous);
}

TEST(CliDetect, AModelWhoseLandmarksFallFarOutsideThePhotoIsAnError)
{
    const QString damaged = test::tempDir() + QStringLiteral("/garbage-leaves.velmmodel");
    QFile::remove(damaged);
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(PlatformFaceDetector::kDefaultModelPath), damaged));
    {
        // The trees' leaves are most of the file and run to its end: its last third, written
        // over with offsets a face never has, keeps the layout whole.
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Two thirds of the file, rounded down to a multiple of 4 so the floats written start on a
        // float boundary: a 1000-byte file gives 1000 / 3 = 333, * 2 = 666, / 4 = 166, * 4 = 664,
        // then (1000 - 664) / 4 = 84 floats ending exactly at byte 1000.
        const qint64 from = f.size() / 3 * 2 / 4 * 4;
        ASSERT_TRUE(f.seek(from));
        const std::vector<float> far(size_t((f.size() - from) / 4), 2.0e3f);
        const qint64 bytes = qint64(far.size() * sizeof(float));
        ASSERT_EQ(f.write(reinterpret_cast<const char *>(far.data()), bytes), bytes);
    }
    const QString previous = PlatformFaceDetector::modelPath();
    PlatformFaceDetector::setModelPath(damaged);
    const Result res = runCli({"detect", test::dataPath("astronaut.png")});
    // Restored before any check, so the damaged model is never left in place for later tests.
    PlatformFaceDetector::setModelPath(previous);
    EXPECT_EQ(res.code, 1) << res.out.toStdString();
    // On this failure nothing, not even partial JSON, goes to standard output; the single-line
    // error names the file and the reason.
    EXPECT_TRUE(res.out.isEmpty()) << res.out.toStdString();
    EXPECT_TRUE(res.err.contains(damaged)) << res.err.toStdString();
    EXPECT_TRUE(res.err.contains(QLatin1String("far outside the photo"))) << res.err.toStdString();
    EXPECT_EQ(res.err.trimmed().count(QLatin1Char('\n')), 0) << res.err.toStdString();
}

TEST(CliCaricature, WithoutMarkersTheFaceIsFoundCroppedAndWarped)
{
    const QString out = test::tempDir() + QStringLiteral("/auto.png");
    const Result res = runCli({"caricature", test::dataPath("astronaut.png"), "-o", out});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    EXPECT_TRUE(res.err.isEmpty()) << res.err.toStdString();

    const PhotoState &s = ChoicesManager::sharedManager().state();
    EXPECT_FALSE(s.noFaceDetected);
    // The working photo is the phone's, with the face at its fixed place and size.
    ASSERT_EQ(s.originalImage.bitmapSize(), QSize(640, 960));
    // The face takes a fixed share of the 640 x 960 working photo: 448 = 0.7 * 640 wide, centred
    // at x 320 and at y 460.8 = 0.48 * 960.
    EXPECT_NEAR(s.faceRect.width(), 448, 0.01);
    EXPECT_NEAR(s.faceRect.center().x(), 320, 0.01);
    EXPECT_NEAR(s.faceRect.center().y(), 460.8, 0.01);
    // Markers in working-photo pixels, inside the face.
    EXPECT_TRUE(s.faceRect.contains(s.eyeLPos));
    EXPECT_TRUE(s.faceRect.contains(s.eyeRPos));
    EXPECT_TRUE(s.faceRect.contains(s.mouthPos));
    EXPECT_LT(s.eyeLPos.x(), s.eyeRPos.x());
    EXPECT_LT(s.eyeLPos.y(), s.mouthPos.y());
    // The chin lies beyond the mouth, 0.65 mouth-to-eye-midpoint distances on.
    const QPointF mid = (s.eyeLPos + s.eyeRPos) / 2;
    // The chin is derived, not detected: 0.65 of the eye-midpoint-to-mouth vector added to the
    // mouth.
    const QPointF chinExpected = s.mouthPos + 0.65 * (s.mouthPos - mid);
    EXPECT_NEAR(s.chinPos.x(), chinExpected.x(), 0.01);
    EXPECT_NEAR(s.chinPos.y(), chinExpected.y(), 0.01);

    const QImage result(out);
    ASSERT_EQ(result.size(), QSize(640, 960));
    const QImage working = s.originalImage.bitmap();
    const QRect face = s.faceRect.toAlignedRect();
    // The warp changes the face by a mean of more than 3 levels while an 80 x 80 corner far from
    // it stays within 1.5 levels of the working photo.
    EXPECT_GT(test::meanAbsDifference(result, working, face), 3.0) << "the face is warped";
    EXPECT_LT(test::meanAbsDifference(result, working, QRect(0, 0, 80, 80)), 1.5) << "far corners are not";
}

TEST(CliCaricature, SeveralFacesTakeTheOneNearestTheCentre)
{
    const QImage photo = twoHeads();
    const QString out = test::tempDir() + QStringLiteral("/two.png");
    const QString path = savePng("two-heads.png", photo);
    const Result res = runCli({"caricature", path, "-o", out});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();

    // The working photo is the crop around the head drawn at x 350 (nearer the centre, 500),
    // found as the command line finds it: on the detection copy, in the photo's pixels.
    const PhotoState &s = ChoicesManager::sharedManager().state();
    // Repeats the command line's own detection: read the photo, detect on its detection copy, then
    // map the faces back to the photo's pixels with the copy's upright size.
    FaceDetector detector;
    QString error;
    const SourcePhoto source = SourcePhoto::read(path, &error);
    const Image copy = source.detectionCopy(&error);
    auto faces = detector.detectFacesSynchronously(copy, &error);
    ASSERT_TRUE(faces && faces->size() == 2);
    faces = source.facesInPhoto(*faces, copy.uprightSize());
    // With heads centred near x 150 and x 500, the face with the larger centre x is the one
    // nearest the photo's centre at 500.
    const QRectF centred = faces->at(0).bounds.center().x() > faces->at(1).bounds.center().x() ? faces->at(0).bounds
                                                                                             : faces->at(1).bounds;
    EXPECT_GT(centred.center().x(), 350);
    // The crop the command line should have made around that face; its bitmap and face rectangle
    // must match the run's working photo almost exactly.
    const auto expected = FaceDetector::cropAroundFace(Image(photo), centred, DeviceProfile::phone());
    EXPECT_LT(test::meanAbsDifference(s.originalImage.bitmap(), expected.image.bitmap()), 0.5);
    EXPECT_NEAR(s.faceRect.x(), expected.faceRect.x(), 1e-6);
}

TEST(CliCaricature, NoFaceTakesTheCentredCropAndTheDefaultSquare)
{
    // A diagonal gradient with no face in it, 900 x 1200.
    QImage photo(900, 1200, QImage::Format_RGB32);
    QPainter p(&photo);
    QLinearGradient g(0, 0, 900, 1200);
    g.setColorAt(0, QColor(210, 200, 190));
    g.setColorAt(1, QColor(70, 90, 120));
    p.fillRect(photo.rect(), g);
    p.end();
    const QString out = test::tempDir() + QStringLiteral("/noface.png");
    const Result res = runCli({"caricature", savePng("gradient.png", photo), "-o", out});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    // Finding no face is not an error: the run succeeds and prints a single-line notice.
    EXPECT_TRUE(res.err.contains(QLatin1String("no face found"))) << res.err.toStdString();
    EXPECT_EQ(res.err.trimmed().count(QLatin1Char('\n')), 0);

    const PhotoState &s = ChoicesManager::sharedManager().state();
    EXPECT_TRUE(s.noFaceDetected);
    // With no face, the face rectangle is a fixed 440-pixel square at (106, 172) in the working
    // photo.
    EXPECT_EQ(s.faceRect, QRectF(106, 172, 440, 440));
    // The markers sit at their default places in the square.
    EXPECT_NEAR(s.eyeLPos.x(), 106 + 440.0 / 3, 0.01);
    EXPECT_NEAR(s.eyeLPos.y(), 172 + 440.0 / 3, 0.01);
    EXPECT_NEAR(s.eyeRPos.x(), 106 + 2 * 440.0 / 3, 0.01);
    EXPECT_NEAR(s.mouthPos.x(), 106 + 220, 0.01);
    EXPECT_NEAR(s.mouthPos.y(), 172 + 5 * 440.0 / 6, 0.01);
    EXPECT_EQ(QImage(out).size(), QSize(640, 960));
}

TEST(CliCaricature, TabletDeviceGivesTheTabletWorkingPhoto)
{
    const QString out = test::tempDir() + QStringLiteral("/tablet.png");
    // The tablet profile gives a 768 x 1024 working photo with the face 460.8 = 0.6 * 768 wide;
    // filter 12 is passed through and must not change the output size.
    const Result res = runCli({"caricature", test::dataPath("astronaut.png"), "-o", out, "--device", "tablet", "--filter", "12"});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    EXPECT_EQ(QImage(out).size(), QSize(768, 1024));
    EXPECT_NEAR(ChoicesManager::sharedManager().faceRect().width(), 460.8, 0.01);
}
