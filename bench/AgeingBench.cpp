// The ageing filter on a 640 x 960 working photo: whole runs of filter 8 through the pipeline's
// thread (the first run in the process, then the warm median), and the hair extraction alone.
#include "Bench.h"

#include "HairExtractor.h"
#include "MainThread.h"
#include "NamedImages.h"
#include "OstrelTransformation.h"
#include "WorkingPhoto.h"

#include <sys/resource.h>

using namespace velm;

namespace {

class Waiter : public VelmTransformationDelegate {
public:
    bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &) override
    {
        done = true;
        return true;
    }
    bool done = false;
};

// CPU seconds of the process so far (all threads): on a busy machine a steadier figure than
// the wall clock.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double timeAgeingRun(const PhotoState &state)
{
    auto dispatcher = std::static_pointer_cast<ManualDispatcher>(MainThread::dispatcher());
    return bench::timeMs([&] {
        auto waiter = std::make_shared<Waiter>();
        auto t = std::make_shared<OstrelTransformation>(state.originalImage, 8);
        t->setPhotoState(state);
        t->setDevice(DeviceProfile::phone());
        t->setDelegate(waiter);
        t->startTransformation();
        dispatcher->pumpUntil([&] { return waiter->done; }, 60);
    });
}

void filterEight()
{
    const PhotoState state = bench::astronautWorkingPhoto();
    bench::report("filter 8 (ageing with caricature), 640x960, first run", timeAgeingRun(state));
    std::vector<double> t;
    const double cpu0 = cpuSeconds();
    for (int i = 0; i < 15; ++i)
        t.push_back(timeAgeingRun(state));
    const double cpuPerRun = (cpuSeconds() - cpu0) / 15 * 1000;
    std::sort(t.begin(), t.end());
    bench::report("filter 8 (ageing with caricature), 640x960, warm (median of 15)", t[t.size() / 2]);
    bench::report("filter 8, CPU time of all threads per warm run (mean of 15)", cpuPerRun);
}

void hairExtraction()
{
    const PhotoState state = bench::astronautWorkingPhoto();
    (void)NamedImages::imageNamed(QStringLiteral("cloud.png"));  // not timing the first decode
    auto run = [&] {
        HairExtractor h;
        h.baseImage = state.originalImage;
        h.leftEyePos = state.eyeLPos;
        h.rightEyePos = state.eyeRPos;
        h.screenScale = 2.0;
        (void)h.getHairZone();
        (void)h.getEffectMaskImage();
    };
    run();
    bench::report("hair extraction (both masks), 640x960 (median of 20)", bench::medianMs(20, run));
}

} // namespace

VELM_BENCH("ageing", filterEight);
VELM_BENCH("hair-extraction", hairExtraction);
