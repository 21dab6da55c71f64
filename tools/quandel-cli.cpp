// Command-line front of the engine: runs a caricature on a photo without a display.
#include "Cli.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // No display is needed: images, settings and EGL all work from a core application.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return velm::Cli::run(app.arguments(), out, err);
}
