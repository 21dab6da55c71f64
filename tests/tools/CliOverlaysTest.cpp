// The command line's caricature of the test portrait carries its overlays where the face
// geometry puts them, and with --filter 12 the moustache over the upper lip. Each run is
// compared with the same run on a bundle without artwork (the warp alone).
#include "Bundle.h"
#include "Cli.h"
#include "Log.h"
#include "NamedImages.h"
#include "PhotoState.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QImage>
#include <cmath>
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

// The overlays of the fixture's face, worked out here from the face's geometry: markers flipped
// into mesh pixels (origin bottom-left), P the foot of the perpendicular from the mouth on the
// eye line, H = EL - ER, V = M - P, e = |H|.
struct Placed {
    const char *name;
    QPointF centre;  // mesh pixels
    double width;
};

std::vector<Placed> fixtureOverlays(double imageHeight)
{
    const PhotoState m = markers();
    auto flip = [&](QPointF p) { return QPointF(p.x(), imageHeight - p.y()); };
    const QPointF EL = flip(m.eyeLPos), ER = flip(m.eyeRPos), M = flip(m.mouthPos);
    const QPointF H = EL - ER;
    const double t = QPointF::dotProduct(M - ER, H) / QPointF::dotProduct(H, H);
    const QPointF P = ER + t * H;
    const QPointF V = M - P;
    const double e = std::hypot(H.x(), H.y());
    // Orders 1, 2 (under the eyes), 4 (fold beside the mouth), 5 (spots below the other
    // corner), 6 (forehead), 7 and 8 (cheeks).
    return {
        {"QL_cerne_d.png", ER + 0.07 * H + 0.15 * V, 0.6 * e},
        {"QL_cerne_g.png", EL - 0.07 * H + 0.15 * V, 0.6 * e},
        {"QL_chin.png", M + 0.4 * H + 0.1 * V, 1.2 * e},
        {"QL_bouton_3.png", M - 0.4 * H + 0.25 * V, 0.55 * e},
        {"QL_front.png", P + 0.2 * H - 0.55 * V, 2.5 * e},
        {"QL_left.png", EL + 0.1 * H + 0.5 * V, e},
        {"QL_right.png", ER - 0.1 * H + 0.75 * V, e},
    };
}

// The middle half of the rectangle an overlay covers in the image (unturned: the portrait's
// eyes are nearly level), where its artwork is darkest.
QRect overlayCore(const Placed &o, double aspect, double imageHeight)
{
    const double w = o.width / 2, h = o.width * aspect / 2;
    return QRectF(o.centre.x() - w / 2, imageHeight - o.centre.y() - h / 2, w, h).toAlignedRect();
}

} // namespace

TEST_F(CliOverlays, OverlaysDarkenTheirPlacesAndNothingElse)
{
    const QImage overlaid = caricature(m_bundle);
    const QImage plain = caricature(m_empty);
    ASSERT_EQ(overlaid.size(), QSize(512, 512));
    ASSERT_EQ(plain.size(), overlaid.size());

    for (const Placed &o : fixtureOverlays(512)) {
        const QImage art(m_bundle + QLatin1Char('/') + QString::fromLatin1(o.name));
        ASSERT_FALSE(art.isNull()) << o.name;
        const QRect r = overlayCore(o, double(art.height()) / art.width(), 512);
        EXPECT_GT(darkening(plain, overlaid, r), 1.0) << o.name << " at " << r.x() << "," << r.y();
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
