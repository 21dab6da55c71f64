/*
 * Sends each log line through one function, which hands it to a capturing sink when one is set,
 * else prints it to standard error when its kind is enabled. The verbose flag starts from
 * QUANDEL_VERBOSE and can be changed at run time.
 */
#include "Log.h"

#include <QLoggingCategory>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace velm {

namespace {
// Off below warnings unless Qt's rules or QUANDEL_VERBOSE turn it on.
Q_LOGGING_CATEGORY(lcLog, "quandel.log", QtWarningMsg)

std::mutex g_mutex;
Log::Sink g_sink;

bool verboseFromEnvironment()
{
    const QByteArray value = qgetenv("QUANDEL_VERBOSE");
    return !value.isEmpty() && value != "0";
}

std::atomic<bool> &verboseFlag()
{
    // The environment is read once, on first use; later changes to QUANDEL_VERBOSE are ignored,
    // while setVerbose still works.
    static std::atomic<bool> flag(verboseFromEnvironment());
    return flag;
}

void emitLine(const QString &line, bool toStandardError)
{
    // The lock keeps lines from interleaving and keeps setSink from swapping the sink during a
    // call.
    std::lock_guard lock(g_mutex);
    if (g_sink) {
        g_sink(line);
        return;
    }
    if (toStandardError)
        std::fprintf(stderr, "quandel: %s\n", line.toLocal8Bit().constData());
}
} // namespace

void Log::write(const QString &line)
{
    emitLine(line, isVerbose() || lcLog().isInfoEnabled());
}

void Log::warning(const QString &line)
{
    emitLine(line, true);
}

void Log::debug(const QString &line)
{
    emitLine(line, isVerbose() || lcLog().isDebugEnabled());
}

Log::Sink Log::setSink(Sink sink)
{
    std::lock_guard lock(g_mutex);
    return std::exchange(g_sink, std::move(sink));
}

bool Log::isVerbose()
{
    return verboseFlag().load();
}

void Log::setVerbose(bool verbose)
{
    verboseFlag().store(verbose);
}

} // namespace velm
