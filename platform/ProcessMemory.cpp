#include "ProcessMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velm::ProcessMemory {

bool keepImageBuffers()
{
#if defined(__GLIBC__)
    // Below the mapping threshold a block comes from the heap; free memory at a heap's top is
    // returned only beyond the trim threshold, so one run's canvases stay for the next.
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestReused)) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kLargestReused)) == 1;
    return mapped && trimmed;
#else
    return false;
#endif
}

} // namespace velm::ProcessMemory
