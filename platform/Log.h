#pragma once
// The system log, in three kinds of line:
//
//   write    what the app notes for whoever reads its log: a request that failed, a fallback
//            taken, a diagnostic figure. Normal use writes many (no content server, no cached
//            banner...), so standard error shows them only when the log is verbose:
//            QUANDEL_VERBOSE set to a non-empty value other than "0", setVerbose(true), or the
//            logging category "quandel.log" enabled for info through Qt's rules
//            (QT_LOGGING_RULES="quandel.log.info=true").
//   warning  a real error or warning: something the app needed failed (a file it could not
//            write, a render that failed, a broken bundle). Always on standard error.
//   debug    figures a developer traces (a chosen scale); shown like write lines, or with
//            "quandel.log.debug=true".
//
// A capturing sink receives every line, whatever its kind. Lines on standard error start with
// "quandel: ".
//
// Thread safety: write, warning and debug may be called from any thread.
#include <QString>
#include <functional>

namespace velm {

class Log {
public:
    static void write(const QString &line);
    static void warning(const QString &line);
    static void debug(const QString &line);
    // Replaces the sink (nullptr: standard error). Returns the previous one.
    using Sink = std::function<void(const QString &)>;
    static Sink setSink(Sink sink);
    static bool isVerbose();
    static void setVerbose(bool verbose);
};

} // namespace velm
