// The face chooser: where its buttons go for 2, 4 and 8 faces, and what a choice writes.
#include "FaceChooserLayout.h"
#include "PhotoFlowTestSupport.h"
#include "VelmFaceChooserViewController.h"
#include "VelmMarksViewController.h"

#include <QSaveFile>

using namespace velm;
using namespace velm::test;

namespace {

TEST(FaceChooserLayoutTest, ButtonsForTwoFourAndEightFaces)
{
    // One expected layout: the face count given, the count the message shows, every button frame
    // in tag order, and how many buttons are enabled.
    const struct {
        int faces;
        int message;
        QList<QRectF> frames;
        int enabled;
    } rows[] = {
        {2, 2, {QRectF(85, 60, 150, 150), QRectF(85, 225, 150, 150)}, 2},
        {4, 4,
         {QRectF(32.5, 60, 120, 120), QRectF(167.5, 60, 120, 120), QRectF(32.5, 195, 120, 120),
          QRectF(167.5, 195, 120, 120), QRectF(32.5, 330, 120, 120), QRectF(167.5, 330, 120, 120)},
         4},
        {8, 6,
         {QRectF(32.5, 60, 120, 120), QRectF(167.5, 60, 120, 120), QRectF(32.5, 195, 120, 120),
          QRectF(167.5, 195, 120, 120), QRectF(32.5, 330, 120, 120), QRectF(167.5, 330, 120, 120)},
         6},
    };
    for (const auto &r : rows) {
        const FaceChooserLayout l = FaceChooserLayout::make(r.faces, DeviceProfile::phone());
        EXPECT_EQ(l.messageCount, r.message) << r.faces << " faces";
        // Asserted rather than expected, so the frame lookups below never index past the shorter
        // list.
        ASSERT_EQ(l.buttons.size(), r.frames.size()) << r.faces << " faces";
        int enabled = 0;
        for (int i = 0; i < l.buttons.size(); ++i) {
            EXPECT_EQ(l.buttons[i].frame, r.frames[i]) << r.faces << " faces, button " << i;
            EXPECT_EQ(l.buttons[i].tag, i);
            enabled += l.buttons[i].enabled ? 1 : 0;
        }
        EXPECT_EQ(enabled, r.enabled) << r.faces << " faces";
        // The first enabled buttons are the first faces.
        for (int i = 0; i < l.buttons.size(); ++i)
            EXPECT_EQ(l.buttons[i].enabled, i < r.faces) << r.faces << " faces, button " << i;
    }
}

// The detector lists faces best-scored first; the chooser offers the largest. Each row gives
// the faces in the detector's order (score falling) with their rectangles, and the indices
// offered on the buttons.
TEST(FaceChooserLayoutTest, OffersTheSixLargestFacesLargestFirst)
{
    // Worked through the first row: the areas put index 2 (357) first, then 6 (190), 7 (100), 3
    // and 4 (both 80, kept in detector order) and 0 (60), while 1 (40) and 5 (20) drop out. The
    // second row offers 1 first because 70 x 70 = 4900 beats 100 x 40 = 4000.
    const struct {
        const char *name;
        QList<double> scores;  // the detector's order: best first
        QList<QSizeF> sizes;
        QList<int> offered;
    } rows[] = {
        {"eight faces, the largest scored third and two small ones best",
         {3.02, 2.85, 2.1, 1.4, 0.9, 0.6, 0.33, 0.18},
         {{60, 60}, {40, 40}, {357, 357}, {80, 80}, {80, 80}, {20, 20}, {190, 190}, {100, 100}},
         {2, 6, 7, 3, 4, 0}},
        {"by area, not by width", {1.0, 0.5}, {{100, 40}, {70, 70}}, {1, 0}},
        {"equal faces keep the detector's order", {2.0, 1.0, 0.5}, {{90, 90}, {90, 90}, {90, 90}}, {0, 1, 2}},
        {"the sixth and seventh of equal size: the better-scored one stays",
         {1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4},
         {{10, 10}, {10, 10}, {200, 200}, {150, 150}, {120, 120}, {110, 110}, {100, 100}},
         {2, 3, 4, 5, 6, 0}},
        {"no face", {}, {}, {}},
    };
    for (const auto &r : rows) {
        ASSERT_EQ(r.scores.size(), r.sizes.size()) << r.name;
        QList<QRectF> faces;
        // Each face gets its own place, so only the given sizes can decide the order.
        for (int i = 0; i < r.sizes.size(); ++i)
            faces.append(QRectF(QPointF(37.0 * i, 11.0 * i), r.sizes[i]));
        EXPECT_EQ(FaceChooserLayout::offeredFaces(faces), r.offered) << r.name;
    }
}

// On a tablet the two-face buttons move down to y 250 and centre at x 309, that is (768 - 150) /
// 2, on a background sized for 150 points.
TEST(FaceChooserLayoutTest, TabletTopMargin)
{
    const FaceChooserLayout l = FaceChooserLayout::make(2, DeviceProfile::tablet());
    EXPECT_EQ(l.buttons[0].frame, QRectF(309, 250, 150, 150));
    EXPECT_EQ(l.buttons[0].background, QStringLiteral("face-chooser-photo-bg-150.png"));
}

class FaceChooserTest : public PhotoFlowTest {
protected:
    void SetUp() override
    {
        PhotoFlowTest::SetUp();
        // A markers screen without groups: it leaves the stored fractions as they came.
        PhotoFlowServices::shared().makeMarksScreen = [this] {
            // Counted so a test can tell whether a choice moved on to the markers screen.
            ++marksScreens;
            return new VelmMarksViewController;
        };
    }

    // The picked photo as the picker keeps it: "original.jpg" in the private folder.
    void keepPickedPhoto(const QImage &photo)
    {
        // The photo is written through QSaveFile, so the file exists only after commit. One assert
        // covers opening, encoding at quality 80 and committing, and then the shared choices are
        // pointed at the file.
        const QString path = TemporaryFolder::filePath("original.jpg");
        QSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && photo.save(&f, "JPG", 80) && f.commit());
        ChoicesManager::sharedManager().setOriginalPhotoPath(path);
    }

    VelmFaceChooserViewController *showChooser(const QList<FaceInfo> &faces)
    {
        auto *chooser = new VelmFaceChooserViewController;
        // The faces are set before show(), and their list order stands for the detector's order.
        chooser->setFacesInfos(faces);
        show(chooser);
        return chooser;
    }

    int marksScreens = 0;
};

TEST_F(FaceChooserTest, EightFacesOfferTheSixLargestLargestFirst)
{
    // In the detector's order (best score first); the largest face comes third, and the two
    // smallest are among the better-scored.
    const QList<double> sides = {60, 40, 357, 80, 20, 190, 100, 70};
    QList<FaceInfo> faces;
    // Each face sits at its own place with its own side and a point whose second coordinate grows
    // by 0.01 per face, so the left eye stored after a choice tells which face was taken.
    for (int i = 0; i < sides.size(); ++i)
        faces.append(FakeDetection::face(QRectF(20 + 10 * i, 30 + 5 * i, sides[i], sides[i]), {0.3, 0.30 + 0.01 * i}));
    keepPickedPhoto(portrait());
    VelmFaceChooserViewController *chooser = showChooser(faces);
    // The message counts the six faces offered, not the eight detected.
    EXPECT_EQ(chooser->messageLabel()->text(), ui::StringTable::format("face chooser message", {6}));
    EXPECT_EQ(chooser->facesInfos().size(), 8);
    QList<double> offered;
    for (const FaceInfo &f : chooser->offeredFaces())
        offered.append(f.bounds.width());
    EXPECT_EQ(offered, QList<double>({357, 190, 100, 80, 70, 60}));
    const auto buttons = chooser->faceButtons();
    ASSERT_EQ(buttons.size(), 6);
    for (FaceChooserButtonView *b : buttons) {
        EXPECT_TRUE(b->isEnabled());
        EXPECT_TRUE(b->hasThumbnail());
    }
    // Each button chooses its face: the first the largest (detected third), the last the
    // sixth largest (detected first).
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    // With sides {60, 40, 357, 80, 20, 190, 100, 70}, button 0 offers detected face 2, button 1
    // face 5 and button 5 face 0; faces 1 and 4 (40 and 20) are never offered.
    const struct {
        int button;
        int face;
    } touches[] = {{0, 2}, {1, 5}, {5, 0}};
    for (const auto &t : touches) {
        tap(buttons[t.button], QPoint(60, 60));
        advance(1);
        ASSERT_EQ(nav->topViewController() != chooser, true) << "button " << t.button;
        EXPECT_EQ(cm.eyeLPos(), faces[t.face].leftEyePos) << "button " << t.button;
        // The expected cut comes from the same crop routine and the same portrait, so the only
        // thing that can differ is which face's bounds were used.
        const FaceDetector::WorkingPhoto expected =
            FaceDetector::cropAroundFace(Image(portrait()), faces[t.face].bounds, DeviceProfile::phone());
        EXPECT_EQ(cm.faceRect(), expected.faceRect) << "button " << t.button;
        // Back to the chooser without animation, so the next touch reaches it at once.
        nav->popViewControllerAnimated(false);
        advance(1);
        ASSERT_EQ(nav->topViewController(), chooser);
    }
}

// Four equal faces keep the detector's order and fill buttons 0 to 3. Buttons 4 and 5 stay in the
// grid as disabled, empty frames.
TEST_F(FaceChooserTest, FourFacesLeaveTwoEmptyFrames)
{
    QList<FaceInfo> faces;
    for (int i = 0; i < 4; ++i)
        faces.append(FakeDetection::face(QRectF(50 + 100 * i, 100, 80, 80)));
    VelmFaceChooserViewController *chooser = showChooser(faces);
    const auto buttons = chooser->faceButtons();
    ASSERT_EQ(buttons.size(), 6);
    // toRect rounds the half-point x, because widget geometry is in whole pixels.
    EXPECT_EQ(buttons[4]->geometry(), QRectF(32.5, 330, 120, 120).toRect());
    EXPECT_FALSE(buttons[4]->isEnabled());
    EXPECT_FALSE(buttons[5]->hasThumbnail());
    // A touch on an empty frame does nothing.
    tap(buttons[5], QPoint(60, 60));
    advance(1);
    // No markers screen was made, so the touch led nowhere.
    EXPECT_EQ(marksScreens, 0);
}

TEST_F(FaceChooserTest, ChoosingAFaceCutsTheWorkingPhotoAndChoosingAgainOverwritesIt)
{
    keepPickedPhoto(portrait());
    // The second face (250 points) is larger than the first (200), so button 1 shows the first
    // face and button 0 shows the second.
    const QList<FaceInfo> faces = {FakeDetection::face(QRectF(100, 300, 200, 200), {0.25, 0.35}, {0.75, 0.35}, {0.5, 0.85}),
                                   FakeDetection::face(QRectF(600, 500, 250, 250), {0.3, 0.4}, {0.7, 0.42}, {})};
    VelmFaceChooserViewController *chooser = showChooser(faces);
    // Largest first: the second button shows the first face detected.
    tap(chooser->faceButtons()[1], QPoint(75, 75));
    advance(1);
    ASSERT_EQ(marksScreens, 1);
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    EXPECT_FALSE(cm.noFaceDetected());
    EXPECT_EQ(cm.originalImage().bitmapSize(), QSize(640, 960));
    const QRectF first = cm.faceRect();
    // The eye and mouth points are stored as the first face's detection gave them.
    EXPECT_NEAR(first.width(), 448, 1e-3);
    EXPECT_EQ(cm.eyeLPos(), QPointF(0.25, 0.35));
    EXPECT_EQ(cm.mouthPos(), QPointF(0.5, 0.85));

    // Back from the markers, the other face: a new cut from the same kept photo.
    nav->popViewControllerAnimated(false);
    advance(1);
    ASSERT_EQ(nav->topViewController(), chooser);
    tap(chooser->faceButtons()[0], QPoint(75, 75));
    advance(1);
    EXPECT_EQ(marksScreens, 2);
    // A different face gives a different cut from the same kept photo.
    EXPECT_NE(cm.faceRect(), first);
    EXPECT_EQ(cm.eyeRPos(), QPointF(0.7, 0.42));
    EXPECT_EQ(cm.mouthPos(), QPointF()) << "a mouth the detector did not report stays the zero point";
}

TEST_F(FaceChooserTest, AChoiceWithoutTheKeptPhotoStaysWithAnAlert)
{
    // The kept photo path names a file that was never written.
    ChoicesManager::sharedManager().setOriginalPhotoPath(TemporaryFolder::filePath("gone.jpg"));
    VelmFaceChooserViewController *chooser =
        showChooser({FakeDetection::face(QRectF(100, 300, 200, 200)), FakeDetection::face(QRectF(600, 300, 200, 200))});
    // The face is chosen by call, without a touch.
    chooser->goToFace(0);
    advance(1);
    EXPECT_EQ(marksScreens, 0);
    EXPECT_EQ(nav->topViewController(), chooser);
    ASSERT_NE(alert(), nullptr);
    // The failed load leaves no original image in the shared choices.
    EXPECT_TRUE(ChoicesManager::sharedManager().originalImage().isNull());
}

} // namespace
