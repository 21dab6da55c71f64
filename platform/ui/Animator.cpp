/*
 * Keeps every animation in one table keyed by id and drives each with self-rescheduling frame
 * steps. run records the entry and schedules its first frame after the delay. Each frame waits out
 * any rest of the delay on the clock and fixes the start time on its first real frame. It then
 * applies the eased progress and either finishes or schedules the next frame 1/60 s later.
 * Removing the entry is what ends an animation: a step whose id is gone returns at once.
 */
#include "Animator.h"

#include "Clock.h"

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace velm::ui {

namespace {

// One animation's state; started flips once, on the first frame after the delay, and pending is 0
// when no step is scheduled.
struct Run {
    AnimationOptions options;
    // Shared so that a frame can keep it alive while it runs, without copying its state.
    std::shared_ptr<std::function<void(double)>> apply;
    std::function<void(bool)> done;
    QPointer<QObject> guard;
    bool guarded = false;
    double due = 0;  // clock time at which the delay ends
    double start = 0;
    bool started = false;
    Scheduler::Id pending = 0;
};

std::unordered_map<Animator::Id, Run> &runs()
{
    static std::unordered_map<Animator::Id, Run> r;
    return r;
}

// Ids start at 1 and only grow, so 0 names no animation.
Animator::Id g_next = 1;

void frame(Animator::Id id);

void scheduleFrame(Animator::Id id, double delay)
{
    auto it = runs().find(id);
    if (it != runs().end())
        it->second.pending = Scheduler::current()->after(delay, [id] { frame(id); });
}

void frame(Animator::Id id)
{
    auto it = runs().find(id);
    if (it == runs().end())
        return;
    Run &r = it->second;
    r.pending = 0;
    // A destroyed guard drops the entry without calling apply or done.
    if (r.guarded && !r.guard) {
        runs().erase(it);
        return;
    }
    const double now = Clock::current()->now();
    if (!r.started && now < r.due) {
        // The delay is measured on the clock: a step that ran early waits for the rest.
        scheduleFrame(id, r.due - now);
        return;
    }
    if (!r.started) {
        r.started = true;
        r.start = now;
    }
    // Example: duration 0.5, started at 10.0, now 10.2 gives t = 0.4. A zero duration gives 1 at
    // once, so the first frame is also the last.
    const double t = r.options.duration > 0 ? std::clamp((now - r.start) / r.options.duration, 0.0, 1.0) : 1.0;
    // apply and done may start or cancel other animations (and so move this entry).
    const auto apply = r.apply;
    if (apply && *apply)
        (*apply)(Animator::ease(r.options.curve, t));
    // Looked up again because apply may have cancelled this id or added entries, leaving the old
    // iterator invalid.
    it = runs().find(id);
    if (it == runs().end())
        return;
    if (t >= 1.0) {
        // done is moved out and the entry erased before the call, so done can start new animations
        // and isRunning already reports this one finished.
        auto done = std::move(it->second.done);
        const bool guardGone = it->second.guarded && !it->second.guard;
        runs().erase(it);
        if (done && !guardGone)
            done(true);
        return;
    }
    scheduleFrame(id, 1.0 / Animator::kFrameRate);
}

} // namespace

double Animator::ease(Curve curve, double t)
{
    switch (curve) {
    case Curve::Linear:
        return t;
    case Curve::EaseIn:
        return QEasingCurve(QEasingCurve::InQuad).valueForProgress(t);
    case Curve::EaseOut:
        return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
    case Curve::EaseInOut:
        return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
    }
    return t;
}

Animator::Id Animator::run(const AnimationOptions &options, std::function<void(double)> apply,
                           std::function<void(bool)> done, QObject *guard)
{
    const Id id = g_next++;
    Run r;
    r.options = options;
    r.apply = std::make_shared<std::function<void(double)>>(std::move(apply));
    r.done = std::move(done);
    r.guard = guard;
    r.guarded = guard != nullptr;
    // A negative delay counts as none for the clock deadline.
    r.due = Clock::current()->now() + std::max(0.0, options.delay);
    runs().emplace(id, std::move(r));
    scheduleFrame(id, options.delay);
    return id;
}

Animator::Id Animator::animate(QObject *target, const char *property, const QVariant &to,
                               const AnimationOptions &options, std::function<void(bool)> done)
{
    // A stopped QVariantAnimation serves as the interpolator for every type Qt knows.
    auto interpolator = std::make_shared<QVariantAnimation>();
    // Interpolator time 0..1000 ms stands for progress: eased 0.25 sets time 250, a quarter of the
    // way to the end value.
    interpolator->setDuration(1000);
    interpolator->setEndValue(to);
    QPointer<QObject> guard(target);
    const QByteArray name(property);
    bool first = true;
    auto apply = [guard, name, interpolator, first](double eased) mutable {
        if (!guard)
            return;
        // The start value is read on the first applied frame, after the delay, not when animate is
        // called.
        if (first) {
            first = false;
            interpolator->setStartValue(guard->property(name.constData()));
        }
        interpolator->setCurrentTime(int(std::lround(eased * 1000.0)));
        // At the end the exact end value is set, so rounding to whole milliseconds cannot leave
        // the property short.
        guard->setProperty(name.constData(), eased >= 1.0 ? interpolator->endValue() : interpolator->currentValue());
    };
    return run(options, std::move(apply), std::move(done), target);
}

void Animator::cancel(Id id)
{
    auto it = runs().find(id);
    if (it == runs().end())
        return;
    if (it->second.pending)
        Scheduler::current()->cancel(it->second.pending);
    auto done = std::move(it->second.done);
    // Like a normal end, a gone guard suppresses the completion; otherwise it gets false.
    const bool guardGone = it->second.guarded && !it->second.guard;
    runs().erase(it);
    if (done && !guardGone)
        done(false);
}

bool Animator::isRunning(Id id)
{
    return runs().count(id) != 0;
}

} // namespace velm::ui
