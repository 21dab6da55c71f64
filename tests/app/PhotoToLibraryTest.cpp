// The application's main road, end to end, with the real face detector and the real
// transformation: a photo file is picked, the markers are confirmed where the detector put
// them, the curtain lifts on the caricature, and the library holds the photo and its result,
// which differ in the face only. Back home, the grid shows the new photo.
#include "../screens/ScreensTestSupport.h"
#include "AppWindow.h"
#include "HomeViewController.h"
#include "LibraryGridViewController.h"
#include "NavigationController.h"
#include "PhotoFlow.h"
#include "PromptView.h"
#include "ResultScreens.h"
#include "ResultViewController.h"
#include "VelmAppDelegate.h"
#include "VelmMarksViewController.h"

#include <QElapsedTimer>

using namespace velm;
using namespace velm::test;

namespace {

class PhotoToLibraryTest : public ScreensTest {
protected:
    // Runs the app on fake time at about the pace of the wall clock, so that the workers (face
    // detection, transformation, saves) finish well inside the screens' own time-outs, until
    // done() holds or `wallSeconds` have passed.
    bool runUntil(const std::function<bool()> &done, double wallSeconds = 60)
    {
        QElapsedTimer wall;
        wall.start();
        while (!done()) {
            if (wall.elapsed() > wallSeconds * 1000)
                return false;
            dispatcher()->pumpUntil(done, 0.02);
            advance(0.02);
        }
        return true;
    }
    template <typename Screen>
    Screen *shown(ui::NavigationController *nav)
    {
        return nav->isTransitioning() ? nullptr : qobject_cast<Screen *>(nav->topViewController());
    }
};

TEST_F(PhotoToLibraryTest, APhotoFileBecomesASavedCaricatureThatDiffersInTheFaceOnly)
{
    installPhotoFlow();
    installResultScreens();
    auto *home = new HomeViewController;
    auto *nav = new ui::NavigationController(home);
    VelmAppDelegate app(new ui::AppWindow(DeviceProfile::current()), nav, home);
    app.applicationDidFinishLaunching();

    QString error;
    ASSERT_TRUE(openPhoto(nav, dataPath(QStringLiteral("astronaut.png")), &error)) << error.toStdString();
    VelmMarksViewController *marks = nullptr;
    ASSERT_TRUE(runUntil([&] { return (marks = shown<VelmMarksViewController>(nav)) != nullptr; }));
    advance(1);
    tap(marks->confirmButton(), QPoint(10, 10));

    ResultViewController *result = nullptr;
    ASSERT_TRUE(runUntil([&] { return (result = shown<ResultViewController>(nav)) != nullptr; }));
    ASSERT_TRUE(runUntil([&] { return !result->transformation() && !result->rideau() && !result->photoName().isEmpty(); }));
    EXPECT_TRUE(result->views().startOverButton->isEnabled());

    const ChoicesManager &cm = ChoicesManager::sharedManager();
    const QString name = result->photoName();
    LibraryManager &library = LibraryManager::sharedManager();
    ASSERT_EQ(library.getPhotosList().value_or(QStringList()), QStringList{name + QStringLiteral(".png")});
    const QImage photo = library.getOriginalPhotoForName(name).upright();
    const QImage caricature = library.getOldPhotoForName(name).upright();
    ASSERT_EQ(photo.size(), QSize(640, 960));
    ASSERT_EQ(caricature.size(), photo.size());
    // What the screen shows is what was saved.
    EXPECT_LT(meanAbsDifference(result->previewImage().upright(), caricature), 0.5);

    // The face: from above the brows to below the chin, a little wider than the eyes' span.
    const QPointF eyeL = cm.eyeLPos(), eyeR = cm.eyeRPos(), chin = cm.chinPos();
    const double eyes = QLineF(eyeL, eyeR).length();
    ASSERT_GT(eyes, 40);
    const QRect face = QRectF(QPointF(eyeL.x() - eyes, eyeL.y() - eyes), QPointF(eyeR.x() + eyes, chin.y() + 0.3 * eyes))
                           .toAlignedRect();
    EXPECT_GT(meanAbsDifference(photo, caricature, face), 8.0);
    // Well away from it the photo is untouched: the background above the head and on the side
    // the hair leaves free, and the suit at the bottom. (The warp reaches as far as the hair on
    // the other side.)
    const int w = photo.width(), h = photo.height();
    for (const QRect &away : {QRect(0, 0, w, 60), QRect(0, 0, 60, h / 2), QRect(0, h - 200, w, 200)}) {
        SCOPED_TRACE(qPrintable(QStringLiteral("%1,%2 %3x%4").arg(away.x()).arg(away.y()).arg(away.width()).arg(away.height())));
        EXPECT_LT(meanAbsDifference(photo, caricature, away), 1.0);
    }

    // Start over: the home grid shows the new photo.
    tap(result->views().startOverButton, QPoint(5, 5));
    ASSERT_TRUE(runUntil([&] { return shown<HomeViewController>(nav) != nullptr; }));
    EXPECT_EQ(home->library()->numPhotos(), 1);
    EXPECT_TRUE(cm.rollHasNewPhoto() || home->makeRollAnim());

    // Its caricature, the grid's last cell, reopens it as the caricature; deleting it empties the
    // library and comes home again.
    LibraryGridViewController *grid = home->library();
    grid->didSelectItemAtIndex(grid->numberOfItemsInGridView(grid->gridView()) - 1);
    ResultViewController *reopened = nullptr;
    ASSERT_TRUE(runUntil([&] { return (reopened = shown<ResultViewController>(nav)) != nullptr; }));
    EXPECT_EQ(reopened->photoName(), name);
    EXPECT_LT(meanAbsDifference(reopened->previewImage().upright(), caricature), 0.5);
    reopened->deleteAll();
    const auto sheets = ui::PromptView::visiblePrompts();
    ASSERT_EQ(sheets.size(), 1);
    sheets.first()->dismissWithClickedButtonIndex(0, false);
    ASSERT_TRUE(runUntil([&] { return shown<HomeViewController>(nav) != nullptr; }));
    EXPECT_EQ(home->library()->numPhotos(), 0);
    EXPECT_TRUE(library.getOriginalPhotoForName(name).isNull());
}

} // namespace
