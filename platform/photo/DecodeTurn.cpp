/*
 * A process-wide gate on photo decodes: the constructor blocks on one condition variable until the
 * count of running decodes and their reserved bytes leave room, and the destructor gives both back
 * and wakes every waiter. While an alone decode waits, no other decode starts.
 */
#include "DecodeTurn.h"

#include "EncodedPhoto.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace velm {

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable free;
    int running = 0;
    int most = 0;
    int waiting = 0;
    int aloneWaiting = 0;  // decodes waiting to run alone; no other starts before them
    qint64 reserved = 0;
};

// Never destroyed: a thumbnail read may still be running on a pool thread while the process
// exits.
State &state()
{
    static State *s = new State;
    return *s;
}

std::atomic<DecodeTurn::Hook> g_takenHook{nullptr};

} // namespace

DecodeTurn::DecodeTurn(qint64 bytes, bool alone) : m_bytes(bytes)
{
    State &s = state();
    {
        std::unique_lock lock(s.mutex);
        ++s.waiting;
        if (alone)
            ++s.aloneWaiting;
        // An empty field always admits, so an estimate over the budget still runs; with 200 MiB
        // reserved, a 100 MiB request waits, since 300 MiB exceeds kDecodeBudget's 256.
        s.free.wait(lock, [&] {
            return s.running == 0 || (!alone && s.aloneWaiting == 0 && s.running < EncodedPhoto::kMaxDecodesAtOnce &&
                                      s.reserved + bytes <= EncodedPhoto::kDecodeBudget);
        });
        --s.waiting;
        if (alone)
            --s.aloneWaiting;
        ++s.running;
        s.most = std::max(s.most, s.running);
        s.reserved += bytes;
    }
    if (const Hook hook = g_takenHook.load())
        hook();
}

DecodeTurn::~DecodeTurn()
{
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        --s.running;
        s.reserved -= m_bytes;
    }
    // Every waiter is woken, since each has its own size and flag and the first woken may still
    // not fit.
    s.free.notify_all();
}

int DecodeTurn::running()
{
    std::lock_guard lock(state().mutex);
    return state().running;
}

int DecodeTurn::waiting()
{
    std::lock_guard lock(state().mutex);
    return state().waiting;
}

int DecodeTurn::mostAtOnce()
{
    std::lock_guard lock(state().mutex);
    return state().most;
}

void DecodeTurn::resetMostAtOnce()
{
    std::lock_guard lock(state().mutex);
    // Turns still held count toward the new maximum.
    state().most = state().running;
}

void DecodeTurn::setTakenHook(Hook hook)
{
    g_takenHook = hook;
}

} // namespace velm
