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

TEST(CaricatureOverlays, PreloadingDecodesEveryImageTheOverlaysDraw)
{
    // The eight overlay files and the desaturated spot, each once; the real bundle holds them
    // all, so after a preload every one is there to draw.
    QStringList names = QuandelTransformation::overlayNames();
    names.sort();
    EXPECT_EQ(names, QStringList({"QL_bouton_1.png", "QL_bouton_1_desat.png", "QL_bouton_3.png", "QL_cerne_d.png",
                                  "QL_cerne_g.png", "QL_chin.png", "QL_front.png", "QL_left.png", "QL_right.png"}));
    QuandelTransformation::preloadOverlays().wait();
    for (const QString &name : std::as_const(names))
        EXPECT_FALSE(NamedImages::imageNamed(name).isNull()) << name.toStdString();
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

TEST(CaricatureOverlays, EveryOverlayOfTheLevelFaceWorkedByHand)
{
    // Mesh pixels of the level face: EL = (100, 300), ER = (200, 300), M = (150, 200),
    // P = (150, 300), H = (-100, 0), V = (0, -100), e = 100. Centres are given for side sign
    // s = +1; a sided overlay's x for s = -1 is x - 2 * sideShift.
    struct Place {
        double x, y;
        double sideShift = 0;
    };
    struct Row {
        int order;
        const char *name;
        Place plain, fat;  // fat: with option 6
        float width;
        bool sided;
    };
    const Row rows[] = {
        // ER + 0.07 H + 0.15 V; 0.6 e.
        {1, "QL_cerne_d.png", {193, 285}, {193, 285}, 60, false},
        // EL - 0.07 H + 0.15 V.
        {2, "QL_cerne_g.png", {107, 285}, {107, 285}, 60, false},
        // P + 0.45 V - 0.1 s H + 0.1 V = (150 + 10 s, 245); 0.22 e.
        {3, "QL_bouton_1.png", {160, 245, 10}, {160, 245, 10}, 22, true},
        // M + 0.4 H + 0.1 V = (110, 190); option 6: M + 0.6 H + 0.3 V = (90, 170); 1.2 e.
        {4, "QL_chin.png", {110, 190}, {90, 170}, 120, false},
        // M - 0.4 H + 0.25 V = (190, 175); option 6: M - 0.6 H + 0.45 V = (210, 155); 0.55 e.
        {5, "QL_bouton_3.png", {190, 175}, {210, 155}, 55, false},
        // P + 0.2 H - 0.55 V = (130, 355); 2.5 e.
        {6, "QL_front.png", {130, 355}, {130, 355}, 250, false},
        // EL + 0.1 H + 0.5 V = (90, 250); option 6: EL + 0.2 H + 0.5 V = (80, 250); e.
        {7, "QL_left.png", {90, 250}, {80, 250}, 100, false},
        // ER - 0.1 H + 0.75 V = (210, 225); option 6: ER - 0.2 H + 0.75 V = (220, 225); e.
        {8, "QL_right.png", {210, 225}, {220, 225}, 100, false},
        // EL + 0.1 H + 0.35 V = (90, 265); 0.15 e.
        {9, "QL_bouton_1.png", {90, 265}, {90, 265}, 15, false},
        // ER - 0.1 H - 0.5 V = (210, 350).
        {10, "QL_bouton_1.png", {210, 350}, {210, 350}, 15, false},
        // P + 0.05 s H - 0.2 V = (150 - 5 s, 320); 0.13 e.
        {11, "QL_bouton_1.png", {145, 320, -5}, {145, 320, -5}, 13, true},
        // EL + 0.2 H - 0.7 V = (80, 370).
        {12, "QL_bouton_1.png", {80, 370}, {80, 370}, 15, false},
        // M + 0.05 s H + 0.25 V = (150 - 5 s, 175); option 6: M + 0.1 s H + 0.5 V = (150 - 10 s, 150).
        {13, "QL_bouton_1.png", {145, 175, -5}, {140, 150, -10}, 15, true},
    };
    for (const bool option6 : {false, true}) {
        for (const float s : {1.0f, -1.0f}) {
            const auto o = QuandelTransformation::overlays(levelAnalyzer(), option6, s);
            ASSERT_EQ(o.size(), std::size(rows));
            for (const Row &r : rows) {
                SCOPED_TRACE(testing::Message() << "order " << r.order << (option6 ? ", option 6" : "") << ", s " << s);
                const auto &got = o[size_t(r.order - 1)];
                const Place &p = option6 ? r.fat : r.plain;
                const double x = s > 0 ? p.x : p.x - 2 * p.sideShift;
                EXPECT_EQ(got.name, QString::fromLatin1(r.name));
                EXPECT_NEAR(got.position.x(), x, 1e-9);
                EXPECT_NEAR(got.position.y(), p.y, 1e-9);
                EXPECT_FLOAT_EQ(got.width, r.width);
                EXPECT_EQ(got.sign, r.sided ? s : 1.0f);
            }
        }
    }
}
