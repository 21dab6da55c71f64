// The result screen's filters 6 (fattening with the caricature) and 7 (bald head with the
// caricature): whole runs through the pipeline's thread on a 640 x 960 working photo, the
// first run (artwork decoded on the way) and the warm median.
#include "Bench.h"

#include "MainThread.h"
#include "MarkerPlacement.h"
#include "PendralTransformation.h"
#include "SurmelTransformation.h"
#include "WorkingPhoto.h"

using namespace velm;

namespace {

class Waiter : public VelmTransformationDelegate {
public:
    bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &t) override
    {
        failed = t->getImage().isNull();
        done = true;
        return true;
    }
    bool done = false;
    bool failed = false;
};

template <class Effect>
double timeFilterRun(const PhotoState &state, int option)
{
    auto dispatcher = std::static_pointer_cast<ManualDispatcher>(MainThread::dispatcher());
    auto waiter = std::make_shared<Waiter>();
    const double ms = bench::timeMs([&] {
        auto t = std::make_shared<Effect>(state.originalImage, option);
        t->setPhotoState(state);
        t->setDevice(DeviceProfile::phone());
        t->setDelegate(waiter);
        t->startTransformation();
        dispatcher->pumpUntil([&] { return waiter->done; }, 60);
    });
    if (waiter->failed)
        std::printf("(the run failed)\n");
    return ms;
}

template <class Effect>
void filterRuns(int option, const char *first, const char *warm)
{
    PhotoState state = bench::astronautWorkingPhoto();
    // Ears and eyebrows where the markers screen puts them.
    const PlacedPair ears = MarkerPlacement::earCentres(state.eyeLPos, state.eyeRPos, 1.0);
    const PlacedPair brows = MarkerPlacement::eyebrowCentres(state.eyeLPos, state.eyeRPos, 1.0);
    state.earLPos = ears.left;
    state.earRPos = ears.right;
    state.eyebrowLPos = brows.left;
    state.eyebrowRPos = brows.right;
    bench::report(first, timeFilterRun<Effect>(state, option));
    std::vector<double> t;
    for (int i = 0; i < 15; ++i)
        t.push_back(timeFilterRun<Effect>(state, option));
    std::sort(t.begin(), t.end());
    bench::report(warm, t[t.size() / 2]);
}

} // namespace

VELM_BENCH("filter-6", [] {
    filterRuns<PendralTransformation>(6, "filter 6 (fattening + caricature), 640x960, first run",
                                      "filter 6 (fattening + caricature), 640x960, warm (median of 15)");
});
VELM_BENCH("filter-7", [] {
    filterRuns<SurmelTransformation>(7, "filter 7 (bald head + caricature), 640x960, first run",
                                     "filter 7 (bald head + caricature), 640x960, warm (median of 15)");
});
