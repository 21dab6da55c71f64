// quandel-bench [FILTER]: runs the registered benchmarks and prints their figures, then the
// process's peak memory. quandel-bench --child NAME ARGUMENT... runs one child task (Bench.h).
#include "Bench.h"
#include "Process.h"

#include "MainThread.h"
#include "ProcessMemory.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cerrno>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace velm::bench {
std::vector<Case> &registry()
{
    static std::vector<Case> cases;
    return cases;
}

std::vector<ChildTask> &childTasks()
{
    static std::vector<ChildTask> tasks;
    return tasks;
}

bool runChild(const char *name, const QStringList &args)
{
    const ArgumentVector argv({QFile::encodeName(QCoreApplication::applicationFilePath()), "--child", name}, args);
    // The child's lines come after the ones printed so far.
    std::fflush(stdout);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv.program(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) != pid) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace velm::bench

int main(int argc, char **argv)
{
    // As in the app and the command line: image buffers are reused between runs.
    velm::ProcessMemory::keepImageBuffers();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0) {
        QStringList args;
        for (int i = 3; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        for (const auto &task : velm::bench::childTasks()) {
            if (qstrcmp(task.name, argv[2]) == 0) {
                const int status = task.run(args);
                std::fflush(stdout);
                return status;
            }
        }
        std::fprintf(stderr, "quandel-bench: no child task %s\n", argv[2]);
        return 2;
    }
    QTemporaryDir settingsDir;
    velm::Settings::setFilePath(settingsDir.path() + QStringLiteral("/bench.conf"));
    velm::MainThread::setDispatcher(std::make_shared<velm::ManualDispatcher>());
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const auto &c : velm::bench::registry()) {
        if (!filter.isEmpty() && !QString::fromLatin1(c.name).contains(filter))
            continue;
        std::printf("== %s\n", c.name);
        c.run();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-60s %9.1f MiB\n", "peak memory (max RSS)", usage.ru_maxrss / 1024.0);
    return 0;
}
