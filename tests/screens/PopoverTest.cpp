/*
 * Tests a popover presented from a rectangle on a tablet window. Its panel must sit below that
 * rectangle, stay inside the window and show the content at the size set for it. A touch outside
 * the panel, or Escape through KeyCommands, dismisses it and fires didDismiss once. A last test
 * checks BundleImage: how pixel size and point size relate at two scales, what a missing file
 * returns, and how names are built per device.
 */
#include "AppWindow.h"
#include "BundleImage.h"
#include "KeyCommands.h"
#include "Popover.h"
#include "ScreensTestSupport.h"

#include <QKeyEvent>

using namespace velm;
using namespace velm::test;

namespace {

class PopoverTest : public ScreensTest {};

TEST_F(PopoverTest, PanelPointsAtItsRectangleAndATouchOutsideDismissesIt)
{
    ui::AppWindow window(DeviceProfile::tablet());
    window.makeKeyAndVisible();
    auto *content = new ui::ViewController;
    ui::Popover popover(content);
    popover.setPopoverContentSize(QSize(320, 480));
    int dismissals = 0;
    QObject::connect(&popover, &ui::Popover::didDismiss, [&] { ++dismissals; });

    // From a button near the top right: the panel hangs below it, inside the window.
    popover.presentFromRect(QRect(722, 12, 34, 34), &window, true);
    ASSERT_TRUE(popover.isPopoverVisible());
    const QRect panel = popover.panelGeometry();
    // The source rectangle ends at y 46 (12 + 34), so a top past 46 puts the panel below the
    // button rather than over it.
    EXPECT_GT(panel.top(), 46);
    EXPECT_TRUE(window.rect().contains(panel));
    // The content view takes exactly the size given to setPopoverContentSize.
    EXPECT_EQ(content->view()->size(), QSize(320, 480));
    EXPECT_TRUE(content->view()->isVisible());

    tap(&popover, panel.center());  // inside: stays
    EXPECT_TRUE(popover.isPopoverVisible());
    // (20, 1000) lies far outside the panel, so this touch dismisses, unlike the one at the
    // panel's centre.
    tap(&popover, QPoint(20, 1000));
    EXPECT_FALSE(popover.isPopoverVisible());
    // One emission only: the earlier touch inside the panel emitted nothing.
    EXPECT_EQ(dismissals, 1);
}

TEST_F(PopoverTest, EscapeDismissesThePopoverInFront)
{
    ui::AppWindow window(DeviceProfile::tablet());
    window.makeKeyAndVisible();
    ui::Popover popover(new ui::ViewController);
    int dismissals = 0;
    QObject::connect(&popover, &ui::Popover::didDismiss, [&] { ++dismissals; });
    popover.presentFromRect(QRect(722, 12, 34, 34), &window, true);
    ASSERT_TRUE(popover.isPopoverVisible());
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key is reported as handled, and handling it closes the front popover.
    EXPECT_TRUE(ui::KeyCommands::handleKey(&window, &escape));
    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(dismissals, 1);
}

TEST(BundleImageTest, HighResolutionFilesAreUsedAtTheirPointSize)
{
    const DeviceProfile phone = DeviceProfile::phone();
    DeviceProfile lowPhone = phone;
    // A copy of the phone profile with only the scale lowered, so the two loads differ in scale
    // alone.
    lowPhone.scale = 1.0;
    // The start button is drawn at 220 x 56 points, in both files.
    const QPixmap high = ui::BundleImage::pixmap(QStringLiteral("home-bt-start.png"), phone);
    const QPixmap low = ui::BundleImage::pixmap(QStringLiteral("home-bt-start.png"), lowPhone);
    // At the phone's own scale the pixmap has twice the pixels of the 1.0 load, yet pointSizeOf
    // gives 220 x 56 for both.
    EXPECT_EQ(high.size(), QSize(440, 112));
    EXPECT_EQ(low.size(), QSize(220, 56));
    EXPECT_EQ(ui::BundleImage::pointSizeOf(high), QSize(220, 56));
    EXPECT_EQ(ui::BundleImage::pointSizeOf(low), QSize(220, 56));
    EXPECT_TRUE(ui::BundleImage::pixmap(QStringLiteral("no-such-image.png"), phone).isNull());
    EXPECT_EQ(ui::BundleImage::pointSize(QStringLiteral("no-such-image.png"), phone), QSize(0, 0));
    EXPECT_EQ(ui::BundleImage::deviceName(QStringLiteral("home-default-1.jpg"), DeviceProfile::tablet()),
              QStringLiteral("home-default-1-ipad.jpg"));
    EXPECT_EQ(ui::BundleImage::deviceName(QStringLiteral("home-default-1.jpg"), phone), QStringLiteral("home-default-1.jpg"));
    // Only the last dot starts the extension, so "a.b" keeps its inner dot before "@2x".
    EXPECT_EQ(ui::BundleImage::highResolutionName(QStringLiteral("a.b.png")), QStringLiteral("a.b@2x.png"));
}

} // namespace
