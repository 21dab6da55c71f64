// The ageing filter on close-ups of real people, on the command line's road: faces of dlib's
// example group photo of bald men (read from the installed package), each cut tight with the
// crown touching the photo's top edge, so that the working photo has a band of fill above the
// head. The fill and the wall beside the head keep the colour the ageing's final desaturation
// gives them: measured against the plain caricature of the same close-up, desaturated as the
// ageing documents it (each channel pulled 60 % of the way to the pixel's mean).
#include "ChoicesManager.h"
#include "CliRun.h"
#include "FaceDetector.h"
#include "Log.h"
#include "Settings.h"
#include "SourcePhoto.h"
#include "TestEnvironment.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

using namespace velm;

namespace {

QString exampleFaces(const QString &name)
{
    return QStringLiteral(VELM_DLIB_EXAMPLE_FACES "/") + name;
}

struct Colour {
    double r = 0, g = 0, b = 0;
};

Colour meanOf(const QImage &img, const QRect &area)
{
    const test::ChannelMeans m = test::regionMean(img, area);
    return {m.r, m.g, m.b};
}

Colour desaturated(Colour c)
{
    const double g = (c.r + c.g + c.b) / 3;
    return {c.r - (c.r - g) * 0.6, c.g - (c.g - g) * 0.6, c.b - (c.b - g) * 0.6};
}

double distance(Colour a, Colour b)
{
    return std::hypot(a.r - b.r, a.g - b.g, a.b - b.b);
}

// The faces of a picture as the command line finds them, in its own pixels.
QList<FaceInfo> facesIn(const QImage &picture)
{
    const SourcePhoto source{Image(picture)};
    QString error;
    const Image copy = source.detectionCopy(&error);
    FaceDetector detector;
    const auto faces = detector.detectFacesSynchronously(copy, &error);
    EXPECT_TRUE(faces.has_value()) << error.toStdString();
    return faces ? source.facesInPhoto(*faces, copy.uprightSize()) : QList<FaceInfo>{};
}

class CliAgeingCloseUp : public ::testing::Test {
protected:
    void SetUp() override { m_previous = Log::setSink([](const QString &) {}); }
    void TearDown() override { Log::setSink(m_previous); }
    Log::Sink m_previous;
};

struct CloseUp {
    const char *what;
    QRect cut;  // of dlib's photo of bald men: the crown touches the top edge
};

} // namespace

TEST_F(CliAgeingCloseUp, TheFillAboveTheHeadAndTheWallKeepTheirDesaturatedColour)
{
    const QImage group(exampleFaces(QStringLiteral("bald_guys.jpg")));
    ASSERT_FALSE(group.isNull()) << "dlib's example photos (libdlib-dev) not found";
    const CloseUp closeUps[] = {
        {"a bald crown between a light and a dark wall", QRect(973, 654, 333, 362)},
        {"short hair cut by the top edge on a light wall", QRect(286, 1167, 348, 377)},
        {"a balding crown before a warm striped wall", QRect(814, 339, 292, 317)},
    };
    for (const CloseUp &c : closeUps) {
        SCOPED_TRACE(c.what);
        // Enlarged to a profile picture's size, as a phone shows it.
        const QImage photo = group.copy(c.cut).scaledToWidth(420, Qt::SmoothTransformation);
        const QString name = QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString path = test::tempDir() + QStringLiteral("/%1.png").arg(name);
        ASSERT_TRUE(photo.save(path));

        Settings::clear();
        const QString plainOut = test::tempDir() + QStringLiteral("/%1-plain.png").arg(name);
        const auto plainRun = test::runCli({QStringLiteral("caricature"), path, QStringLiteral("-o"), plainOut});
        ASSERT_EQ(plainRun.code, 0) << plainRun.err.toStdString();
        const PhotoState state = ChoicesManager::sharedManager().state();
        ASSERT_FALSE(state.noFaceDetected) << "the close-up's face is found";
        Settings::clear();
        const QString agedOut = test::tempDir() + QStringLiteral("/%1-aged.png").arg(name);
        const auto agedRun = test::runCli(
            {QStringLiteral("caricature"), path, QStringLiteral("-o"), agedOut, QStringLiteral("--filter"), QStringLiteral("8")});
        ASSERT_EQ(agedRun.code, 0) << agedRun.err.toStdString();
        const QImage plain = QImage(plainOut).convertToFormat(QImage::Format_RGB32);
        const QImage aged = QImage(agedOut).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(aged.size(), QSize(640, 960));
        ASSERT_EQ(plain.size(), aged.size());

        // Where the close-up lies in the working photo: placed around the face the command line
        // found in it.
        const QList<FaceInfo> faces = facesIn(photo);
        ASSERT_EQ(faces.size(), 1);
        const FaceDetector::Placement place =
            FaceDetector::placementAroundFace(QSizeF(photo.size()), faces.first().bounds, DeviceProfile::phone());
        ASSERT_LT(std::abs(place.faceRect.left() - state.faceRect.left()), 1.0) << "the same placement as the run's";
        const QRectF face = state.faceRect;
        // A close-up shown large may leave next to no fill above it: the boxes too small to
        // measure are left out.
        const int top = std::max(0, int(place.drawn.top()));

        const std::pair<const char *, QRect> boxes[] = {
            {"fill above the head", QRect(int(face.left()), 4, int(face.width()), top - 12)},
            {"fill above the left", QRect(8, 4, int(face.left()) - 16, top - 12)},
            {"fill above the right", QRect(int(face.right()) + 8, 4, 640 - int(face.right()) - 16, top - 12)},
            // The wall beside the crown, within the photo: the head is narrower than the face box
            // there.
            {"wall left of the crown", QRect(8, top + 8, int(face.left()) - 16, int(0.25 * face.height()))},
            {"wall right of the crown",
             QRect(int(face.right()) + 8, top + 8, 640 - int(face.right()) - 16, int(0.25 * face.height()))},
        };
        for (const auto &[what, at] : boxes) {
            if (at.width() < 16 || at.height() < 16)
                continue;
            const Colour want = desaturated(meanOf(plain, at)), got = meanOf(aged, at);
            EXPECT_LE(distance(got, want), 40.0) << what << ": got (" << got.r << ", " << got.g << ", " << got.b
                                                 << "), want (" << want.r << ", " << want.g << ", " << want.b << ")";
        }
    }
}
