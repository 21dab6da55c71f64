#pragma once
// Work started on a thread of its own, for the loaders that overlap with other work (the GL
// driver, artwork, settings writes, the heap's first touch).
//
// Thread safety: the function runs on the new thread; the future is the caller's.
#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace velm {

// Starts fn on a new thread and returns its future, whose destructor waits for it. Where no
// thread can be had, fn runs on the waiting thread when the future is first waited for (and not
// at all if it never is).
template <class F>
[[nodiscard]] std::future<std::invoke_result_t<std::decay_t<F>>> startInBackground(F &&fn)
{
    try {
        return std::async(std::launch::async, fn);
    } catch (const std::system_error &) {
        return std::async(std::launch::deferred, std::forward<F>(fn));
    }
}

} // namespace velm
