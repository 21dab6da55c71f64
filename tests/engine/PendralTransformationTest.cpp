// The fattening: the warp's recorded calls per option, the jaw contour, a turned face, the chin
// overlays' places, the bald-head crop scale, and the image phase's overlays and their faults.
#include "PendralTransformation.h"
#include "OstrelTransformation.h"
#include "LevelFace.h"

#include "RecordingScene.h"
#include "Settings.h"
#include "TempBundle.h"
#include "TestEnvironment.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <numbers>

using namespace velm;
using test::levelFace;
using test::RecordingScene;

namespace {

// The level face with ears and brows, for the bald-head option.
PhotoState withEarsAndBrows(PhotoState s)
{
    s.earLPos = {50, 130};
    s.earRPos = {250, 130};
    s.eyebrowLPos = {100, 80};
    s.eyebrowRPos = {200, 80};
    return s;
}

std::shared_ptr<PendralTransformation> makeRun(const PhotoState &state, bool useOption, int option)
{
    auto t = std::make_shared<PendralTransformation>();
    t->useOption = useOption;
    t->option = option;
    t->framebufferWidth = 400;
    t->framebufferHeight = 400;
    t->setPhotoState(state);
    return t;
}

QString repeated(const QString &s, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

void expectNear(QPointF actual, QPointF expected, double tol, const std::string &what)
{
    EXPECT_NEAR(actual.x(), expected.x(), tol) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tol) << what;
}

class FatWarp : public ::testing::Test {
protected:
    void SetUp() override { Settings::clear(); }
};

} // namespace

// Letters: C curve power, N steps, S stretch, D dilate, Z/z safe zone on/off, L step length,
// P safe-zone power, T curve type, Y stretch type.
TEST_F(FatWarp, RecordedCallListPerOption)
{
    const QString face = QStringLiteral("CNSS") + QStringLiteral("CDSSDSS") + QStringLiteral("DD");
    const QString sweeps = QStringLiteral("CN") + repeated(QStringLiteral("ZSz"), 4 * 18);
    const QString noseBrow = QStringLiteral("DD");
    const QString plain = face + sweeps + noseBrow;
    // The caricature for option 6: eyes and nose, grin, no chin, brows, cheeks.
    const QString caricature6 = QStringLiteral("CSSSSCDDDNLSSNLDDDD");
    const QString skull = QStringLiteral("ZNCPTYS");
    struct Row {
        const char *what;
        bool useOption;
        int option;
        QString ops;
    };
    const Row rows[] = {
        {"no option", false, -1, plain},
        {"option 13 (under the make-up)", true, 13, plain},
        {"option 9: the moustache has no warp", true, 9, plain},
        {"option 6: the caricature after the fattening", true, 6, plain + caricature6},
        {"option 1: a second pass of sweeps", true, 1, face + sweeps + repeated(QStringLiteral("ZSz"), 4 * 18) + noseBrow},
        {"option 5: the skull warp after the fattening", true, 5, plain + skull},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        auto t = makeRun(withEarsAndBrows(levelFace()), r.useOption, r.option);
        RecordingScene scene;
        t->doOpenGLTransformOnScene(scene);
        EXPECT_EQ(scene.ops(), r.ops);
        EXPECT_TRUE(t->errorString().isEmpty());
    }
}

TEST_F(FatWarp, OptionTwoWarpsTheAgeingAfterTheFatteningAndKeepsItForTheImagePhase)
{
    auto t = makeRun(withEarsAndBrows(levelFace()), true, 2);
    RecordingScene scene;
    t->doOpenGLTransformOnScene(scene);
    auto plainRun = makeRun(withEarsAndBrows(levelFace()), false, -1);
    RecordingScene plain;
    plainRun->doOpenGLTransformOnScene(plain);

    // What follows the fattening is the ageing's own warp for option 2 on the same face.
    OstrelTransformation ageing;
    ageing.useOption = true;
    ageing.option = 2;
    ageing.framebufferWidth = 400;
    ageing.framebufferHeight = 400;
    ageing.setPhotoState(withEarsAndBrows(levelFace()));
    RecordingScene alone;
    ageing.doOpenGLTransformOnScene(alone);
    ASSERT_FALSE(alone.ops().isEmpty());
    EXPECT_EQ(scene.ops(), plain.ops() + alone.ops());

    auto *kept = dynamic_cast<OstrelTransformation *>(t->optionalTransformation.get());
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->useOption);
    EXPECT_EQ(kept->option, 2);
    EXPECT_EQ(kept->framebufferWidth, 400);
}

TEST_F(FatWarp, WorkedPositionsForTheLevelFace)
{
    // Mesh: EL (100, 300), ER (200, 300), M (150, 200), chin (150, 150); P = (150, 300),
    // H = (-100, 0), V = (0, -100), e = 1.1, C = (150, 250), lr = rr = 1.
    auto t = makeRun(levelFace(), false, -1);
    RecordingScene scene;
    t->doOpenGLTransformOnScene(scene);
    const auto &c = scene.calls;
    ASSERT_EQ(c.size(), 15u + 3 * 72 + 2);
    struct Row {
        size_t index;
        QPointF a, b;
        double x, y;
    };
    const Row rows[] = {
        {2, {70, 250}, {55, 250}, 60, 0},        // left cheek, 0.8 H out, 0.15 H further
        {3, {230, 250}, {245, 250}, 60, 0},      // right cheek
        {5, {65, 300}, {}, 33, 0.5},             // left eye side, 0.35 H out, 30 e
        {6, {65, 300}, {60.5, 300}, 55, 0},      // 0.045 H out, 50 e
        {7, {65, 280}, {60.5, 280}, 66, 0},      // 0.2 V lower, 60 e
        {8, {235, 300}, {}, 33, 0.5},            // right eye side
        {11, {90, 380}, {}, 71.5, 0.4},          // left temple: EL - 0.8 V + 0.1 H, 65 e
        {12, {210, 380}, {}, 71.5, 0.4},         // right temple
        {231, {150, 250}, {}, 33, 0.5},          // nose
        {232, {150, 300}, {}, 44, 0.6},          // brow
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.index);
        expectNear(c[r.index].a, r.a, 1e-3, "a");
        if (c[r.index].op == 'S')
            expectNear(c[r.index].b, r.b, 1e-3, "b");
        EXPECT_NEAR(c[r.index].x, r.x, 1e-4);
        EXPECT_NEAR(c[r.index].y, r.y, 1e-6);
    }

    // The jaw: R = 2.3 x 0.7 x 50 = 80.5, centre O = M + R / 2.5 up the face = (150, 232.2).
    // Point 4 of the first (forward) sweep: angle 180 + 4 x 180/17 degrees, radius 80 (the side,
    // 0.8 eye distances), push k = 0.33 - 0.33 |237 - a| / 57. The sweep starts 0.8 k r out
    // and runs 0.3 L, L = |S' - E'| / 4 = 1.7 k r / 4; safe disc 0.77 r; radius 0.8 r.
    const double R = 80.5;
    const QPointF O(150, 200 + R / 2.5);
    const double a = (180 + 4 * 180.0 / 17) * std::numbers::pi / 180;
    const double r4 = 80 + (4 * 180.0 / 17) / 90 * (R - 80);
    const double k4 = 0.33 - 0.33 * std::abs(237 - (180 + 4 * 180.0 / 17)) / 57;
    const QPointF u(std::cos(a), std::sin(a));
    const size_t at = 15 + 3 * 4;
    EXPECT_EQ(c[at].op, 'Z');
    expectNear(c[at].a, O, 1e-3, "safe centre");
    EXPECT_NEAR(c[at].x, 0.77 * r4, 1e-3);
    expectNear(c[at + 1].a, O + (1 + 0.8 * k4) * r4 * u, 1e-3, "sweep start");
    expectNear(c[at + 1].b, O + (1 + 0.8 * k4) * r4 * u + 0.3 * 1.7 * k4 * r4 / 4 * u, 1e-3, "sweep end");
    EXPECT_NEAR(c[at + 1].x, 0.8 * r4, 1e-3);
    // The second sweep runs backward from point 17 and starts a further 0.37 L out.
    const size_t second = 15 + 3 * 18;
    const double k12 = 0.33 - 0.33 * std::abs(303 - (180 + 12 * 180.0 / 17)) / 57;
    const double a12 = (180 + 12 * 180.0 / 17) * std::numbers::pi / 180;
    const double r12 = 80 + (360 - (180 + 12 * 180.0 / 17)) / 90 * (R - 80);
    const QPointF u12(std::cos(a12), std::sin(a12));
    const double L12 = 1.7 * k12 * r12 / 4;
    expectNear(c[second + 3 * 5 + 1].a, O + (1 + 0.8 * k12) * r12 * u12 + 0.37 * L12 * u12, 1e-3, "point 12, sweep 1");
}

TEST_F(FatWarp, ContourPushFactors)
{
    // k = 0.33 - 0.33 |237 - a| / 57 on the left half, |303 - a| on the right, a = 180 + i 180/17:
    // 0 at both ends, highest 33 degrees either side of straight down.
    FaceAnalyzer f;
    f.imageSize = QSizeF(400, 400);
    f.setMarkers(levelFace());
    f.runAnalyzer();
    const auto contour = PendralTransformation::jawContour(f, QPointF(150, 232.2), 80.5f);
    ASSERT_EQ(contour.size(), 18u);
    const struct {
        int i;
        double k;
    } rows[] = {{0, 0}, {4, 0.24520}, {5, 0.30650}, {8, 0.16960}, {9, 0.16960}, {12, 0.30650}, {17, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.i);
        EXPECT_NEAR(contour[size_t(r.i)].push, r.k, 1e-4);
        // The end lies k radii beyond the start, the safe point at 0.77 of the radius.
        const QPointF u = contour[size_t(r.i)].start - QPointF(150, 232.2);
        expectNear(contour[size_t(r.i)].end, contour[size_t(r.i)].start + r.k * u, 1e-2, "end");
        expectNear(contour[size_t(r.i)].safe, QPointF(150, 232.2) + 0.77 * u, 1e-3, "safe");
    }
    expectNear(contour[0].start, QPointF(150 - 80, 232.2), 1e-3, "left end: 0.8 eye distances out");
    expectNear(contour[17].start, QPointF(150 + 80, 232.2), 1e-3, "right end");
}

TEST_F(FatWarp, ATurnedFaceUsesEachSidesRatio)
{
    // Eyes tilted and the mouth toward the left eye: the point between the eyes (the foot of
    // the perpendicular from the mouth) lies nearer the left eye, so lr < 1 and rr = 1.
    PhotoState s = levelFace();
    s.eyeRPos = {200, 110};
    s.mouthPos = {125, 200};
    s.chinPos = {125, 250};
    FaceAnalyzer f;
    f.imageSize = QSizeF(400, 400);
    f.setMarkers(s);
    f.runAnalyzer();
    const double lr = f.leftRatio, rr = f.rightRatio;
    ASSERT_LT(lr, 0.8);
    ASSERT_EQ(rr, 1.0);
    const QPointF H = f.faceDirectionH, V = f.faceDirectionV, C = f.pointBetweenEyes + 0.5 * V;

    auto t = makeRun(s, false, -1);
    RecordingScene scene;
    t->doOpenGLTransformOnScene(scene);
    const auto &c = scene.calls;
    expectNear(c[2].a, C + 0.8 * lr * H, 1e-3, "left cheek 0.8 lr H");
    expectNear(c[2].b, C + 0.95 * lr * H, 1e-3, "left cheek end");
    expectNear(c[3].a, C - 0.8 * rr * H, 1e-3, "right cheek 0.8 rr H");
    expectNear(c[5].a, f.eyeLPos + 0.35 * lr * H, 1e-3, "left eye side 0.35 lr H");
    expectNear(c[8].a, f.eyeRPos - 0.35 * rr * H, 1e-3, "right eye side");
    expectNear(c[11].a, f.eyeLPos - 0.8 * V + 0.1 * lr * H, 1e-3, "left temple");
    expectNear(c[12].a, f.eyeRPos - 0.8 * V - 0.1 * rr * H, 1e-3, "right temple");
    // The contour's side radii: 0.8 eye distances times each side's ratio; the safe discs of
    // the first and last points are 0.77 of them.
    const double b = 0.8 * std::hypot(100, 10);
    EXPECT_NEAR(c[15].x, 0.77 * b * lr, 1e-3);
    EXPECT_NEAR(c[15 + 3 * 17].x, 0.77 * b * rr, 1e-3);
}

TEST(FatOverlays, PlacesAndSizes)
{
    // Level face: e = 100, c = 50, R = 80.5, O = (150, 232.2), the face's downward unit (0, -1).
    FaceAnalyzer f;
    f.imageSize = QSizeF(400, 400);
    f.setMarkers(levelFace());
    f.runAnalyzer();
    const auto plain = PendralTransformation::overlays(f, false);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_STREQ(plain[0].name, "double-chin.png");
    expectNear(plain[0].anchor, QPointF(150, 180), 1e-3, "40 % from mouth to chin");
    EXPECT_NEAR(plain[0].rect.x(), -60, 1e-3);
    EXPECT_NEAR(plain[0].rect.y(), -0.55 * 80.5, 1e-3);
    EXPECT_NEAR(plain[0].rect.width(), 120, 1e-3);
    EXPECT_NEAR(plain[0].rect.height(), 0.55 * 80.5, 1e-3);
    EXPECT_EQ(plain[0].alpha, 1.0f);
    EXPECT_STREQ(plain[1].name, "chin-shadow.png");
    expectNear(plain[1].anchor, QPointF(150, 232.2 - 1.6 * 80.5), 1e-3, "1.6 R down from O");
    EXPECT_NEAR(plain[1].rect.width(), 240, 1e-3);
    EXPECT_NEAR(plain[1].rect.height(), 0.9 * 80.5, 1e-3);
    EXPECT_EQ(plain[1].rect.y(), 0.0);
    EXPECT_EQ(plain[1].alpha, 0.25f);

    const auto stronger = PendralTransformation::overlays(f, true);
    ASSERT_EQ(stronger.size(), 3u);
    EXPECT_STREQ(stronger[1].name, "triple-chin.png");
    // A = 1.2 R = 96.6, B = 2.8 e = 280: B / A > 2, so the width is 2 A.
    EXPECT_NEAR(stronger[1].rect.width(), 2 * 96.6, 1e-3);
    EXPECT_NEAR(stronger[1].rect.y(), 0.35 * 50 - 96.6, 1e-3);
    EXPECT_NEAR(stronger[1].alpha, 0.9, 1e-6);
    expectNear(stronger[2].anchor, QPointF(150, 232.2 - 1.9 * 80.5), 1e-3, "1.9 R down");
    EXPECT_NEAR(stronger[2].rect.width(), 310, 1e-3);
    EXPECT_NEAR(stronger[2].rect.height(), 1.3 * 80.5, 1e-3);

    // A long chin (c = 100): A = 193.2, B / A = 1.45, so the width is B.
    PhotoState s = levelFace();
    s.chinPos = {150, 300};
    f.setMarkers(s);
    f.runAnalyzer();
    EXPECT_NEAR(PendralTransformation::overlays(f, true)[1].rect.width(), 280, 1e-3);
}

TEST(FatOverlays, BaldCropScale)
{
    const struct {
        float t;
        double height, s;
    } rows[] = {
        {-50, 960, 1},                          // cap above the top: no enlargement
        {0, 960, 1},
        {160, 960, 960 / (960 - 160 + 9.6)},    // H / (H - t + 0.01 H)
        {1010, 1000, 1},                        // the denominator 0: not finite
        {1200, 960, 1},                         // negative
    };
    for (const auto &r : rows)
        EXPECT_NEAR(PendralTransformation::baldCropScale(r.t, r.height), r.s, 1e-6) << r.t;
}

// ---- The image phase on a grey photo with grey overlays.

namespace {

class FatImage : public test::TempBundleTest {
protected:
    void SetUp() override
    {
        TempBundleTest::SetUp();
        Settings::clear();
    }
    QImage imagePhase(const PhotoState &state)
    {
        auto t = makeRun(state, false, -1);
        VelmScene unrendered;
        t->doOpenGLTransformOnScene(unrendered);
        QImage photo(400, 400, QImage::Format_ARGB32_Premultiplied);
        photo.fill(QColor(200, 200, 200));
        return t->doImageTransformOnImage(Image(photo)).bitmap().convertToFormat(QImage::Format_ARGB32);
    }
};

} // namespace

TEST_F(FatImage, OverlaysMultiplyWhereTheyBelong)
{
    writeSolid(QStringLiteral("double-chin.png"), QSize(40, 20), QColor(128, 128, 128));
    writeSolid(QStringLiteral("chin-shadow.png"), QSize(40, 20), QColor(128, 128, 128));
    const QImage out = imagePhase(levelFace());
    // Photo rows: the double chin covers y 220..264 (mesh 180 down 44), x 90..210; the shadow
    // y 224..296 (mesh 103.4 up 72.5), x 30..270, at alpha 0.25.
    const double chin = 200 * 128 / 255.0;
    const double shadow = 200 * (1 - 0.25 * (1 - 128 / 255.0));
    EXPECT_NEAR(qRed(out.pixel(150, 221)), chin, 2);
    EXPECT_NEAR(qRed(out.pixel(150, 285)), shadow, 2);
    EXPECT_NEAR(qRed(out.pixel(250, 285)), shadow, 2);
    EXPECT_NEAR(qRed(out.pixel(150, 240)), chin * (1 - 0.25 * (1 - 128 / 255.0)), 2);
    // Away from them nothing changes.
    EXPECT_EQ(qRed(out.pixel(150, 100)), 200);
    EXPECT_EQ(qRed(out.pixel(150, 310)), 200);
    EXPECT_EQ(qRed(out.pixel(20, 250)), 200);
}

TEST_F(FatImage, MissingOrPlacelessOverlaysAreLeftOutWithALogLine)
{
    // No overlay in the bundle: the photo comes back as it was, each absence logged.
    QImage out = imagePhase(levelFace());
    EXPECT_EQ(qRed(out.pixel(150, 240)), 200);
    EXPECT_TRUE(logged(QStringLiteral("double-chin.png is missing")));
    EXPECT_TRUE(logged(QStringLiteral("chin-shadow.png is missing")));

    // A mouth on the eye line: the face has no downward direction, so the shadow has no place;
    // it is left out instead of being drawn untransformed in a corner.
    writeSolid(QStringLiteral("double-chin.png"), QSize(40, 20), QColor(128, 128, 128));
    writeSolid(QStringLiteral("chin-shadow.png"), QSize(40, 20), QColor(128, 128, 128));
    PhotoState s = levelFace();
    s.mouthPos = {150, 100};
    s.chinPos = {150, 150};
    out = imagePhase(s);
    EXPECT_TRUE(logged(QStringLiteral("chin-shadow.png has no finite place")));
    for (const QPoint p : {QPoint(2, 2), QPoint(2, 397), QPoint(397, 2), QPoint(397, 397)})
        EXPECT_EQ(qRed(out.pixel(p)), 200) << p.x() << "," << p.y();
}
