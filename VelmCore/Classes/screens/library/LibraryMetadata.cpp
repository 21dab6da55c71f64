/*
 * Turns a photo state's face markers, filter id and effect version tags into the dictionary kept
 * in an entry's metadata file, and turns it back again. forNewEntry builds a new dictionary.
 * updated writes the state over a stored one and keeps its other keys. apply reads a dictionary
 * back into a state, with a default for anything missing or of the wrong type. toXml writes a
 * dictionary as an XML property list through libplist, and read loads a file no larger than
 * kMaxFileBytes.
 */
#include "LibraryMetadata.h"

#include "PropertyList.h"
#include "SafeMath.h"

#include <memory>
#include <plist/plist.h>

namespace velm {

namespace {

// Each marker is stored as two keys, the stem plus X and the stem plus Y, such as "eyeLPosX" and
// "eyeLPosY".
struct Marker {
    const char *key;
    QPointF PhotoState::*field;
};

// In the order of the file's description.
const Marker kMarkers[] = {
    {"eyeLPos", &PhotoState::eyeLPos},         {"eyeRPos", &PhotoState::eyeRPos},
    {"mouthPos", &PhotoState::mouthPos},       {"chinPos", &PhotoState::chinPos},
    {"earLPos", &PhotoState::earLPos},         {"earRPos", &PhotoState::earRPos},
    {"eyebrowLPos", &PhotoState::eyebrowLPos}, {"eyebrowRPos", &PhotoState::eyebrowRPos},
    {"nosePos", &PhotoState::nosePos},
};

const QString kFilterId = QStringLiteral("filterId");
const QString kEffectVersion = QStringLiteral("effectVersion");
const QString kEffectVersion2 = QStringLiteral("effectVersion2");

// Writes 18 marker keys and filterId, replacing any keys already there. Because it only
// overwrites, a stored dictionary keeps every key it does not know.
void putMarkers(QVariantMap &dict, const PhotoState &state)
{
    for (const Marker &m : kMarkers) {
        const QPointF p = state.*m.field;
        // Stored in single precision, as the markers always were.
        dict[QLatin1String(m.key) + QLatin1Char('X')] = float(p.x());
        dict[QLatin1String(m.key) + QLatin1Char('Y')] = float(p.y());
    }
    dict[kFilterId] = qint64(state.filterId);
}

// Gives 0 for a missing key or a value that cannot be converted. A string also gives 0, even one
// such as "3" that would parse as a number.
double number(const QVariantMap &dict, const QString &key)
{
    const QVariant v = dict.value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && v.typeId() != QMetaType::QString ? d : 0.0;
}

// Builds the node tree recursively. Each child is handed to its parent dict or array, so freeing
// the root frees the whole tree. Types with no case here are stored as strings.
plist_t toPlist(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toPlist(it.value()));
        return dict;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        const QVariantList list = value.toList();
        for (const QVariant &v : list)
            plist_array_append_item(array, toPlist(v));
        return array;
    }
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // libplist 2.2 keeps signed integers in the same 64 bits.
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Float:
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

} // namespace

QVariantMap LibraryMetadata::forNewEntry(const PhotoState &state)
{
    QVariantMap dict;
    putMarkers(dict, state);
    // effectVersion2 is only written when effectVersion is set, so a state that has only the
    // second tag writes neither.
    if (!state.effectVersion.isNull()) {
        dict[kEffectVersion] = state.effectVersion;
        if (!state.effectVersion2.isNull())
            dict[kEffectVersion2] = state.effectVersion2;
    }
    return dict;
}

// Unlike forNewEntry, each tag is written on its own. A null tag keeps the stored value instead of
// removing it.
QVariantMap LibraryMetadata::updated(QVariantMap stored, const PhotoState &state)
{
    putMarkers(stored, state);
    if (!state.effectVersion.isNull())
        stored[kEffectVersion] = state.effectVersion;
    if (!state.effectVersion2.isNull())
        stored[kEffectVersion2] = state.effectVersion2;
    return stored;
}

void LibraryMetadata::apply(const QVariantMap &dict, PhotoState &state)
{
    for (const Marker &m : kMarkers) {
        const QString base = QLatin1String(m.key);
        state.*m.field = QPointF(float(number(dict, base + QLatin1Char('X'))), float(number(dict, base + QLatin1Char('Y'))));
    }
    state.filterId = toInt<qint32>(number(dict, kFilterId));
    const QVariant v1 = dict.value(kEffectVersion), v2 = dict.value(kEffectVersion2);
    // A tag stored as anything other than a string reads back as a null QString.
    state.effectVersion = v1.typeId() == QMetaType::QString ? v1.toString() : QString();
    state.effectVersion2 = v2.typeId() == QMetaType::QString ? v2.toString() : QString();
}

QByteArray LibraryMetadata::toXml(const QVariantMap &dict)
{
    plist_t root = toPlist(dict);
    char *xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(root, &xml, &len);
    plist_free(root);
    // When libplist produces no XML, the result is an empty array.
    if (!xml)
        return {};
    QByteArray out(xml, qsizetype(len));
    plist_to_xml_free(xml);
    return out;
}

QVariant LibraryMetadata::read(const QString &path, QString *error)
{
    return PropertyList::read(path, error, kMaxFileBytes);
}

} // namespace velm
