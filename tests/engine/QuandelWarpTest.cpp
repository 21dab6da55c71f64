#include "QuandelTransformation.h"
#include "LevelFace.h"

#include "RecordingScene.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "VelmGeometry.h"

#include <gtest/gtest.h>

using namespace velm;
using test::RecordingScene;

namespace {

using test::levelFace;

std::shared_ptr<QuandelTransformation> makeRun(bool useOption, int option)
{
    auto t = std::make_shared<QuandelTransformation>();
    t->useOption = useOption;
    t->option = option;
    t->framebufferWidth = 400;
    t->framebufferHeight = 400;
    t->setPhotoState(levelFace());
    return t;
}

const QString kKey = QString::fromLatin1(QuandelTransformation::kVersionKey);

class QuandelWarp : public ::testing::Test {
protected:
    void SetUp() override { Settings::clear(); }
};

} // namespace

// Letters: C curve power, S stretch, D dilate, N step count, L step length, Z/z safe zone on/off.
TEST_F(QuandelWarp, RecordedCallListPerRun)
{
    const QString eyesNose = QStringLiteral("CSSSSCDDD");
    const QString grin = QStringLiteral("NLSSNL");
    const QString sulk = QStringLiteral("NLSSNLNLCSCNL");
    const QString chin = QStringLiteral("ZNLCSCNLz");
    const QString brows = QStringLiteral("DD");
    const QString cheeks = QStringLiteral("DD");
    struct Row {
        const char *what;
        bool useOption;
        int option;
        int variant;
        QString expected;
    };
    const Row rows[] = {
        {"main result, grin", false, -1, 0, eyesNose + grin + chin + brows + cheeks},
        {"main result, sulk", false, -1, 1, eyesNose + sulk + brows + cheeks},
        {"option 12, grin", true, 12, 0, eyesNose + chin + brows + cheeks},
        {"option 12, sulk", true, 12, 1, eyesNose + brows + cheeks},
        {"nested option 6", true, 6, 0, eyesNose + grin + brows + cheeks},
        {"nested option 7", true, 7, 0, eyesNose + grin + chin + cheeks},
        {"nested option 8", true, 8, 0, eyesNose + grin + brows + cheeks},
    };
    for (const Row &r : rows) {
        // The stored alternation gives the wanted variant: 1 stored -> next is 0, 0 -> 1.
        Settings::setValue(kKey, r.variant == 0 ? 1 : 0);
        auto t = makeRun(r.useOption, r.option);
        RecordingScene scene;
        const bool nested = r.option == 6 || r.option == 7 || r.option == 8;
        t->doOpenGLTransformOnScene(scene, !nested);
        EXPECT_EQ(t->lastVariant(), r.variant) << r.what;
        EXPECT_EQ(scene.ops(), r.expected) << r.what;
    }
}

TEST_F(QuandelWarp, WorkedPositionsForLevelEyes)
{
    auto t = makeRun(false, -1);
    RecordingScene scene;
    t->doOpenGLTransformOnScene(scene, false);
    const auto &c = scene.calls;
    ASSERT_GE(c.size(), 9u);
    EXPECT_EQ(c[0].op, 'C');
    EXPECT_FLOAT_EQ(float(c[0].x), 0.7f);
    // Step 2: from EL + 0.08 H to EL - 0.06 H, radius 0.35 e.
    EXPECT_NEAR(c[1].a.x(), 92, 1e-9);
    EXPECT_NEAR(c[1].a.y(), 300, 1e-9);
    EXPECT_NEAR(c[1].b.x(), 106, 1e-9);
    EXPECT_FLOAT_EQ(float(c[1].x), 35.0f);
    // Step 7: the nose wing at (137, 247), radius 65, strength 0.4.
    EXPECT_EQ(c[6].op, 'D');
    EXPECT_NEAR(c[6].a.x(), 137, 1e-9);
    EXPECT_NEAR(c[6].a.y(), 247, 1e-9);
    EXPECT_FLOAT_EQ(float(c[6].x), 65.0f);
    EXPECT_FLOAT_EQ(float(c[6].y), 0.4f);
    // Step 9: the nose middle at (150, 247), radius 50, strength 0.55.
    EXPECT_NEAR(c[8].a.x(), 150, 1e-9);
    EXPECT_NEAR(c[8].a.y(), 247, 1e-9);
    EXPECT_FLOAT_EQ(float(c[8].x), 50.0f);
    EXPECT_FLOAT_EQ(float(c[8].y), 0.55f);
    // The chin: safe zone at M - 0.6 V = (150, 260), radius 70; stretch from C + 0.3 c U to
    // M + c U with radius e.
    auto zone = std::find_if(c.begin(), c.end(), [](const auto &k) { return k.op == 'Z'; });
    ASSERT_NE(zone, c.end());
    EXPECT_NEAR(zone->a.y(), 260, 1e-9);
    EXPECT_FLOAT_EQ(float(zone->x), 70.0f);
    auto chinStretch = std::find_if(zone, c.end(), [](const auto &k) { return k.op == 'S'; });
    ASSERT_NE(chinStretch, c.end());
    EXPECT_NEAR(chinStretch->a.y(), 150 - 15, 1e-4);
    EXPECT_NEAR(chinStretch->b.y(), 200 - 50, 1e-4);
    EXPECT_FLOAT_EQ(float(chinStretch->x), 100.0f);
}

TEST_F(QuandelWarp, AlternationAcrossUnnestedRuns)
{
    RecordingScene scene;
    auto first = makeRun(false, -1);
    first->doOpenGLTransformOnScene(scene);
    EXPECT_EQ(first->lastVariant(), 0) << "fresh installation starts with the grin";
    EXPECT_EQ(Settings::value(kKey).toInt(), 0);

    auto second = makeRun(true, 12);  // the main result and filter 12 share the alternation
    second->doOpenGLTransformOnScene(scene);
    EXPECT_EQ(second->lastVariant(), 1);
    EXPECT_EQ(Settings::value(kKey).toInt(), 1);

    auto third = makeRun(false, -1);
    third->doOpenGLTransformOnScene(scene);
    EXPECT_EQ(third->lastVariant(), 0);

    Settings::setValue(kKey, 5);
    auto odd = makeRun(false, -1);
    odd->doOpenGLTransformOnScene(scene);
    EXPECT_EQ(odd->lastVariant(), 0) << "any stored value but 0 gives the grin";
    EXPECT_EQ(Settings::value(kKey).toInt(), 0);

    // Nested runs use the grin and leave the key alone.
    Settings::setValue(kKey, 0);
    auto nested = makeRun(true, 6);
    nested->doOpenGLTransformOnScene(scene, false);
    EXPECT_EQ(nested->lastVariant(), 0);
    EXPECT_EQ(Settings::value(kKey).toInt(), 0);
}

TEST_F(QuandelWarp, EveryPathLeavesTheSceneSettingsAsFound)
{
    const struct {
        bool useOption;
        int option;
        int stored;
    } rows[] = {{false, -1, 1}, {false, -1, 0}, {true, 12, 0}, {true, 12, 1}, {true, 6, 1}, {true, 7, 1}, {true, 8, 1}};
    for (const auto &r : rows) {
        Settings::setValue(kKey, r.stored);
        VelmScene scene;
        scene.setViewportRect(QRectF(0, 0, 400, 400));
        scene.setGridSize(QSizeF(8, 8));
        auto t = makeRun(r.useOption, r.option);
        t->doOpenGLTransformOnScene(scene, !r.useOption || r.option == 12);
        EXPECT_FLOAT_EQ(scene.grid()->curvePower(), 1.0f) << r.option;
        EXPECT_EQ(scene.numSteps(), 1) << r.option;
        EXPECT_FLOAT_EQ(scene.stepLenght(), 1.0f) << r.option;
        EXPECT_FALSE(scene.grid()->isCircleSafeZone()) << r.option;
    }
}

TEST_F(QuandelWarp, DegenerateMarkersNeverPutNaNInTheMesh)
{
    struct Row {
        const char *what;
        PhotoState state;
    };
    PhotoState coincidentEyes = levelFace();
    coincidentEyes.eyeRPos = coincidentEyes.eyeLPos;
    PhotoState mouthOnEyes = levelFace();
    mouthOnEyes.mouthPos = {150, 100};
    const Row rows[] = {{"coincident eyes", coincidentEyes}, {"mouth on the eye line", mouthOnEyes}, {"nothing placed", PhotoState()}};
    for (const Row &r : rows) {
        VelmScene scene;
        scene.setViewportRect(QRectF(0, 0, 400, 400));
        scene.setGridSize(QSizeF(8, 8));
        auto t = makeRun(false, -1);
        t->setPhotoState(r.state);
        t->doOpenGLTransformOnScene(scene, false);
        for (float v : scene.grid()->grid2D())
            ASSERT_TRUE(std::isfinite(v)) << r.what;
    }
}
