// gtest main for tests of the platform and the engine: a QGuiApplication on the offscreen
// platform, a manual main-thread dispatcher and a private settings file per process.
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    velm::test::installTestEnvironment();
    return RUN_ALL_TESTS();
}
