// Refusing crafted property lists: the time PropertyList::fromData takes to refuse each, and
// the memory the refusal adds to the process (peak resident size over the input's own), each
// measured in a new process of this program (a child task) so that one input's peak does not
// hide another's.
#include "Bench.h"

#include "HostileFixtures.h"
#include "PropertyList.h"

#include <QDir>
#include <QFile>
#include <sys/resource.h>

using namespace velm;

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct Refusal {
    const char *what;
    std::function<QByteArray()> make;
};

const std::vector<Refusal> &refusals()
{
    static const std::vector<Refusal> cases = {
        {"xml, 600000 levels of <array a=\"/>\">", [] { return test::nestedXmlPlist("<array a=\"/>\">", 600000); }},
        {"xml, 500000 levels of <array a=\"></array>\">",
         [] { return test::nestedXmlPlist("<array a=\"></array>\">", 500000); }},
        {"binary, 100000 deep, 16-byte counts", [] { return test::deepBinaryPlist(100000, 16); }},
        {"binary, 22 levels each referring twice to the next", [] { return test::doublingBinaryPlist(22, 16); }},
        // The slowest refusal: the whole file read before the depth is passed.
        {"xml, 15 MiB of strings, then 65 levels",
         [] {
             return test::nestedXmlPlist("<array>", 1,
                                         QByteArray("<string a=\">\">x</string>").repeated(600000)
                                             + QByteArray("<array>").repeated(65));
         }},
    };
    return cases;
}

// Child task: plist-refusal INDEX.
int refusal(const QStringList &args)
{
    const int index = args.value(0).toInt();
    if (args.size() != 1 || index < 0 || index >= int(refusals().size()))
        return 2;
    const Refusal &r = refusals()[size_t(index)];
    const QByteArray data = r.make();
    const double before = peakMiB();
    QString error;
    bool refused = true;
    const double first = bench::timeMs([&] { refused = !PropertyList::fromData(data, &error).isValid(); });
    const double added = peakMiB() - before;
    const double median = bench::medianMs(5, [&] { PropertyList::fromData(data); });
    char line[200];
    std::snprintf(line, sizeof line, "%s (%.0f KiB), first / median of 5", r.what, data.size() / 1024.0);
    std::printf("%-60s %9.2f / %.2f ms, +%.1f MiB peak, %s: %s\n", line, first, median, added,
                refused ? "refused" : "ACCEPTED", qPrintable(error));
    return 0;
}

void propertyListRefusals()
{
    for (size_t i = 0; i < refusals().size(); ++i) {
        if (!bench::runChild("plist-refusal", {QString::number(i)}))
            std::printf("%s: the run failed\n", refusals()[i].what);
    }
}

// Reading what a saved photo's metadata file may hold: long arrays (libplist keeps them as
// linked lists), and a file far larger than any entry's, which is refused by its size.
void propertyListReads()
{
    for (const quint32 count : {100'000u, 1'000'000u}) {
        const QByteArray data = test::sharedArrayBinaryPlist(count);
        qsizetype items = 0;
        const double ms = bench::medianMs(5, [&] { items = PropertyList::fromData(data).toList().size(); });
        std::printf("%-60s %9.2f ms (median of 5), %lld items\n",
                    qPrintable(QStringLiteral("binary, one array of %1 shared members (%2 KiB)").arg(count).arg(data.size() / 1024)),
                    ms, qlonglong(items));
    }
    // An XML dictionary of 600000 keys, as a metadata file read with the entry's 64 KiB cap.
    QByteArray xml("<plist version=\"1.0\"><dict>");
    for (int i = 0; i < 600000; ++i)
        xml += "<key>k" + QByteArray::number(i) + "</key><true/>";
    xml += "</dict></plist>";
    const QString path = QDir::tempPath() + QStringLiteral("/quandel-bench-metadata.plist");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
            return;
    }
    QString error;
    const double refused = bench::medianMs(5, [&] { PropertyList::read(path, &error, 64 * 1024); });
    std::printf("%-60s %9.3f ms (median of 5): %s\n",
                qPrintable(QStringLiteral("xml metadata of 600000 keys (%1 MiB), 64 KiB cap").arg(xml.size() / 1048576.0, 0, 'f', 1)),
                refused, qPrintable(error));
    QFile::remove(path);
}

} // namespace

VELM_BENCH("plist-refusals", propertyListRefusals);
VELM_BENCH("plist-reads", propertyListReads);
VELM_BENCH_CHILD("plist-refusal", refusal);
