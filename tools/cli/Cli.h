#pragma once
// The command-line front of the engine. Runs without a display.
//
//   quandel-cli caricature PHOTO --markers FILE.json -o OUT.png [--device phone|tablet] [--filter N]
//
// Returns the process exit code; errors are one line on err.
#include <QStringList>
#include <QTextStream>

namespace velm {

class Cli {
public:
    static int run(const QStringList &args, QTextStream &out, QTextStream &err);
};

} // namespace velm
