// Command-line front of the engine: runs a caricature on a photo without a display.
#include "Cli.h"
#include "ProcessMemory.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    velm::ProcessMemory::keepImageBuffers();
    // No display is needed: images, settings and EGL all work from a core application.
    QCoreApplication app(argc, argv);
    int code = 0;
    {
        QTextStream out(stdout), err(stderr);
        code = velm::Cli::run(app.arguments(), out, err);
    }
    // Everything the command leaves behind is on disk by now: the output through an atomic
    // save, settings through their own synced writes. Tearing down the GL driver's and the
    // engine's threads one by one would only add a tenth of a second to every run.
    std::fflush(nullptr);
    std::_Exit(code);
}
