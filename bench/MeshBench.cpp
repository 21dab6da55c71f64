// Mesh phase and whole caricature runs on a 640 x 960 working photo.
#include "Bench.h"

#include "ChoicesManager.h"
#include "GlesOffscreen.h"
#include "MainThread.h"
#include "QuandelTransformation.h"
#include "VelmScene.h"

#include <QPainter>

using namespace velm;

namespace {

// The astronaut portrait scaled to fill 640 x 960, with its markers moved along.
PhotoState workingPhoto()
{
    QString error;
    const Image src = Image::load(QStringLiteral(VELM_TEST_DATA_DIR "/astronaut.png"), &error);
    QImage canvas(640, 960, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::gray);
    const double k = 960.0 / 512.0;
    const double ox = (640 - 512 * k) / 2;
    QPainter p(&canvas);
    p.drawImage(QRectF(ox, 0, 512 * k, 512 * k), src.bitmap());
    p.end();
    PhotoState s;
    s.originalImage = Image(canvas);
    auto at = [&](double x, double y) { return QPointF(ox + x * k, y * k); };
    s.eyeLPos = at(204, 101);
    s.eyeRPos = at(247, 103);
    s.mouthPos = at(224, 145);
    s.chinPos = at(225, 176);
    return s;
}

class Waiter : public VelmTransformationDelegate {
public:
    bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &) override
    {
        done = true;
        return true;
    }
    bool done = false;
};

double wholeRun(const PhotoState &state)
{
    auto dispatcher = std::static_pointer_cast<ManualDispatcher>(MainThread::dispatcher());
    return bench::timeMs([&] {
        auto waiter = std::make_shared<Waiter>();
        auto t = std::make_shared<QuandelTransformation>(state.originalImage);
        t->setPhotoState(state);
        t->setDevice(DeviceProfile::phone());
        t->setDelegate(waiter);
        t->startTransformation();
        dispatcher->pumpUntil([&] { return waiter->done; }, 60);
    });
}

void meshPhase()
{
    const PhotoState state = workingPhoto();
    QString error;
    auto gl = GlesOffscreen::create(&error);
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
    once();
    bench::report("texture upload + caricature warp + read-back, 640x960 (median of 20)", bench::medianMs(20, once));
}

void wholeRuns()
{
    const PhotoState state = workingPhoto();
    bench::report("whole QuandelTransformation run, first", wholeRun(state));
    std::vector<double> t;
    for (int i = 0; i < 20; ++i)
        t.push_back(wholeRun(state));
    std::sort(t.begin(), t.end());
    bench::report("whole QuandelTransformation run, warm (median of 20)", t[t.size() / 2]);
}

} // namespace

// The whole runs first, so that "first" is the process's first GL run.
VELM_BENCH("caricature", wholeRuns);
VELM_BENCH("mesh", meshPhase);

namespace {
void warpOnly()
{
    const PhotoState state = workingPhoto();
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
