#include "ProcessMemory.h"

#include "Background.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velm::ProcessMemory {

bool keepImageBuffers()
{
#if defined(__GLIBC__)
    // Below the mapping threshold a block comes from the heap; free memory at a heap's top is
    // returned only beyond the trim threshold, so one run's canvases stay for the next.
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestReused)) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kLargestReused)) == 1;
    // One arena for every thread: each arena keeps what it was given back, so a photo read on
    // a new thread (a thumbnail, a detection copy, a crop) would otherwise grow a heap of its
    // own beside the buffers the others keep, and the process would hold them all at once.
    const bool shared = mallopt(M_ARENA_MAX, 1) == 1;
    return mapped && trimmed && shared;
#else
    return false;
#endif
}

std::future<void> prefaultHeap(std::size_t bytes)
{
    std::promise<void> done;
    std::future<void> ready = done.get_future();
#if defined(__GLIBC__)
    if (bytes == 0 || mallopt(M_ARENA_MAX, 1) != 1) {
        done.set_value();
        return ready;
    }
    return startInBackground([bytes] {
            char *block = static_cast<char *>(std::malloc(bytes));
            if (!block)
                return;
            const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
            const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
            // Maps the pages in one call where the kernel can (5.14 and later)...
            if (end > start)
                (void)::madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE);
#endif
            // ...and writes one byte in each, which a virtual machine also needs before the page
            // is really there; through a volatile pointer, so the writes are not optimised away
            // with the block.
            volatile char *touch = block;
            for (std::size_t at = 0; at < bytes; at += page)
                touch[at] = 0;
            std::free(block);
        });
#else
    (void)bytes;
#endif
    done.set_value();
    return ready;
}

} // namespace velm::ProcessMemory
