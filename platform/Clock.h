#pragma once
// The injected clock and the delayed steps of the screens. The app uses the system clock and
// Qt timers; tests install FakeClock and FakeScheduler and advance time by hand, so no test
// ever sleeps.
//
// Thread safety: Clock::now may be read on any thread. Schedulers are used on the main thread.
#include <QDateTime>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace velm {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1 January 2001, 00:00 UTC.
    virtual double now() const = 0;

    static std::shared_ptr<Clock> current();
    static void setCurrent(std::shared_ptr<Clock> clock);
    // Seconds since 1 January 2001 of a date.
    static double secondsSince2001(const QDateTime &when);
};

class SystemClock : public Clock {
public:
    double now() const override;
};

class FakeClock : public Clock {
public:
    explicit FakeClock(double start = 800'000'000.0) : m_now(start) {}
    double now() const override { return m_now.load(); }
    void set(double seconds) { m_now = seconds; }
    void advance(double seconds) { m_now = m_now.load() + seconds; }

private:
    std::atomic<double> m_now;
};

// Delayed main-thread steps ("perform after a delay").
class Scheduler {
public:
    using Id = quint64;
    virtual ~Scheduler() = default;
    // Runs fn on the main thread after the delay (0 or less: on the next turn). Returns an id
    // for cancel.
    virtual Id after(double seconds, std::function<void()> fn) = 0;
    // Cancels a step that has not run yet; unknown ids are ignored.
    virtual void cancel(Id id) = 0;

    static std::shared_ptr<Scheduler> current();
    static void setCurrent(std::shared_ptr<Scheduler> scheduler);
};

// Qt timers on the main thread. A step never runs before its delay has passed on the current
// clock: precise timers, and a timer that fires early is armed again for the rest.
class QtScheduler : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    Id after(double seconds, std::function<void()> fn) override;
    void cancel(Id id) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Steps run only when the test advances the fake clock.
class FakeScheduler : public Scheduler {
public:
    explicit FakeScheduler(std::shared_ptr<FakeClock> clock) : m_clock(std::move(clock)) {}
    Id after(double seconds, std::function<void()> fn) override;
    void cancel(Id id) override;
    // Moves the clock forward by seconds, running every step that falls due, in time order
    // (the clock reads each step's own time while it runs).
    void advance(double seconds);
    // Runs the steps already due (delay 0) without moving the clock.
    void runDue() { advance(0); }
    std::size_t pendingCount() const { return m_tasks.size(); }

private:
    std::shared_ptr<FakeClock> m_clock;
    // (due time, id) -> step
    std::map<std::pair<double, Id>, std::function<void()>> m_tasks;
    Id m_next = 1;
};

} // namespace velm
