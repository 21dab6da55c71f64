// Close-ups on the command line's road: a tight crop of a portrait keeps its face at least at the
// face's share of the working photo (enlarged while the warp keeps its room), both eyes well
// inside its side edges, and the caricature's edge bands carry on the picture rather than
// smearing one edge column across them.
#include "ChoicesManager.h"
#include "CliFaces.h"
#include "CliRun.h"
#include "TestEnvironment.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

using namespace velm;

namespace {

QImage portrait()
{
    return QImage(test::dataPath(QStringLiteral("astronaut.png"))).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QPointF inFace(const QRectF &face, QPointF fraction)
{
    return QPointF(face.x() + fraction.x() * face.width(), face.y() + fraction.y() * face.height());
}

// Mean |difference| between neighbouring columns of a band, over rows y0 to y1. A band smeared
// from one edge column holds one colour along each row: next to no change from column to
// column, where the picture it replaced had plenty.
double acrossColumns(const QImage &image, int x0, int x1, int y0, int y1)
{
    double sum = 0;
    qint64 n = 0;
    for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y)
        for (int x = x0; x + 1 < x1; ++x, ++n)
            sum += std::abs(qGray(image.pixel(x + 1, y)) - qGray(image.pixel(x, y)));
    return n ? sum / double(n) : 0;
}

} // namespace

TEST(CliCloseUp, TheFaceKeepsItsShareAndTheEdgesCarryOnThePicture)
{
    struct Case {
        const char *what;
        QRect crop;     // of the portrait
        double scale;   // then enlarged, as a profile picture is
    };
    const Case cases[] = {
        {"square", QRect(160, 45, 130, 130), 2.3},
        {"landscape", QRect(135, 55, 180, 120), 2.0},
        {"off-centre head", QRect(180, 40, 140, 150), 2.2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage photo = portrait().copy(c.crop).scaled(c.crop.size() * c.scale, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation);
        const QString name = QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString path = test::tempDir() + QStringLiteral("/%1.png").arg(name);
        ASSERT_TRUE(photo.save(path));
        const QString out = test::tempDir() + QStringLiteral("/%1-caricature.png").arg(name);
        const test::CliResult res = test::runCli({"caricature", path, "-o", out});
        ASSERT_EQ(res.code, 0) << res.err.toStdString();
        const PhotoState &s = ChoicesManager::sharedManager().state();
        ASSERT_FALSE(s.noFaceDetected) << "the close-up's face is found";
        const QImage working = s.originalImage.bitmap();
        ASSERT_EQ(working.size(), QSize(640, 960));

        // The face found again in the working photo spans at least its share of the width
        // (0.7) and at most what leaves the warp its room (0.8), give or take the detector's
        // own spread, and both eyes stand well inside the side edges.
        const QList<FaceInfo> again = test::facesIn(working);
        ASSERT_EQ(again.size(), 1) << "the face is found in its own working photo";
        const FaceInfo &face = again.first();
        EXPECT_GT(face.bounds.width() / 640.0, 0.7 - 0.1);
        EXPECT_LT(face.bounds.width() / 640.0, 0.8 + 0.07);
        const QPointF eyeL = inFace(face.bounds, face.leftEyePos), eyeR = inFace(face.bounds, face.rightEyePos);
        const double eyes = std::hypot(eyeR.x() - eyeL.x(), eyeR.y() - eyeL.y());
        EXPECT_GT(std::min(eyeL.x(), eyeR.x()), 0.5 * eyes);
        EXPECT_GT(640 - std::max(eyeL.x(), eyeR.x()), 0.5 * eyes);

        // The caricature's outer 20 columns on each side, over the face's rows (where the warp
        // pulls pixels in), change from column to column about as much as the working photo's
        // do there: the warp brought in picture, not a smear of the edge column.
        const QImage result(out);
        ASSERT_EQ(result.size(), QSize(640, 960));
        const int top = int(s.faceRect.top()), bottom = int(s.faceRect.bottom());
        for (const auto &[x0, x1] : {std::pair{0, 20}, std::pair{620, 640}}) {
            const double photo = acrossColumns(working, x0, x1, top, bottom);
            const double caricature = acrossColumns(result, x0, x1, top, bottom);
            // A band with next to no detail (a plain backdrop) has nothing to smear.
            if (photo < 0.5)
                continue;
            EXPECT_GT(caricature, 0.5 * photo) << "columns " << x0 << "-" << x1;
        }
    }
}
