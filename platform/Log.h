#pragma once
// The system log: one line per failure, no levels. Tests can capture the lines.
//
// Thread safety: write may be called from any thread.
#include <QString>
#include <functional>

namespace velm {

class Log {
public:
    static void write(const QString &line);
    // Replaces the sink (nullptr: standard error). Returns the previous one.
    using Sink = std::function<void(const QString &)>;
    static Sink setSink(Sink sink);
};

} // namespace velm
