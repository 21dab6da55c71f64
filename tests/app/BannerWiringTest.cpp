// The product's banner wiring: both screens get an AdBannerView of their type, and nothing
// reaches a screen once its banner holder has gone.
#include "AdBannerView.h"
#include "BannerServices.h"
#include "Clock.h"
#include "DeviceProfile.h"
#include "HomeScreenServices.h"
#include "PromotionFolders.h"
#include "ResultScreenServices.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// Counts availability announcements so a test can see whether one reached the screen; touching and
// closing are ignored.
struct HomeDelegate : HomeBannerDelegate {
    int available = 0;
    void adBannerIsAvailable(HomeBanner *) override { ++available; }
    void adBannerDidTouch(HomeBanner *) override {}
    void adBannerShouldClose(HomeBanner *) override {}
};

struct ResultDelegate : ResultBannerDelegate {
    int available = 0;
    void adBannerIsAvailable(ResultBanner *) override { ++available; }
};

class BannerWiring : public ::testing::Test {
protected:
    // The order matters for the last step: the banner JSON cache and the lastAdBannerUpload value
    // are both in place before installBanners() runs. A failed ASSERT here ends SetUp, and gtest
    // then skips the test body.
    void SetUp() override
    {
        Clock::setCurrent(std::make_shared<FakeClock>(800'000'000.0));
        DeviceProfile::setCurrent(DeviceProfile::phone());
        Settings::clear();
        const QString root = test::tempDir();
        PromotionFolders::setRoots(root + QStringLiteral("/Library"), root + QStringLiteral("/images"));
        // Today's download is done: the banners parse this cache at once.
        QFile f(AdBannerView::getJsonUrl());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Both banner types are enabled, and each list holds one text ad with id "A", so each
        // banner has exactly one ad to announce.
        f.write(R"({"enabled-home":true,"enabled-result":true,
                    "ads-home":[{"id":"A","type":"text","text1":"a"}],"ads-result":[{"id":"A","type":"text","text1":"a"}]})");
        f.close();
        Settings::setValue(QStringLiteral("lastAdBannerUpload"), Clock::current()->now());
        installBanners();
    }
};

TEST_F(BannerWiring, EachScreenGetsABannerOfItsType)
{
    HomeDelegate home;
    auto homeBanner = HomeScreenServices::shared().makeBanner(&home);
    auto *homeView = qobject_cast<AdBannerView *>(homeBanner->view());
    ASSERT_NE(homeView, nullptr);
    EXPECT_EQ(homeView->type(), QStringLiteral("home"));
    // On the phone profile set in SetUp, the home banner is 254 by 284.
    EXPECT_EQ(homeView->size(), QSize(254, 284));

    ResultDelegate result;
    auto resultBanner = ResultScreenServices::shared().makeBanner(&result, true);
    auto *resultView = qobject_cast<AdBannerView *>(resultBanner->view());
    ASSERT_NE(resultView, nullptr);
    EXPECT_EQ(resultView->type(), QStringLiteral("result"));
    EXPECT_TRUE(resultView->canUseExternalAds());
    EXPECT_FALSE(resultBanner->isAdNetwork());

    homeBanner->check();
    resultBanner->check();
    // The announcements come through the event loop, so nothing is counted until processEvents
    // runs; each delegate then sees exactly one.
    QCoreApplication::processEvents();
    EXPECT_EQ(home.available, 1);
    EXPECT_EQ(result.available, 1);
}

TEST_F(BannerWiring, NothingReachesAScreenThatHasGone)
{
    ResultDelegate result;
    auto banner = ResultScreenServices::shared().makeBanner(&result, false);
    banner->check();  // its announcement is queued
    // Dropping the only holder before the queued announcement is delivered must leave the delegate
    // uncalled, even though the delegate outlives the banner.
    banner.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(result.available, 0);
}

} // namespace
