// The markers screen's small views on their own: the marker, its loupe, the help banner, and
// the detection and camera overlays.
#include "CameraOverlay.h"
#include "CustomActivityIndicator2.h"
#include "FaceDetectionView.h"
#include "HelpView.h"
#include "MarkerLoupeView.h"
#include "PhotoFlowTestSupport.h"
#include "Pointer.h"
#include "ViewAlpha.h"

#include <cmath>

using namespace velm;
using namespace velm::test;

namespace {

// Collects each delegate callback as a word in arrival order, so a test can compare the whole
// sequence, repeats included, against one list.
class Recorder : public PointerDelegate {
public:
    void pointerTouched(Pointer *) override { calls << QStringLiteral("touched"); }
    void pointerMoved(Pointer *) override { calls << QStringLiteral("moved"); }
    void pointerEnd(Pointer *) override { calls << QStringLiteral("end"); }
    QStringList calls;
};

// Views under test hang off layer, a 320 by 480 child of the fixture's window, so the phone-sized
// geometry the tests expect is measured in layer points.
class MarkerViewsTest : public PhotoFlowTest {
protected:
    void SetUp() override
    {
        PhotoFlowTest::SetUp();
        show(nullptr);
        // Parented to the window, layer is deleted along with it, and so are the markers and
        // loupes the tests create with new and layer as their parent.
        layer = new QWidget(window.get());
        layer->setGeometry(0, 0, 320, 480);
        layer->show();
    }
    QWidget *layer = nullptr;
};

TEST_F(MarkerViewsTest, MarkerImagesByType)
{
    const DeviceProfile phone = DeviceProfile::phone(), tablet = DeviceProfile::tablet();
    // A known type gets a phone or tablet image name, and the tablet names carry the type. A type
    // that already ends in .png is returned unchanged.
    EXPECT_EQ(Pointer::imageNameForType("eye", phone), QStringLiteral("pointer.png"));
    EXPECT_EQ(Pointer::imageNameForType("eye", tablet), QStringLiteral("pointer-eye-ipad.png"));
    EXPECT_EQ(Pointer::imageNameForType("mouth", phone), QStringLiteral("pointer_mouth.png"));
    EXPECT_EQ(Pointer::imageNameForType("nose", tablet), QStringLiteral("pointer-nose-ipad.png"));
    EXPECT_EQ(Pointer::imageNameForType("custom.png", phone), QStringLiteral("custom.png"));
    // The marker takes its image's size; the command line measures the same images.
    Pointer mouth("mouth", phone);
    // The marker's size is the point size of its bundle image, so replacing that image changes the
    // marker's size.
    EXPECT_EQ(mouth.markerSize(), QSizeF(ui::BundleImage::pointSize("pointer_mouth.png", phone)));
    EXPECT_FALSE(mouth.markerSize().isEmpty());
}

TEST_F(MarkerViewsTest, AMarkerWithoutALoupeStillDragsAndTellsItsDelegate)
{
    auto *p = new Pointer("eye", DeviceProfile::phone(), layer);
    Recorder r;
    p->setDelegate(&r);
    p->setCenter(QPointF(100, 100));
    p->touchBegan(QPointF(89.4, 100));
    // The decal keeps the finger's offset from the centre in whole points: 100 − 89.4 = 10.6 is
    // stored as 10. A later move therefore does not snap the centre onto the finger.
    EXPECT_EQ(p->touchDecal(), QPoint(10, 0));
    p->touchMoved(QPointF(150.3, 120.5), p);
    EXPECT_EQ(p->center(), QPointF(160.1, 120.1));
    p->touchEnded();
    // Each touch phase reaches the delegate exactly once, in order, even without a loupe.
    EXPECT_EQ(r.calls, (QStringList{"touched", "moved", "end"}));
}

TEST_F(MarkerViewsTest, AMoveOfAnotherViewsTouchDoesNotMoveTheMarker)
{
    auto *p = new Pointer("eye", DeviceProfile::phone(), layer);
    Recorder r;
    p->setDelegate(&r);
    p->setCenter(QPointF(100, 100));
    p->touchBegan(QPointF(100, 100));
    // Here the moving view is layer, not the marker. The move is ignored: the centre stays at 100,
    // 100 and the delegate gets no "moved".
    p->touchMoved(QPointF(200, 200), layer);
    EXPECT_EQ(p->center(), QPointF(100, 100));
    EXPECT_EQ(r.calls, QStringList{"touched"});
}

TEST_F(MarkerViewsTest, AMirroredMarkerTurnedStaysMirrored)
{
    Pointer p("ear", DeviceProfile::phone());
    p.rotateTo(0.3f);
    // Mirroring drops the earlier 0.3 rotation to zero. Later rotations keep the mirror flag.
    p.invert();
    EXPECT_TRUE(p.isInverted());
    EXPECT_EQ(p.angle(), 0.0f) << "mirroring replaces the rotation";
    p.rotateTo(float(M_PI / 6));
    EXPECT_TRUE(p.isInverted());
    EXPECT_FLOAT_EQ(p.angle(), float(M_PI / 6));
}

// A photo whose colour says where each pixel is: red = x / 640, green = y / 960.
Image positionPhoto()
{
    // Opaque pixels via qRgb, so premultiplied storage needs no scaling. For example, x = 320
    // gives 320 * 255 / 639 = 127 red, and y = 480 gives 480 * 255 / 959 = 127 green.
    QImage img(640, 960, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb(x * 255 / 639, y * 255 / 959, 0);
    }
    return Image(img);
}

TEST_F(MarkerViewsTest, TheLoupeShowsThePhotoUnderTheMarkerAboveIt)
{
    // No marker image in the loupe, so that its centre shows the photo.
    auto *loupe = new MarkerLoupeView(positionPhoto(), "adjust-loupe-mask.png", "", "", DeviceProfile::phone(), layer);
    // A 640 by 960 photo at scale 2 is 320 by 480 points, the size of layer, so loupe positions
    // are layer points.
    EXPECT_EQ(loupe->imageScale(), 2.0f);
    EXPECT_EQ(loupe->imageSize(), QSizeF(320, 480));
    ASSERT_EQ(loupe->restingFrame().size(), QSizeF(100, 100));
    loupe->setPosition(QPointF(160, 240));
    // Its bottom 25 points above the marker's centre.
    EXPECT_EQ(loupe->restingFrame(), QRectF(110, 115, 100, 100));
    EXPECT_EQ(loupe->restingFrame().bottom(), 215);
    loupe->QWidget::show();
    QImage shot(loupe->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    // Rendering onto a transparent image leaves alpha 0 wherever the masked loupe draws nothing.
    // The corner check relies on that.
    loupe->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // The loupe centre shows photo point 160, 240, which is pixel 320, 480 at scale 2. Both
    // channels are about 127. The tolerance of 3 allows for smoothing.
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    // Photo pixel (320, 480): red and green near half.
    EXPECT_NEAR(centre.red(), 320 * 255 / 639, 3);
    EXPECT_NEAR(centre.green(), 480 * 255 / 959, 3);
    // Outside the mask's circle the photo does not show.
    EXPECT_EQ(qAlpha(shot.pixel(1, 1)), 0);
}

TEST_F(MarkerViewsTest, LiftingTheFingerQuicklyLeavesNoBubble)
{
    auto *loupe = new MarkerLoupeView(positionPhoto(), "adjust-loupe-mask.png", "adjust-loupe-overlay.png", "pointer.png",
                                      DeviceProfile::phone(), layer);
    loupe->createMessageView();
    ASSERT_NE(loupe->messageView(), nullptr);
    loupe->setText("Left eye");
    loupe->setPosition(QPointF(160, 240));
    loupe->show();
    advance(0.1);
    // Hidden 0.1 s after being shown, before the bubble appears. After a second the bubble is
    // still hidden, and the loupe has faded to alpha 0 but keeps its place among its parent's
    // children.
    loupe->hide();
    advance(1);
    EXPECT_TRUE(loupe->messageView()->isHidden());
    EXPECT_NEAR(ui::ViewAlpha::alpha(loupe), 0.0, 1e-9);
    EXPECT_FALSE(loupe->isHidden()) << "the loupe stays in its parent, transparent";

    // Held longer, the bubble fades in above the loupe, its top 15 points above the loupe's.
    loupe->show();
    // After 0.7 s held, the bubble is visible at full alpha. Its top is at 115 − 15 = 100.
    advance(0.7);
    EXPECT_FALSE(loupe->messageView()->isHidden());
    EXPECT_NEAR(loupe->messageView()->alpha(), 1.0, 1e-9);
    EXPECT_EQ(loupe->messageView()->y(), 115 - 15);
    EXPECT_EQ(loupe->messageLabel()->text(), QStringLiteral("Left eye"));
    EXPECT_EQ(loupe->geometry(), QRect(110, 115, 100, 100)) << "back at its resting place";
}

TEST_F(MarkerViewsTest, HelpBannerWithPictures)
{
    HelpView help(QRectF(0, 0, 320, 60), 320, layer);
    help.setImageLeft(ui::BundleImage::pixmap("adjust-help-eyebrows.png"), ui::BundleImage::pixmap("adjust-help-ears.png"));
    // Pictures grow the banner from 60 to 80 tall. The label sits between them, from 79 to 241,
    // and the right picture starts at the label's right edge.
    EXPECT_EQ(help.initFrame(), QRectF(0, 0, 320, 80));
    EXPECT_EQ(help.messageLabel()->geometry(), QRect(79, 0, 162, 80));
    EXPECT_EQ(help.leftImageView()->geometry().topLeft(), QPoint(8, 5));  // 4.5, on whole points
    EXPECT_EQ(help.rightImageView()->geometry().x(), 241);
    // Passing false still opens the banner. After 0.3 s it is fully shown at its 80-tall frame.
    help.openMessageWithDelay(false);
    advance(0.3);
    EXPECT_EQ(help.geometry(), QRect(0, 0, 320, 80));
    EXPECT_NEAR(ui::ViewAlpha::alpha(&help), 1.0, 1e-9);
}

TEST_F(MarkerViewsTest, HelpBannerWithoutPicturesAndItsClosing)
{
    HelpView help(QRectF(0, 0, 320, 60), 320, layer);
    // Without pictures the label is 200 wide, centred at 60 to 260, and raised 4 points.
    EXPECT_EQ(help.messageLabel()->geometry(), QRect(60, -4, 200, 60));
    // Closing a banner never opened leaves it hidden above the screen.
    help.closeMessage();
    advance(0.3);
    EXPECT_TRUE(help.isHidden());
    EXPECT_EQ(help.geometry(), QRect(0, -60, 320, 60));
    // Opening with or without the flag is the same.
    help.openMessageWithDelay(true);
    advance(0.3);
    EXPECT_FALSE(help.isHidden());
    EXPECT_EQ(help.geometry(), QRect(0, 0, 320, 60));
    help.closeMessage();
    advance(0.1);
    // Hiding waits for the 0.3 s slide upward to finish. At 0.1 s the banner is still shown, and
    // by 0.3 s it is hidden at y = −60.
    EXPECT_FALSE(help.isHidden()) << "hidden only when the slide has ended";
    advance(0.2);
    EXPECT_TRUE(help.isHidden());
}

TEST_F(MarkerViewsTest, DetectionOverlayCoversTheScreenAndFadesIn)
{
    FaceDetectionView view(DeviceProfile::phone(), layer);
    // The overlay fills layer, with its picture centred at 160, 240 and the spinner 18 points
    // below the picture's top, on the same vertical axis.
    EXPECT_EQ(view.geometry(), QRect(0, 0, 320, 480));
    EXPECT_EQ(view.picture()->geometry().center(), QRect(0, 0, 320, 480).center());
    EXPECT_EQ(view.spinner()->y(), view.picture()->y() + 18);
    EXPECT_EQ(view.spinner()->geometry().center().x(), view.picture()->geometry().center().x());
    EXPECT_NEAR(ui::ViewAlpha::alpha(&view), 0.0, 1e-9);
    // The fade starts at alpha 0, is partway at 0.25 s, and has reached 1 by 0.55 s.
    advance(0.25);
    EXPECT_GT(ui::ViewAlpha::alpha(&view), 0.1);
    EXPECT_LT(ui::ViewAlpha::alpha(&view), 0.9);
    advance(0.3);
    EXPECT_NEAR(ui::ViewAlpha::alpha(&view), 1.0, 1e-9);
}

TEST_F(MarkerViewsTest, SpinnerCyclesThroughItsEightFrames)
{
    CustomActivityIndicator2 spinner(layer);
    EXPECT_EQ(spinner.size(), QSize(45, 45));
    spinner.startAnimating();
    // Time is stepped in thirtieths of a second. After 3.5 of them the frame is 3. Eight more
    // bring it around to 3 again, and stopping freezes it there.
    advance(3.5 / 30.0);
    EXPECT_EQ(spinner.currentFrame(), 3);
    advance(8.0 / 30.0);
    EXPECT_EQ(spinner.currentFrame(), 3) << "eight frames later it is back";
    spinner.stopAnimating();
    advance(1);
    EXPECT_EQ(spinner.currentFrame(), 3);
}

TEST(CameraOverlayTest, FramingOnALongPhone)
{
    // On a 320 by 568 screen the framing is 288 by 511.2, both nine tenths of the screen, centred
    // at x = 160 but lower than the screen's middle of 284. The preview is shifted down 31 points.
    const QRectF framed = CameraOverlay::framing(QRectF(0, 0, 320, 568), DeviceProfile::phoneLong());
    EXPECT_NEAR(framed.width(), 288, 1e-4);
    EXPECT_NEAR(framed.height(), 511.2, 1e-4);
    EXPECT_NEAR(framed.center().x(), 160, 1e-4);
    EXPECT_NEAR(framed.center().y(), 326.27, 0.01);
    EXPECT_EQ(CameraOverlay::previewOffset(DeviceProfile::phoneLong()), QPointF(0, 31));
}

TEST(CameraOverlayTest, NoFramingOnAShortPhoneOrATablet)
{
    // Short phones and tablets get the rectangle back unchanged and no preview offset.
    EXPECT_EQ(CameraOverlay::framing(QRectF(0, 0, 320, 480), DeviceProfile::phone()), QRectF(0, 0, 320, 480));
    EXPECT_EQ(CameraOverlay::framing(QRectF(0, 0, 768, 1024), DeviceProfile::tablet()), QRectF(0, 0, 768, 1024));
    EXPECT_EQ(CameraOverlay::previewOffset(DeviceProfile::phone()), QPointF());
}

} // namespace
