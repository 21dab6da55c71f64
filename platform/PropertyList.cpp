#include "PropertyList.h"

#include "PropertyListShape.h"
#include "RegularFile.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <plist/plist.h>

namespace velm {

namespace {

// Deeper nesting is refused, so a hostile file cannot exhaust the stack; the depth and the
// node count are checked on the bytes, before libplist parses them (PropertyListShape.h): its
// parsers and its tree destructor recurse once a level, its binary parser slows with the square
// of the depth and copies a shared object once for every reference to it.
constexpr int kMaxDepth = PropertyList::kMaxDepth;

// Whether a string or key node holds a NUL character. libplist keeps strings and keys with
// their length, but its getters assert that the length is the C string length, which aborts
// the process (release builds too). A string is read with its length; a key has no such
// getter, so the key alone is written as XML, which copies it byte for byte with its length.
bool holdsNul(plist_t node)
{
    if (plist_get_node_type(node) == PLIST_STRING) {
        uint64_t length = 0;
        const char *s = plist_get_string_ptr(node, &length);
        return s && std::memchr(s, 0, size_t(length)) != nullptr;
    }
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (!xml)
        return true;
    const bool found = std::memchr(xml, 0, length) != nullptr;
    plist_to_xml_free(xml);
    return found;
}

QString takeString(char *s)
{
    const QString out = s ? QString::fromUtf8(s) : QString();
    std::free(s);
    return out;
}

enum class Refusal { None, TooDeep, Nul };

QVariant toVariant(plist_t node, int depth, Refusal *refusal)
{
    if (*refusal != Refusal::None)
        return {};
    if (depth > kMaxDepth) {
        *refusal = Refusal::TooDeep;
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            plist_t value = nullptr;
            plist_dict_next_item(node, it, nullptr, &value);
            if (!value)
                break;
            const plist_t keyNode = plist_dict_item_get_key(value);
            if (!keyNode || holdsNul(keyNode)) {
                *refusal = Refusal::Nul;
                break;
            }
            char *key = nullptr;
            plist_get_key_val(keyNode, &key);
            const QString k = takeString(key);
            map.insert(k, toVariant(value, depth + 1, refusal));
        }
        std::free(it);
        return map;
    }
    case PLIST_ARRAY: {
        // Walked with the iterator: libplist keeps an array as a linked list, and reading item
        // i by index walks i nodes, which makes a long array quadratic.
        QVariantList list;
        list.reserve(qsizetype(plist_array_get_size(node)));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item || *refusal != Refusal::None)
                break;
            list.append(toVariant(item, depth + 1, refusal));
        }
        std::free(it);
        return list;
    }
    case PLIST_STRING: {
        if (holdsNul(node)) {
            *refusal = Refusal::Nul;
            return {};
        }
        uint64_t length = 0;
        const char *s = plist_get_string_ptr(node, &length);
        return s ? QString::fromUtf8(s, qsizetype(length)) : QString();
    }
    case PLIST_KEY: {
        if (holdsNul(node)) {
            *refusal = Refusal::Nul;
            return {};
        }
        char *s = nullptr;
        plist_get_key_val(node, &s);
        return takeString(s);
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 bits; negative values come back two's-complement.
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return qint64(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        const QByteArray out(bytes, qsizetype(length));
        std::free(bytes);
        return out;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Property-list dates count from 1 January 2001.
        const QDateTime epoch2001(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
        return epoch2001.addMSecs(qint64(sec) * 1000 + usec / 1000);
    }
    default:
        return {};
    }
}

} // namespace

QVariant PropertyList::fromData(const QByteArray &data, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QVariant();
    };
    if (data.isEmpty())
        return fail(QStringLiteral("empty property list"));
    if (data.size() > kMaxFileBytes)
        return fail(QStringLiteral("property list too large"));
    switch (measurePropertyList(data, kMaxDepth, PropertyList::maxNodes(data.size())).verdict) {
    case PropertyListShape::Verdict::TooDeep:
        return fail(QStringLiteral("property list nested too deeply"));
    case PropertyListShape::Verdict::TooLarge:
        return fail(QStringLiteral("property list repeats its objects too often"));
    case PropertyListShape::Verdict::Malformed:
        return fail(QStringLiteral("malformed property list"));
    case PropertyListShape::Verdict::Fine:
        break;
    }
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    if (!root)
        return fail(QStringLiteral("malformed property list"));
    const plist_type rootType = plist_get_node_type(root);
    if (rootType == PLIST_UID || rootType == PLIST_KEY || rootType == PLIST_NONE) {
        plist_free(root);
        return fail(QStringLiteral("property list root is not a value (a UID or a bare key)"));
    }
    Refusal refusal = Refusal::None;
    const QVariant value = toVariant(root, 0, &refusal);
    plist_free(root);
    if (refusal == Refusal::Nul)
        return fail(QStringLiteral("property list string or key holds a NUL character"));
    if (refusal == Refusal::TooDeep)
        return fail(QStringLiteral("property list nested too deeply"));
    return value;
}

QVariant PropertyList::read(const QString &path, QString *error, qint64 maxBytes)
{
    QByteArray bytes;
    QString why;
    if (!RegularFile::read(path, std::min(maxBytes, kMaxFileBytes), &bytes, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return {};
    }
    const QVariant value = fromData(bytes, &why);
    if (!value.isValid() && error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return value;
}

} // namespace velm
