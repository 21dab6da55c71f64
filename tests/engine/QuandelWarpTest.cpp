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

namespace {

// One expected scene call: its letter (as RecordingScene::ops), points and numbers.
struct Expected {
    int step;
    char op;
    QPointF a, b;
    double x = 0, y = 0;
};

// The warp of the level face, worked out by hand from the recipe. Mesh pixels (origin
// bottom-left): EL = (100, 300), ER = (200, 300), M = (150, 200), C = (150, 150), so
// P = (150, 300), H = EL - ER = (-100, 0), V = M - P = (0, -100), U = (0, -1), e = m = 100,
// c = 50. A curve power, step count or step length is x.
std::vector<Expected> eyesAndNose()
{
    return {
        {1, 'C', {}, {}, 0.7},
        // EL + 0.08 H = (92, 300) -> EL - 0.06 H = (106, 300), r = 0.35 e.
        {2, 'S', {92, 300}, {106, 300}, 35},
        // EL + 0.25 H = (75, 300) -> EL + 0.15 H = (85, 300), r = 0.4 e.
        {3, 'S', {75, 300}, {85, 300}, 40},
        // ER - 0.08 H = (208, 300) -> ER + 0.06 H = (194, 300).
        {4, 'S', {208, 300}, {194, 300}, 35},
        // ER - 0.25 H = (225, 300) -> ER - 0.15 H = (215, 300).
        {5, 'S', {225, 300}, {215, 300}, 40},
        {6, 'C', {}, {}, 1.0},
        // N = P + 0.53 V = (150, 247); N + 0.13 H = (137, 247), r = 0.65 m, s = 0.4.
        {7, 'D', {137, 247}, {}, 65, 0.4},
        {8, 'D', {163, 247}, {}, 65, 0.4},
        {9, 'D', {150, 247}, {}, 50, 0.55},
    };
}

// A = M - 0.4 H = (190, 200), B = M + 0.4 H = (110, 200).
std::vector<Expected> grin()
{
    return {
        {10, 'N', {}, {}, 3},
        {10, 'L', {}, {}, 0.8},
        // A - 0.15 V - 0.1 H = (190 + 10, 200 + 15), r = 0.3 e.
        {11, 'S', {190, 200}, {200, 215}, 30},
        // B - 0.15 V + 0.1 H = (110 - 10, 200 + 15).
        {12, 'S', {110, 200}, {100, 215}, 30},
        {13, 'N', {}, {}, 1},
        {13, 'L', {}, {}, 1.0},
    };
}

std::vector<Expected> sulk()
{
    return {
        {10, 'N', {}, {}, 3},
        {10, 'L', {}, {}, 0.8},
        // A + 0.15 V - 0.075 H = (190 + 7.5, 200 - 15).
        {11, 'S', {190, 200}, {197.5, 185}, 30},
        // B + 0.15 V + 0.075 H = (110 - 7.5, 200 - 15).
        {12, 'S', {110, 200}, {102.5, 185}, 30},
        {13, 'N', {}, {}, 1},
        {13, 'L', {}, {}, 1.0},
        {13, 'N', {}, {}, 3},
        {13, 'L', {}, {}, 0.8},
        {13, 'C', {}, {}, 0.8},
        // L = M + 0.1 V = (150, 190) -> L - 0.15 V = (150, 205), r = 0.5 e.
        {14, 'S', {150, 190}, {150, 205}, 50},
        {15, 'C', {}, {}, 1.0},
        {15, 'N', {}, {}, 1},
        {15, 'L', {}, {}, 1.0},
    };
}

std::vector<Expected> chin()
{
    return {
        // M - 0.6 V = (150, 260), r = 0.7 m.
        {16, 'Z', {150, 260}, {}, 70},
        {17, 'N', {}, {}, 3},
        {17, 'L', {}, {}, 0.8},
        {17, 'C', {}, {}, 0.6},
        // C + 0.3 c U = (150, 135) -> M + c U = (150, 150), r = e.
        {18, 'S', {150, 135}, {150, 150}, 100},
        {19, 'C', {}, {}, 1.0},
        {19, 'N', {}, {}, 1},
        {19, 'L', {}, {}, 1.0},
        {19, 'z', {}, {}, 0},
    };
}

std::vector<Expected> brows()
{
    return {
        // EL - 0.75 V = (100, 375), ER - 0.75 V = (200, 375), r = 0.65 e, s = 0.85.
        {20, 'D', {100, 375}, {}, 65, 0.85},
        {21, 'D', {200, 375}, {}, 65, 0.85},
    };
}

std::vector<Expected> cheeks()
{
    return {
        // EL + 0.8 H + 0.3 V = (20, 270), ER - 0.8 H + 0.3 V = (280, 270), r = 0.6 e, s = 0.6.
        {22, 'D', {20, 270}, {}, 60, 0.6},
        {23, 'D', {280, 270}, {}, 60, 0.6},
    };
}

std::vector<Expected> join(std::initializer_list<std::vector<Expected>> parts)
{
    std::vector<Expected> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST_F(QuandelWarp, EveryStepOfTheLevelFaceWorkedByHand)
{
    struct Row {
        const char *what;
        bool useOption;
        int option;
        int variant;
        std::vector<Expected> expected;
    };
    const Row rows[] = {
        {"main result, grin", false, -1, 0, join({eyesAndNose(), grin(), chin(), brows(), cheeks()})},
        {"main result, sulk", false, -1, 1, join({eyesAndNose(), sulk(), brows(), cheeks()})},
        {"option 12, grin", true, 12, 0, join({eyesAndNose(), chin(), brows(), cheeks()})},
        {"option 12, sulk", true, 12, 1, join({eyesAndNose(), brows(), cheeks()})},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Settings::setValue(kKey, r.variant == 0 ? 1 : 0);
        auto t = makeRun(r.useOption, r.option);
        RecordingScene scene;
        t->doOpenGLTransformOnScene(scene, true);
        ASSERT_EQ(t->lastVariant(), r.variant);
        ASSERT_EQ(scene.calls.size(), r.expected.size()) << scene.ops().toStdString();
        for (size_t i = 0; i < r.expected.size(); ++i) {
            const Expected &e = r.expected[i];
            const RecordingScene::Call &c = scene.calls[i];
            SCOPED_TRACE(testing::Message() << "step " << e.step << " (" << e.op << ")");
            ASSERT_EQ(c.op, e.op);
            // Radii, strengths and settings pass in single precision, and the chin's distances
            // (0.3 c) enter its points in single precision: a millionth of a pixel either way.
            if (e.op == 'S' || e.op == 'D' || e.op == 'Z') {
                EXPECT_NEAR(c.a.x(), e.a.x(), 1e-5);
                EXPECT_NEAR(c.a.y(), e.a.y(), 1e-5);
            }
            if (e.op == 'S') {
                EXPECT_NEAR(c.b.x(), e.b.x(), 1e-5);
                EXPECT_NEAR(c.b.y(), e.b.y(), 1e-5);
            }
            EXPECT_NEAR(c.x, e.x, 1e-5);
            EXPECT_NEAR(c.y, e.y, 1e-6);
        }
    }
}
