// Debug lines reach standard error only when the log is verbose; failure lines always do, and
// a capturing sink sees both.
#include "Log.h"

#include <QLoggingCategory>
#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velm;

namespace {

// What the calls wrote to standard error (the descriptor is pointed at a file meanwhile).
template <typename F>
std::string standardErrorOf(F &&calls)
{
    // The temporary file is removed when it goes out of scope; if it cannot be opened, the calls
    // are never run and the returned text matches no expected row.
    QTemporaryFile file;
    if (!file.open())
        return "<no temporary file>";
    // Flushing before the swap keeps earlier buffered output out of the file. Flushing after it
    // pushes the calls' own buffered lines into the file before standard error is pointed back.
    std::fflush(stderr);
    // dup keeps the real standard error open under another descriptor, so that dup2 can restore
    // descriptor 2 once the calls are done.
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    calls();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Lines written through descriptor 2 leave the shared offset at the end, so the file is read
    // again from its start.
    file.seek(0);
    return file.readAll().toStdString();
}

} // namespace

TEST(Log, StandardErrorCarriesOnlyWarningsUnlessVerbose)
{
    // The verbose flag is global, so it is put back after the rows and later tests see it as it
    // was.
    const bool wasVerbose = Log::isVerbose();
    struct Row {
        const char *what;
        bool verbose;
        const char *rules;
        std::string expected;
    } rows[] = {
        {"by default", false, "", "quandel: cannot write x\n"},
        {"QUANDEL_VERBOSE", true, "",
         "quandel: update alert: no content server configured\nquandel: cannot write x\nquandel: scale --> 0.416667\n"},
        {"Qt's rules, info", false, "quandel.log.info=true",
         "quandel: update alert: no content server configured\nquandel: cannot write x\n"},
        {"Qt's rules, all", false, "quandel.log=true",
         "quandel: update alert: no content server configured\nquandel: cannot write x\nquandel: scale --> 0.416667\n"},
    };
    // Each row replaces both the verbose flag and Qt's rules. Failure lines appear in every row.
    // Plain lines appear when verbose or with info enabled. Debug lines appear only when verbose
    // or with the whole category enabled.
    for (const Row &r : rows) {
        Log::setVerbose(r.verbose);
        QLoggingCategory::setFilterRules(QString::fromLatin1(r.rules));
        const std::string err = standardErrorOf([] {
            Log::write(QStringLiteral("update alert: no content server configured"));
            Log::warning(QStringLiteral("cannot write x"));
            Log::debug(QStringLiteral("scale --> 0.416667"));
        });
        EXPECT_EQ(err, r.expected) << r.what;
    }
    QLoggingCategory::setFilterRules(QString());
    Log::setVerbose(wasVerbose);
}

TEST(Log, SinkReceivesDebugLinesEvenWhenQuiet)
{
    const bool wasVerbose = Log::isVerbose();
    Log::setVerbose(false);
    QStringList lines;
    // setSink hands back the sink it replaces, so the earlier one can be restored afterwards.
    const Log::Sink previous = Log::setSink([&](const QString &l) { lines.append(l); });
    const std::string err = standardErrorOf([] { Log::debug(QStringLiteral("diff -50")); });
    Log::setSink(previous);
    Log::setVerbose(wasVerbose);
    EXPECT_EQ(lines, QStringList{QStringLiteral("diff -50")});
    // Even though the sink saw the debug line, the quiet log wrote nothing to standard error.
    EXPECT_EQ(err, "");
}
