#pragma once
// Runs the command line in-process and keeps what it printed.
#include "Cli.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace velm::test {

struct CliResult {
    int code;
    QString out, err;
};

inline CliResult runCli(const QStringList &args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = Cli::run(QStringList{QStringLiteral("quandel-cli")} + args, o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}

} // namespace velm::test
