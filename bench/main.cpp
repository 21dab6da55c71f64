// quandel-bench [FILTER]: runs the registered benchmarks and prints their figures, then the
// process's peak memory.
#include "Bench.h"

#include "MainThread.h"
#include "ProcessMemory.h"
#include "Settings.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <sys/resource.h>

namespace velm::bench {
std::vector<Case> &registry()
{
    static std::vector<Case> cases;
    return cases;
}
} // namespace velm::bench

int main(int argc, char **argv)
{
    // As in the app and the command line: image buffers are reused between runs.
    velm::ProcessMemory::keepImageBuffers();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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
