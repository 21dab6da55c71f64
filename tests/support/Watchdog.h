#pragma once
// Runs a step that might block on a FIFO, in a thread of its own, so that a step that blocks
// fails its test instead of holding ctest until its time-out. When the step has not ended
// after a generous wait, the FIFO is opened for writing and closed again: a reader blocked in
// open() or read() then sees the end of the file, and the step ends.
#include <QFile>
#include <QString>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::test {

inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// The two files that are no regular files: a FIFO at fifo, and at device a link to /dev/zero.
inline bool makeFifoAndDevice(const QString &fifo, const QString &device)
{
    return makeFifo(fifo) && QFile::link(QStringLiteral("/dev/zero"), device);
}

// True when step ended by itself within the wait.
template <typename Step>
bool endsWithoutBlocking(const QString &fifo, Step step, std::chrono::seconds wait = std::chrono::seconds(20))
{
    auto running = std::async(std::launch::async, std::move(step));
    if (running.wait_for(wait) == std::future_status::ready)
        return true;
    for (;;) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        if (running.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready)
            return false;
    }
}

} // namespace velm::test
