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
            ++marksScreens;
            return new VelmMarksViewController;
        };
    }

    // The picked photo as the picker keeps it: "original.jpg" in the private folder.
    void keepPickedPhoto(const QImage &photo)
    {
        const QString path = TemporaryFolder::filePath("original.jpg");
        QSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && photo.save(&f, "JPG", 80) && f.commit());
        ChoicesManager::sharedManager().setOriginalPhotoPath(path);
    }

    VelmFaceChooserViewController *showChooser(const QList<FaceInfo> &faces)
    {
        auto *chooser = new VelmFaceChooserViewController;
        chooser->setFacesInfos(faces);
        show(chooser);
        return chooser;
    }

    int marksScreens = 0;
};

TEST_F(FaceChooserTest, EightFacesOfferTheFirstSix)
{
    QList<FaceInfo> faces;
    for (int i = 0; i < 8; ++i)
        faces.append(FakeDetection::face(QRectF(50 + 100 * i, 100, 80, 80)));
    VelmFaceChooserViewController *chooser = showChooser(faces);
    EXPECT_EQ(chooser->messageLabel()->text(), ui::StringTable::format("face chooser message", {6}));
    ASSERT_EQ(chooser->faceButtons().size(), 6);
    for (FaceChooserButtonView *b : chooser->faceButtons()) {
        EXPECT_TRUE(b->isEnabled());
        EXPECT_TRUE(b->hasThumbnail());
    }
}

TEST_F(FaceChooserTest, FourFacesLeaveTwoEmptyFrames)
{
    QList<FaceInfo> faces;
    for (int i = 0; i < 4; ++i)
        faces.append(FakeDetection::face(QRectF(50 + 100 * i, 100, 80, 80)));
    VelmFaceChooserViewController *chooser = showChooser(faces);
    const auto buttons = chooser->faceButtons();
    ASSERT_EQ(buttons.size(), 6);
    EXPECT_EQ(buttons[4]->geometry(), QRectF(32.5, 330, 120, 120).toRect());
    EXPECT_FALSE(buttons[4]->isEnabled());
    EXPECT_FALSE(buttons[5]->hasThumbnail());
    // A touch on an empty frame does nothing.
    tap(buttons[5], QPoint(60, 60));
    advance(1);
    EXPECT_EQ(marksScreens, 0);
}

TEST_F(FaceChooserTest, ChoosingAFaceCutsTheWorkingPhotoAndChoosingAgainOverwritesIt)
{
    keepPickedPhoto(portrait());
    const QList<FaceInfo> faces = {FakeDetection::face(QRectF(100, 300, 200, 200), {0.25, 0.35}, {0.75, 0.35}, {0.5, 0.85}),
                                   FakeDetection::face(QRectF(600, 500, 250, 250), {0.3, 0.4}, {0.7, 0.42}, {})};
    VelmFaceChooserViewController *chooser = showChooser(faces);
    tap(chooser->faceButtons()[0], QPoint(75, 75));
    advance(1);
    ASSERT_EQ(marksScreens, 1);
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    EXPECT_FALSE(cm.noFaceDetected());
    EXPECT_EQ(cm.originalImage().bitmapSize(), QSize(640, 960));
    const QRectF first = cm.faceRect();
    EXPECT_NEAR(first.width(), 448, 1e-3);
    EXPECT_EQ(cm.eyeLPos(), QPointF(0.25, 0.35));
    EXPECT_EQ(cm.mouthPos(), QPointF(0.5, 0.85));

    // Back from the markers, the other face: a new cut from the same kept photo.
    nav->popViewControllerAnimated(false);
    advance(1);
    ASSERT_EQ(nav->topViewController(), chooser);
    tap(chooser->faceButtons()[1], QPoint(75, 75));
    advance(1);
    EXPECT_EQ(marksScreens, 2);
    EXPECT_NE(cm.faceRect(), first);
    EXPECT_EQ(cm.eyeRPos(), QPointF(0.7, 0.42));
    EXPECT_EQ(cm.mouthPos(), QPointF()) << "a mouth the detector did not report stays the zero point";
}

TEST_F(FaceChooserTest, AChoiceWithoutTheKeptPhotoStaysWithAnAlert)
{
    ChoicesManager::sharedManager().setOriginalPhotoPath(TemporaryFolder::filePath("gone.jpg"));
    VelmFaceChooserViewController *chooser =
        showChooser({FakeDetection::face(QRectF(100, 300, 200, 200)), FakeDetection::face(QRectF(600, 300, 200, 200))});
    chooser->goToFace(0);
    advance(1);
    EXPECT_EQ(marksScreens, 0);
    EXPECT_EQ(nav->topViewController(), chooser);
    ASSERT_NE(alert(), nullptr);
    EXPECT_TRUE(ChoicesManager::sharedManager().originalImage().isNull());
}

} // namespace
