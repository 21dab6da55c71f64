// The ageing filter end to end: the test portrait taken the app's road (detection, working
// photo, markers) through the real pipeline with --filter 8, measured against the plain
// caricature of the same road and against the working photo.
#include "ChoicesManager.h"
#include "CliRun.h"
#include "FaceDetector.h"
#include "Log.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "VelmGeometry.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace velm;
using velm::test::runCli;

namespace {

double hslSaturation(QRgb c)
{
    const int mx = std::max({qRed(c), qGreen(c), qBlue(c)}), mn = std::min({qRed(c), qGreen(c), qBlue(c)});
    if (mx == mn)
        return 0;
    return mx + mn <= 255 ? double(mx - mn) / (mx + mn) : double(mx - mn) / (510 - mx - mn);
}

double meanSaturation(const QImage &img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += hslSaturation(img.pixel(x, y));
    return sum / (double(img.width()) * img.height());
}

struct Patch {
    double grey = 0, chroma = 0;  // means of (r + g + b) / 3 and max - min
};

Patch measure(const QImage &img, const QRectF &area)
{
    Patch p;
    int n = 0;
    const QRect r = area.toAlignedRect().intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            p.grey += (qRed(c) + qGreen(c) + qBlue(c)) / 3.0;
            p.chroma += std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
            ++n;
        }
    p.grey /= std::max(1, n);
    p.chroma /= std::max(1, n);
    return p;
}

class CliAgeing : public ::testing::Test {
protected:
    void SetUp() override { m_previous = Log::setSink([](const QString &) {}); }
    void TearDown() override { Log::setSink(m_previous); }

    // Runs the command on the portrait; the mouth variant starts afresh every time.
    QImage caricature(const QStringList &extra)
    {
        Settings::clear();
        const QString out = test::tempDir() + QStringLiteral("/aged.png");
        const auto res = runCli(QStringList{QStringLiteral("caricature"), test::dataPath(QStringLiteral("astronaut.png")),
                                            QStringLiteral("-o"), out}
                                + extra);
        EXPECT_EQ(res.code, 0) << res.err.toStdString();
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    }
    Log::Sink m_previous;
};

} // namespace

TEST_F(CliAgeing, TheAgedPortraitIsFadedWhiteHairedWrinkledAndStillAFace)
{
    const QImage plain = caricature({});
    const PhotoState state = ChoicesManager::sharedManager().state();
    const QImage photo = state.originalImage.bitmap().convertToFormat(QImage::Format_RGB32);
    const QImage aged = caricature({QStringLiteral("--filter"), QStringLiteral("8")});
    ASSERT_EQ(aged.size(), QSize(640, 960));
    ASSERT_EQ(plain.size(), aged.size());

    // 60 % of the colour is taken out of the whole picture, and the hair more.
    EXPECT_LE(meanSaturation(aged), 0.45 * meanSaturation(plain));

    const QPointF L = state.eyeLPos, R = state.eyeRPos, mid = (L + R) / 2;
    const double ed = pointDistance(L, R);
    ASSERT_GT(ed, 100);

    // The hair above the forehead (1.3 to 1.7 eye distances above the eyes) is whitened.
    const QRectF hair(mid.x() - 0.4 * ed, mid.y() - 1.7 * ed, 0.8 * ed, 0.4 * ed);
    const Patch hairBefore = measure(photo, hair), hairAfter = measure(aged, hair);
    EXPECT_GE(hairAfter.grey, hairBefore.grey + 15) << hairBefore.grey << " -> " << hairAfter.grey;
    EXPECT_LE(hairAfter.chroma, hairBefore.chroma - 15) << hairBefore.chroma << " -> " << hairAfter.chroma;

    // Frown lines on the lower forehead (a fringe covers the rest of this one) and crow's feet
    // darken the skin against the plain caricature.
    const QRectF forehead(mid.x() - 0.12 * ed, mid.y() - 0.4 * ed, 0.24 * ed, 0.2 * ed);
    EXPECT_LT(measure(aged, forehead).grey, measure(plain, forehead).grey);
    for (const QPointF corner : {L - QPointF(0.42 * ed, -0.05 * ed), R + QPointF(0.42 * ed, 0.05 * ed)}) {
        const QRectF area(corner.x() - 0.08 * ed, corner.y() - 0.08 * ed, 0.16 * ed, 0.16 * ed);
        EXPECT_LT(measure(aged, area).grey, measure(plain, area).grey) << corner.x() << "," << corner.y();
    }

    // Still one face to the face detector.
    FaceDetector detector;
    QString error;
    const auto faces = detector.detectFacesSynchronously(Image(aged), &error);
    ASSERT_TRUE(faces.has_value()) << error.toStdString();
    EXPECT_EQ(faces->size(), 1);
}

TEST_F(CliAgeing, HairDiagnosticIsWrittenForTheWorkingPhoto)
{
    const QString out = test::tempDir() + QStringLiteral("/hair.png");
    const auto res = runCli({QStringLiteral("hair"), test::dataPath(QStringLiteral("astronaut.png")), QStringLiteral("-o"), out});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    EXPECT_EQ(QImage(out).size(), QSize(640, 960));
    const auto bad = runCli({QStringLiteral("hair"), test::dataPath(QStringLiteral("astronaut.png"))});
    EXPECT_EQ(bad.code, 2);
}

TEST_F(CliAgeing, AnAgedCloseUpIsStillAFace)
{
    // A close-up whose face fills most of the photo, aged: the caricature is still one face to
    // the detector at its own size and taken down to 400 x 600, though enlarging it for small
    // faces lowers its face's score under the threshold.
    const QString closeUp = test::tempDir() + QStringLiteral("/close-up.png");
    ASSERT_TRUE(QImage(test::dataPath(QStringLiteral("astronaut.png"))).copy(120, 20, 200, 240).save(closeUp));
    Settings::clear();
    const QString out = test::tempDir() + QStringLiteral("/aged-close-up.png");
    const auto res = runCli({QStringLiteral("caricature"), closeUp, QStringLiteral("-o"), out, QStringLiteral("--filter"),
                             QStringLiteral("8")});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    const QImage aged(out);
    ASSERT_EQ(aged.size(), QSize(640, 960));
    const PhotoState state = ChoicesManager::sharedManager().state();
    for (const QImage &photo : {aged, aged.scaled(400, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)}) {
        FaceDetector detector;
        QString error;
        const auto faces = detector.detectFacesSynchronously(Image(photo), &error);
        ASSERT_TRUE(faces.has_value()) << error.toStdString();
        ASSERT_EQ(faces->size(), 1) << photo.width() << " x " << photo.height();
        // Around the eyes the markers were placed at.
        const double k = photo.width() / 640.0;
        EXPECT_TRUE(faces->first().bounds.contains((state.eyeLPos + state.eyeRPos) / 2 * k)) << photo.width();
    }
}
