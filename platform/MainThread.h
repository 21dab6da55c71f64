#pragma once
// Work handed to the main thread: "perform on the main thread" with or without waiting.
// The app installs QtDispatcher (the Qt event loop); tests and the command-line front install
// ManualDispatcher and pump it by hand.
//
// Thread safety: post and postAndWait may be called from any thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velm {

class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Queues fn to run on the main thread and returns at once.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn on the main thread and returns once it has run. Called on the main thread,
    // it runs fn directly.
    virtual void postAndWait(std::function<void()> fn) = 0;
};

class MainThread {
public:
    // Installs the process-wide dispatcher; call on the main thread before any worker starts.
    static void setDispatcher(std::shared_ptr<Dispatcher> dispatcher);
    static std::shared_ptr<Dispatcher> dispatcher();
    static void post(std::function<void()> fn);
    static void postAndWait(std::function<void()> fn);
    // Marks the calling thread as the main thread (done by setDispatcher too).
    static void markCurrentThread();
    static bool isMainThread();
};

// A queue that the main thread drains by hand: deterministic for tests and for the headless
// command-line front.
class ManualDispatcher : public Dispatcher {
public:
    void post(std::function<void()> fn) override;
    void postAndWait(std::function<void()> fn) override;

    // Runs everything queued so far (and what that queues). Returns how many ran.
    int runPending();
    // Waits up to timeoutSeconds for pred() to become true, running queued work as it arrives.
    // Returns pred()'s last value.
    bool pumpUntil(const std::function<bool()> &pred, double timeoutSeconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
};

} // namespace velm
