// Close-ups on the command line's road: a tight crop of a portrait keeps its face at the face's
// share of the working photo, both eyes well inside its side edges, and the caricature's edge
// bands carry on the picture rather than smearing one edge column across them.
#include "ChoicesManager.h"
#include "CliRun.h"
#include "FaceDetector.h"
#include "SourcePhoto.h"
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

QPointF inFace(const QRectF &face, QPointF fraction)
{
    return QPointF(face.x() + fraction.x() * face.width(), face.y() + fraction.y() * face.height());
}

// How much a band of columns changes from column to column, against how much it changes from
// row to row. A band smeared from one edge column holds the same colour along each row, so its
// column-to-column change falls far below its row-to-row change; a picture (blurred or not)
// changes about as much both ways.
struct BandDetail {
    double across = 0;  // mean |difference| between neighbouring columns
    double down = 0;    // mean |difference| between neighbouring rows
};

BandDetail bandDetail(const QImage &image, int x0, int x1)
{
    BandDetail d;
    qint64 n = 0;
    auto grey = [&](int x, int y) { return qGray(image.pixel(x, y)); };
    for (int y = 0; y + 1 < image.height(); ++y)
        for (int x = x0; x + 1 < x1; ++x, ++n) {
            d.across += std::abs(grey(x + 1, y) - grey(x, y));
            d.down += std::abs(grey(x, y + 1) - grey(x, y));
        }
    if (n) {
        d.across /= double(n);
        d.down /= double(n);
    }
    return d;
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
        const QString path = test::tempDir() + QStringLiteral("/closeup-%1.png").arg(QLatin1String(c.what).length());
        ASSERT_TRUE(photo.save(path));
        const QString out = test::tempDir() + QStringLiteral("/closeup-result-%1.png").arg(QLatin1String(c.what).length());
        const test::CliResult res = test::runCli({"caricature", path, "-o", out});
        ASSERT_EQ(res.code, 0) << res.err.toStdString();
        const PhotoState &s = ChoicesManager::sharedManager().state();
        ASSERT_FALSE(s.noFaceDetected) << "the close-up's face is found";
        const QImage working = s.originalImage.bitmap();
        ASSERT_EQ(working.size(), QSize(640, 960));

        // The face found again in the working photo spans about its share of the width (0.7),
        // and both eyes stand well inside the side edges.
        const QList<FaceInfo> again = facesIn(working);
        ASSERT_EQ(again.size(), 1) << "the face is found in its own working photo";
        const FaceInfo &face = again.first();
        EXPECT_NEAR(face.bounds.width() / 640.0, 0.7, 0.12);
        const QPointF eyeL = inFace(face.bounds, face.leftEyePos), eyeR = inFace(face.bounds, face.rightEyePos);
        const double eyes = std::hypot(eyeR.x() - eyeL.x(), eyeR.y() - eyeL.y());
        EXPECT_GT(std::min(eyeL.x(), eyeR.x()), 0.5 * eyes);
        EXPECT_GT(640 - std::max(eyeL.x(), eyeR.x()), 0.5 * eyes);

        // The caricature's outer 20 columns on each side change from column to column about as
        // much as from row to row, as a picture does; a smear of the edge column would not.
        const QImage result(out);
        if (qEnvironmentVariableIsSet("CLOSEUP_DUMP")) {
            working.save(QStringLiteral("/tmp/closeup-view/working-%1.png").arg(QLatin1String(c.what).length()));
            result.save(QStringLiteral("/tmp/closeup-view/result-%1.png").arg(QLatin1String(c.what).length()));
            qInfo("%s: share %.3f eyes %.1f %.1f dist %.1f", c.what, face.bounds.width() / 640.0, eyeL.x(), eyeR.x(), eyes);
        }
        ASSERT_EQ(result.size(), QSize(640, 960));
        for (const auto &[x0, x1] : {std::pair{0, 20}, std::pair{620, 640}}) {
            const BandDetail d = bandDetail(result, x0, x1);
            // A band with next to no detail (a plain backdrop) has nothing to smear.
            if (d.down < 1.0)
                continue;
            EXPECT_GT(d.across, 0.4 * d.down) << "columns " << x0 << "-" << x1 << ": across " << d.across
                                              << ", down " << d.down;
        }
    }
}
