// Flips the mouth-variant setting N times in a settings file, as each caricature run does,
// and prints each variant it got, one a line.
//
//   settings-update-driver SETTINGS_FILE N
#include "Settings.h"

#include <QCoreApplication>
#include <cstdio>

using namespace velm;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    Settings::setFilePath(QString::fromLocal8Bit(argv[1]));
    const int n = std::atoi(argv[2]);
    for (int i = 0; i < n; ++i) {
        const int v = Settings::update(QStringLiteral("quandelTransformationVersion"), [](const QVariant &stored) {
                          return QVariant(stored.isValid() && stored.toInt() == 0 ? 1 : 0);
                      }).toInt();
        std::printf("%d\n", v);
    }
    std::fflush(stdout);
    return 0;
}
