// Command-line front of the engine: runs a caricature on a photo without a display.
#include "Cli.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    // No window is ever shown; the offscreen platform lets Qt's image code run anywhere.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return velm::Cli::run(app.arguments(), out, err);
}
