// The caricature's image phase: overlay placement, fading on light skin, the low-contrast
// spot, drawing upright at the expected pixels, missing artwork and the moustache of option 12.
#include "QuandelTransformation.h"
#include "LevelFace.h"

#include "Bundle.h"
#include "Log.h"
#include "NamedImages.h"
#include "TempBundle.h"
#include "TestEnvironment.h"
#include "VelmScene.h"

#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

using namespace velm;

namespace {

using test::levelFace;

FaceAnalyzer levelAnalyzer()
{
    FaceAnalyzer f;
    f.imageSize = QSizeF(400, 400);
    f.setMarkers(levelFace());
    f.runAnalyzer();
    return f;
}

// A caricature whose face geometry is built (the mesh phase on a scene that draws nothing).
std::unique_ptr<QuandelTransformation> caricature(const PhotoState &state, bool useOption = false, int option = -1)
{
    auto t = std::make_unique<QuandelTransformation>();
    t->useOption = useOption;
    t->option = option;
    t->framebufferWidth = 400;
    t->framebufferHeight = 400;
    t->setPhotoState(state);
    t->setDevice(DeviceProfile::phone());
    VelmScene scene;
    t->doOpenGLTransformOnScene(scene, false);
    t->randomSource = [] { return 2u; };  // even: side +1
    return t;
}

Image greyPhoto(int grey, int size = 400)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(grey, grey, grey));
    return Image(img);
}

// A bundle of our own in a temporary folder, with only the images a test writes.
class OverlayBundle : public test::TempBundleTest {
protected:
    void write(const QString &name, const QImage &img) { writeImage(name, img); }
};

QRgb pixel(const Image &img, int x, int y)
{
    return img.bitmap().pixel(x, y);
}

} // namespace

TEST(CaricatureOverlays, PlacementForTheWorkedFace)
{
    const auto o = QuandelTransformation::overlays(levelAnalyzer(), false, 1.0f);
    ASSERT_EQ(o.size(), 13u);
    EXPECT_EQ(o[0].name, QStringLiteral("QL_cerne_d.png"));
    EXPECT_NEAR(o[0].position.x(), 193, 1e-9);
    EXPECT_NEAR(o[0].position.y(), 285, 1e-9);
    EXPECT_FLOAT_EQ(o[0].width, 60);
    EXPECT_EQ(o[5].name, QStringLiteral("QL_front.png"));
    EXPECT_NEAR(o[5].position.x(), 130, 1e-9);
    EXPECT_NEAR(o[5].position.y(), 355, 1e-9);
    EXPECT_FLOAT_EQ(o[5].width, 250);
    const std::vector<int> spots = {2, 8, 9, 10, 11, 12};
    for (int i : spots)
        EXPECT_EQ(o[size_t(i)].name, QStringLiteral("QL_bouton_1.png")) << i;
}

TEST(CaricatureOverlays, OptionSixMovesOnlyFiveOverlays)
{
    const auto plain = QuandelTransformation::overlays(levelAnalyzer(), false, 1.0f);
    const auto fat = QuandelTransformation::overlays(levelAnalyzer(), true, 1.0f);
    for (size_t i = 0; i < plain.size(); ++i) {
        const bool moved = i == 3 || i == 4 || i == 6 || i == 7 || i == 12;
        EXPECT_EQ(plain[i].position != fat[i].position, moved) << "order " << i + 1;
        EXPECT_EQ(plain[i].width, fat[i].width);
    }
    // Chin overlay: M + 0.4 H + 0.1 V, or M + 0.6 H + 0.3 V with option 6.
    EXPECT_EQ(plain[3].position, QPointF(110, 190));
    EXPECT_EQ(fat[3].position, QPointF(90, 170));
}

TEST(CaricatureOverlays, SideSignMovesThreeSpotsTogether)
{
    const auto plus = QuandelTransformation::overlays(levelAnalyzer(), false, 1.0f);
    const auto minus = QuandelTransformation::overlays(levelAnalyzer(), false, -1.0f);
    for (size_t i = 0; i < plus.size(); ++i) {
        const bool sided = i == 2 || i == 10 || i == 12;
        EXPECT_EQ(plus[i].position != minus[i].position, sided) << "order " << i + 1;
        if (sided) {
            // Mirror images about the face axis x = 150, and the sign passed along.
            EXPECT_NEAR(plus[i].position.x() - 150, 150 - minus[i].position.x(), 1e-9);
            EXPECT_EQ(plus[i].sign, 1.0f);
            EXPECT_EQ(minus[i].sign, -1.0f);
        }
    }
}

TEST(CaricatureOverlays, FadeOnLightSkinAndTheLowContrastSpot)
{
    struct AlphaRow {
        int luminosity;
        float alpha;
    };
    for (const AlphaRow &r : {AlphaRow{-1, 1.0f}, AlphaRow{150, 1.0f}, AlphaRow{151, 1.0f - 1.0f / 255.0f},
                              AlphaRow{255, 1.0f - 105.0f / 255.0f}})
        EXPECT_FLOAT_EQ(QuandelTransformation::overlayAlpha(r.luminosity), r.alpha) << r.luminosity;

    const QString spot = QStringLiteral("QL_bouton_1.png"), desat = QStringLiteral("QL_bouton_1_desat.png");
    EXPECT_EQ(QuandelTransformation::overlayName(spot, 139), desat);
    EXPECT_EQ(QuandelTransformation::overlayName(spot, -257), desat);
    EXPECT_EQ(QuandelTransformation::overlayName(spot, 140), spot);
    EXPECT_EQ(QuandelTransformation::overlayName(QStringLiteral("QL_front.png"), 0), QStringLiteral("QL_front.png"));
}

TEST_F(OverlayBundle, AsymmetricOverlayLandsUprightAtTheExpectedPixels)
{
    // The forehead overlay, 250 x 100 once drawn: black in its top-left quarter, white elsewhere.
    QImage front(250, 100, QImage::Format_ARGB32);
    front.fill(Qt::white);
    QPainter(&front).fillRect(0, 0, 125, 50, Qt::black);
    write(QStringLiteral("QL_front.png"), front);

    auto t = caricature(levelFace());
    const Image out = t->doImageTransformOnImage(greyPhoto(128));
    ASSERT_EQ(out.bitmapSize(), QSize(400, 400));
    // Centre (130, 355) in mesh pixels is (130, 45) in the image: the overlay spans x 5..255,
    // y -5..95; its black quarter x 5..130, y -5..45.
    EXPECT_EQ(pixel(out, 60, 20), qRgb(0, 0, 0));
    EXPECT_EQ(pixel(out, 200, 20), qRgb(128, 128, 128));  // top right
    EXPECT_EQ(pixel(out, 60, 75), qRgb(128, 128, 128));   // bottom left
    EXPECT_EQ(pixel(out, 200, 75), qRgb(128, 128, 128));
    EXPECT_EQ(pixel(out, 60, 120), qRgb(128, 128, 128));  // below the overlay
    // The others are missing from this bundle: each left out with a log line.
    EXPECT_TRUE(logged(QStringLiteral("QL_cerne_d.png")));
}

TEST_F(OverlayBundle, LightSkinFadesTheOverlay)
{
    writeSolid(QStringLiteral("QL_front.png"), QSize(250, 100), Qt::black);
    struct Row {
        int grey;
        double expected;  // grey x (1 - alpha)
    };
    for (const Row &r : {Row{150, 0.0}, Row{200, 200 * 50.0 / 255.0}, Row{255, 255 * 105.0 / 255.0}}) {
        auto t = caricature(levelFace());
        const Image out = t->doImageTransformOnImage(greyPhoto(r.grey));
        EXPECT_NEAR(qRed(pixel(out, 130, 45)), r.expected, 1.5) << r.grey;
    }
}

TEST_F(OverlayBundle, FlatPhotosGetTheDesaturatedSpot)
{
    writeSolid(QStringLiteral("QL_bouton_1.png"), QSize(20, 20), QColor(255, 0, 255));
    writeSolid(QStringLiteral("QL_bouton_1_desat.png"), QSize(20, 20), QColor(0, 255, 255));
    // Spot 9 sits at EL + 0.1 H + 0.35 V = (90, 265) mesh, (90, 135) in the image.
    auto flat = caricature(levelFace());
    const Image a = flat->doImageTransformOnImage(greyPhoto(100));
    EXPECT_EQ(pixel(a, 90, 135), qRgb(0, 100, 100));

    // Contrast in the square hanging from the left eye (x 100..150, y 100..150): black and white.
    QImage photo = greyPhoto(100).bitmap();
    QPainter p(&photo);
    p.fillRect(100, 100, 25, 50, Qt::black);
    p.fillRect(125, 100, 25, 50, Qt::white);
    p.end();
    auto contrasted = caricature(levelFace());
    const Image b = contrasted->doImageTransformOnImage(Image(photo));
    EXPECT_EQ(pixel(b, 90, 135), qRgb(100, 0, 100));
}

TEST_F(OverlayBundle, NullInputAndMissingGeometryDoNotCrash)
{
    writeSolid(QStringLiteral("QL_front.png"), QSize(10, 10), Qt::black);
    auto t = caricature(levelFace());
    EXPECT_TRUE(t->doImageTransformOnImage(Image()).isNull());

    // No mesh phase, no markers: every overlay has width 0 and nothing is drawn.
    QuandelTransformation bare;
    bare.framebufferWidth = 50;
    bare.framebufferHeight = 50;
    const Image out = bare.doImageTransformOnImage(greyPhoto(90, 50));
    EXPECT_EQ(test::meanAbsDifference(out.bitmap(), greyPhoto(90, 50).bitmap()), 0.0);
}

TEST_F(OverlayBundle, OptionTwelvePaintsTheNamedMoustache)
{
    // A moustache that is a solid block: dark layer only.
    QImage art(350, 200, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    QPainter(&art).fillRect(0, 0, 350, 100, QColor(80, 60, 40));
    write(QStringLiteral("mustache1.png"), art);

    PhotoState state = levelFace();
    state.effectVersion = QStringLiteral("mustache1");
    auto t = caricature(state, true, 12);
    const Image out = t->doImageTransformOnImage(greyPhoto(128));
    // The box is 175 x 100 with its top edge centred on (150, 230) mesh = (150, 170) image; the
    // block fills its upper half: image y 170..220.
    EXPECT_NE(pixel(out, 150, 190), qRgb(128, 128, 128));
    EXPECT_EQ(pixel(out, 150, 160), qRgb(128, 128, 128));
    EXPECT_EQ(pixel(out, 150, 240), qRgb(128, 128, 128));

    // Without a moustache name: the overlaid image, and a log line.
    PhotoState unnamed = levelFace();
    auto u = caricature(unnamed, true, 12);
    const Image plain = u->doImageTransformOnImage(greyPhoto(128));
    EXPECT_EQ(pixel(plain, 150, 190), qRgb(128, 128, 128));
    EXPECT_TRUE(logged(QStringLiteral("moustache")));
}

TEST_F(OverlayBundle, MoustacheColourEntryUnlessAuto)
{
    QImage art(350, 200, QImage::Format_ARGB32);
    art.fill(QColor(80, 60, 40));
    write(QStringLiteral("mustache1.png"), art);
    QFile list(m_dir + QStringLiteral("/Colors.plist"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>name</key><string>brown</string>"
               "<key>color</key><string>86, 58, 38</string><key>intensity</key><real>1</real></dict></array></plist>");
    list.close();

    for (const char *name : {"auto", "", "brown"}) {
        m_log.clear();
        PhotoState state = levelFace();
        state.effectVersion = QStringLiteral("mustache1");
        state.effectVersion2 = QString::fromLatin1(name);
        caricature(state, true, 12)->doImageTransformOnImage(greyPhoto(128));
        // The named colour announces itself in the log; "auto" and unset measure the face.
        EXPECT_EQ(logged(QStringLiteral("----- 86, 58, 38")), std::string(name) == "brown") << name;
    }
}
