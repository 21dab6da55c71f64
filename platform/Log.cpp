#include "Log.h"

#include <cstdio>
#include <mutex>

namespace velm {

namespace {
std::mutex g_mutex;
Log::Sink g_sink;
} // namespace

void Log::write(const QString &line)
{
    std::lock_guard lock(g_mutex);
    if (g_sink) {
        g_sink(line);
        return;
    }
    std::fprintf(stderr, "quandel: %s\n", line.toLocal8Bit().constData());
}

Log::Sink Log::setSink(Sink sink)
{
    std::lock_guard lock(g_mutex);
    return std::exchange(g_sink, std::move(sink));
}

} // namespace velm
