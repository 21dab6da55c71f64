/*
 * Keeps one process-wide dispatcher behind a mutex, and the main thread's id in an atomic.
 * MainThread's post and postAndWait forward to that dispatcher; with none installed, they do
 * nothing (postAndWait still runs fn directly on the main thread). ManualDispatcher keeps a
 * mutex-guarded queue that the main thread drains with runPending or pumpUntil.
 */
#include "MainThread.h"

#include <atomic>
#include <chrono>

namespace velm {

namespace {
std::mutex g_mutex;
std::shared_ptr<Dispatcher> g_dispatcher;
// This starts as the thread running static initialisation, until markCurrentThread or
// setDispatcher replaces it.
std::atomic<std::thread::id> g_mainId{std::this_thread::get_id()};
} // namespace

void MainThread::setDispatcher(std::shared_ptr<Dispatcher> dispatcher)
{
    markCurrentThread();
    std::lock_guard lock(g_mutex);
    g_dispatcher = std::move(dispatcher);
}

std::shared_ptr<Dispatcher> MainThread::dispatcher()
{
    std::lock_guard lock(g_mutex);
    return g_dispatcher;
}

void MainThread::markCurrentThread()
{
    g_mainId = std::this_thread::get_id();
}

bool MainThread::isMainThread()
{
    return std::this_thread::get_id() == g_mainId.load();
}

void MainThread::post(std::function<void()> fn)
{
    // The shared_ptr copy taken under the lock keeps the dispatcher alive during the call, even if
    // another thread replaces it.
    if (auto d = dispatcher())
        d->post(std::move(fn));
}

void MainThread::postAndWait(std::function<void()> fn)
{
    if (isMainThread()) {
        fn();
        return;
    }
    if (auto d = dispatcher())
        d->postAndWait(std::move(fn));
}

void ManualDispatcher::post(std::function<void()> fn)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(fn));
    }
    m_cv.notify_all();
}

void ManualDispatcher::postAndWait(std::function<void()> fn)
{
    if (MainThread::isMainThread()) {
        fn();
        return;
    }
    // The queued task and the waiting thread share the flag, mutex and condition. The caller stays
    // blocked until the main thread drains the queue and runs the task.
    auto done = std::make_shared<bool>(false);
    auto doneMutex = std::make_shared<std::mutex>();
    auto doneCv = std::make_shared<std::condition_variable>();
    post([fn = std::move(fn), done, doneMutex, doneCv] {
        fn();
        {
            std::lock_guard lock(*doneMutex);
            *done = true;
        }
        doneCv->notify_all();
    });
    std::unique_lock lock(*doneMutex);
    doneCv->wait(lock, [&] { return *done; });
}

int ManualDispatcher::runPending()
{
    int count = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                return count;
            // The task is taken out under the lock but run without it, so it may post more work;
            // the loop then runs that too before returning.
            fn = std::move(m_queue.front());
            m_queue.pop_front();
        }
        fn();
        ++count;
    }
}

bool ManualDispatcher::pumpUntil(const std::function<bool()> &pred, double timeoutSeconds)
{
    using clock = std::chrono::steady_clock;
    // A timeout of 0 still runs pending work once and checks pred before returning false.
    const auto deadline = clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        runPending();
        if (pred())
            return true;
        if (clock::now() >= deadline)
            return false;
        // Short waits: the predicate may also turn true on another thread without any post.
        std::unique_lock lock(m_mutex);
        // It waits only when nothing is queued; post's notify_all wakes it before the 2 ms are up.
        if (m_queue.empty())
            m_cv.wait_for(lock, std::chrono::milliseconds(2));
    }
}

} // namespace velm
