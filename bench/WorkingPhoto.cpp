/*
 * Builds the benchmarks' working photo by drawing the test portrait, scaled to the full 960-pixel
 * height and centred across, on a gray 640 x 960 canvas, then placing its four markers through the
 * same scale and offset. timeWholeRun builds one QuandelTransformation on that state and pumps the
 * main thread's dispatcher until the Waiter delegate marks it done, so the dispatcher must be the
 * ManualDispatcher that main installs.
 */
#include "WorkingPhoto.h"

#include "Bench.h"
#include "MainThread.h"
#include "QuandelTransformation.h"

#include <QPainter>

namespace velm::bench {

PhotoState astronautWorkingPhoto()
{
    QString error;
    const Image src = Image::load(QStringLiteral(VELM_TEST_DATA_DIR "/astronaut.png"), &error);
    QImage canvas(640, 960, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::gray);
    // The portrait is drawn into a 960-pixel square, so k = 1.875 and ox = (640 - 960) / 2 = -160.
    // Its sides fall outside the canvas, and the left-eye marker (204, 101) lands at (222.5,
    // 189.4).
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
} // namespace

double timeWholeRun(const PhotoState &state, int option)
{
    // The cast assumes the installed dispatcher is a ManualDispatcher; nothing else here pumps the
    // delegate's call through.
    auto dispatcher = std::static_pointer_cast<ManualDispatcher>(MainThread::dispatcher());
    return timeMs([&] {
        auto waiter = std::make_shared<Waiter>();
        // A negative option selects the constructor without an option.
        auto t = option < 0 ? std::make_shared<QuandelTransformation>(state.originalImage)
                            : std::make_shared<QuandelTransformation>(state.originalImage, option);
        t->setPhotoState(state);
        t->setDevice(DeviceProfile::phone());
        t->setDelegate(waiter);
        t->startTransformation();
        dispatcher->pumpUntil([&] { return waiter->done; }, 60);
    });
}

} // namespace velm::bench
