// The face transplant and the make-up through the command line on the test portrait, with the
// bundle's artwork: the transplant keeps the sample portrait outside the face and puts the
// user's eyes on the sample's; the make-up reddens the lips, keeps the eyes where the
// enlargement for the hairdo puts them, and lays the beauty spot on the side its random
// source picks.
#include "ChoicesManager.h"
#include "Cli.h"
#include "CliRun.h"
#include "Log.h"
#include "MakeupArtwork.h"
#include "NamedImages.h"
#include "PlatformFaceDetector.h"
#include "PropertyList.h"
#include "Bundle.h"
#include "TestEnvironment.h"
#include "TrevoloTransformation.h"
#include "VelmGeometry.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace velm;

namespace {

struct Eyes {
    QPointF left, right;  // top-left origin
};

// The detector's eye points of the one face in an image.
std::optional<Eyes> detectEyes(const QImage &image)
{
    QString error;
    auto detector = PlatformFaceDetector::create(&error);
    if (!detector)
        return std::nullopt;
    const auto faces = detector->featuresInImage(image, &error);
    if (!faces || faces->size() != 1 || !faces->front().leftEyePosition || !faces->front().rightEyePosition)
        return std::nullopt;
    const double h = image.height();
    auto flip = [h](QPointF p) { return QPointF(p.x(), h - p.y()); };
    return Eyes{flip(*faces->front().leftEyePosition), flip(*faces->front().rightEyePosition)};
}

QImage runEffect(const QString &effect, const QStringList &extra = {})
{
    const QString out = test::tempDir() + QStringLiteral("/%1.png").arg(effect);
    const test::CliResult r = test::runCli(QStringList{QStringLiteral("effect"), effect,
                                                       test::dataPath(QStringLiteral("astronaut.png")),
                                                       QStringLiteral("-o"), out}
                                           + extra);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return QImage(out).convertToFormat(QImage::Format_ARGB32);
}

// Mean of red minus the mean of green and blue: how red a region is.
double redness(const QImage &img, const QRect &r)
{
    const auto m = test::regionMean(img, r);
    return m.r - (m.g + m.b) / 2;
}

const QStringList kMarkers{QStringLiteral("--markers"), test::dataPath(QStringLiteral("astronaut-markers.json"))};

} // namespace

class CliEffects : public ::testing::Test {
protected:
    void SetUp() override { m_sink = Log::setSink([](const QString &) {}); }
    void TearDown() override { Log::setSink(m_sink); }
    Log::Sink m_sink;
};

TEST_F(CliEffects, TransplantKeepsTheSampleAroundTheFaceAndPutsTheEyesOnItsEyes)
{
    // The detection road: the markers are the detector's own eye points, which the test
    // measures again on the result.
    const QImage out = runEffect(QStringLiteral("transplant"));
    ASSERT_EQ(out.size(), QSize(640, 960));
    const QImage sample = QImage(Bundle::path(QStringLiteral("IXphoto1.jpg"))).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(sample.size(), QSize(640, 960));
    // Away from the face (hair, backdrop, neck and dress) the output is the sample itself.
    for (const QRect &r : {QRect(0, 0, 640, 250), QRect(0, 780, 640, 180), QRect(0, 0, 120, 960), QRect(520, 0, 120, 960)})
        EXPECT_LT(test::meanAbsDifference(out, sample, r), 1.0) << r.x() << "," << r.y();
    // Inside it, the user's face.
    EXPECT_GT(test::meanAbsDifference(out, sample, QRect(200, 380, 240, 260)), 8.0);

    const QVariant positions = PropertyList::read(Bundle::path(QStringLiteral("IXphoto1.plist")));
    const QVariantMap p = positions.toMap();
    const QPointF sampleL(p.value(QStringLiteral("eyeLPosX")).toDouble(), p.value(QStringLiteral("eyeLPosY")).toDouble());
    const QPointF sampleR(p.value(QStringLiteral("eyeRPosX")).toDouble(), p.value(QStringLiteral("eyeRPosY")).toDouble());
    // Each eye within 3 px of the sample's along each axis (the warp moves the user's eyes a
    // little apart), and their midpoint closer still.
    const auto eyes = detectEyes(out);
    ASSERT_TRUE(eyes.has_value());
    for (auto [found, target] : {std::pair{eyes->left, sampleL}, std::pair{eyes->right, sampleR}}) {
        EXPECT_NEAR(found.x(), target.x(), 3.0);
        EXPECT_NEAR(found.y(), target.y(), 3.0);
    }
    EXPECT_LE(pointDistance((eyes->left + eyes->right) / 2, (sampleL + sampleR) / 2), 2.0);
}

TEST_F(CliEffects, MakeupReddensTheLipsAndKeepsTheEyes)
{
    const QImage in = QImage(test::dataPath(QStringLiteral("astronaut.png"))).convertToFormat(QImage::Format_ARGB32);
    const QImage out = runEffect(QStringLiteral("makeup"), kMarkers);
    ASSERT_EQ(out.size(), in.size());

    // The enlargement for the hairdo, worked out from the markers (mesh pixels) and the
    // hairdo's positions: k from the eye and mouth distances, top from the hairdo's height.
    using namespace makeup;
    const double H = in.height(), W = in.width();
    const QPointF eL(204, H - 101), eR(247, H - 103), m(224, H - 145);
    const QPointF fm = (eL + eR) / 2.0;
    const QPointF bL(kHairEyeLX, kHairHeight - kHairEyeLY), bR(kHairEyeRX, kHairHeight - kHairEyeRY);
    const QPointF bm = (bL + bR) / 2.0, bMouth(kHairMouthX, kHairHeight - kHairMouthY);
    const double sEye = pointDistance(eL, eR) / pointDistance(bL, bR);
    const double sMouth = pointDistance(fm, m) / pointDistance(bm, bMouth);
    const double k = sMouth > sEye ? sEye : (sEye + sMouth) / 2;
    // The face's downward unit vector: from the foot of the perpendicular on the eye line to
    // the mouth.
    const QPointF along = (eR - eL) / pointDistance(eL, eR);
    const QPointF foot = eL + QPointF::dotProduct(m - eL, along) * along;
    const QPointF down = (m - foot) / pointDistance(m, foot);
    const double top = fm.y() - k * (kHairHeight - bm.y() - 55) * down.y();
    const double r = top > 0 && top < H ? H / top : 1.0;
    auto enlarged = [&](QPointF p) { return QPointF(W / 2 + (p.x() - W / 2) * r, H - (H - p.y()) * r); };

    const auto before = detectEyes(in), after = detectEyes(out);
    ASSERT_TRUE(before && after);
    EXPECT_LE(pointDistance(after->left, enlarged(before->left)), 3.0);
    EXPECT_LE(pointDistance(after->right, enlarged(before->right)), 3.0);

    // The lips alone, upper and lower, are redder; the teeth between them stay light (the
    // lipstick leaves the mouth opening out).
    auto inOut = [&](const QRectF &r) { return QRectF(enlarged(r.topLeft()), enlarged(r.bottomRight())).toRect(); };
    const QRectF upperLip(214, 139, 20, 2), lowerLip(216, 151, 16, 3), teeth(214, 143, 20, 5);
    for (const QRectF &lip : {upperLip, lowerLip})
        EXPECT_GT(redness(out, inOut(lip)), redness(in, lip.toRect()) + 5.0) << lip.y();
    auto lightness = [](const QImage &img, const QRect &r) {
        double sum = 0;
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x, ++n)
                sum += (qGreen(img.pixel(x, y)) + qBlue(img.pixel(x, y))) / 2.0;
        return n ? sum / n : 0.0;
    };
    EXPECT_GT(lightness(in, teeth.toRect()), 170.0) << "the photo's teeth";
    EXPECT_GT(lightness(out, inOut(teeth)), lightness(in, teeth.toRect()) - 12.0);
    EXPECT_LT(redness(out, inOut(teeth)), redness(in, teeth.toRect()) + 8.0);
}

TEST_F(CliEffects, BeautySpotOnTheInjectedSideOfThePortrait)
{
    const QImage in = QImage(test::dataPath(QStringLiteral("astronaut.png")));
    PhotoState s;
    s.originalImage = Image(in);
    s.eyeLPos = {204, 101};
    s.eyeRPos = {247, 103};
    s.mouthPos = {224, 145};
    s.chinPos = {225, 176};
    QPointF spots[2];
    QImage outs[2];
    const quint32 picks[2] = {3u, 7u};  // 3 % 10 < 5: toward the left eye; 7: the other side
    for (int i = 0; i < 2; ++i) {
        auto t = TrevoloTransformation::withBundleHair(Image(in));
        t->setPhotoState(s);
        t->setDevice(DeviceProfile::phone());
        t->randomSource = [bits = picks[i]] { return bits; };
        const Image out = t->runSynchronously();
        ASSERT_FALSE(out.isNull()) << t->errorString().toStdString();
        outs[i] = out.bitmap().convertToFormat(QImage::Format_ARGB32);
        const double r = t->lastHeadroomScale(), W = in.width(), H = in.height();
        const QPointF mesh = t->lastBeautySpot();
        spots[i] = QPointF(W / 2 + (mesh.x() - W / 2) * r, H - mesh.y() * r);
    }
    // Toward the left eye means the picture's left of the mouth.
    EXPECT_LT(spots[0].x(), 224);
    EXPECT_GT(spots[1].x(), 224);
    // The spot is a few pixels wide: each run's darkest red around its own spot is far below
    // the other run's at the same place.
    auto darkest = [](const QImage &img, QPointF c) {
        int least = 255;
        for (int y = int(c.y()) - 2; y <= int(c.y()) + 2; ++y)
            for (int x = int(c.x()) - 2; x <= int(c.x()) + 2; ++x)
                least = std::min(least, qRed(img.pixel(x, y)));
        return least;
    };
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(darkest(outs[i], spots[i]), darkest(outs[1 - i], spots[i]) - 50) << i;
}

TEST_F(CliEffects, BadEffectCommandsFailWithOneLine)
{
    const QString photo = test::dataPath(QStringLiteral("astronaut.png"));
    const QString out = test::tempDir() + QStringLiteral("/bad.png");
    struct Row {
        QStringList args;
        int code;
        const char *says;
    };
    const Row rows[] = {
        {{QStringLiteral("effect"), QStringLiteral("sparkle"), photo, QStringLiteral("-o"), out}, 2, "usage"},
        {{QStringLiteral("effect"), QStringLiteral("makeup"), photo}, 2, "usage"},
        {{QStringLiteral("effect"), QStringLiteral("transplant"), photo, QStringLiteral("--filter"), QStringLiteral("12"),
          QStringLiteral("-o"), out},
         2, "--filter"},
    };
    for (const Row &r : rows) {
        const test::CliResult result = test::runCli(r.args);
        EXPECT_EQ(result.code, r.code) << r.args.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(QLatin1String(r.says))) << result.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(CliEffects, MissingArtworkIsAnErrorNotAnEmptyPicture)
{
    const QString previous = Bundle::root();
    Bundle::setRoot(test::tempDir());  // an empty bundle
    NamedImages::clear();
    const QString out = test::tempDir() + QStringLiteral("/none.png");
    for (const char *effect : {"transplant", "makeup"}) {
        const test::CliResult r =
            test::runCli(QStringList{QStringLiteral("effect"), QLatin1String(effect),
                                     test::dataPath(QStringLiteral("astronaut.png")), QStringLiteral("-o"), out}
                         + kMarkers);
        EXPECT_EQ(r.code, 1) << effect;
        EXPECT_TRUE(r.err.contains(QLatin1String("failed"))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    Bundle::setRoot(previous);
    NamedImages::clear();
}
