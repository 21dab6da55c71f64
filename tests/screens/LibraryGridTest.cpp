/*
 * Tests the library grid's item layout and its view controller against a library filled through
 * LibraryManager. describe() turns LibraryGridLayout's items into short text, so one table can
 * check the phone and tablet layouts for each library size. The fixture saves photos with a fake
 * clock and builds a 244x298 grid whose delegate is a Recorder, then taps the centres of items.
 * The tests check that a touch reports the photo's name and whether its original or its result was
 * chosen, that thumbnails are read off the calling thread, that a decompression bomb never grows
 * memory, that a drag scrolls, and that no read outlives the grid.
 */
#include "DecodeTurn.h"
#include "HostileImages.h"
#include "LargePhotos.h"
#include "LibraryGridLayout.h"
#include "LibraryGridViewController.h"
#include "PhotoName.h"
#include "ScreensTestSupport.h"
#include "TestHttpServer.h"

#include <QFile>
#include <QStringList>
#include <chrono>
#include <thread>

using namespace velm;
using namespace velm::test;

namespace {

// Item i as text: "dK" for default picture K, "pN"/"rN" for photo N's picture or its result.
QString describe(int photos, const DeviceProfile &device)
{
    QStringList items;
    for (int i = 0; i < LibraryGridLayout::numberOfItems(photos, device); ++i) {
        const auto item = LibraryGridLayout::itemAt(i, photos, device);
        if (!item.isPhoto) {
            // The number is the text after the second '-' up to the first '.':
            // "home-default-1.jpg" splits into "home", "default" and "1.jpg", giving "1";
            // "home-default-6-ipad.jpg" gives "6".
            const QString k = item.defaultImage.section(QLatin1Char('-'), 2, 2).section(QLatin1Char('.'), 0, 0);
            items << QStringLiteral("d") + k;
            continue;
        }
        // A photo item is "p" when it shows the photo itself and "r" when it shows its result,
        // followed by the photo's index.
        items << (item.isOriginal ? QStringLiteral("p") : QStringLiteral("r")) + QString::number(item.photoIndex);
    }
    return items.join(QLatin1Char(' '));
}

// Read from the table: a phone grid has at least four items and a tablet grid at least six. Any
// gap is filled with the defaults from the end of the list, placed before the photo items, so one
// photo on a phone gives "d3 d4 p0 r0".
TEST(LibraryGridLayoutTest, ItemsForEachLibrarySizeOnPhoneAndTablet)
{
    const struct {
        int photos;
        const char *phone;
        const char *tablet;
    } rows[] = {
        {0, "d1 d2 d3 d4", "d1 d2 d3 d4 d5 d6"},
        {1, "d3 d4 p0 r0", "d3 d4 d5 d6 p0 r0"},
        {2, "p0 r0 p1 r1", "d5 d6 p0 r0 p1 r1"},
        {3, "p0 r0 p1 r1 p2 r2", "p0 r0 p1 r1 p2 r2"},
        {5, "p0 r0 p1 r1 p2 r2 p3 r3 p4 r4", "p0 r0 p1 r1 p2 r2 p3 r3 p4 r4"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(describe(r.photos, DeviceProfile::phone()), QString::fromLatin1(r.phone)) << r.photos;
        EXPECT_EQ(describe(r.photos, DeviceProfile::tablet()), QString::fromLatin1(r.tablet)) << r.photos;
    }
    // The tablet's defaults carry an "-ipad" suffix. Item 1 of a tablet grid with two photos is
    // the sixth default, as in the row for two photos.
    EXPECT_EQ(LibraryGridLayout::itemAt(0, 0, DeviceProfile::phone()).defaultImage, QStringLiteral("home-default-1.jpg"));
    EXPECT_EQ(LibraryGridLayout::itemAt(1, 2, DeviceProfile::tablet()).defaultImage, QStringLiteral("home-default-6-ipad.jpg"));
}

// Collects, in order, each name the grid reports as touched, so a test can compare them with the
// names savePhotos returned.
class Recorder : public LibraryGridDelegate {
public:
    bool answersDidTouchPhoto() const override { return true; }
    void didTouchPhotoWithName(const QString &name) override { touched << name; }
    QStringList touched;
};

class LibraryGridViewTest : public ScreensTest {
protected:
    // Saves photos whose thumbnails have their own colours; returns their names, oldest first.
    QStringList savePhotos(int n)
    {
        QStringList names;
        for (int i = 0; i < n; ++i) {
            // Moving the fake clock between saves gives each photo its own time-based name.
            clock->advance(60);
            // The second image, which the grid shows as the photo's result, has colour (10*i, 0,
            // 200). Photo 3's result is therefore (30, 0, 200), which lets a test tell whose
            // thumbnail a cell shows.
            names << LibraryManager::sharedManager().saveNewPhotoWithNormal(
                solidImage(40, 60, QColor(10 * i, 200, 0)), solidImage(40, 60, QColor(10 * i, 0, 200)),
                DeviceProfile::current(), false);
        }
        return names;
    }

    std::unique_ptr<LibraryGridViewController> makeGrid()
    {
        auto grid = std::make_unique<LibraryGridViewController>();
        grid->setDelegate(&recorder);
        // The view is sized before update() so the layout and any scrolling work against a fixed
        // viewport.
        grid->view()->resize(244, 298);
        grid->update();
        return grid;
    }

    // The centre of an item in the grid view's coordinates.
    static QPoint centreOf(LibraryGridViewController &grid, int index)
    {
        // itemRect is in content coordinates. Shifting it by the negative content offset gives the
        // rectangle where a tap must land in the view.
        return grid.gridView()->itemRect(index).translated(-grid.gridView()->contentOffset()).center().toPoint();
    }

    Recorder recorder;
};

TEST_F(LibraryGridViewTest, EmptyLibraryShowsFourDisabledDefaultsThatDoNothing)
{
    auto grid = makeGrid();
    EXPECT_EQ(grid->numPhotos(), 0);
    ASSERT_EQ(grid->gridView()->numberOfItems(), 4);
    for (int i = 0; i < 4; ++i) {
        const ui::GridCell cell = grid->cellForItemAtIndex(grid->gridView(), i);
        EXPECT_FALSE(cell.enabled);
        EXPECT_FALSE(cell.image.isNull()) << "home-default-" << i + 1 << ".jpg is in the bundle";
    }
    // Tapping a default must reach neither the delegate nor the selection.
    tap(grid->gridView(), centreOf(*grid, 1));
    EXPECT_TRUE(recorder.touched.isEmpty());
    EXPECT_EQ(grid->gridView()->selectedIndex(), -1);
}

TEST_F(LibraryGridViewTest, TouchingAResultReopensThatPhotoAsItsResult)
{
    const QStringList names = savePhotos(5);
    auto grid = makeGrid();
    EXPECT_EQ(grid->numPhotos(), 5);
    ASSERT_EQ(grid->gridView()->numberOfItems(), 10);

    // Item 7 is the fourth-oldest photo's result.
    grid->gridView()->scrollRectToVisible(grid->gridView()->itemRect(7), false);
    tap(grid->gridView(), centreOf(*grid, 7));
    ASSERT_EQ(recorder.touched, QStringList{names[3]});
    EXPECT_FALSE(grid->isOriginal());
    EXPECT_EQ(grid->gridView()->selectedIndex(), -1);
    EXPECT_EQ(grid->gridView()->highlightedIndex(), -1);

    // Its cells show the photo's own thumbnails, once read.
    ASSERT_TRUE(waitUntil([&] { return !grid->cellForItemAtIndex(grid->gridView(), 7).image.isNull(); }));
    const ui::GridCell result = grid->cellForItemAtIndex(grid->gridView(), 7);
    EXPECT_TRUE(result.enabled);
    EXPECT_EQ(QColor(result.image.toImage().pixel(5, 5)), QColor(30, 0, 200));

    grid->gridView()->scrollRectToVisible(grid->gridView()->itemRect(0), false);
    tap(grid->gridView(), centreOf(*grid, 0));
    EXPECT_EQ(recorder.touched.last(), names[0]);
    EXPECT_TRUE(grid->isOriginal());
}

TEST_F(LibraryGridViewTest, ThumbnailsAreReadOffTheInterfaceThreadAndABombIsNeverDecoded)
{
    const QStringList names = savePhotos(2);
    // The first photo's thumbnail replaced by a 4 KB TIFF that decodes to a gigabyte.
    QFile bomb(documents + QStringLiteral("/thumbnail/%1-normal.png").arg(names[0]));
    ASSERT_TRUE(bomb.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bomb.write(tiffDepthBomb(8000, 8000, 16, 3, false));
    bomb.close();
    // Peak memory is taken before the grid exists, so any decode of the bomb would show in the
    // difference.
    const qint64 before = peakMiB();
    auto grid = makeGrid();
    // Items "p0 r0 p1 r1": asking for a cell reads nothing on this thread.
    EXPECT_TRUE(grid->cellForItemAtIndex(grid->gridView(), 3).image.isNull());
    ASSERT_TRUE(waitUntil([&] {
        return !grid->cellForItemAtIndex(grid->gridView(), 1).image.isNull() &&
               !grid->cellForItemAtIndex(grid->gridView(), 2).image.isNull() &&
               !grid->cellForItemAtIndex(grid->gridView(), 3).image.isNull();
    }));
    EXPECT_EQ(QColor(grid->cellForItemAtIndex(grid->gridView(), 3).image.toImage().pixel(5, 5)), QColor(10, 0, 200));
    // The bomb's cell stays empty (its black background), and was never decoded.
    grid->finishThumbnailLoads();
    EXPECT_TRUE(grid->cellForItemAtIndex(grid->gridView(), 0).image.isNull());
    EXPECT_TRUE(grid->cellForItemAtIndex(grid->gridView(), 0).enabled);
    EXPECT_LT(peakMiB() - before, 100);
}

TEST_F(LibraryGridViewTest, OnePhotoOnAPhoneSitsBelowTheLastTwoDefaults)
{
    const QStringList names = savePhotos(1);
    auto grid = makeGrid();
    // "d3 d4 p0 r0": item 1 is the last default and is disabled; item 2 is the photo itself.
    EXPECT_FALSE(grid->cellForItemAtIndex(grid->gridView(), 1).enabled);
    EXPECT_TRUE(grid->cellForItemAtIndex(grid->gridView(), 2).enabled);
    tap(grid->gridView(), centreOf(*grid, 2));
    EXPECT_EQ(recorder.touched, QStringList{names[0]});
    EXPECT_TRUE(grid->isOriginal());
}

TEST_F(LibraryGridViewTest, ADragScrollsInsteadOfSelecting)
{
    savePhotos(5);
    auto grid = makeGrid();
    ui::GridView *view = grid->gridView();
    const QPoint start = centreOf(*grid, 2);
    QMouseEvent press(QEvent::MouseButtonPress, start, view->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    EXPECT_EQ(view->highlightedIndex(), 2);
    // 80 pixels upwards is a drag, not a tap, so the release must not select.
    const QPoint end = start - QPoint(0, 80);
    QMouseEvent move(QEvent::MouseMove, end, view->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, view->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    EXPECT_TRUE(recorder.touched.isEmpty());
    // The content offset starts at -12 and moves by exactly the 80 pixels dragged.
    EXPECT_DOUBLE_EQ(view->contentOffset().y(), -12 + 80);
}

} // namespace

// Each thumbnail read held a little inside its decode turn, so that reads are still running
// or queued when the grid goes.
void holdEachRead()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(LibraryGridViewTest, NoThumbnailReadOutlivesTheGrid)
{
    savePhotos(8);
    // The hook runs inside every decode turn, so all 16 reads asked for below are slowed and some
    // are still queued when the grid is destroyed.
    DecodeTurn::setTakenHook(holdEachRead);
    {
        auto grid = makeGrid();
        for (int i = 0; i < grid->gridView()->numberOfItems(); ++i)
            grid->cellForItemAtIndex(grid->gridView(), i);
    }
    // Queued reads were dropped and running ones ended with the grid.
    const int left = DecodeTurn::running() + DecodeTurn::waiting();
    // The counts are taken before the hook is cleared, and the hook is cleared before the check,
    // so a failure cannot leave the slow hook in place for later tests.
    DecodeTurn::setTakenHook(nullptr);
    EXPECT_EQ(left, 0);
}
