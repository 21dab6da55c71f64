#include "ProcessMemory.h"

#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// Resident memory of this process, in KiB.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Allocates and writes a buffer, then frees it; returns how much resident memory that added.
[[maybe_unused]] long growthOfWriting(std::size_t bytes)
{
    const long before = residentKiB();
    char *block = static_cast<char *>(std::malloc(bytes));
    volatile char *touch = block;
    for (std::size_t at = 0; at < bytes; at += 4096)
        touch[at] = 1;
    const long after = residentKiB();
    std::free(block);
    return after - before;
}

} // namespace

TEST(ProcessMemory, LaterBuffersReuseThePrefaultedPages)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocator settings are glibc's";
#else
    ASSERT_TRUE(ProcessMemory::keepImageBuffers());
    ProcessMemory::prefaultHeap(std::size_t(24) << 20).get();
    // Twelve megabytes written after the prefault come from pages that are already resident
    // (without it the process grows by all twelve).
    EXPECT_LT(growthOfWriting(std::size_t(12) << 20), 2048);
#endif
}

TEST(ProcessMemory, NothingToPrefaultIsReadyAtOnce)
{
    auto none = ProcessMemory::prefaultHeap(0);
    ASSERT_TRUE(none.valid());
    EXPECT_EQ(none.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}
