// The face detector (the dlib module and its model) loads when the user starts the photo road,
// not at launch: a launch that picks no photo never maps it.
#include "../screens/ScreensTestSupport.h"
#include "HomeScreenServices.h"
#include "PhotoFlow.h"

#include <QFile>
#include <QThread>
#include <chrono>

using namespace velm;
using namespace velm::test;

namespace {

bool faceModuleMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libvelm_faces");
}

// Real time: the module is opened on a thread of its own.
bool mappedWithin(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (faceModuleMapped())
            return true;
        QThread::msleep(20);
    }
    return faceModuleMapped();
}

class FaceModelLoadTest : public ScreensTest {};

} // namespace

TEST_F(FaceModelLoadTest, TheDetectorLoadsWhenThePhotoRoadStartsNotAtLaunch)
{
    installPhotoFlow();
    advance(10);
    EXPECT_FALSE(mappedWithin(2.0)) << "the face module was opened without a photo road";

    auto &started = HomeScreenServices::shared().photoRoadStarted;
    ASSERT_TRUE(started);
    started();
    EXPECT_TRUE(mappedWithin(60.0));
}
