// The caricature's and the ageing's overlays on close-ups of real people whose forehead the
// photo's top edge cuts: faces of dlib's example group photo of bald men (read from the
// installed package), cut just above the brows. The working photo has a band of fill above
// the forehead; the forehead furrows and wrinkles drawn where the forehead would go stay on the
// skin the photo shows and leave that fill as the working photo has it.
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

namespace {

QString exampleFaces(const QString &name)
{
    return QStringLiteral(VELM_DLIB_EXAMPLE_FACES "/") + name;
}

double grey(QRgb c)
{
    return (qRed(c) + qGreen(c) + qBlue(c)) / 3.0;
}

// The largest mean |grey difference| between a and b over the cells of 8 x 8 pixels of area:
// a thin dark line stands out in its cells.
double largestCellDifference(const QImage &a, const QImage &b, const QRect &area)
{
    double largest = 0;
    for (int y0 = area.top(); y0 + 8 <= area.bottom() + 1; y0 += 8)
        for (int x0 = area.left(); x0 + 8 <= area.right() + 1; x0 += 8) {
            double sum = 0;
            for (int y = y0; y < y0 + 8; ++y)
                for (int x = x0; x < x0 + 8; ++x)
                    sum += std::abs(grey(a.pixel(x, y)) - grey(b.pixel(x, y)));
            largest = std::max(largest, sum / 64);
        }
    return largest;
}

class CliCloseUpOverlays : public ::testing::Test {
protected:
    void SetUp() override { m_previous = Log::setSink([](const QString &) {}); }
    void TearDown() override { Log::setSink(m_previous); }
    Log::Sink m_previous;
};

} // namespace

TEST_F(CliCloseUpOverlays, NoFurrowFloatsInTheFillAboveACutForehead)
{
    const QImage group(exampleFaces(QStringLiteral("bald_guys.jpg")));
    ASSERT_FALSE(group.isNull()) << "dlib's example photos (libdlib-dev) not found";
    const std::pair<const char *, QRect> closeUps[] = {
        {"a bald head on a light wall", QRect(8, 386, 271, 234)},
        {"a balding head on a light wall", QRect(321, 831, 373, 322)},
        {"a bald head on a grey wall", QRect(470, 117, 303, 261)},
    };
    for (const auto &[what, cut] : closeUps) {
        SCOPED_TRACE(what);
        const QImage photo = group.copy(cut).scaledToWidth(420, Qt::SmoothTransformation);
        const QString name = QString::fromLatin1(what).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString path = test::tempDir() + QStringLiteral("/%1.png").arg(name);
        ASSERT_TRUE(photo.save(path));

        for (const QStringList &filter : {QStringList{}, QStringList{QStringLiteral("--filter"), QStringLiteral("8")}}) {
            SCOPED_TRACE(filter.isEmpty() ? "caricature" : "ageing");
            Settings::clear();
            const QString out = test::tempDir() + QStringLiteral("/%1-result.png").arg(name);
            const auto run = test::runCli(QStringList{QStringLiteral("caricature"), path, QStringLiteral("-o"), out} + filter);
            ASSERT_EQ(run.code, 0) << run.err.toStdString();
            const PhotoState &state = ChoicesManager::sharedManager().state();
            ASSERT_FALSE(state.noFaceDetected) << "the close-up's face is found";
            const QImage working = state.originalImage.bitmap().convertToFormat(QImage::Format_RGB32);
            const QImage result = QImage(out).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(result.size(), working.size());

            // Where the close-up lies in the working photo: placed around the face the command
            // line found in it.
            const QList<FaceInfo> faces = test::facesIn(photo);
            ASSERT_EQ(faces.size(), 1);
            const FaceDetector::Placement place =
                FaceDetector::placementAroundFace(QSizeF(photo.size()), faces.first().bounds, DeviceProfile::phone());
            const int top = int(place.drawn.top());
            ASSERT_GT(top, 60) << "a band of fill above the forehead";

            // The fill over the face's columns, from the top to a tenth of the width short of
            // the photo's edge: nearer, the warp carries the edge's colours a little way up with
            // the forehead (and the overlays fade out across the edge). The ageing takes 60 %
            // of the colour out: grey levels stay.
            const QRectF face = state.faceRect;
            const QRect fill(int(face.left()), 4, int(face.width()), top - 64 - 4);
            const double diff = largestCellDifference(result, working, fill);
            // A few levels: the warp still moves the fill a little, never a line.
            EXPECT_LE(diff, 6.0);
        }
    }
}
