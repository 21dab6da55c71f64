// Photo bytes: the format check, the declared-size guard and the decoders behind them.
#include "Image.h"
#include "PhotoFormat.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The image plugins are found through the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)velm::PhotoFormat::inspect(bytes);
    (void)velm::PhotoFormat::jpegReachesEnd(bytes);
    (void)velm::PhotoFormat::pngIsWhole(bytes);
    QString error;
    // A lower pixel cap than the app's keeps each run small; the guard is the same code.
    const velm::Image image = velm::Image::fromData(bytes, &error, 4'000'000);
    if (image.isNull() && error.isEmpty())
        __builtin_trap(); // every refusal says why
    return 0;
}
