// gtest main for tests of the screens: a QApplication on the offscreen platform, links opened
// through QDesktopServices (DesktopLinks.h).
#include "DesktopLinks.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    velm::test::installTestEnvironment();
    velm::test::handLinksToDesktopServices();
    return RUN_ALL_TESTS();
}
