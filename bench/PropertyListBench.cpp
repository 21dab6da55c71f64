// Refusing crafted property lists: the time PropertyList::fromData takes to refuse each, and
// the memory the refusal adds to the process (peak resident size over the input's own), each
// measured in a child process of its own so that one input's peak does not hide another's.
#include "Bench.h"

#include "HostileFixtures.h"
#include "PropertyList.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velm;

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void refusal(const char *what, const std::function<QByteArray()> &make)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray data = make();
        const double before = peakMiB();
        QString error;
        bool refused = true;
        const double first = bench::timeMs([&] { refused = !PropertyList::fromData(data, &error).isValid(); });
        const double added = peakMiB() - before;
        const double median = bench::medianMs(5, [&] { PropertyList::fromData(data); });
        char line[200];
        std::snprintf(line, sizeof line, "%s (%.0f KiB), first / median of 5", what, data.size() / 1024.0);
        std::printf("%-60s %9.2f / %.2f ms, +%.1f MiB peak, %s: %s\n", line, first, median, added,
                    refused ? "refused" : "ACCEPTED", qPrintable(error));
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

void propertyListRefusals()
{
    refusal("xml, 600000 levels of <array a=\"/>\">",
            [] { return test::nestedXmlPlist("<array a=\"/>\">", 600000); });
    refusal("xml, 500000 levels of <array a=\"></array>\">",
            [] { return test::nestedXmlPlist("<array a=\"></array>\">", 500000); });
    refusal("binary, 100000 deep, 16-byte counts", [] { return test::deepBinaryPlist(100000, 16); });
    refusal("binary, 22 levels each referring twice to the next", [] { return test::doublingBinaryPlist(22, 16); });
    // The slowest refusal: the whole file read before the depth is passed.
    refusal("xml, 15 MiB of strings, then 65 levels", [] {
        return test::nestedXmlPlist("<array>", 1,
                                    QByteArray("<string a=\">\">x</string>").repeated(600000)
                                        + QByteArray("<array>").repeated(65));
    });
}

} // namespace

VELM_BENCH("plist-refusals", propertyListRefusals);
