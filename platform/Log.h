#pragma once
// The system log: one line per failure, no levels. Tests can capture the lines.
//
// Debug lines (figures a developer traces, such as a chosen scale) go through debug(): a
// capturing sink receives them like any line, but standard error shows them only when the log
// is verbose (QUANDEL_VERBOSE set to a non-empty value other than "0", or setVerbose(true)).
//
// Thread safety: write and debug may be called from any thread.
#include <QString>
#include <functional>

namespace velm {

class Log {
public:
    static void write(const QString &line);
    static void debug(const QString &line);
    // Replaces the sink (nullptr: standard error). Returns the previous one.
    using Sink = std::function<void(const QString &)>;
    static Sink setSink(Sink sink);
    static bool isVerbose();
    static void setVerbose(bool verbose);
};

} // namespace velm
