#include "Clock.h"

#include <QObject>
#include <QTimer>
#include <QTimeZone>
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

Scheduler::Id QtScheduler::after(double seconds, std::function<void()> fn)
{
    const Id id = d->next++;
    auto *timer = new QTimer(&d->context);
    timer->setSingleShot(true);
    const double ms = seconds > 0 ? seconds * 1000.0 : 0.0;
    timer->setInterval(ms > 2e9 ? 2'000'000'000 : int(ms));
    QObject::connect(timer, &QTimer::timeout, &d->context, [this, id, timer, fn = std::move(fn)] {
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
