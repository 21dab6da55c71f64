// Property lists, XML and binary, through libplist into Qt values.
#include "PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QVariant value = velm::PropertyList::fromData(bytes, &error);
    if (!value.isValid() && error.isEmpty())
        __builtin_trap(); // every refusal says why
    return 0;
}
