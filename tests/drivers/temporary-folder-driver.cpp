// A run of the app as far as its private temporary folder goes: makes the folder, puts a copy
// of a picked photo in it ("original.jpg"), prints the folder's path, then waits to be killed
// (or for its standard input to close, when it ends normally).
//
//   temporary-folder-driver
#include "TemporaryFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

using namespace velm;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QFile copy(TemporaryFolder::filePath(QStringLiteral("original.jpg")));
    if (!copy.open(QIODevice::WriteOnly) || copy.write("a picked photo") < 0)
        return 1;
    copy.close();
    std::printf("%s\n", qPrintable(TemporaryFolder::path()));
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return 0;
}
