// The caricature with its overlays on a 640 x 960 working photo: the image phase alone, the
// pixel-buffer measurements it makes, and whole runs (mesh phase included) with and without the
// moustache of filter 12.
#include "Bench.h"

#include "BorvaneTransformation.h"
#include "MainThread.h"
#include "NamedImages.h"
#include "QuandelTransformation.h"
#include "RawImage.h"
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
    s.effectVersion = QStringLiteral("mustache1");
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

double wholeRun(const PhotoState &state, bool moustache)
{
    auto dispatcher = std::static_pointer_cast<ManualDispatcher>(MainThread::dispatcher());
    return bench::timeMs([&] {
        auto waiter = std::make_shared<Waiter>();
        auto t = moustache ? std::make_shared<QuandelTransformation>(state.originalImage, 12)
                           : std::make_shared<QuandelTransformation>(state.originalImage);
        t->setPhotoState(state);
        t->setDevice(DeviceProfile::phone());
        t->setDelegate(waiter);
        t->startTransformation();
        dispatcher->pumpUntil([&] { return waiter->done; }, 60);
    });
}

void imagePhase()
{
    const PhotoState state = workingPhoto();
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

void wholeRuns()
{
    const PhotoState state = workingPhoto();
    for (bool moustache : {false, true}) {
        wholeRun(state, moustache);  // warm-up
        std::vector<double> t;
        for (int i = 0; i < 20; ++i)
            t.push_back(wholeRun(state, moustache));
        std::sort(t.begin(), t.end());
        bench::report(moustache ? "whole caricature with overlays and moustache, 640x960, warm (median of 20)"
                                : "whole caricature with overlays, 640x960, warm (median of 20)",
                      t[t.size() / 2]);
    }
}

} // namespace

VELM_BENCH("overlays", imagePhase);
VELM_BENCH("caricature-overlays", wholeRuns);
