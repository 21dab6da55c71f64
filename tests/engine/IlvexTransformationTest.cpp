// The face transplant: the fit of the user's face to the sample's, the mask's mouth, the two
// colour corrections' thresholds, the inputs it refuses, and a user photo of another size than
// the output that still lands eyes on eyes.
#include "FaceInfos.h"
#include "IlvexTransformation.h"
#include "LevelFace.h"
#include "TempBundle.h"
#include "VelmScene.h"

#include <QPainter>
#include <cmath>
#include <numbers>

using namespace velm;

namespace {

// A face analyzer from mesh-coordinate points (origin bottom-left) of an image of height h.
FaceAnalyzer meshFace(QPointF eL, QPointF eR, QPointF mouth, QPointF chin, double h = 1000)
{
    auto photo = [h](QPointF p) { return QPointF(p.x(), h - p.y()); };
    FaceAnalyzer f;
    f.originalEyeLPos = photo(eL);
    f.originalEyeRPos = photo(eR);
    f.originalMouthPos = photo(mouth);
    f.originalChinPos = photo(chin);
    f.imageSize = QSizeF(1000, h);
    f.runAnalyzer();
    return f;
}

QPointF rotated(QPointF p, QPointF about, double radians)
{
    const QPointF d = p - about;
    return about + QPointF(d.x() * std::cos(radians) - d.y() * std::sin(radians),
                           d.x() * std::sin(radians) + d.y() * std::cos(radians));
}

// The standard user face in mesh pixels: eyes 100 apart, mouth 100 and chin 150 below them.
const QPointF kEL(400, 600), kER(500, 600), kM(450, 500), kC(450, 450);

} // namespace

TEST(IlvexFit, ScaleAndAngleTable)
{
    const double tenDegrees = 10.0 * std::numbers::pi / 180.0;
    const QPointF mid(450, 600);
    struct Row {
        const char *name;
        QPointF eL, eR, m, c;
        double sx, sy, angle;
    };
    const Row rows[] = {
        {"same face", kEL, kER, kM, kC, 1.0, 1.0, 0.0},
        // Twice the size about the origin: every distance doubles.
        {"twice", kEL * 2, kER * 2, kM * 2, kC * 2, 2.0, 2.0, 0.0},
        // Eyes 150 apart, eye midpoint to chin 240 (user: 100 and 150).
        {"stretched", {375, 600}, {525, 600}, {450, 470}, {450, 360}, 1.5, 1.6, 0.0},
        // The whole face turned 10 degrees counter-clockwise about the eye midpoint.
        {"turned", rotated(kEL, mid, tenDegrees), rotated(kER, mid, tenDegrees), rotated(kM, mid, tenDegrees),
         rotated(kC, mid, tenDegrees), 1.0, 1.0, tenDegrees},
    };
    const FaceAnalyzer front = meshFace(kEL, kER, kM, kC);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const IlvexTransformation::Fit fit = IlvexTransformation::fitFaces(front, meshFace(r.eL, r.eR, r.m, r.c));
        EXPECT_NEAR(fit.sx, r.sx, 1e-4);
        EXPECT_NEAR(fit.sy, r.sy, 1e-4);
        EXPECT_NEAR(fit.angle, r.angle, 1e-4);
    }
}

TEST(IlvexFit, MaskMouthIsTheLowerOfTheUsersProjectedMouthAndTheSamples)
{
    const FaceAnalyzer front = meshFace(kEL, kER, kM, kC);
    // Sample with the same eyes and sy 1: the user's mouth projects 100 below the eyes.
    const FaceAnalyzer highMouth = meshFace(kEL, kER, {450, 520}, kC);  // sample mouth 80 below
    const FaceAnalyzer lowMouth = meshFace(kEL, kER, {450, 470}, kC);   // sample mouth 130 below
    EXPECT_EQ(IlvexTransformation::maskMouth(front, highMouth, 1.0), QPointF(450, 500));
    EXPECT_EQ(IlvexTransformation::maskMouth(front, lowMouth, 1.0), QPointF(450, 470));
    // Scaled by sy: 1.5 x 100 below the sample's eyes.
    EXPECT_EQ(IlvexTransformation::maskMouth(front, lowMouth, 1.5), QPointF(450, 450));
}

TEST(IlvexCorrections, ContrastAppliesOnlyWhenTheUsersSidesDifferMore)
{
    using Hues = IlvexTransformation::SkinHues;
    auto grey = [](int g) { return RGBColor{quint8(g), quint8(g), quint8(g)}; };
    struct Row {
        int backL, backR, frontL, frontR;
        float factor;  // (|back difference| - |front difference|) / 255
    };
    const Row rows[] = {
        {150, 160, 120, 130, 0.0f},                 // equal lighting difference: no change
        {150, 160, 100, 140, (10.0f - 40.0f) / 255},  // the user's sides differ more: less contrast
        {150, 190, 120, 130, (40.0f - 10.0f) / 255},  // positive: left alone by the run
    };
    for (const Row &r : rows) {
        const float f = IlvexTransformation::contrastCorrection(Hues{grey(r.backL), grey(r.backR)},
                                                                Hues{grey(r.frontL), grey(r.frontR)});
        EXPECT_FLOAT_EQ(f, r.factor);
    }
}

TEST(IlvexCorrections, SaturationThresholdIsAbove110OnEitherSide)
{
    const RGBColor skin{200, 160, 140};
    struct Row {
        RGBColor left, right;
        bool expected;
    };
    const Row rows[] = {
        {skin, skin, false},
        {{231, 121, 100}, skin, false},  // 231 - 121 = 110: not above
        {{232, 121, 100}, skin, true},   // 111
        {skin, {20, 131, 90}, true},     // blue-green: |20 - 131| = 111, right side only
        {skin, {20, 130, 90}, false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(IlvexTransformation::needsSaturationCorrection({r.left, r.right}), r.expected);
}

class IlvexRun : public test::TempBundleTest {
protected:
    // A user photo of uniform skin with a blue square on each eye (photo pixels).
    static QImage userPhoto(QSize size, QPointF eL, QPointF eR)
    {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(200, 160, 140));
        QPainter p(&img);
        for (QPointF e : {eL, eR})
            p.fillRect(QRectF(e.x() - 3, e.y() - 3, 6, 6), QColor(0, 0, 255));
        return img;
    }
    static QVariantMap infos(QPointF eL, QPointF eR, QPointF m, QPointF c)
    {
        PhotoState s;
        s.eyeLPos = eL, s.eyeRPos = eR, s.mouthPos = m, s.chinPos = c;
        return FaceInfos::fromState(s);
    }
    // Runs both phases without GL (the warp only records on a scene without a grid).
    static Image run(IlvexTransformation &t, const Image &photo)
    {
        VelmScene scene;
        t.doOpenGLTransformOnScene(scene);
        return t.doImageTransformOnImage(photo);
    }
    // Centroid of the clearly blue pixels inside a window (top-left coordinates).
    static QPointF blueCentroid(const QImage &img, QRect window)
    {
        double sx = 0, sy = 0, n = 0;
        for (int y = window.top(); y <= window.bottom(); ++y)
            for (int x = window.left(); x <= window.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.blue() > c.red() + 80 && c.blue() > c.green() + 80)
                    sx += x + 0.5, sy += y + 0.5, ++n;
            }
        return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
    }
};

TEST_F(IlvexRun, UsersEyesLandOnTheSamplesWhateverThePhotoSize)
{
    // The mask lets everything through, so only the placement is seen.
    writeSolid(QStringLiteral("mask_ilvex.png"), QSize(640, 960), Qt::black);
    // Sample 320 x 480, eyes 100 apart: drawn 640 wide, so its eyes land at twice its positions.
    QImage sample(320, 480, QImage::Format_ARGB32_Premultiplied);
    sample.fill(QColor(210, 170, 150));
    const QPointF canvasEyeL(220, 400), canvasEyeR(420, 400);

    for (QSize size : {QSize(640, 960), QSize(400, 400), QSize(300, 500)}) {
        SCOPED_TRACE(size.width());
        // The user's level face with eyes 100 apart, mouth 100 and chin 150 below them.
        const QPointF eL(size.width() / 2.0 - 50, 120), eR(size.width() / 2.0 + 50, 120);
        IlvexTransformation t(Image(userPhoto(size, eL, eR)));
        t.setDevice(DeviceProfile::phone());
        t.frontFaceInfos = infos(eL, eR, {size.width() / 2.0, 220}, {size.width() / 2.0, 270});
        t.backFaceInfos = infos({110, 200}, {210, 200}, {160, 300}, {160, 360});
        t.additionalImage = Image(sample);
        const Image out = run(t, Image(userPhoto(size, eL, eR)));
        ASSERT_FALSE(out.isNull()) << t.errorString().toStdString();
        const QImage img = out.bitmap();
        EXPECT_EQ(img.size(), QSize(640, 960));
        for (QPointF target : {canvasEyeL, canvasEyeR}) {
            const QPointF found = blueCentroid(img, QRect(int(target.x()) - 40, int(target.y()) - 40, 80, 80));
            EXPECT_NEAR(found.x(), target.x(), 1.5);
            EXPECT_NEAR(found.y(), target.y(), 1.5);
        }
    }
}

TEST_F(IlvexRun, UnusableInputsGiveNoImageAndSayWhy)
{
    writeSolid(QStringLiteral("mask_ilvex.png"), QSize(640, 960), Qt::black);
    QImage sample(320, 480, QImage::Format_ARGB32_Premultiplied);
    sample.fill(QColor(210, 170, 150));
    const QVariantMap front = infos({150, 120}, {250, 120}, {200, 220}, {200, 270});
    const QVariantMap back = infos({110, 200}, {210, 200}, {160, 300}, {160, 360});
    auto without = [](QVariantMap m, const char *key) {
        m.remove(QLatin1String(key));
        return m;
    };
    auto with = [](QVariantMap m, const char *key, double v) {
        m.insert(QLatin1String(key), v);
        return m;
    };
    struct Row {
        const char *name;
        QVariantMap front, back;
        bool sample, mask;
        const char *says;
    };
    const Row rows[] = {
        {"front position missing", without(front, "eyeLPosX"), back, true, true, "eyeLPosX"},
        {"front position not a number", with(front, "chinPosY", std::nan("")), back, true, true, "chinPosY"},
        {"front eyes on one point", with(front, "eyeRPosX", 150.5), back, true, true, "1 px"},
        {"front chin at the eyes", with(with(front, "chinPosX", 200), "chinPosY", 120), back, true, true, "1 px"},
        {"sample position missing", front, without(back, "mouthPosY"), true, true, "mouthPosY"},
        {"sample eyes on one point", front, with(back, "eyeRPosX", 110), true, true, "1 px"},
        {"no sample photo", front, back, false, true, "sample portrait"},
        {"no mask image", front, back, true, false, "mask_ilvex.png"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.mask)
            QFile::remove(m_dir + QStringLiteral("/mask_ilvex.png"));
        NamedImages::clear();
        const Image photo(userPhoto(QSize(400, 400), {150, 120}, {250, 120}));
        IlvexTransformation t(photo);
        t.setDevice(DeviceProfile::phone());
        t.frontFaceInfos = r.front;
        t.backFaceInfos = r.back;
        if (r.sample)
            t.additionalImage = Image(sample);
        EXPECT_TRUE(run(t, photo).isNull());
        EXPECT_TRUE(t.errorString().contains(QLatin1String(r.says))) << t.errorString().toStdString();
    }
}
