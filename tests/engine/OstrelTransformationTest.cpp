// The ageing effect: its warp, the skin measurement, the wrinkle list and recolouring targets,
// the face-sized drawing, the desaturation and the bald-head crop scale.
#include "OstrelTransformation.h"

#include "LevelFace.h"
#include "Log.h"
#include "QuandelTransformation.h"
#include "RecordingScene.h"

#include <QPainter>
#include <cmath>
#include <limits>
#include <memory>
#include <gtest/gtest.h>

using namespace velm;
using velm::test::RecordingScene;

namespace {

std::unique_ptr<OstrelTransformation> ageing(bool option8, const PhotoState &state = test::levelFace())
{
    auto t = std::make_unique<OstrelTransformation>();
    t->useOption = option8;
    t->option = option8 ? 8 : -1;
    t->framebufferWidth = 400;
    t->framebufferHeight = 400;
    t->setPhotoState(state);
    t->setDevice(DeviceProfile::tablet());  // scale 1
    return t;
}

struct Call {
    char op;
    QPointF a, b;
    double x;
};

// The ageing warp of the level face, worked out by hand from its formulas (mesh pixels:
// L (100, 300), R (200, 300), mouth (150, 200), chin (150, 150); E = (100, 0), V = (0, -100),
// d = m = 100, c = 50, n = (0, -1)).
std::vector<Call> expectedWarp(bool underEyes)
{
    std::vector<Call> calls = {
        {'C', {}, {}, 0.7}, {'N', {}, {}, 3},
        // Left jowl: chin - 0.8 E - 0.8 c n = (70, 190), to + 0.2 c n - 0.05 E, radius 0.38 m.
        {'S', {70, 190}, {65, 180}, 38}, {'N', {}, {}, 2}, {'Z', {100, 300}, {}, 40},
    };
    if (underEyes)
        calls.push_back({'S', {75, 240}, {69, 231}, 50});  // L + 0.6 V - 0.25 E, - 0.06 E + 0.09 V
    calls.push_back({'z', {}, {}, 0});
    calls.push_back({'N', {}, {}, 3});
    calls.push_back({'S', {230, 190}, {235, 180}, 38});
    calls.push_back({'N', {}, {}, 2});
    calls.push_back({'Z', {200, 300}, {}, 40});
    if (underEyes)
        calls.push_back({'S', {225, 240}, {231, 231}, 50});
    calls.push_back({'z', {}, {}, 0});
    calls.push_back({'N', {}, {}, 1});
    calls.push_back({'C', {}, {}, 1.0});
    // Lips: ten points from mouth - d/2 along the eye line, d/12 apart; 0.2 V above pulled
    // down by 0.025 V, 0.2 V below pulled up by 0.04 V, radius 0.15 m.
    for (int i = 0; i < 10; ++i) {
        const double x = 100 + i * 100.0 / 12;
        calls.push_back({'S', {x, 220}, {x, 217.5}, 15});
        calls.push_back({'S', {x, 180}, {x, 184}, 15});
    }
    // Eye corners L - 0.3 E - 0.1 V and R + 0.3 E - 0.1 V down 0.04 V; brow ends
    // L - 0.3 V - 0.42 E and R - 0.3 V + 0.42 E down 0.06 V.
    calls.push_back({'S', {70, 310}, {70, 306}, 24});
    calls.push_back({'S', {230, 310}, {230, 306}, 24});
    calls.push_back({'S', {58, 330}, {58, 324}, 30});
    calls.push_back({'S', {242, 330}, {242, 324}, 30});
    return calls;
}

void expectCalls(const std::vector<RecordingScene::Call> &got, const std::vector<Call> &want)
{
    ASSERT_GE(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].op, want[i].op);
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3);
        EXPECT_NEAR(got[i].a.x(), want[i].a.x(), 1e-3);
        EXPECT_NEAR(got[i].a.y(), want[i].a.y(), 1e-3);
        EXPECT_NEAR(got[i].b.x(), want[i].b.x(), 1e-3);
        EXPECT_NEAR(got[i].b.y(), want[i].b.y(), 1e-3);
    }
}

class OstrelTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = Log::setSink([](const QString &) {}); }
    void TearDown() override { Log::setSink(m_previous); }
    Log::Sink m_previous;
};

} // namespace

TEST_F(OstrelTest, WarpAloneRunsTheUnderEyeStretches)
{
    auto t = ageing(false);
    RecordingScene scene;
    t->doOpenGLTransformOnScene(scene);
    const auto want = expectedWarp(true);
    EXPECT_EQ(scene.calls.size(), want.size());
    expectCalls(scene.calls, want);
}

TEST_F(OstrelTest, WarpOfFilterEightLeavesThemOutAndAddsTheCaricatureWithoutItsChin)
{
    auto t = ageing(true);
    RecordingScene scene;
    t->doOpenGLTransformOnScene(scene);
    const auto want = expectedWarp(false);
    expectCalls(scene.calls, want);

    // What follows is exactly the caricature's own warp for option 8 (variant 0, no chin).
    QuandelTransformation caricature;
    caricature.useOption = true;
    caricature.option = 8;
    caricature.framebufferWidth = 400;
    caricature.framebufferHeight = 400;
    caricature.setPhotoState(test::levelFace());
    RecordingScene alone;
    caricature.doOpenGLTransformOnScene(alone, false);
    ASSERT_EQ(scene.calls.size(), want.size() + alone.calls.size());
    QString rest;
    for (size_t i = want.size(); i < scene.calls.size(); ++i)
        rest += QLatin1Char(scene.calls[i].op);
    EXPECT_EQ(rest, alone.ops());
    EXPECT_FALSE(alone.ops().contains(QLatin1Char('Z')));  // the chin's safe zone is left out
}

TEST_F(OstrelTest, OptionFourAddsTheSkullWarpAfterTheAgeingWarp)
{
    PhotoState face = test::levelFace();
    face.earLPos = {50, 130};
    face.earRPos = {250, 130};
    face.eyebrowLPos = {100, 80};
    face.eyebrowRPos = {200, 80};
    auto t = ageing(false, face);
    t->useOption = true;
    t->option = 4;
    RecordingScene scene;
    t->doOpenGLTransformOnScene(scene);
    const auto want = expectedWarp(false);  // any option leaves the under-eye stretches out
    expectCalls(scene.calls, want);
    QString rest;
    for (size_t i = want.size(); i < scene.calls.size(); ++i)
        rest += QLatin1Char(scene.calls[i].op);
    // The bald head's skull warp: safe zone on, steps, curve power, safe-zone power, curve type,
    // stretch type, the crown's stretch.
    EXPECT_EQ(rest, QStringLiteral("ZNCPTYS"));
    EXPECT_TRUE(t->errorString().isEmpty());
}

TEST_F(OstrelTest, SkinOrFringeDecidedByCheekMinusForehead)
{
    // Level face in a 400 x 400 photo (top-left origin): the forehead areas are centred half an
    // eye distance above each eye (y 50), the cheek areas 0.4 below (y 140), 60 x 24 each.
    auto photo = [](int forehead, int leftCheek, int rightCheek) {
        QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(128, 128, 128));
        QPainter p(&img);
        p.fillRect(QRect(0, 20, 400, 60), QColor(forehead, forehead, forehead));
        p.fillRect(QRect(0, 110, 150, 60), QColor(leftCheek, leftCheek, leftCheek));
        p.fillRect(QRect(150, 110, 250, 60), QColor(rightCheek, rightCheek, rightCheek));
        p.end();
        return Image(img);
    };
    const struct {
        const char *what;
        int forehead, leftCheek, rightCheek;
        bool fringe;
        int leftLum, rightLum;
    } rows[] = {
        {"cheek 27 lighter: skin, halves", 100, 127, 127, false, 113, 113},
        {"cheek 28 lighter: fringe, cheeks alone", 100, 128, 128, true, 128, 128},
        {"one side 28: fringe", 100, 127, 128, true, 127, 128},
        {"cheek 200 darker: skin", 220, 20, 20, false, 120, 120},
        {"cheek 201 darker: fringe", 221, 20, 20, true, 20, 20},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        auto t = ageing(true);
        VelmScene geometry;
        t->doOpenGLTransformOnScene(geometry);
        t->extractHueInImage(photo(r.forehead, r.leftCheek, r.rightCheek));
        EXPECT_EQ(t->foreheadHair, r.fringe);
        EXPECT_EQ(t->leftLuminosity, r.leftLum);
        EXPECT_EQ(t->rightLuminosity, r.rightLum);
        EXPECT_EQ(t->rgbLeft.red, r.leftLum);
    }
}

TEST_F(OstrelTest, AForeheadAreaOutsideThePhotoIsNotAveragedIn)
{
    // Eyes 5 pixels below the top: the forehead areas lie above the photo. The cheeks stand in
    // for them instead of a luminosity of -1 and a black colour.
    PhotoState s = test::levelFace();
    s.eyeLPos = {100, 5};
    s.eyeRPos = {200, 5};
    auto t = ageing(true, s);
    VelmScene geometry;
    t->doOpenGLTransformOnScene(geometry);
    QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(180, 150, 120));
    t->extractHueInImage(Image(img));
    EXPECT_FALSE(t->foreheadHair);
    EXPECT_EQ(t->rgbLeft, (RGBColor{180, 150, 120}));
    EXPECT_EQ(t->leftLuminosity, (180 + 150 + 120) / 3);
}

TEST(OstrelWrinkles, ListPerOption)
{
    const struct {
        const char *what;
        bool useOption;
        int option;
        const char *texture;
        size_t count;
        QPointF leftCheek, rightCheek;
        float cheekScale;
    } rows[] = {
        {"no option", false, -1, "texture_1_dark.png", 8, {1.21, 0.31}, {-0.23, 0.28}, 0.68f},
        {"filter 8", true, 8, "texture_1_dark.png", 8, {1.31, 0.31}, {-0.33, 0.28}, 0.68f},
        {"fattening", true, 2, "texture_fat.png", 8, {1.2, 0.47}, {-0.2, 0.47}, 0.85f},
        {"older", true, 3, "texture_older.png", 8, {1.21, 0.31}, {-0.23, 0.28}, 0.68f},
        {"make-up: no forehead", true, 14, "texture_1_dark.png", 7, {1.21, 0.31}, {-0.23, 0.28}, 0.68f},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        OstrelTransformation t;
        t.useOption = r.useOption;
        t.option = r.option;
        const auto list = t.wrinkles();
        ASSERT_EQ(list.size(), r.count);
        EXPECT_EQ(list.front().name, QLatin1String(r.texture));
        const auto &left = list[list.size() - 3], &right = list[list.size() - 2];
        EXPECT_EQ(left.name, QStringLiteral("left_cheek_1_dark.png"));
        EXPECT_EQ(left.anchor, r.leftCheek);
        EXPECT_EQ(right.anchor, r.rightCheek);
        EXPECT_FLOAT_EQ(left.scale, r.cheekScale);
        bool forehead = false;
        for (const auto &w : list)
            forehead = forehead || w.name == QLatin1String("forehead_1_dark.png");
        EXPECT_EQ(forehead, r.count == 8);
    }
}

TEST(OstrelWrinkles, TargetsFollowTheSkinAboveNeutral)
{
    // t = own + skin - 190; lightenOnly keeps at least the image's own, darkenOnly at most.
    const struct {
        qint32 own, skin;
        bool darken, lighten;
        qint32 expected;
    } rows[] = {
        {246, 230, false, true, 286}, {246, 150, false, true, 246}, {246, 150, false, false, 206},
        {246, 230, true, false, 246}, {227, 190, false, true, 227},
    };
    for (const auto &r : rows) {
        const auto [tl, tr] = OstrelTransformation::wrinkleTargets(r.own, r.own, r.skin, r.skin, r.darken, r.lighten);
        EXPECT_EQ(tl, r.expected) << r.own << " " << r.skin;
        EXPECT_EQ(tr, r.expected);
    }
}

TEST(OstrelDrawing, FaceSizedAndSkippedWithoutAnEyeDistance)
{
    // eyesDistance 100, mouthDistance 50: a 40 x 20 image at scale 0.5 is 50 wide and
    // 50 x 0.5 x 0.5 = 12.5 high, its bottom-left corner at -anchor x size.
    OstrelTransformation t;
    t.eyesDistance = 100;
    t.mouthDistance = 50;
    QImage black(40, 20, QImage::Format_ARGB32_Premultiplied);
    black.fill(Qt::black);
    BitmapContext ctx(QSizeF(100, 100));
    ctx.translateCTM(50, 50);
    t.drawImage(Image(black), 0.5f, QPointF(0.5, 0.0), ctx);
    const QImage img = ctx.image();
    // User y 50 .. 62.5 is image rows 37.5 .. 50; x 25 .. 75.
    EXPECT_EQ(qAlpha(img.pixel(50, 45)), 255);
    EXPECT_EQ(qAlpha(img.pixel(50, 30)), 0);
    EXPECT_EQ(qAlpha(img.pixel(20, 45)), 0);
    EXPECT_EQ(qAlpha(img.pixel(70, 45)), 255);

    OstrelTransformation none;  // eye distance 0: nothing is handed to the context
    BitmapContext blank(QSizeF(10, 10));
    none.drawImage(Image(black), 1.0f, QPointF(0.5, 0.5), blank);
    EXPECT_EQ(qAlpha(blank.image().pixel(5, 5)), 0);
}

TEST(OstrelDrawing, DesaturationPullsEachByteTowardTheMean)
{
    BitmapContext ctx(QSizeF(2, 1));
    ctx.fillRect(QRectF(0, 0, 1, 1), QColor(200, 100, 0));
    ctx.fillRect(QRectF(1, 0, 1, 1), QColor(0, 0, 254, 128));
    OstrelTransformation::desaturateContext(ctx, 0.6f);
    const QImage img = ctx.image();
    // Mean 100: 200 - 60, 100, 0 + 60.
    EXPECT_EQ(img.pixel(0, 0), qRgba(140, 100, 60, 255));
    EXPECT_EQ(qAlpha(img.pixel(1, 0)), 128);
    BitmapContext none(QSizeF(0, 0));
    OstrelTransformation::desaturateContext(none, 0.6f);  // nothing to do, no crash
}

TEST(OstrelCrop, BaldHeadScale)
{
    // H / (H - t + 0.01 H) only for a top space above 0 that gives a finite, positive scale.
    EXPECT_NEAR(OstrelTransformation::baldCropScale(960, 96), 960.0 / (960 - 96 + 9.6), 1e-12);
    for (double t : {0.0, -5.0, std::nan(""), 969.6, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(OstrelTransformation::baldCropScale(960, t), 1.0) << t;
    // The crop draws the image into the rectangle of a canvas of the final size.
    QImage red(10, 10, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    const Image cropped = OstrelTransformation::cropImage(Image(red), QSizeF(20, 20), QRectF(0, 0, 10, 10));
    EXPECT_EQ(cropped.bitmapSize(), QSize(20, 20));
    EXPECT_EQ(cropped.bitmap().pixel(5, 15), qRgba(255, 0, 0, 255));  // bottom-left quarter
    EXPECT_EQ(qAlpha(cropped.bitmap().pixel(15, 5)), 0);
}
