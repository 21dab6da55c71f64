// The command line's caricature of the test portrait carries its overlays where the face
// geometry puts them, and with --filter 12 the moustache over the upper lip. Each run is
// compared with the same run on a bundle without artwork (the warp alone).
#include "Bundle.h"
#include "Cli.h"
#include "FaceAnalyzer.h"
#include "Log.h"
#include "NamedImages.h"
#include "QuandelTransformation.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// The fixture's markers (tests/data/astronaut-markers.json).
PhotoState markers()
{
    PhotoState s;
    s.eyeLPos = {204, 101};
    s.eyeRPos = {247, 103};
    s.mouthPos = {224, 145};
    s.chinPos = {225, 176};
    return s;
}

class CliOverlays : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bundle = Bundle::root();
        m_empty = test::tempDir();
        m_previousSink = Log::setSink([](const QString &) {});
    }
    void TearDown() override
    {
        Log::setSink(m_previousSink);
        Bundle::setRoot(m_bundle);
        NamedImages::clear();
    }

    // The caricature of the portrait from the given bundle; the mouth variant starts afresh,
    // so every run takes the same warp.
    QImage caricature(const QString &bundle, const QStringList &extra = {})
    {
        Bundle::setRoot(bundle);
        NamedImages::clear();
        Settings::clear();
        const QString out = test::tempDir() + QStringLiteral("/out.png");
        QString o, e;
        QTextStream os(&o), es(&e);
        const int code = Cli::run(QStringList{QStringLiteral("quandel-cli"), QStringLiteral("caricature"),
                                              test::dataPath(QStringLiteral("astronaut.png")), QStringLiteral("--markers"),
                                              test::dataPath(QStringLiteral("astronaut-markers.json")),
                                              QStringLiteral("-o"), out}
                                      + extra,
                                  os, es);
        es.flush();
        EXPECT_EQ(code, 0) << e.toStdString();
        return QImage(out).convertToFormat(QImage::Format_ARGB32);
    }

    QString m_bundle, m_empty;
    Log::Sink m_previousSink;
};

// Mean darkening (warp alone minus overlaid, over the three channels) in a rectangle.
double darkening(const QImage &plain, const QImage &overlaid, const QRect &r)
{
    const auto a = test::regionMean(plain, r), b = test::regionMean(overlaid, r);
    return ((a.r - b.r) + (a.g - b.g) + (a.b - b.b)) / 3.0;
}

// The rectangle an overlay covers in the image (unturned; the portrait's eyes are nearly level).
QRect overlayRect(const QuandelTransformation::Overlay &o, double aspect, double imageHeight)
{
    const double w = o.width, h = o.width * aspect;
    return QRectF(o.position.x() - w / 2, imageHeight - o.position.y() - h / 2, w, h).toAlignedRect();
}

} // namespace

TEST_F(CliOverlays, OverlaysDarkenTheirPlacesAndNothingElse)
{
    const QImage overlaid = caricature(m_bundle);
    const QImage plain = caricature(m_empty);
    ASSERT_EQ(overlaid.size(), QSize(512, 512));
    ASSERT_EQ(plain.size(), overlaid.size());

    FaceAnalyzer face;
    face.imageSize = QSizeF(512, 512);
    face.setMarkers(markers());
    face.runAnalyzer();
    const auto overlays = QuandelTransformation::overlays(face, false, 1.0f);
    // Orders 1, 2 (under the eyes), 4 (fold beside the mouth), 5 (spots below the other
    // corner), 6 (forehead), 7 and 8 (cheeks): each darkens its own rectangle.
    for (size_t i : {0u, 1u, 3u, 4u, 5u, 6u, 7u}) {
        const QImage art(m_bundle + QLatin1Char('/') + overlays[i].name);
        ASSERT_FALSE(art.isNull()) << overlays[i].name.toStdString();
        const QRect r = overlayRect(overlays[i], double(art.height()) / art.width(), 512);
        EXPECT_GT(darkening(plain, overlaid, r), 1.0) << overlays[i].name.toStdString();
    }
    // Multiply only darkens; away from the face nothing changes at all.
    EXPECT_EQ(darkening(plain, overlaid, QRect(0, 0, 120, 120)), 0.0);
    EXPECT_EQ(darkening(plain, overlaid, QRect(380, 300, 120, 200)), 0.0);
    EXPECT_EQ(darkening(plain, overlaid, QRect(100, 260, 300, 240)), 0.0);  // suit, below the chin
    for (int y = 0; y < 512; y += 3)
        for (int x = 0; x < 512; x += 3)
            ASSERT_LE(qRed(overlaid.pixel(x, y)), qRed(plain.pixel(x, y)) + 1) << x << "," << y;
}

TEST_F(CliOverlays, FilterTwelveHangsTheMoustacheOverTheUpperLip)
{
    const QImage with = caricature(m_bundle, {QStringLiteral("--filter"), QStringLiteral("12")});
    const QImage without = caricature(m_empty, {QStringLiteral("--filter"), QStringLiteral("12")});
    // Between the nose and the mouth marker (224, 145): the upper lip, now hair.
    const QRect lip(214, 134, 20, 8);
    EXPECT_GT(test::meanAbsDifference(with, without, lip), 20.0);
    // Well above the nose and under the chin the moustache does not reach.
    EXPECT_EQ(test::meanAbsDifference(with, without, QRect(214, 20, 20, 10)), 0.0);
    EXPECT_EQ(test::meanAbsDifference(with, without, QRect(200, 215, 50, 20)), 0.0);
}
