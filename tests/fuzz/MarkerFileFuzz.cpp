// The command line's marker file (JSON).
#include "MarkerFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    velm::PhotoState state;
    QString error;
    if (!velm::MarkerFile::parse(bytes, QSizeF(640, 960), &state, &error) && error.isEmpty())
        __builtin_trap(); // every refusal says why
    return 0;
}
