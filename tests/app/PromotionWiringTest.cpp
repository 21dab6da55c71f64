// The product's promotion wiring: the home screen's corner button comes from the promotion
// library, and the installed-application answers are refreshed at every activation.
#include "AppEvents.h"
#include "HomeScreenServices.h"
#include "MoreAppsButton.h"
#include "PromotionServices.h"
#include "SchemeHandlers.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// installPromotion() must fill the makeMoreAppsButton factory; the button it makes is 80 by 80 and
// starts hidden.
TEST(PromotionWiring, TheHomeScreenGetsAHiddenCornerButton)
{
    installPromotion();
    ASSERT_TRUE(HomeScreenServices::shared().makeMoreAppsButton);
    auto corner = HomeScreenServices::shared().makeMoreAppsButton();
    ASSERT_NE(corner, nullptr);
    auto *button = qobject_cast<MoreAppsButton *>(corner->view());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(80, 80));
    EXPECT_FALSE(button->isVisible());
}

TEST(PromotionWiring, ActivationRefreshesTheInstalledApplications)
{
    installPromotion();
    const QString root = test::tempDir();
    // Data home is the test's folder and every other XDG location points at a missing "none"
    // folder, so only desktop entries written by this test should register the scheme.
    qputenv("XDG_DATA_HOME", root.toUtf8());
    qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/none")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/none")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + QStringLiteral("/none")).toUtf8());
    SchemeHandlers::refresh();
    EXPECT_FALSE(SchemeHandlers::isInstalled(QStringLiteral("wiringapp")));
    QDir().mkpath(root + QStringLiteral("/applications"));
    QFile f(root + QStringLiteral("/applications/wiring.desktop"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A desktop entry with MimeType x-scheme-handler/wiringapp declares a handler for the
    // wiringapp: scheme.
    f.write("[Desktop Entry]\nType=Application\nName=W\nExec=true %u\nMimeType=x-scheme-handler/wiringapp;\n");
    f.close();
    EXPECT_FALSE(SchemeHandlers::isInstalled(QStringLiteral("wiringapp")));  // cached until the next activation
    // The refresh must happen inside postDidBecomeActive, before it returns, because the next
    // check runs at once.
    ui::AppEvents::instance().postDidBecomeActive();
    EXPECT_TRUE(SchemeHandlers::isInstalled(QStringLiteral("wiringapp")));
}

} // namespace
