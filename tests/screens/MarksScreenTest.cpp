// The markers screen: where each marker group starts, how the markers follow drags made with
// the mouse through the window, and what reaches the photo state when the user confirms.
#include "MarkerGroups.h"
#include "PhotoFlowTestSupport.h"
#include "VelmMarksViewController.h"
#include "ViewAlpha.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

using namespace velm;
using namespace velm::test;

namespace {

// A result screen as the markers screen pushes it.
class FakeResult : public ui::ViewController {
public:
    // Keeps the two arguments the factory receives, so a test can check whether the result screen
    // was asked for a filter and under which photo name.
    FakeResult(bool filter, QString name) : filter(filter), name(std::move(name)) {}
    bool filter;
    QString name;
};

// Every test fills the shared photo state first, then shows the screen, then drags or confirms and
// reads the state back from ChoicesManager.
class MarksScreenTest : public PhotoFlowTest {
protected:
    void SetUp() override
    {
        PhotoFlowTest::SetUp();
        // Confirming now builds a FakeResult and records it in result; the navigation stack still
        // pushes it, so a test can see it become the top screen.
        PhotoFlowServices::shared().makeResultScreen = [this](bool filter, const QString &name) {
            result = new FakeResult(filter, name);
            return result;
        };
    }

    // A working photo of the device's working size, with a detected face's fractions.
    static void detectedFace(QRectF face, QPointF eyeL, QPointF eyeR, QPointF mouth, QSize working = QSize(640, 960))
    {
        // The face is given in working-photo pixels and the eyes and mouth as fractions of it,
        // e.g. a fraction 0.3 of a 300-pixel face at x 100 lies at 190 pixels.
        PhotoState &s = ChoicesManager::sharedManager().state();
        s.originalImage = Image(portrait(working));
        s.faceRect = face;
        s.eyeLPos = eyeL;
        s.eyeRPos = eyeR;
        s.mouthPos = mouth;
    }

    // The device profile is made current before the controller is built, and the groups are set
    // before it is shown; advance(1) lets the opening run out before any geometry is read.
    VelmMarksViewController *showMarks(const QStringList &groups, const DeviceProfile &device = DeviceProfile::phone())
    {
        DeviceProfile::setCurrent(device);
        auto *marks = new VelmMarksViewController;
        marks->setMarkersType(groups);
        show(marks, device);
        advance(1);
        return marks;
    }

    // The point of the window where a marker layer point lies.
    QPointF inWindow(VelmMarksViewController *m, QPointF layerPoint) const
    {
        // Adds the marker container's origin in window coordinates to the layer point, so on the
        // long phone the 64-point band above the photo is included.
        return QPointF(m->pointersContainer()->mapTo(window.get(), QPoint(0, 0))) + layerPoint;
    }

    // Drags a marker by its centre through the window in one move. The window system delivers
    // whole points.
    void dragMarker(VelmMarksViewController *m, Pointer *p, QPointF by)
    {
        // Rounding the start to whole points makes the delivered move exactly by, so a drag of (0,
        // 30) moves the marker by 30 points.
        const QPointF from = inWindow(m, p->center()).toPoint();
        drag(window.get(), from, {from + by});
    }

    // Stays null until the screen asks for its result screen; tests that go back expect it still
    // null.
    FakeResult *result = nullptr;
};

// Compares each axis within the tolerance and tags both failures with what, so a message names the
// marker that was off.
void expectNear(QPointF a, QPointF b, double tolerance, const char *what)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance) << what;
    EXPECT_NEAR(a.y(), b.y(), tolerance) << what;
}

TEST_F(MarksScreenTest, DetectedFractionsPlaceTheEyesAndStoreThemInPixels)
{
    // Face 300 pixels square at (100, 200): the left eye lies at 100 + 0.3 × 300 = 190 and 200 +
    // 0.4 × 300 = 320 pixels, which is (95, 160) points at the phone's scale.
    detectedFace(QRectF(100, 200, 300, 300), {0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8});
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames());
    // The 640 × 960 working photo fills the 320 × 480-point phone, so there is half a point per
    // pixel.
    EXPECT_EQ(m->imageScale(), 0.5f);
    EXPECT_EQ(m->pointersContainer()->geometry(), m->preview()->geometry());
    expectNear(m->pointerEyeL()->center(), QPointF(95, 160), 1e-6, "left eye");
    expectNear(m->pointerEyeR()->center(), QPointF(155, 160), 1e-6, "right eye");
    // Showing the eye group writes the eyes back at once in pixels, while the mouth keeps its
    // fractions until confirm.
    expectNear(ChoicesManager::sharedManager().eyeLPos(), QPointF(190, 320), 1e-6, "stored left eye");
    expectNear(ChoicesManager::sharedManager().eyeRPos(), QPointF(310, 320), 1e-6, "stored right eye");
    // The mouth lies at 100 + 0.5 × 300 = 250 and 200 + 0.8 × 300 = 440 pixels, halved to (125,
    // 220); the chin is expected 39 points below it.
    expectNear(m->pointerMouth()->center(), QPointF(125, 220), 1e-6, "mouth");
    expectNear(m->pointerChin()->center(), QPointF(125, 259), 1e-6, "chin");
    EXPECT_EQ(ChoicesManager::sharedManager().mouthPos(), QPointF(0.5, 0.8)) << "written only on confirming";
    // The product's groups get no hint pictures; the banner is open.
    EXPECT_EQ(m->helpView()->message(), ui::StringTable::text("markers message"));
    EXPECT_EQ(m->helpView()->leftImageView(), nullptr);
    EXPECT_EQ(m->helpView()->geometry().topLeft(), QPoint(0, 0));
    // These groups have no ears, so neither an ear pointer nor the ear loupe is made.
    EXPECT_EQ(m->pointerEarL(), nullptr);
    EXPECT_EQ(m->loupeEar(), nullptr);
}

TEST_F(MarksScreenTest, AChinPastTheLimitStopsTenPointsPastItAndLiftsTheMouth)
{
    // Eyes a third down a low face, mouth five sixths down: the chin would reach 481 points.
    detectedFace(QRectF(100, 500, 400, 400), {}, {}, {});
    // With empty fractions, the chin's bottom edge is expected at 430 points rather than 481, and
    // the mouth's bottom edge at the chin's top edge.
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames());
    Pointer *chin = m->pointerChin(), *mouth = m->pointerMouth();
    EXPECT_NEAR(chin->center().y() + chin->markerSize().height() / 2, 430, 1e-4);
    EXPECT_NEAR(mouth->center().y() + mouth->markerSize().height() / 2, chin->center().y() - chin->markerSize().height() / 2,
                1e-4);
}

TEST_F(MarksScreenTest, EarsAndEyebrowsComeFromTheStoredEyesAlone)
{
    // After a filter: faceRect null, eyes in pixels, 100 pixels apart.
    PhotoState &s = ChoicesManager::sharedManager().state();
    s.originalImage = Image(portrait(QSize(640, 960)));
    // A null face rectangle makes the screen read the stored eyes as pixels: (135, 200) and (185,
    // 200) points, 50 apart, with their midpoint at (160, 200).
    s.faceRect = QRectF();
    s.eyeLPos = QPointF(270, 400);
    s.eyeRPos = QPointF(370, 400);
    VelmMarksViewController *m = showMarks({"ears", "eyebrows"});
    const QPointF mid(160, 200);
    // Offsets scale with the 50-point eye distance: ears ±1 × 50 across and 0.35 × 50 = 17.5
    // below, eyebrows ±0.5 × 50 across and 0.2 × 50 = 10 above.
    expectNear(m->pointerEarL()->center(), mid + QPointF(-50, 17.5), 0.11, "left ear");
    expectNear(m->pointerEarR()->center(), mid + QPointF(50, 17.5), 0.11, "right ear");
    expectNear(m->pointerEyebrowL()->center(), mid + QPointF(-25, -10), 0.11, "left eyebrow");
    expectNear(m->pointerEyebrowR()->center(), mid + QPointF(25, -10), 0.11, "right eyebrow");
    // Right-hand markers are mirrored and left ones are not.
    EXPECT_TRUE(m->pointerEarR()->isInverted());
    EXPECT_TRUE(m->pointerEyebrowR()->isInverted());
    EXPECT_FALSE(m->pointerEarL()->isInverted());
    EXPECT_EQ(m->pointerEarL()->angle(), 0.0f) << "level eyes";
    EXPECT_EQ(m->backButton(), nullptr) << "the back button is removed";
    ASSERT_NE(m->helpView()->leftImageView(), nullptr);
    EXPECT_FALSE(m->helpView()->leftImageView()->image().isNull());
    EXPECT_FALSE(m->helpView()->rightImageView()->image().isNull());
    // Ears and eyebrows get hint pictures on both sides of the banner and their own message;
    // without the eye group there is no eye pointer.
    EXPECT_EQ(m->helpView()->message(), ui::StringTable::text("markers message ears and eyebrows"));
    EXPECT_EQ(m->pointerEyeL(), nullptr);
}

TEST_F(MarksScreenTest, AnUnknownGroupCreatesNothing)
{
    detectedFace(QRectF(100, 200, 300, 300), {0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8});
    VelmMarksViewController *m = showMarks({"whiskers"});
    // An unrecognised group adds no pointer and no loupe, and since no eye group is shown the
    // stored eye stays a fraction.
    EXPECT_TRUE(m->pointersContainer()->findChildren<Pointer *>().isEmpty());
    EXPECT_TRUE(m->view()->findChildren<MarkerLoupeView *>().isEmpty());
    EXPECT_EQ(ChoicesManager::sharedManager().eyeLPos(), QPointF(0.3, 0.4));
}

TEST_F(MarksScreenTest, DraggingAnEyeTurnsTheMouthAndChinButNotTheEars)
{
    detectedFace(QRectF(100, 200, 300, 300), {0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8});
    // The ear angle is taken before the drag and must stay unchanged; only the mouth and chin
    // follow the eye line.
    VelmMarksViewController *m = showMarks({"eyes", "mouth", "chin", "ears"});
    EXPECT_EQ(m->pointerMouth()->angle(), 0.0f);
    const float earAngle = m->pointerEarL()->angle();
    // The right eye 30 points lower: the eye line turns by atan(30 / 60).
    dragMarker(m, m->pointerEyeR(), QPointF(0, 30));
    // The eyes are 60 points apart (95 to 155) and the right one is 30 lower, so the angle is
    // atan2(30, 60) ≈ 0.4636 radians, positive because y grows downward.
    const float expected = std::atan2(30.0f, 60.0f);
    EXPECT_NEAR(m->pointerMouth()->angle(), expected, 1e-3);
    EXPECT_NEAR(m->pointerChin()->angle(), expected, 1e-3);
    EXPECT_EQ(m->pointerEarL()->angle(), earAngle);
}

TEST_F(MarksScreenTest, MouseDragsReachThePhotoStateInPixelsWhenConfirmed)
{
    detectedFace(QRectF(100, 200, 300, 300), {0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8});
    PhotoState &s = ChoicesManager::sharedManager().state();
    s.earLPos = QPointF(11, 12);
    s.nosePos = QPointF(13, 14);
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames());
    // Left eye 20 points right and 10 down; chin 15 up. The loupe opens while dragging.
    const QPointF eyeFrom = inWindow(m, m->pointerEyeL()->center());
    mouse(window.get(), QEvent::MouseButtonPress, eyeFrom, Qt::LeftButton, Qt::LeftButton);
    advance(0.5);
    EXPECT_TRUE(m->loupeEye()->isLoupeVisible());
    mouse(window.get(), QEvent::MouseMove, eyeFrom + QPointF(20, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(m->loupeEye()->restingFrame().center().x(), m->pointerEyeL()->center().x());
    mouse(window.get(), QEvent::MouseButtonRelease, eyeFrom + QPointF(20, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(m->loupeEye()->isLoupeVisible());
    dragMarker(m, m->pointerChin(), QPointF(0, -15));
    advance(1);

    const QPointF eyeL = m->pointerEyeL()->center(), chin = m->pointerChin()->center();
    expectNear(eyeL, QPointF(115.1, 170.1), 1e-9, "the eye followed the mouse");
    tapWindow(window.get(), m->confirmButton()->mapTo(window.get(), m->confirmButton()->rect().center()));
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    // Confirming stores each shown marker at twice its point position, the inverse of the 0.5
    // scale; the right eye was not moved and keeps (310, 320).
    expectNear(cm.eyeLPos(), eyeL * 2, 1e-9, "left eye in pixels");
    expectNear(cm.eyeRPos(), QPointF(310, 320), 1e-9, "right eye in pixels");
    expectNear(cm.mouthPos(), m->pointerMouth()->center() * 2, 1e-9, "mouth in pixels");
    expectNear(cm.chinPos(), chin * 2, 1e-9, "chin in pixels");
    // Ears and nose are not among the product's groups, so the values set before showing survive
    // confirm.
    EXPECT_EQ(cm.earLPos(), QPointF(11, 12)) << "groups not shown keep their values";
    EXPECT_EQ(cm.nosePos(), QPointF(13, 14));
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->filter);
    // The result screen is pushed with animation and is the top screen a second later.
    advance(1);
    EXPECT_EQ(nav->topViewController(), result);
}

TEST_F(MarksScreenTest, AMarkerDraggedOffThePhotoStaysWhereItCanBeGrabbed)
{
    detectedFace(QRectF(100, 200, 300, 300), {0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8});
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames());
    // A drag of (-300, -400) from (95, 160) would leave the photo; the marker is held at its
    // top-left corner instead.
    dragMarker(m, m->pointerEyeL(), QPointF(-300, -400));
    advance(1);
    // The banner has closed (the loupe opened on a short phone): the photo's corner is free.
    expectNear(m->pointerEyeL()->center(), QPointF(0.1, 0.1), 1e-9, "kept at the photo's corner");
    // And it can be grabbed there again, beside the back button.
    drag(window.get(), inWindow(m, QPointF(1, 3)), {inWindow(m, QPointF(60, 80))});
    expectNear(m->pointerEyeL()->center(), QPointF(60.1, 78.1), 1e-9, "grabbed again");
    // Downwards it stops where the bottom bar begins.
    dragMarker(m, m->pointerEyeL(), QPointF(0, 600));
    EXPECT_LT(m->pointerEyeL()->center().y(), m->bottomBar()->y());
}

TEST_F(MarksScreenTest, DraggingTheRightEarDownCarriesTheLeftEar)
{
    PhotoState &s = ChoicesManager::sharedManager().state();
    s.originalImage = Image(portrait(QSize(640, 960)));
    s.eyeLPos = QPointF(270, 400);
    s.eyeRPos = QPointF(370, 400);
    // With no face rectangle the eyes are read as pixels, 50 points apart, which places the ears
    // 100 points apart.
    VelmMarksViewController *m = showMarks({"ears", "eyebrows"});
    const QPointF left = m->pointerEarL()->center(), right = m->pointerEarR()->center();
    ASSERT_NEAR(right.x() - left.x(), 100, 0.2);
    // The right ear is dragged 10 down; the left ear moves level with it, at the distance from the
    // right ear's new place to the left ear's old one, hypot(100, 10) ≈ 100.5.
    dragMarker(m, m->pointerEarR(), QPointF(0, 10));
    const QPointF newRight = m->pointerEarR()->center(), newLeft = m->pointerEarL()->center();
    EXPECT_NEAR(newRight.y() - right.y(), 10, 1);
    // Level with the dragged ear, at the distance it had from the ear's new place.
    EXPECT_NEAR(newLeft.y(), newRight.y(), 1e-9);
    EXPECT_NEAR(newRight.x() - newLeft.x(), std::hypot(newRight.x() - left.x(), newRight.y() - left.y()), 1e-3);
    // The shared loupe shows the mirrored ear for the right-hand marker.
    EXPECT_NE(m->loupeEar(), nullptr);
}

// A photo without a detected face, its full-resolution copy kept by the picker.
void noFaceState(const QImage &full)
{
    // The full-resolution copy is written as a JPEG at quality 80 and committed in one step; the
    // working photo is that image scaled to 640 × 960.
    const QString path = TemporaryFolder::filePath("original.jpg");
    QSaveFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && full.save(&f, "JPG", 80) && f.commit());
    PhotoState &s = ChoicesManager::sharedManager().state();
    // No face was detected, but a face square is still given in pixels, and the screen places
    // default markers in it.
    s.noFaceDetected = true;
    s.originalPhotoPath = path;
    s.originalImage = Image(full.scaled(640, 960));
    s.faceRect = QRectF(106, 172, 440, 440);
}

TEST_F(MarksScreenTest, HandPlacedEyesCutThePhotoAgainAroundThem)
{
    noFaceState(portrait(QSize(640, 960)));
    const QString copy = ChoicesManager::sharedManager().originalPhotoPath();
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames());
    // Default eyes in the face square: (179.3, 318.7) and (326, 318.7) pixels; move the right
    // eye so that they are 100 pixels apart, level.
    m->pointerEyeR()->setCenter(m->pointerEyeL()->center() + QPointF(50, 0));
    // Confirming cuts a new working photo from the saved copy. Eyes at a third and two thirds of a
    // square give a 300-pixel square, scaled to 448 pixels, so the eye gap becomes 100 × 448 / 300
    // ≈ 149.3.
    m->validPointers();
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    const QRectF r = cm.faceRect();
    EXPECT_NEAR(r.width(), 448, 0.01) << "the 300-pixel square spans 70 % of the working width";
    expectNear(cm.eyeLPos(), r.topLeft() + QPointF(r.width() / 3, r.height() / 3), 1e-3, "left eye at a third");
    expectNear(cm.eyeRPos() - cm.eyeLPos(), QPointF(100 * 448.0 / 300, 0), 1e-2, "right eye");
    EXPECT_EQ(cm.originalImage().bitmapSize(), QSize(640, 960));
    // After the cut the copy file is gone and its path is cleared, while the working photo keeps
    // its 640 × 960 size.
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the full-resolution copy is done with";
    EXPECT_TRUE(cm.originalPhotoPath().isEmpty());
    EXPECT_NE(result, nullptr);
}

TEST_F(MarksScreenTest, EyesOnTopOfEachOtherSkipTheCut)
{
    noFaceState(portrait(QSize(640, 960)));
    const Image before = ChoicesManager::sharedManager().originalImage();
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames());
    // Coinciding eyes give no distance to size a square from, so the working photo and face
    // rectangle stay as they were and every stored point is finite.
    m->pointerEyeR()->setCenter(m->pointerEyeL()->center());
    m->validPointers();
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    EXPECT_EQ(cm.originalImage().bitmap().cacheKey(), before.bitmap().cacheKey()) << "no new working photo";
    EXPECT_EQ(cm.faceRect(), QRectF(106, 172, 440, 440));
    for (QPointF p : {cm.eyeLPos(), cm.eyeRPos(), cm.mouthPos(), cm.chinPos()})
        EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    EXPECT_NE(result, nullptr) << "the result screen follows as usual";
}

TEST_F(MarksScreenTest, AMissingCopyMeansNoCut)
{
    noFaceState(portrait(QSize(640, 960)));
    // Without the copy file there is nothing to cut from, so confirming stores the markers in the
    // current working photo's pixels, twice their points.
    QFile::remove(ChoicesManager::sharedManager().originalPhotoPath());
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames());
    const QPointF eyeL = m->pointerEyeL()->center();
    m->validPointers();
    expectNear(ChoicesManager::sharedManager().eyeLPos(), eyeL * 2, 1e-9, "markers in the current working photo");
    EXPECT_NE(result, nullptr);
}

TEST_F(MarksScreenTest, ForAFilterTheResultScreenGetsTheSavedPhotosName)
{
    detectedFace(QRectF(100, 200, 300, 300), {0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8});
    ChoicesManager::sharedManager().setPhotoName(QStringLiteral("42"));
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames());
    // With the filter flag set, confirming asks the result screen for a filter and passes the
    // photo name stored earlier.
    m->setShouldDoFilter(true);
    m->validPointers();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->filter);
    EXPECT_EQ(result->name, QStringLiteral("42"));
}

TEST_F(MarksScreenTest, BackWritesNothing)
{
    detectedFace(QRectF(100, 200, 300, 300), {0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8});
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames());
    // The mouth is moved, but back discards the move: the stored mouth keeps its fractions and no
    // result screen is built.
    m->pointerMouth()->setCenter(QPointF(10, 10));
    tapWindow(window.get(), m->backButton()->mapTo(window.get(), m->backButton()->rect().center()));
    advance(1);
    EXPECT_EQ(ChoicesManager::sharedManager().mouthPos(), QPointF(0.5, 0.8));
    EXPECT_EQ(result, nullptr);
}

TEST_F(MarksScreenTest, OnAShortPhoneTheBarsFadeAndTheBannerClosesDuringADrag)
{
    detectedFace(QRectF(100, 200, 300, 300), {0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8});
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames());
    // Holding on the mouth for 0.6 seconds fades the bottom bar and back button to zero and hides
    // the banner as the loupe opens; 0.3 seconds after release both are fully back.
    const QPointF from = inWindow(m, m->pointerMouth()->center());
    mouse(window.get(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    advance(0.6);
    EXPECT_NEAR(ui::ViewAlpha::alpha(m->bottomBar()), 0.0, 1e-9);
    EXPECT_NEAR(ui::ViewAlpha::alpha(m->backButton()), 0.0, 1e-9);
    EXPECT_TRUE(m->helpView()->isHidden()) << "the loupe's opening closed the banner";
    mouse(window.get(), QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    advance(0.3);
    EXPECT_NEAR(ui::ViewAlpha::alpha(m->bottomBar()), 1.0, 1e-9);
    EXPECT_NEAR(ui::ViewAlpha::alpha(m->backButton()), 1.0, 1e-9);
}

TEST_F(MarksScreenTest, QuickTouchesLeaveTheBarsVisible)
{
    // A release right after the touch: the fade back replaces the fade out.
    detectedFace(QRectF(100, 200, 300, 300), {0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8});
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames());
    const QPointF from = inWindow(m, m->pointerMouth()->center());
    mouse(window.get(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The release comes after 0.1 seconds, before the fade out ends; the fade back takes over and
    // a second later the bar is fully visible.
    advance(0.1);
    mouse(window.get(), QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    advance(1);
    EXPECT_NEAR(ui::ViewAlpha::alpha(m->bottomBar()), 1.0, 1e-9);
}

TEST_F(MarksScreenTest, OnALongPhoneThePhotoStartsBelowTheBannerWhichClosesDuringADrag)
{
    detectedFace(QRectF(100, 200, 300, 300), {0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8});
    // The long phone is 320 × 568 points. The banner takes the top 64, the 480-point photo
    // follows, and the bottom bar ends on row 567, because QRect's bottom is top + height - 1.
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames(), DeviceProfile::phoneLong());
    // The opaque banner has a band of its own: the photo's first row lies just below it.
    EXPECT_EQ(m->preview()->geometry(), QRect(0, 64, 320, 480));
    EXPECT_EQ(m->helpView()->initFrame().bottom(), 64.0);
    EXPECT_EQ(m->pointersContainer()->geometry(), m->preview()->geometry());
    EXPECT_EQ(m->bottomBar()->geometry().bottom(), 568 - 1);

    const QPointF from = inWindow(m, m->pointerMouth()->center());
    mouse(window.get(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    advance(0.6);
    // As on a short phone the banner gives way to the loupe; the bars stay.
    EXPECT_TRUE(m->helpView()->isHidden()) << "the loupe's opening closed the banner";
    EXPECT_NEAR(ui::ViewAlpha::alpha(m->bottomBar()), 1.0, 1e-9);
    EXPECT_NEAR(ui::ViewAlpha::alpha(m->backButton()), 1.0, 1e-9);
    mouse(window.get(), QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);

    // Markers reach the photo's top edge, and stop above the bar.
    dragMarker(m, m->pointerEyeL(), QPointF(0, -300));
    EXPECT_NEAR(m->pointerEyeL()->center().y(), 0.1, 1e-9);
    dragMarker(m, m->pointerChin(), QPointF(0, 300));
    EXPECT_LE(inWindow(m, m->pointerChin()->center()).y(), m->bottomBar()->y());
}

TEST_F(MarksScreenTest, OnATabletTheMarkersUseTheTabletImagesAndTheBarsFade)
{
    // A 768 × 1024 working photo on the tablet maps one pixel to one point, and the eye marker
    // takes its size from the tablet image.
    detectedFace(QRectF(154, 250, 460, 460), {0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8}, QSize(768, 1024));
    VelmMarksViewController *m = showMarks(MarkerGroups::productNames(), DeviceProfile::tablet());
    EXPECT_EQ(m->imageScale(), 1.0f);
    EXPECT_EQ(m->pointerEyeL()->markerSize(), QSizeF(ui::BundleImage::pointSize("pointer-eye-ipad.png", DeviceProfile::tablet())));
    const QPointF from = inWindow(m, m->pointerEyeL()->center());
    mouse(window.get(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // As on the short phone, holding for 0.6 seconds fades the bottom bar out, and 0.3 seconds
    // after release it is back.
    advance(0.6);
    EXPECT_NEAR(ui::ViewAlpha::alpha(m->bottomBar()), 0.0, 1e-9);
    mouse(window.get(), QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    advance(0.3);
    EXPECT_NEAR(ui::ViewAlpha::alpha(m->bottomBar()), 1.0, 1e-9);
}

} // namespace
