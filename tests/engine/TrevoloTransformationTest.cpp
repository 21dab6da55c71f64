// The make-up: the teeth test of the lip warp, the lightening and headroom rules, the colour
// helpers, the beauty spot's side from an injected random source, the inputs it refuses, and
// the lipstick on open smiles (lips coloured, teeth left as they are).
#include "LevelFace.h"
#include "NamedImages.h"
#include "RecordingScene.h"
#include "TempBundle.h"
#include "OstrelTransformation.h"
#include "PendralTransformation.h"
#include "TrevoloTransformation.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

using namespace velm;

namespace {

// The level face's photo: uniform grey, the inner mouth (a little larger than the teeth
// test's inner rectangle, a third of its outer one) brighter by delta.
QImage mouthPhoto(int delta)
{
    QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(100, 100, 100));
    QPainter p(&img);
    p.fillRect(QRectF(150 - 13, 200 - 6, 26, 12), QColor(100 + delta, 100 + delta, 100 + delta));
    return img;
}

PhotoState stateWith(const QImage &photo)
{
    PhotoState s = test::levelFace();
    s.originalImage = Image(photo);
    return s;
}

// The strengths of the dilations recorded, in order.
std::vector<double> strengths(const test::RecordingScene &scene)
{
    std::vector<double> out;
    for (const auto &c : scene.calls)
        if (c.op == 'D')
            out.push_back(c.y);
    return out;
}

} // namespace

TEST(TrevoloWarp, TeethShowingAboveEightyGreyLevelsKeepOnlyTheSideLipDilations)
{
    // Level face: EL (100, 300), ER (200, 300), M (150, 200), P (150, 300), H (-100, 0),
    // V (0, -100), d = 100 (mesh pixels).
    const float nose = -0.3f, eye = 0.2f, open = -0.4f;
    const std::vector<double> lips = {0.4f, 0.8f, 0.8f, 0.3f};
    const std::vector<double> teeth = {0.5f, 0.5f};
    for (int delta : {80, 81}) {
        SCOPED_TRACE(delta);
        const QImage photo = mouthPhoto(delta);
        TrevoloTransformation t{Image(photo)};
        t.setPhotoState(stateWith(photo));
        t.setDevice(DeviceProfile::phone());
        test::RecordingScene scene;
        t.doOpenGLTransformOnScene(scene);
        EXPECT_EQ(t.lastTeethShowing(), delta > 80);
        std::vector<double> expected = {nose};
        for (double s : delta > 80 ? teeth : lips)
            expected.push_back(s);
        expected.insert(expected.end(), {eye, eye});
        expected.insert(expected.end(), 10, open);
        const std::vector<double> got = strengths(scene);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(float(got[i]), float(expected[i])) << "dilation " << i;
    }
}

TEST(TrevoloWarp, PointsOfTheNoseLipsAndEyeOpening)
{
    const QImage photo = mouthPhoto(0);
    TrevoloTransformation t{Image(photo)};
    t.setPhotoState(stateWith(photo));
    t.setDevice(DeviceProfile::phone());
    test::RecordingScene scene;
    t.doOpenGLTransformOnScene(scene);
    std::vector<test::RecordingScene::Call> d;
    for (const auto &c : scene.calls)
        if (c.op == 'D')
            d.push_back(c);
    ASSERT_EQ(d.size(), 17u);
    auto at = [](double deg, QPointF eye) {
        const double r = deg * std::numbers::pi / 180.0;
        return eye + 40.0 * QPointF(std::cos(r), std::sin(r));
    };
    struct Row {
        size_t index;
        QPointF centre;
        double radius;
    };
    const Row rows[] = {
        {0, {150, 250}, 40},              // P + 0.5 V
        {1, {150, 198}, 70},              // M + 0.02 V
        {2, {135, 204}, 35},              // M + 0.15 H - 0.04 V
        {3, {165, 204}, 35},              // M - 0.15 H - 0.04 V
        {4, {150, 204}, 40},              // M - 0.04 V
        {5, {100, 300}, 40},              // left eye
        {6, {200, 300}, 40},              // right eye
        {7, at(140, {200, 300}), 40},     // right eye first, from 140 degrees
        {11, at(50, {200, 300}), 40},
        {12, at(40, {100, 300}), 40},     // then the left eye from 40 degrees
        {16, at(130, {100, 300}), 40},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_NEAR(d[r.index].a.x(), r.centre.x(), 1e-3);
        EXPECT_NEAR(d[r.index].a.y(), r.centre.y(), 1e-3);
        EXPECT_NEAR(d[r.index].x, r.radius, 1e-3);
    }
    EXPECT_EQ(scene.numSteps(), 5);
    EXPECT_FLOAT_EQ(scene.stepLenght(), 0.7f);
}

TEST(TrevoloWarp, OptionsThirteenAndFourteenNestTheFatteningAndTheAgeingOnTheSameScene)
{
    const QImage photo = mouthPhoto(0);
    std::size_t alone = 0;
    for (int option : {-1, 13, 14}) {
        SCOPED_TRACE(option);
        auto made = option < 0 ? std::make_unique<TrevoloTransformation>(Image(photo))
                               : std::make_unique<TrevoloTransformation>(Image(photo), option);
        TrevoloTransformation &t = *made;
        t.setPhotoState(stateWith(photo));
        t.setDevice(DeviceProfile::phone());
        test::RecordingScene scene;
        t.doOpenGLTransformOnScene(scene);
        if (option < 0)
            alone = scene.calls.size();
        const auto *ageing = dynamic_cast<OstrelTransformation *>(t.optionalTransformation.get());
        if (option < 0) {
            EXPECT_EQ(t.optionalTransformation, nullptr);
            continue;
        }
        if (option == 13) {
            const auto *fattening = dynamic_cast<PendralTransformation *>(t.optionalTransformation.get());
            ASSERT_NE(fattening, nullptr);
            EXPECT_TRUE(fattening->useOption);
            EXPECT_EQ(fattening->option, 13);
            EXPECT_GT(scene.calls.size(), alone);
            continue;
        }
        ASSERT_NE(ageing, nullptr);
        EXPECT_TRUE(ageing->useOption);
        EXPECT_EQ(ageing->option, 14);
        EXPECT_EQ(ageing->framebufferWidth, t.framebufferWidth);
        EXPECT_EQ(ageing->framebufferHeight, t.framebufferHeight);
        // The ageing bent the same scene after the make-up, from the same eyes.
        EXPECT_GT(scene.calls.size(), alone);
        EXPECT_NEAR(ageing->eyeLPos.x(), t.frontFace().eyeLPos.x(), 1e-3);
        EXPECT_NEAR(ageing->eyeLPos.y(), t.frontFace().eyeLPos.y(), 1e-3);
    }
}

TEST(TrevoloRules, LighteningByGreySum)
{
    // greySum > 341: none; else h = greySum / 2 and 50 up to h = 120, then 170 - h.
    const std::pair<int, int> rows[] = {{342, 0}, {341, 0}, {300, 20}, {240, 50}, {0, 50}, {339, 1}};
    for (auto [sum, amount] : rows)
        EXPECT_EQ(TrevoloTransformation::lighteningAmount(sum), amount) << sum;
}

TEST(TrevoloRules, HeadroomEnlargesOnlyForATopInsideTheCanvas)
{
    struct Row {
        double top, expected;
    };
    const Row rows[] = {{480, 2.0}, {800, 1.2}, {960, 1.0}, {1200, 1.0}, {0, 1.0}, {-50, 1.0}, {std::nan(""), 1.0}};
    for (const Row &r : rows)
        EXPECT_DOUBLE_EQ(TrevoloTransformation::headroomScale(r.top, 960), r.expected) << r.top;
}

TEST(TrevoloRules, ColourHelpersClamp)
{
    using T = TrevoloTransformation;
    EXPECT_EQ(T::rgbDataAddLuminosity({250, 5, 100}, 10), (RGBColor{255, 15, 110}));
    EXPECT_EQ(T::rgbDataAddLuminosity({250, 5, 100}, -10), (RGBColor{240, 0, 90}));
    // Mean 100: c - n / 255 (c - 100), truncated.
    EXPECT_EQ(T::rgbDataSetSaturation({200, 100, 0}, 10), (RGBColor{196, 100, 3}));
    EXPECT_EQ(T::rgbDataSetSaturation({200, 100, 0}, 510), (RGBColor{0, 100, 200}));
    EXPECT_EQ(T::rgbDataSetSaturation({200, 100, 0}, -255), (RGBColor{255, 100, 0}));
}

TEST(TrevoloRules, HairHuesLightenAndReplaceTheDarkerSide)
{
    // Greys 160 and 140: q = trunc((255 - 150) x 0.3) = 31. (200, 150, 130) + 31 = (231, 181,
    // 161), grey 191, then saturation 10: (229, 181, 162). (180, 130, 110) + 31 = (211, 161,
    // 141), grey 171: (209, 161, 142), the darker, replaced by the half-sum (219, 171, 152).
    const auto hues = TrevoloTransformation::hairHues({200, 150, 130}, {180, 130, 110});
    EXPECT_EQ(hues.left, (RGBColor{229, 181, 162}));
    EXPECT_EQ(hues.right, (RGBColor{219, 171, 152}));
}

TEST(TrevoloRules, BeautySpotSideFromTheLastDigit)
{
    for (quint32 bits : {0u, 4u, 13u, 1004u})
        EXPECT_DOUBLE_EQ(TrevoloTransformation::beautySpotSide(bits), 0.35) << bits;
    for (quint32 bits : {5u, 9u, 17u, 1009u})
        EXPECT_DOUBLE_EQ(TrevoloTransformation::beautySpotSide(bits), -0.35) << bits;
}

// The special offer's hairdo: its face points are the table's 371, 424, 542, 424, 453, 631, 453,
// 723, each halved, and its skin colours (238, 202, 192) and (224, 183, 175); the bundle's
// picture has its face opening on those points.
TEST(TrevoloBundleHair, TheTablesPointsAndSkinColoursAndAPictureThatFollowsThem)
{
    NamedImages::clear();
    const auto t = TrevoloTransformation::withBundleHair(Image());
    const std::pair<const char *, double> points[] = {
        {"eyeLPosX", 185.5}, {"eyeLPosY", 212},    {"eyeRPosX", 271},  {"eyeRPosY", 212},
        {"mouthPosX", 226.5}, {"mouthPosY", 315.5}, {"chinPosX", 226.5}, {"chinPosY", 361.5},
    };
    for (const auto &[key, value] : points)
        EXPECT_DOUBLE_EQ(t->additionalInfos.value(QString::fromLatin1(key)).toDouble(), value) << key;
    EXPECT_EQ(t->additionalImageLeftHue, (RGBColor{238, 202, 192}));
    EXPECT_EQ(t->additionalImageRightHue, (RGBColor{224, 183, 175}));

    ASSERT_FALSE(t->additionalImage.isNull());
    const QImage hair = t->additionalImage.bitmap().convertToFormat(QImage::Format_ARGB32);
    ASSERT_GE(hair.width(), 400);
    ASSERT_GE(hair.height(), 420);
    auto alphaAt = [&hair](double x, double y) { return qAlpha(hair.pixel(int(x), int(y))); };
    const double cx = (185.5 + 271) / 2, d = 271 - 185.5;
    // The face opening: the eyes, the mouth, the chin and the middle of the forehead are clear.
    for (const QPointF p : {QPointF(185.5, 212), QPointF(271, 212), QPointF(226.5, 315.5), QPointF(226.5, 361.5),
                            QPointF(cx, 212 - 0.6 * d)})
        EXPECT_LE(alphaAt(p.x(), p.y()), 10) << p.x() << ", " << p.y();
    // The hair: beside the face at eye height, and over the crown (somewhere on the middle
    // column more than 1.5 eye distances above the eyes).
    for (const QPointF p : {QPointF(cx - 1.5 * d, 212), QPointF(cx + 1.5 * d, 212)})
        EXPECT_GE(alphaAt(p.x(), p.y()), 200) << p.x() << ", " << p.y();
    int crown = 0;
    for (int y = 0; y < 212 - 1.5 * d; ++y)
        crown = std::max(crown, alphaAt(cx, y));
    EXPECT_GE(crown, 200);
    // The face opening is centred between the eyes: at eye height it ends about as far to the
    // left of the eyes' midpoint as to the right.
    int left = 0, right = 0;
    while (left < 200 && alphaAt(cx - left, 212) < 128)
        ++left;
    while (right < 200 && alphaAt(cx + right, 212) < 128)
        ++right;
    EXPECT_NEAR(left, right, 6);
    EXPECT_GT(left, 0.6 * d);
    EXPECT_LT(left, 1.3 * d);
}

class TrevoloRun : public test::TempBundleTest {
protected:
    void SetUp() override
    {
        TempBundleTest::SetUp();
        // Only the beauty spot: a black square.
        writeSolid(QStringLiteral("makeup_mouche.png"), QSize(20, 20), Qt::black);
    }
    // A transparent hairdo with eyes 100 apart, mouth 100 and chin 160 below them, eyes
    // eyeTop pixels below its top.
    static void giveHair(TrevoloTransformation &t, double eyeTop)
    {
        QImage hair(200, int(eyeTop) + 300, QImage::Format_ARGB32_Premultiplied);
        hair.fill(Qt::transparent);
        t.additionalImage = Image(hair);
        t.additionalInfos = {{QStringLiteral("eyeLPosX"), 50},        {QStringLiteral("eyeLPosY"), eyeTop},
                             {QStringLiteral("eyeRPosX"), 150},       {QStringLiteral("eyeRPosY"), eyeTop},
                             {QStringLiteral("mouthPosX"), 100},      {QStringLiteral("mouthPosY"), eyeTop + 100},
                             {QStringLiteral("chinPosX"), 100},       {QStringLiteral("chinPosY"), eyeTop + 160}};
    }
    static Image run(TrevoloTransformation &t, const QImage &photo)
    {
        test::RecordingScene scene;
        t.doOpenGLTransformOnScene(scene);
        return t.doImageTransformOnImage(Image(photo));
    }
};

TEST_F(TrevoloRun, BeautySpotLandsOnTheInjectedSide)
{
    QImage photo(400, 400, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(200, 160, 140));
    // M + c H - 0.2 V with M (150, 200), H (-100, 0), V (0, -100): (115, 220) or (185, 220) in
    // mesh pixels, (115, 180) or (185, 180) in the picture.
    const QPoint left(115, 180), right(185, 180);
    for (quint32 bits : {3u, 7u}) {
        SCOPED_TRACE(bits);
        TrevoloTransformation t{Image(photo)};
        t.setPhotoState(stateWith(photo));
        t.setDevice(DeviceProfile::phone());
        giveHair(t, 2000);  // its top far above the picture: no enlargement
        t.randomSource = [bits] { return bits; };
        const Image out = run(t, photo);
        ASSERT_FALSE(out.isNull()) << t.errorString().toStdString();
        EXPECT_DOUBLE_EQ(t.lastHeadroomScale(), 1.0);
        const QPoint spot = bits == 3 ? left : right, other = bits == 3 ? right : left;
        EXPECT_LT(out.bitmap().pixelColor(spot).red(), 60);
        EXPECT_GT(out.bitmap().pixelColor(other).red(), 180);
    }
}

TEST_F(TrevoloRun, ShortHairdoEnlargesThePictureFromItsBottomCentre)
{
    QImage photo(400, 400, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(200, 160, 140));
    TrevoloTransformation t{Image(photo)};
    t.setPhotoState(stateWith(photo));
    t.setDevice(DeviceProfile::phone());
    giveHair(t, 100);
    t.randomSource = [] { return 3u; };
    ASSERT_FALSE(run(t, photo).isNull());
    // sEye = 100 / 100, sMouth = 100 / 100, so k = 1; Fm = (150, 300), the hair's eye midpoint
    // lies 100 below its top: top = 300 + 1 x (100 - 55) = 345 < 400, r = 400 / 345.
    EXPECT_NEAR(t.lastHeadroomScale(), 400.0 / 345.0, 1e-9);
}

TEST_F(TrevoloRun, UnusableInputsGiveNoImageAndSayWhy)
{
    QImage photo(400, 400, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(200, 160, 140));
    struct Row {
        const char *name;
        bool coincidentEyes, hair, hairPositions;
        const char *says;
    };
    const Row rows[] = {
        {"eyes on one point", true, true, true, "1 px"},
        {"no hairdo image", false, false, true, "hairdo image"},
        {"hairdo positions missing", false, true, false, "eyeLPosX"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        PhotoState s = stateWith(photo);
        if (r.coincidentEyes)
            s.eyeRPos = s.eyeLPos;
        TrevoloTransformation t{Image(photo)};
        t.setPhotoState(s);
        t.setDevice(DeviceProfile::phone());
        if (r.hair)
            giveHair(t, 2000);
        if (!r.hairPositions)
            t.additionalInfos.clear();
        EXPECT_TRUE(run(t, photo).isNull());
        EXPECT_TRUE(t.errorString().contains(QLatin1String(r.says))) << t.errorString().toStdString();
    }
}

namespace {

// An open smile on the level face (mouth point (150, 200), eyes 100 apart): lips around an
// opening whose top shows the gums and the upper front teeth, the rest of it dark.
struct Smile {
    const char *name;
    QColor skin, lips, teeth;
};
constexpr QRect kFrontTeeth(134, 192, 32, 8);  // well inside the teeth band 190..201
constexpr QRect kLowerLip(140, 211, 20, 4);

QImage smilePhoto(const Smile &s)
{
    QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(s.skin);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(s.lips);
    p.drawEllipse(QPointF(150, 200), 38, 18);
    QPainterPath opening;
    opening.addEllipse(QPointF(150, 200), 30, 11);
    p.setBrush(QColor(60, 25, 30));
    p.drawPath(opening);
    p.setClipPath(opening);
    p.fillRect(QRectF(110, 188, 80, 2), QColor(205, 105, 115));  // gums
    p.fillRect(QRectF(124, 190, 52, 11), s.teeth);                // upper teeth
    return img;
}

double redOverGreen(const test::ChannelMeans &m)
{
    return m.r - m.g;
}

} // namespace

class TrevoloLipstick : public test::TempBundleTest {
protected:
    void SetUp() override
    {
        const QString real = Bundle::path(QStringLiteral("makeup_mouth.png"));
        TempBundleTest::SetUp();
        // The real lipstick only; a clear beauty spot; no face mask (no lightening).
        const QImage lipstick(real);
        ASSERT_FALSE(lipstick.isNull()) << real.toStdString();
        writeImage(QStringLiteral("makeup_mouth.png"), lipstick);
        writeSolid(QStringLiteral("makeup_mouche.png"), QSize(4, 4), Qt::transparent);
    }
    static QImage makeUp(const QImage &photo, const PhotoState &state)
    {
        TrevoloTransformation t{Image(photo)};
        PhotoState s = state;
        s.originalImage = Image(photo);
        t.setPhotoState(s);
        t.setDevice(DeviceProfile::phone());
        QImage hair(200, 2300, QImage::Format_ARGB32_Premultiplied);
        hair.fill(Qt::transparent);
        t.additionalImage = Image(hair);
        t.additionalInfos = {{QStringLiteral("eyeLPosX"), 50},    {QStringLiteral("eyeLPosY"), 2000},
                             {QStringLiteral("eyeRPosX"), 150},   {QStringLiteral("eyeRPosY"), 2000},
                             {QStringLiteral("mouthPosX"), 100},  {QStringLiteral("mouthPosY"), 2100},
                             {QStringLiteral("chinPosX"), 100},   {QStringLiteral("chinPosY"), 2160}};
        t.randomSource = [] { return 3u; };
        test::RecordingScene scene;
        t.doOpenGLTransformOnScene(scene);
        const Image out = t.doImageTransformOnImage(Image(photo));
        EXPECT_FALSE(out.isNull()) << t.errorString().toStdString();
        return out.bitmap().convertToFormat(QImage::Format_ARGB32);
    }
};

TEST_F(TrevoloLipstick, ColoursTheLipsAndLeavesTheTeethOfAnOpenSmile)
{
    const Smile smiles[] = {
        {"white teeth, red lips", QColor(215, 172, 148), QColor(185, 80, 90), QColor(240, 236, 226)},
        {"dim teeth, red lips", QColor(215, 172, 148), QColor(185, 80, 90), QColor(196, 188, 176)},
        {"yellowish teeth, pale lips", QColor(225, 185, 165), QColor(200, 130, 128), QColor(226, 214, 180)},
        {"white teeth, brown lips, dark skin", QColor(150, 104, 80), QColor(120, 62, 55), QColor(232, 226, 214)},
        {"shadowed teeth, dark red lips", QColor(205, 160, 135), QColor(150, 50, 60), QColor(170, 162, 152)},
    };
    for (const Smile &s : smiles) {
        SCOPED_TRACE(s.name);
        const QImage photo = smilePhoto(s).convertToFormat(QImage::Format_ARGB32);
        const QImage out = makeUp(photo, test::levelFace());
        ASSERT_EQ(out.size(), photo.size());
        const test::ChannelMeans before = test::regionMean(photo, kFrontTeeth), after = test::regionMean(out, kFrontTeeth);
        EXPECT_NEAR(after.r, before.r, 3);
        EXPECT_NEAR(after.g, before.g, 3);
        EXPECT_NEAR(after.b, before.b, 3);
        EXPECT_NEAR(redOverGreen(after), redOverGreen(before), 3);
        EXPECT_GT(redOverGreen(test::regionMean(out, kLowerLip)), redOverGreen(test::regionMean(photo, kLowerLip)) + 8);
    }
}

TEST_F(TrevoloLipstick, LeavesTheTeethOfTheAstronautsSmile)
{
    // The portrait's head enlarged three times, as the working photo frames a face; her smile
    // shows the upper teeth over x 208..235, y 143..148 of the portrait, painted over here in
    // a known colour so that the teeth region is exactly known. Her lips stay as photographed.
    const QImage portrait(test::dataPath(QStringLiteral("astronaut.png")));
    ASSERT_FALSE(portrait.isNull());
    auto at = [](double x, double y) { return QPointF((x - 150) * 3, (y - 40) * 3); };
    PhotoState markers;
    markers.eyeLPos = at(204, 101);
    markers.eyeRPos = at(247, 103);
    markers.mouthPos = at(224, 145);
    markers.chinPos = at(224, 176);
    const QRect teeth(at(209, 143).toPoint(), at(234, 148).toPoint());
    const QRect frontTeeth = teeth.adjusted(6, 2, -6, -2);
    const QRect lowerLip(at(216, 150).toPoint(), at(232, 152).toPoint());
    for (const QColor colour : {QColor(236, 230, 218), QColor(200, 190, 172)}) {
        SCOPED_TRACE(colour.name().toStdString());
        QImage photo = portrait.copy(150, 40, 150, 150)
                           .scaled(450, 450, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32);
        QPainter(&photo).fillRect(teeth, colour);
        const QImage out = makeUp(photo, markers);
        ASSERT_EQ(out.size(), photo.size());
        const test::ChannelMeans before = test::regionMean(photo, frontTeeth), after = test::regionMean(out, frontTeeth);
        EXPECT_NEAR(after.r, before.r, 3);
        EXPECT_NEAR(after.g, before.g, 3);
        EXPECT_NEAR(after.b, before.b, 3);
        EXPECT_NEAR(redOverGreen(after), redOverGreen(before), 3);
        EXPECT_GT(redOverGreen(test::regionMean(out, lowerLip)), redOverGreen(test::regionMean(photo, lowerLip)) + 8);
    }
}

TEST_F(TrevoloLipstick, LeavesTheTeethOfThePaintedGrins)
{
    // The painted caricatures of the home screen grin with their upper teeth showing (painted
    // (250, 246, 236)) between dark red lips; enlarged three times. Eyes and mouth as measured
    // on the pictures; the teeth and lips are the pixels of their colours around the mouth.
    const struct {
        const char *name;
        QPointF eyeL, eyeR, mouth;
    } grins[] = {
        {"home-default-2@2x.jpg", {87.5, 135.7}, {131.0, 135.5}, {110.8, 206.5}},
        {"home-default-4@2x.jpg", {87.8, 145.8}, {137.2, 147.2}, {112.3, 207.2}},
    };
    for (const auto &g : grins) {
        SCOPED_TRACE(g.name);
        const QImage picture(m_previousRoot + QLatin1Char('/') + QLatin1String(g.name));
        ASSERT_FALSE(picture.isNull());
        const QImage photo = picture.scaled(picture.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_ARGB32);
        PhotoState markers;
        markers.eyeLPos = g.eyeL * 3;
        markers.eyeRPos = g.eyeR * 3;
        markers.mouthPos = g.mouth * 3;
        markers.chinPos = (g.mouth + QPointF(0, 30)) * 3;
        const QImage out = makeUp(photo, markers);
        ASSERT_EQ(out.size(), photo.size());
        double teethBefore[3] = {}, teethAfter[3] = {}, lipsBefore = 0, lipsAfter = 0;
        int teeth = 0, lips = 0;
        const QPoint m = markers.mouthPos.toPoint();
        for (int y = m.y() - 40; y <= m.y() + 40; ++y)
            for (int x = m.x() - 100; x <= m.x() + 100; ++x) {
                const QRgb a = photo.pixel(x, y), b = out.pixel(x, y);
                if (std::abs(qRed(a) - 250) + std::abs(qGreen(a) - 246) + std::abs(qBlue(a) - 236) < 30) {
                    teethBefore[0] += qRed(a), teethBefore[1] += qGreen(a), teethBefore[2] += qBlue(a);
                    teethAfter[0] += qRed(b), teethAfter[1] += qGreen(b), teethAfter[2] += qBlue(b);
                    ++teeth;
                } else if (qRed(a) - qGreen(a) > 60 && qRed(a) < 200) {
                    lipsBefore += qRed(a) - qGreen(a);
                    lipsAfter += qRed(b) - qGreen(b);
                    ++lips;
                }
            }
        ASSERT_GT(teeth, 300);
        ASSERT_GT(lips, 300);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(teethAfter[c] / teeth, teethBefore[c] / teeth, 3) << "channel " << c;
        EXPECT_GT(lipsAfter / lips, lipsBefore / lips + 8);
    }
}
