// The product's result screen: which run each filter id starts.
#include "../screens/ScreensTestSupport.h"
#include "AppWindow.h"
#include "NavigationController.h"
#include "OstrelTransformation.h"
#include "PendralTransformation.h"
#include "QuandelTransformation.h"
#include "ResultScreenServices.h"
#include "ResultViewController.h"
#include "SurmelTransformation.h"
#include "UserInteraction.h"

using namespace velm;
using namespace velm::test;

namespace {

// Records the runs instead of starting them.
class RecordingResultScreen : public ResultViewController {
public:
    // Every transformation handed to startTransformation, in call order.
    QList<std::shared_ptr<VelmTransformation>> started;

protected:
    // Only records, so no run begins and a test sees which transformation was chosen.
    void startTransformation(const std::shared_ptr<VelmTransformation> &t) override { started.append(t); }
};

class ResultDispatchTest : public ScreensTest {
protected:
    // Ears and eyebrows are left unset here; the tests that need them set them. The eyes sit at
    // (20,30) and (44,30) on a 64 by 96 gray photo.
    void SetUp() override
    {
        ScreensTest::SetUp();
        ResultScreenServices::shared() = ResultScreenServices{};
        ChoicesManager &cm = ChoicesManager::sharedManager();
        cm.setOriginalImage(solidImage(64, 96, Qt::gray));
        cm.setEyeLPos(QPointF(20, 30));
        cm.setEyeRPos(QPointF(44, 30));
    }
    // The bald-head test installs a makeMarksScreen lambda that captures its loop locals by
    // reference; resetting the shared services keeps that lambda from outliving them.
    void TearDown() override { ResultScreenServices::shared() = ResultScreenServices{}; }
};

TEST_F(ResultDispatchTest, TheProductsSwitches)
{
    // A default-built screen has all seven switches on.
    ResultViewController screen;
    EXPECT_TRUE(screen.useFilter);
    EXPECT_TRUE(screen.fadeSwitch);
    EXPECT_TRUE(screen.displpayFilterMessage);
    EXPECT_TRUE(screen.useFilterFlash);
    EXPECT_TRUE(screen.hideBarsAuto);
    EXPECT_TRUE(screen.displayShake);
    EXPECT_TRUE(screen.cacheFilteredImage);
}

TEST_F(ResultDispatchTest, TheMainResultIsTheCaricatureOfTheWorkingPhoto)
{
    RecordingResultScreen screen;
    screen.doMainTransformation();
    ASSERT_EQ(screen.started.size(), 1);
    auto *run = dynamic_cast<QuandelTransformation *>(screen.started.first().get());
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->useOption);
    EXPECT_EQ(run->option, -1);
    // Comparing cacheKey checks that the run holds the very image data of the working photo, not a
    // separately built image.
    EXPECT_EQ(run->getOriginalImage().bitmap().cacheKey(),
              ChoicesManager::sharedManager().originalImage().bitmap().cacheKey());
}

TEST_F(ResultDispatchTest, EachFilterIdStartsItsRunOrNone)
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    // 6: the fattening, 7 with its markers: the bald head, 8: the ageing, 12: the moustache, each
    // composed with the caricature by its option. Other ids never run anything.
    for (int id : {0, 7, 99, -1}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ResultViewController::transformationForFilter(id), nullptr);
    }
    auto fat = ResultViewController::transformationForFilter(6);
    ASSERT_NE(dynamic_cast<PendralTransformation *>(fat.get()), nullptr);
    EXPECT_TRUE(fat->useOption);
    EXPECT_EQ(fat->option, 6);
    EXPECT_EQ(fat->getOriginalImage().bitmap().cacheKey(), cm.originalImage().bitmap().cacheKey());

    // Ears at x 5 and 59 and eyebrows at y 22 complete the bald head's markers.
    cm.setEarLPos(QPointF(5, 40));
    cm.setEarRPos(QPointF(59, 40));
    cm.setEyebrowLPos(QPointF(20, 22));
    cm.setEyebrowRPos(QPointF(44, 22));
    auto bald = ResultViewController::transformationForFilter(7);
    ASSERT_NE(dynamic_cast<SurmelTransformation *>(bald.get()), nullptr);
    EXPECT_TRUE(bald->useOption);
    EXPECT_EQ(bald->option, 7);

    // effectVersion is cleared first, so the check below shows that asking for filter 12 itself
    // sets it to "mustache1".
    cm.setEffectVersion(QString());
    auto run = ResultViewController::transformationForFilter(12);
    ASSERT_NE(dynamic_cast<QuandelTransformation *>(run.get()), nullptr);
    EXPECT_TRUE(run->useOption);
    EXPECT_EQ(run->option, 12);
    EXPECT_EQ(cm.effectVersion(), QStringLiteral("mustache1"));

    auto aged = ResultViewController::transformationForFilter(8);
    ASSERT_NE(dynamic_cast<OstrelTransformation *>(aged.get()), nullptr);
    EXPECT_TRUE(aged->useOption);
    EXPECT_EQ(aged->option, 8);
    EXPECT_EQ(aged->getOriginalImage().bitmap().cacheKey(), cm.originalImage().bitmap().cacheKey());
}

TEST_F(ResultDispatchTest, TheBaldHeadWithoutItsMarkersGoesBackForEarsAndEyebrows)
{
    // Only the left ear and the right eyebrow vary; the right ear (59,40) and the left eyebrow
    // (20,22) are fixed. In the last row the ears are 0.5 apart (58.5 against 59), which still
    // sends the user back to the markers.
    const struct {
        const char *what;
        QPointF earL, eyebrowR;
        bool toMarkers;
    } rows[] = {
        {"no ear or eyebrow", {}, {}, true},
        {"one eyebrow missing", {5, 40}, {}, true},
        {"all four set", {5, 40}, {44, 22}, false},
        {"ears half a pixel apart", {58.5, 40}, {44, 22}, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        ChoicesManager &cm = ChoicesManager::sharedManager();
        cm.setEarLPos(r.earL);
        cm.setEarRPos(QPointF(59, 40));
        cm.setEyebrowLPos(QPointF(20, 22));
        cm.setEyebrowRPos(r.eyebrowR);
        QStringList groups;
        bool doFilter = false;
        ui::ViewController *marks = nullptr;
        // Records the groups and the filter flag asked for and hands back a plain screen, so the
        // test can find it on the stack.
        ResultScreenServices::shared().makeMarksScreen = [&](const QStringList &g, bool f) {
            groups = g;
            doFilter = f;
            return marks = new ui::ViewController;
        };
        ui::AppWindow window(DeviceProfile::phone());
        auto *home = new ui::ViewController;
        auto *nav = new ui::NavigationController(home);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        auto *screen = new RecordingResultScreen;
        nav->pushViewController(screen, false);
        advance(0.1);
        // Filter 7 either starts one run or, with markers missing, asks for the ears and eyebrows
        // with the filter flag on; a second later the stack is home then marks, so the marks
        // screen has taken the result screen's place.
        screen->doTransformationWithFilter(7);
        EXPECT_EQ(screen->started.size(), r.toMarkers ? 0 : 1);
        EXPECT_EQ(marks != nullptr, r.toMarkers);
        if (r.toMarkers) {
            EXPECT_EQ(groups, (QStringList{QStringLiteral("ears"), QStringLiteral("eyebrows")}));
            EXPECT_TRUE(doFilter);
            advance(1);
            EXPECT_EQ(nav->viewControllers(), (QList<ui::ViewController *>{home, marks}));
        }
    }
}

} // namespace
