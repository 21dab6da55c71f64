#pragma once
// Process-wide allocator settings for a program that works on whole images.
//
// Every engine run allocates and frees a few dozen buffers of one to sixteen megabytes (the
// working photo, canvases, masks, read-backs). By default the C library hands each of them
// straight back to the kernel when freed, so the next run pays a page fault for every 4 KiB it
// touches again - on a virtual machine that is several times the cost of the image work itself.
// Keeping buffers below kLargestReused in the heap lets the next run reuse the same pages. All
// threads share one heap, so that the buffers kept are kept once, not once per thread.
#include <cstddef>
#include <future>

namespace velm::ProcessMemory {

// Buffers up to this size (a 2048 x 2048 canvas is 16 MiB) come from the heap and stay there
// for reuse; larger ones go back to the kernel as soon as they are freed.
inline constexpr std::size_t kLargestReused = std::size_t(32) << 20;

// Call once, first thing in main, before any thread starts. Returns whether the C library took
// the settings (a library other than glibc may not know them; nothing else changes then).
bool keepImageBuffers();

// For a one-shot run (the command line): puts every thread on one allocator arena and starts a
// thread that maps and touches `bytes` of heap memory, then frees it. The freed block stays in
// the heap (keepImageBuffers must have been called; bytes should stay below kLargestReused), so
// the large buffers the run allocates later, on whichever thread, reuse pages that are already
// mapped. A first touch of a page costs a fault, and the faults of a short run's few tens of
// megabytes otherwise land on the path to its result; touched while the GL driver loads, they
// cost nothing there. Call before other threads start (their arenas are fixed by then). The
// future is ready once the memory is back in the heap (its destructor waits for that); it is
// ready at once where the C library has no such settings. Without a thread to be had, nothing
// is touched unless the future is waited for.
[[nodiscard]] std::future<void> prefaultHeap(std::size_t bytes);

} // namespace velm::ProcessMemory
