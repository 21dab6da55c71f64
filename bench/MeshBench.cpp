// Mesh phase, the warp alone and whole caricature runs on a 640 x 960 working photo.
#include "Bench.h"

#include "ChoicesManager.h"
#include "GlesOffscreen.h"
#include "QuandelTransformation.h"
#include "VelmScene.h"
#include "WorkingPhoto.h"

using namespace velm;

namespace {

// Times one caricature pass on the GPU: the working photo's texture set on a scene, the warp on an
// 8 x 8 grid, the render and the read-back of the 640 x 960 framebuffer.
void meshPhase()
{
    const PhotoState state = bench::astronautWorkingPhoto();
    QString error;
    auto gl = GlesOffscreen::create(&error);
    // Without an offscreen context and a framebuffer of the working photo's size nothing can be
    // drawn, so the error is printed and nothing is reported.
    if (!gl || !gl->createFramebuffer(640, 960, &error)) {
        std::printf("no GL context: %s\n", qPrintable(error));
        return;
    }
    auto once = [&] {
        QuandelTransformation t;
        t.framebufferWidth = 640;
        t.framebufferHeight = 960;
        t.setPhotoState(state);
        VelmScene scene(true);
        scene.setImage(state.originalImage);
        scene.setViewportRect(QRectF(0, 0, 640, 960));
        scene.setGridSize(QSizeF(8, 8));
        t.doOpenGLTransformOnScene(scene, false);
        scene.render();
        (void)gl->readPixels();
    };
    // One untimed run first, so the median leaves out first-use costs.
    once();
    bench::report("texture upload + caricature warp + read-back, 640x960 (median of 20)", bench::medianMs(20, once));
}

void wholeRuns()
{
    const PhotoState state = bench::astronautWorkingPhoto();
    bench::report("whole caricature run (mesh + 13 overlays), first", bench::timeWholeRun(state));
    std::vector<double> t;
    for (int i = 0; i < 20; ++i)
        t.push_back(bench::timeWholeRun(state));
    // The element at size / 2 of the sorted times is the median; with 20 runs that is t[10], the
    // upper of the two middle values.
    std::sort(t.begin(), t.end());
    bench::report("whole caricature run (mesh + 13 overlays), warm (median of 20)", t[t.size() / 2]);
}

} // namespace

// The whole runs first, so that "first" is the process's first GL run.
VELM_BENCH("caricature", wholeRuns);
VELM_BENCH("mesh", meshPhase);

namespace {
// The scene gets no image, render or read-back, so only the warp's own work on the grid is timed.
void warpOnly()
{
    const PhotoState state = bench::astronautWorkingPhoto();
    bench::report("caricature warp on the grid alone, 640x960 (median of 20)", bench::medianMs(20, [&] {
        QuandelTransformation t;
        t.framebufferWidth = 640;
        t.framebufferHeight = 960;
        t.setPhotoState(state);
        VelmScene scene;
        scene.setViewportRect(QRectF(0, 0, 640, 960));
        scene.setGridSize(QSizeF(8, 8));
        t.doOpenGLTransformOnScene(scene, false);
    }));
}
} // namespace

VELM_BENCH("warp", warpOnly);
