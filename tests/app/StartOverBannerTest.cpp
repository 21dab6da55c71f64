// The home banner with the product's banner wiring, reached the way a user reaches it: a new
// caricature saved from the result screen, then its start-over button.
#include "../screens/ResultTestSupport.h"
#include "AdBannerView.h"
#include "BannerServices.h"
#include "PromotionFolders.h"

#include <QCoreApplication>
#include <QFile>

using namespace velm;
using namespace velm::test;

namespace {

class StartOverBannerTest : public ResultScreenTest {
protected:
    void SetUp() override
    {
        ResultScreenTest::SetUp();
        const QString root = tempDir();
        PromotionFolders::setRoots(root + QStringLiteral("/Library"), root + QStringLiteral("/images"));
        // Today's download is done: the home banner parses this cache at once and has a text
        // banner to show at every check.
        QFile f(AdBannerView::getJsonUrl());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"enabled-home":true,"ads-home":[{"id":"A","type":"text","text1":"Sample","text2":"banner"}]})");
        f.close();
        Settings::setValue(QStringLiteral("lastAdBannerUpload"), Clock::current()->now());
        installBanners();
    }

    // Advances the fake time with the banner's queued messages delivered on the way.
    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += 0.05) {
            QCoreApplication::processEvents();
            advance(0.05);
        }
        QCoreApplication::processEvents();
    }

    // Computes a caricature of a new photo on the result screen, waits for its save and starts
    // over; returns once the home screen is back.
    void newPhotoThenStartOver()
    {
        prepareNewPhoto(solidImage(64, 96, Qt::gray));
        ProbeResultScreen *screen = pushComputation(solidImage(64, 96, Qt::red));
        ASSERT_TRUE(dispatcher()->pumpUntil([screen] { return !screen->transformation(); }, 20));
        ASSERT_TRUE(waitFor([screen] { return screen->views().startOverButton->isEnabled(); }));
        run(6);
        tap(screen->views().startOverButton, QPoint(5, 5));
        run(2);
        ASSERT_EQ(nav->topViewController(), home);
    }

    bool bannerShown() const
    {
        QWidget *banner = home->adBanner() ? home->adBanner()->view() : nullptr;
        return banner && banner->parentWidget() == home->photoFrame() && banner->isVisibleTo(home->photoFrame()) &&
               banner->pos() == QPoint(0, 0);
    }
};

TEST_F(StartOverBannerTest, TheFirstStartOverAfterTheThirdPhotoShowsTheBanner)
{
    launch();
    ASSERT_NE(home->adBanner(), nullptr);
    newPhotoThenStartOver();
    newPhotoThenStartOver();
    // Two photos: no banner.
    EXPECT_EQ(LibraryManager::sharedManager().getPhotosList().value_or(QStringList()).size(), 2);
    EXPECT_FALSE(bannerShown());
    // The third one: the banner slides down as the home screen comes back.
    newPhotoThenStartOver();
    EXPECT_EQ(LibraryManager::sharedManager().getPhotosList().value_or(QStringList()).size(), 3);
    EXPECT_TRUE(bannerShown());
}

} // namespace
