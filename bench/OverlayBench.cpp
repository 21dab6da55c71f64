// The caricature with its overlays on a 640 x 960 working photo: the image phase alone, the
// pixel-buffer measurements it makes, and whole runs (mesh phase included) with and without the
// moustache of filter 12.
#include "Bench.h"

#include "BorvaneTransformation.h"
#include "NamedImages.h"
#include "QuandelTransformation.h"
#include "RawImage.h"
#include "VelmScene.h"
#include "WorkingPhoto.h"

using namespace velm;

namespace {

void imagePhase()
{
    const PhotoState state = bench::astronautWorkingPhoto();
    auto phase = [&](bool moustache) {
        QuandelTransformation t;
        t.useOption = moustache;
        t.option = moustache ? 12 : -1;
        t.framebufferWidth = 640;
        t.framebufferHeight = 960;
        t.setPhotoState(state);
        VelmScene scene;  // no image, no grid: builds the face geometry only
        t.doOpenGLTransformOnScene(scene, false);
        return bench::medianMs(20, [&] { (void)t.doImageTransformOnImage(state.originalImage); });
    };
    (void)NamedImages::imageNamed(QStringLiteral("QL_front.png"));  // not timing the first decode
    phase(false);
    bench::report("caricature image phase (13 overlays), 640x960 (median of 20)", phase(false));
    bench::report("caricature image phase with moustache, 640x960 (median of 20)", phase(true));

    const RawImage base(state.originalImage, 0.5f);
    bench::report("half-scale pixel buffer of 640x960 (median of 20)",
                  bench::medianMs(20, [&] { (void)RawImage(state.originalImage, 0.5f); }));
    bench::report("median colour of a 100x100 square (median of 20)",
                  bench::medianMs(20, [&] { (void)base.getMedianHueInRect(QRectF(200, 300, 200, 200)); }));
}

void wholeRunsWithMoustache()
{
    const PhotoState state = bench::astronautWorkingPhoto();
    bench::timeWholeRun(state, 12);  // warm-up
    std::vector<double> t;
    for (int i = 0; i < 20; ++i)
        t.push_back(bench::timeWholeRun(state, 12));
    std::sort(t.begin(), t.end());
    bench::report("whole caricature with overlays and moustache, 640x960, warm (median of 20)", t[t.size() / 2]);
}

} // namespace

VELM_BENCH("overlays", imagePhase);
VELM_BENCH("caricature-moustache", wholeRunsWithMoustache);
