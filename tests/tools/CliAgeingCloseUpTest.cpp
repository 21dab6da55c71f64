// The ageing filter on close-ups of real people, on the command line's road: faces of dlib's
// example group photo of bald men (read from the installed package), each cut tight with the
// crown touching the photo's top edge, so that the working photo has a band of fill above the
// head. The fill and the wall beside the head keep the colour the ageing's final desaturation
// gives them: measured against the plain caricature of the same close-up, desaturated as the
// ageing documents it (each channel pulled 60 % of the way to the pixel's mean).
#include "AgeingColours.h"
#include "ChoicesManager.h"
#include "CliFaces.h"
#include "CliRun.h"
#include "FaceDetector.h"
#include "Log.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

using namespace velm;
using velm::test::Colour;
using velm::test::desaturated;
using velm::test::distance;
using velm::test::meanOf;

namespace {

QString exampleFaces(const QString &name)
{
    return QStringLiteral(VELM_DLIB_EXAMPLE_FACES "/") + name;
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

// The plain caricature and the ageing of a close-up cut from one of dlib's example photos,
// enlarged to a profile picture's size as a phone shows it; the photo state after the ageing.
struct Runs {
    QImage photo, plain, aged;
    PhotoState state;
};

Runs runBoth(const QImage &source, const QRect &cut, const QString &name)
{
    Runs r;
    r.photo = source.copy(cut).scaledToWidth(420, Qt::SmoothTransformation);
    const QString path = test::tempDir() + QStringLiteral("/%1.png").arg(name);
    EXPECT_TRUE(r.photo.save(path));
    Settings::clear();
    const QString plainOut = test::tempDir() + QStringLiteral("/%1-plain.png").arg(name);
    const auto plainRun = test::runCli({QStringLiteral("caricature"), path, QStringLiteral("-o"), plainOut});
    EXPECT_EQ(plainRun.code, 0) << plainRun.err.toStdString();
    EXPECT_FALSE(ChoicesManager::sharedManager().state().noFaceDetected) << "the close-up's face is found";
    Settings::clear();
    const QString agedOut = test::tempDir() + QStringLiteral("/%1-aged.png").arg(name);
    const auto agedRun = test::runCli(
        {QStringLiteral("caricature"), path, QStringLiteral("-o"), agedOut, QStringLiteral("--filter"), QStringLiteral("8")});
    EXPECT_EQ(agedRun.code, 0) << agedRun.err.toStdString();
    r.state = ChoicesManager::sharedManager().state();
    r.plain = QImage(plainOut).convertToFormat(QImage::Format_RGB32);
    r.aged = QImage(agedOut).convertToFormat(QImage::Format_RGB32);
    return r;
}

double lightness(Colour c)
{
    return (c.r + c.g + c.b) / 3;
}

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
        const Runs r = runBoth(group, c.cut, QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-')));
        const QImage &photo = r.photo, &plain = r.plain, &aged = r.aged;
        const PhotoState &state = r.state;
        ASSERT_FALSE(state.noFaceDetected) << "the close-up's face is found";
        ASSERT_EQ(aged.size(), QSize(640, 960));
        ASSERT_EQ(plain.size(), aged.size());

        // Where the close-up lies in the working photo: placed around the face the command line
        // found in it.
        const QList<FaceInfo> faces = test::facesIn(photo);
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

// Where the rays and the head map take a bald crown's shaded rim for hair, or find no hair and
// hand over to the rays' hair zone (which reaches over the crown, the ears and the wall beside
// the head), only what looks like hair is whitened: not the skin, not the wall. A head with
// hair still turns white.
TEST_F(CliAgeingCloseUp, OnlyTheHairThePhotoShowsIsWhitened)
{
    struct Case {
        const char *what;
        const char *file;
        QRect cut;
        bool hair;
    };
    const Case cases[] = {
        {"a bald man before a dark striped wall", "bald_guys.jpg", QRect(490, 352, 303, 329), false},
        {"a bald man before a white wall", "bald_guys.jpg", QRect(706, 728, 308, 335), false},
        {"dark hair cut by the top edge", "Tom_Cruise_avp_2014_4.jpg", QRect(0, 22, 565, 777), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage source(exampleFaces(QString::fromLatin1(c.file)));
        ASSERT_FALSE(source.isNull()) << "dlib's example photos (libdlib-dev) not found";
        const QString name = QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-'));
        const Runs r = runBoth(source, c.cut, name);
        ASSERT_EQ(r.aged.size(), QSize(640, 960));
        ASSERT_EQ(r.plain.size(), r.aged.size());

        // Boxes from the eye markers (working-photo pixels): the ageing and the plain
        // caricature share the warp, so each box covers the same part of the head in both.
        const QPointF mid = (r.state.eyeLPos + r.state.eyeRPos) / 2;
        const double d = std::hypot(r.state.eyeRPos.x() - r.state.eyeLPos.x(), r.state.eyeRPos.y() - r.state.eyeLPos.y());
        ASSERT_GT(d, 100.0);
        auto box = [&](double x0, double y0, double x1, double y1) {
            return QRectF(QPointF(mid.x() + x0 * d, mid.y() + y0 * d), QPointF(mid.x() + x1 * d, mid.y() + y1 * d))
                .toAlignedRect()
                .intersected(QRect(8, 8, 624, 944));
        };
        if (c.hair) {
            // The hair above the forehead.
            const QRect hair = box(-0.4, -1.75, 0.4, -1.4);
            const Colour want = desaturated(meanOf(r.plain, hair)), got = meanOf(r.aged, hair);
            EXPECT_GE(lightness(got) - lightness(want), 40.0)
                << "the hair: got (" << got.r << ", " << got.g << ", " << got.b << "), desaturated (" << want.r
                << ", " << want.g << ", " << want.b << ")";
            continue;
        }
        const std::pair<const char *, QRect> boxes[] = {
            {"the crown", box(-0.4, -1.45, 0.4, -1.15)},
            {"the wall left of the crown", box(-1.7, -1.3, -1.35, -0.9)},
            {"the wall right of the crown", box(1.35, -1.3, 1.7, -0.9)},
        };
        for (const auto &[what, at] : boxes) {
            ASSERT_GE(at.width(), 16) << what;
            ASSERT_GE(at.height(), 16) << what;
            const Colour want = desaturated(meanOf(r.plain, at)), got = meanOf(r.aged, at);
            EXPECT_LE(distance(got, want), 40.0) << what << ": got (" << got.r << ", " << got.g << ", " << got.b
                                                 << "), want (" << want.r << ", " << want.g << ", " << want.b << ")";
        }
    }
}
