// A saved photo's metadata file, read as the library reads it, applied to a photo state and
// written back.
#include "LibraryMetadata.h"
#include "PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVariant stored = velm::PropertyList::fromData(bytes);
    if (stored.typeId() != QMetaType::QVariantMap)
        return 0;
    velm::PhotoState state;
    velm::LibraryMetadata::apply(stored.toMap(), state);
    const QByteArray rewritten = velm::LibraryMetadata::toXml(velm::LibraryMetadata::updated(stored.toMap(), state));
    // What the library writes, it reads back.
    if (velm::PropertyList::fromData(rewritten).typeId() != QMetaType::QVariantMap)
        __builtin_trap();
    return 0;
}
