// Filters 6 and 7 end to end on the test portrait through the command line (the real pipeline,
// GL and artwork): the bald head turns the hair above the brows into a smooth skin dome up to
// the top edge, the fattening widens the jaw and shades the neck under the chin, and dlib
// still finds exactly one face in either result.
#include "Bundle.h"
#include "CliRun.h"
#include "Log.h"
#include "NamedImages.h"
#include "FaceDetector.h"
#include "PlatformFaceDetector.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// The fixture's markers (tests/data/astronaut-markers.json), photo pixels.
const QPointF kEyeL(204, 101), kEyeR(247, 103), kMouth(224, 145), kChin(225, 176);

class CliFilters : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bundle = Bundle::root();
        m_previousSink = Log::setSink([](const QString &) {});
    }
    void TearDown() override
    {
        Log::setSink(m_previousSink);
        Bundle::setRoot(m_bundle);
        NamedImages::clear();
    }

    QImage filtered(int filter, const QString &bundle)
    {
        Bundle::setRoot(bundle);
        NamedImages::clear();
        Settings::clear();
        const QString out = test::tempDir() + QStringLiteral("/filter.png");
        const auto r = test::runCli({QStringLiteral("caricature"), test::dataPath(QStringLiteral("astronaut.png")),
                                     QStringLiteral("--markers"), test::dataPath(QStringLiteral("astronaut-markers.json")),
                                     QStringLiteral("--filter"), QString::number(filter), QStringLiteral("-o"), out});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QImage(out).convertToFormat(QImage::Format_ARGB32);
    }

    // A copy of the bundle without the named files.
    QString bundleWithout(const QStringList &names)
    {
        const QString dir = test::tempDir();
        const QDir from(m_bundle);
        for (const QString &name : from.entryList(QDir::Files))
            if (!names.contains(name))
                QFile::copy(from.filePath(name), dir + QLatin1Char('/') + name);
        return dir;
    }

    // The faces the app's detection finds (on its detection copy, as a picked photo).
    static size_t facesFound(const QImage &image)
    {
        QString error;
        FaceDetector detector;
        const auto faces = detector.detectFacesSynchronously(Image(image), &error);
        EXPECT_TRUE(faces.has_value()) << error.toStdString();
        return faces ? size_t(faces->size()) : 0;
    }

    QString m_bundle;
    Log::Sink m_previousSink;
};

double grey(QRgb c)
{
    return (qRed(c) + qGreen(c) + qBlue(c)) / 3.0;
}

double greyDeviation(const QImage &img, const QRect &r)
{
    double sum = 0, sq = 0;
    const int n = r.width() * r.height();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const double g = grey(img.pixel(x, y));
            sum += g;
            sq += g * g;
        }
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, sq / n - mean * mean));
}

// Skin: clearly warmer than the grey backdrop, neither the black suit ring nor shadowed hair.
bool isSkin(QRgb c)
{
    return qRed(c) - qBlue(c) >= 25 && qRed(c) >= 100 && qRed(c) > qGreen(c);
}

// The width of the run of skin through x on row y (0 when x itself is not skin).
int skinRun(const QImage &img, int x, int y)
{
    if (!isSkin(img.pixel(x, y)))
        return 0;
    int l = x, r = x;
    while (l > 0 && isSkin(img.pixel(l - 1, y)))
        --l;
    while (r < img.width() - 1 && isSkin(img.pixel(r + 1, y)))
        ++r;
    return r - l + 1;
}

} // namespace

TEST_F(CliFilters, BaldHeadIsASmoothSkinDomeUpToTheTopEdge)
{
    const QImage photo = QImage(test::dataPath(QStringLiteral("astronaut.png"))).convertToFormat(QImage::Format_ARGB32);
    const QImage bald = filtered(7, m_bundle);
    ASSERT_EQ(bald.size(), QSize(512, 512));
    EXPECT_EQ(facesFound(bald), 1u);

    // The forehead sample the cap is coloured from: ears and brows where the markers screen
    // puts them (ED = 2 eye distances, brows 0.2 eye distances over the eyes), the left
    // rectangle of 0.3 ED x 0.12 ED centred 0.2 e + 0.1 ED over the left eye.
    const double e = std::hypot(kEyeR.x() - kEyeL.x(), kEyeR.y() - kEyeL.y());
    const double ED = 2 * e;
    const QPointF sampleCentre = kEyeL - QPointF(0, 0.2 * e + 0.1 * ED);
    const QRect sample = QRectF(sampleCentre - QPointF(0.15 * ED, 0.06 * ED), QSizeF(0.3 * ED, 0.12 * ED)).toRect();
    const auto skin = test::regionMean(photo, sample);

    // Where the dome lies in the result: over the eyes dlib finds there (the crop moved and
    // enlarged the picture), from near the top edge down to 0.6 eye distances over the eyes.
    QString error;
    auto detector = PlatformFaceDetector::create(&error);
    ASSERT_NE(detector, nullptr) << error.toStdString();
    const auto faces = detector->featuresInImage(bald, &error);
    ASSERT_TRUE(faces && faces->size() == 1);
    ASSERT_TRUE(faces->front().leftEyePosition && faces->front().rightEyePosition);
    const QPointF l = *faces->front().leftEyePosition, r = *faces->front().rightEyePosition;
    const double eyeY = 512 - (l.y() + r.y()) / 2, eyeDistance = std::hypot(r.x() - l.x(), r.y() - l.y());
    const QRect dome(int(l.x()), 24, int(r.x() - l.x()), int(eyeY - 0.6 * eyeDistance) - 24);
    ASSERT_GT(dome.height(), 20);

    const auto cap = test::regionMean(bald, dome);
    EXPECT_NEAR(cap.r, skin.r, 25);
    EXPECT_NEAR(cap.g, skin.g, 25);
    EXPECT_NEAR(cap.b, skin.b, 25);
    // Smooth where the photo had hair: the same band over the photo's own eyes.
    const QRect hair(int(kEyeL.x()), 24, int(kEyeR.x() - kEyeL.x()), int(kEyeL.y() - 0.6 * e) - 24);
    EXPECT_GT(greyDeviation(photo, hair), 25.0);
    EXPECT_LT(greyDeviation(bald, dome), 18.0);
    // Up to the top: the crop puts the cap's top about 10 px (plus 10 px times its height
    // share) under the top edge, so rows 20 to 27 are skin, not the backdrop.
    const QRect top(int(l.x() + eyeDistance / 3), 20, int(eyeDistance / 3), 8);
    const auto crown = test::regionMean(bald, top);
    EXPECT_GE(crown.r - crown.b, 25);
    EXPECT_GT(crown.r, 150);
}

TEST_F(CliFilters, FatteningWidensTheJawAndShadesUnderTheChin)
{
    const QImage photo = QImage(test::dataPath(QStringLiteral("astronaut.png"))).convertToFormat(QImage::Format_ARGB32);
    const QImage fat = filtered(6, m_bundle);
    ASSERT_EQ(fat.size(), QSize(512, 512));
    EXPECT_EQ(facesFound(fat), 1u);

    // Jaw height: halfway from the mouth to the chin, give or take 4 rows.
    const int jawY = int((kMouth.y() + kChin.y()) / 2);
    double before = 0, after = 0;
    for (int y = jawY - 4; y <= jawY + 4; ++y) {
        before += skinRun(photo, int(kMouth.x()), y);
        after += skinRun(fat, int(kMouth.x()), y);
    }
    ASSERT_GT(before, 0);
    EXPECT_GE(after / before, 1.08) << before / 9 << " -> " << after / 9 << " px";

    // Under the chin: the same run without the chin artwork is lighter.
    const QImage plain = filtered(6, bundleWithout({QStringLiteral("double-chin.png"), QStringLiteral("chin-shadow.png"),
                                                    QStringLiteral("triple-chin.png")}));
    const double c = kChin.y() - kMouth.y(), e = kEyeR.x() - kEyeL.x();
    const QRect underChin(int(kChin.x() - 0.5 * e), int(kChin.y()), int(e), int(0.6 * c));
    const auto shaded = test::regionMean(fat, underChin), unshaded = test::regionMean(plain, underChin);
    EXPECT_GE((unshaded.r + unshaded.g + unshaded.b) / 3 - (shaded.r + shaded.g + shaded.b) / 3, 8.0);
}

TEST_F(CliFilters, UnknownFilterIsRefused)
{
    const auto r = test::runCli({QStringLiteral("caricature"), test::dataPath(QStringLiteral("astronaut.png")),
                                 QStringLiteral("--filter"), QStringLiteral("99"), QStringLiteral("-o"),
                                 test::tempDir() + QStringLiteral("/x.png")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("filter 99 is not available"))) << r.err.toStdString();
}
