#pragma once
// View animations driven by the injected clock and scheduler: each frame is a delayed step of
// the current Scheduler and reads Clock::now(), so the app animates in real time while tests
// advance a FakeScheduler and see every frame, and every end, at a known time.
//
//   Animator::animate(view, "pos", QPoint(0, 0), {.duration = 0.5, .curve = Curve::EaseOut});
//
// The start value is read when the animation starts, after its delay ("from the current
// state"). An animation whose target is destroyed stops without calling its completion.
//
// Thread safety: main thread only.
#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <functional>

namespace velm::ui {

enum class Curve { Linear, EaseIn, EaseOut, EaseInOut };

struct AnimationOptions {
    double duration = 0.2;  // seconds; the platform's default view animation
    double delay = 0.0;
    Curve curve = Curve::EaseInOut;
};

class Animator {
public:
    using Id = quint64;
    // Frames per second of the frame steps.
    static constexpr double kFrameRate = 60.0;

    // Calls apply(eased progress 0..1) on every frame from the start (after the delay) to the
    // end, then done(true). guard: when set and destroyed, the animation stops silently.
    static Id run(const AnimationOptions &options, std::function<void(double)> apply,
                  std::function<void(bool finished)> done = {}, QObject *guard = nullptr);
    // Animates a Qt property (QPoint, QPointF, QRect, QRectF, QSize, int, double ...) to `to`.
    static Id animate(QObject *target, const char *property, const QVariant &to, const AnimationOptions &options,
                      std::function<void(bool finished)> done = {});
    // Stops an animation where it is; its completion is called with false. Unknown ids are
    // ignored.
    static void cancel(Id id);
    // Whether an animation is waiting for its delay or running.
    static bool isRunning(Id id);
    // Eased progress for a linear progress t in 0..1.
    static double ease(Curve curve, double t);
};

} // namespace velm::ui
