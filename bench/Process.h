#pragma once
// Whole processes timed as a user runs them: wall time, CPU time and peak memory from wait4.
#include "Bench.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace velm::bench {

struct Run {
    bool ok = false;
    double wallMs = 0, cpuMs = 0, peakMiB = 0;
};

// The argument vector posix_spawn takes: `head` (the program's path first), then args in the
// file-name encoding, then null. It owns the bytes its pointers point into, so it is not copied.
class ArgumentVector {
public:
    ArgumentVector(std::vector<QByteArray> head, const QStringList &args) : m_bytes(std::move(head))
    {
        for (const QString &a : args)
            m_bytes.push_back(QFile::encodeName(a));
        for (QByteArray &b : m_bytes)
            m_pointers.push_back(b.data());
        m_pointers.push_back(nullptr);
    }
    ArgumentVector(const ArgumentVector &) = delete;
    ArgumentVector &operator=(const ArgumentVector &) = delete;

    char *const *data() const { return m_pointers.data(); }
    const char *program() const { return m_pointers.front(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char *> m_pointers;
};

// Runs a program with its output thrown away and measures it, through bench-run (see there
// why the benchmark does not start it itself).
inline Run runProcess(const QStringList &args)
{
    const ArgumentVector argv({QByteArray(VELM_BENCH_RUN_PATH)}, args);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return Run();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    Run run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv.program(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    QByteArray report;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        report.append(buffer, n);
    }
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    const QList<QByteArray> fields = report.trimmed().split(' ');
    if (fields.size() != 4)
        return run;
    run.wallMs = fields.at(0).toDouble();
    run.cpuMs = fields.at(1).toDouble();
    run.peakMiB = fields.at(2).toDouble() / 1024.0;
    run.ok = fields.at(3).toInt() == 0;
    return run;
}

// A program's standard output, untimed (empty when it cannot be run or fails).
inline QByteArray outputOf(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(args.first(), args.mid(1));
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// How `detect` scans the photo at path: "at its own size, WxH" or "reduced to WxH (...)", from
// the detection copy made in a child task (DetectBench.cpp).
QString scanSizeOf(const QString &path);

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs a program three times and reports the median wall time and peak memory under label;
// false, with nothing reported, when a run fails.
inline bool reportMedianOfThreeRuns(const char *label, const QStringList &args)
{
    std::vector<double> wall, peak;
    for (int i = 0; i < 3; ++i) {
        const Run r = runProcess(args);
        if (!r.ok)
            return false;
        wall.push_back(r.wallMs);
        peak.push_back(r.peakMiB);
    }
    char line[128];
    std::snprintf(line, sizeof line, "%s: wall (median of 3)", label);
    report(line, median(wall));
    std::snprintf(line, sizeof line, "%s: peak memory (median of 3)", label);
    std::printf("%-60s %9.1f MiB\n", line, median(peak));
    return true;
}

} // namespace velm::bench
