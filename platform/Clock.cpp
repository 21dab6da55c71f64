#include "Clock.h"

#include <QObject>
#include <QTimer>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace velm {

namespace {
std::mutex g_mutex;
std::shared_ptr<Clock> g_clock;
std::shared_ptr<Scheduler> g_scheduler;
} // namespace

std::shared_ptr<Clock> Clock::current()
{
    std::lock_guard lock(g_mutex);
    if (!g_clock)
        g_clock = std::make_shared<SystemClock>();
    return g_clock;
}

void Clock::setCurrent(std::shared_ptr<Clock> clock)
{
    std::lock_guard lock(g_mutex);
    g_clock = std::move(clock);
}

double Clock::secondsSince2001(const QDateTime &when)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return double(reference.msecsTo(when)) / 1000.0;
}

double SystemClock::now() const
{
    return secondsSince2001(QDateTime::currentDateTimeUtc());
}

std::shared_ptr<Scheduler> Scheduler::current()
{
    std::lock_guard lock(g_mutex);
    if (!g_scheduler)
        g_scheduler = std::make_shared<QtScheduler>();
    return g_scheduler;
}

void Scheduler::setCurrent(std::shared_ptr<Scheduler> scheduler)
{
    std::lock_guard lock(g_mutex);
    g_scheduler = std::move(scheduler);
}

struct QtScheduler::Private {
    QObject context;
    std::unordered_map<Id, QTimer *> timers;
    Id next = 1;
};

QtScheduler::QtScheduler() : d(std::make_unique<Private>()) {}
QtScheduler::~QtScheduler() = default;

namespace {
// A Qt timer interval in milliseconds for a wait in seconds: rounded up, so that it is never
// shorter than asked, and held within the range that QTimer takes.
int timerInterval(double seconds)
{
    const double ms = seconds > 0 ? std::ceil(seconds * 1000.0) : 0.0;
    return ms > 2e9 ? 2'000'000'000 : int(ms);
}
} // namespace

Scheduler::Id QtScheduler::after(double seconds, std::function<void()> fn)
{
    const Id id = d->next++;
    auto *timer = new QTimer(&d->context);
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a precise one keeps to the millisecond.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(timerInterval(seconds));
    const double wait = seconds > 0 ? seconds : 0.0;
    const double due = Clock::current()->now() + wait;
    QObject::connect(timer, &QTimer::timeout, &d->context, [this, id, timer, due, wait, fn = std::move(fn)] {
        // The step waits at least the time asked, read on the clock: a timer that fired before
        // it is armed again for the rest. (A clock set back by more than the wait, as when the
        // system time is changed, does not hold the step back for longer than asked.)
        const double left = due - Clock::current()->now();
        if (left > 0 && left <= wait) {
            timer->setInterval(std::max(1, timerInterval(left)));
            timer->start();
            return;
        }
        d->timers.erase(id);
        timer->deleteLater();
        fn();
    });
    d->timers.emplace(id, timer);
    timer->start();
    return id;
}

void QtScheduler::cancel(Id id)
{
    auto it = d->timers.find(id);
    if (it == d->timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    d->timers.erase(it);
}

Scheduler::Id FakeScheduler::after(double seconds, std::function<void()> fn)
{
    const Id id = m_next++;
    m_tasks.emplace(std::make_pair(m_clock->now() + (seconds > 0 ? seconds : 0.0), id), std::move(fn));
    return id;
}

void FakeScheduler::cancel(Id id)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->first.second == id) {
            m_tasks.erase(it);
            return;
        }
    }
}

void FakeScheduler::advance(double seconds)
{
    const double end = m_clock->now() + seconds;
    while (!m_tasks.empty() && m_tasks.begin()->first.first <= end) {
        auto node = m_tasks.extract(m_tasks.begin());
        if (node.key().first > m_clock->now())
            m_clock->set(node.key().first);
        node.mapped()();
    }
    if (end > m_clock->now())
        m_clock->set(end);
}

} // namespace velm
