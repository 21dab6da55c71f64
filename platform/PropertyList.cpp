#include "PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>
#include <plist/plist.h>

namespace velm {

namespace {

// Deeper nesting than this is refused, so a hostile file cannot exhaust the stack. The depth
// is checked on the bytes, before libplist parses them: its parsers and its tree destructor
// recurse once a level, and its binary parser slows with the square of the depth.
constexpr int kMaxDepth = 64;

// Big-endian unsigned integer of n bytes (n <= 8) at p.
quint64 readBigEndian(const uchar *p, int n)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

enum class Nesting { Fine, TooDeep, TooLarge, Malformed };

// A binary property list: a table of objects, each array, set or dictionary naming its members
// by index. Walked without recursion; every object is visited once, with the height of its
// subtree and the number of nodes it becomes kept, so a cycle is found and objects shared by
// many containers cost nothing more here. libplist copies a shared object once for every
// reference, so a few hundred bytes could otherwise become billions of nodes: a tree larger
// than one node per byte of the file (and a little) is refused.
Nesting binaryNesting(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint64 size = quint64(data.size());
    if (size < 8 + 32)
        return Nesting::Malformed;
    const uchar *trailer = bytes + size - 32;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = readBigEndian(trailer + 8, 8);
    const quint64 top = readBigEndian(trailer + 16, 8);
    const quint64 table = readBigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count
        || table >= size - 32 || count > (size - 32 - table) / quint64(offsetSize))
        return Nesting::Malformed;

    struct Members {
        quint64 first = 0;  // byte offset of the first member index
        quint64 count = 0;  // member indexes (keys and values of a dictionary)
    };
    // The member list of object i; none for a value that is not a container (or a container
    // whose list lies outside the data, which libplist refuses).
    auto membersOf = [&](quint64 i) {
        Members m;
        const quint64 at = readBigEndian(bytes + table + i * quint64(offsetSize), offsetSize);
        if (at >= size)
            return m;
        const uchar marker = bytes[at];
        const uchar type = marker & 0xF0;
        if (type != 0xA0 && type != 0xC0 && type != 0xD0)
            return m;
        quint64 n = marker & 0x0F;
        quint64 p = at + 1;
        if (n == 0x0F) {
            if (p >= size || (bytes[p] & 0xF0) != 0x10 || (bytes[p] & 0x0F) > 3)
                return m;
            const int width = 1 << (bytes[p] & 0x0F);
            if (p + 1 + quint64(width) > size)
                return m;
            n = readBigEndian(bytes + p + 1, width);
            p += 1 + quint64(width);
        }
        if (type == 0xD0)
            n *= 2;
        if (n == 0 || n > (size - p) / quint64(refSize))
            return m;
        m.first = p;
        m.count = n;
        return m;
    };

    const quint64 maxNodes = size + 4096;
    enum : uchar { New, Open, Done };
    std::vector<uchar> state(count, New);
    std::vector<uchar> height(count, 0);   // of a Done object, at most kMaxDepth
    std::vector<quint32> nodes(count, 1);  // of a Done object, at most maxNodes
    struct Frame {
        quint64 object;
        Members members;
        quint64 next = 0;
        int height = 0;
        quint64 nodes = 1;
    };
    std::vector<Frame> stack;
    // Enters object i at depth d; false when the tree would be too deep.
    auto enter = [&](quint64 i, int d) {
        if (d > kMaxDepth)
            return false;
        if (state[i] == Done)
            return d + height[i] <= kMaxDepth;
        const Members m = membersOf(i);
        if (m.count == 0) {
            state[i] = Done;
            return true;
        }
        state[i] = Open;
        stack.push_back(Frame{i, m, 0, 0});
        return true;
    };
    if (!enter(top, 0))
        return Nesting::TooDeep;
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next == f.members.count) {
            const int h = f.height;
            const quint64 n = f.nodes;
            state[f.object] = Done;
            height[f.object] = uchar(h);
            nodes[f.object] = quint32(n);
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().height = std::max(stack.back().height, h + 1);
                if ((stack.back().nodes += n) > maxNodes)
                    return Nesting::TooLarge;
            }
            continue;
        }
        const quint64 child = readBigEndian(bytes + f.members.first + f.next * quint64(refSize), refSize);
        ++f.next;
        if (child >= count)
            continue;  // libplist refuses the index
        if (state[child] == Open)
            return Nesting::TooDeep;  // a cycle: endless nesting
        const int depth = int(stack.size());
        if (state[child] == Done) {
            f.height = std::max(f.height, height[child] + 1);
            if ((f.nodes += nodes[child]) > maxNodes)
                return Nesting::TooLarge;
        } else if (membersOf(child).count == 0) {
            f.height = std::max(f.height, 1);
            if (++f.nodes > maxNodes)
                return Nesting::TooLarge;
        }
        if (!enter(child, depth))
            return Nesting::TooDeep;
    }
    return Nesting::Fine;
}

// An XML property list: the nesting of its array and dict elements, comments, processing
// instructions, declarations and character data skipped.
Nesting xmlNesting(const QByteArray &data)
{
    const char *p = data.constData();
    const char *end = p + data.size();
    auto skipPast = [&](const char *q, const char *marker) {
        const qsizetype n = qsizetype(std::strlen(marker));
        const QByteArrayView rest(q, end - q);
        const qsizetype at = rest.indexOf(QByteArrayView(marker, n));
        return at < 0 ? end : q + at + n;
    };
    int containers = 0;
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            break;
        const QByteArrayView rest(p, end - p);
        if (rest.startsWith("<!--")) {
            p = skipPast(p + 4, "-->");
            continue;
        }
        if (rest.startsWith("<![CDATA[")) {
            p = skipPast(p + 9, "]]>");
            continue;
        }
        if (rest.startsWith("<?")) {
            p = skipPast(p + 2, "?>");
            continue;
        }
        if (rest.startsWith("<!")) {
            p = skipPast(p + 2, ">");
            continue;
        }
        const bool closing = rest.size() > 1 && p[1] == '/';
        const char *name = p + (closing ? 2 : 1);
        const char *q = name;
        while (q < end && *q != '>' && *q != '/' && *q != ' ' && *q != '\t' && *q != '\n' && *q != '\r')
            ++q;
        const QByteArrayView tag(name, q - name);
        const char *close = static_cast<const char *>(std::memchr(q, '>', size_t(end - q)));
        const bool selfClosing = close && close > p && close[-1] == '/';
        p = close ? close + 1 : end;
        if (tag.compare("array", Qt::CaseInsensitive) != 0 && tag.compare("dict", Qt::CaseInsensitive) != 0)
            continue;
        if (closing) {
            containers = std::max(0, containers - 1);
        } else if (!selfClosing) {
            // The innermost container sits one level above its members.
            if (++containers - 1 > kMaxDepth)
                return Nesting::TooDeep;
        }
    }
    return Nesting::Fine;
}

Nesting nesting(const QByteArray &data)
{
    return data.startsWith("bplist") ? binaryNesting(data) : xmlNesting(data);
}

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
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1, refusal));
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
    switch (nesting(data)) {
    case Nesting::TooDeep:
        return fail(QStringLiteral("property list nested too deeply"));
    case Nesting::TooLarge:
        return fail(QStringLiteral("property list repeats its objects too often"));
    case Nesting::Malformed:
        return fail(QStringLiteral("malformed property list"));
    case Nesting::Fine:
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

QVariant PropertyList::read(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return {};
    }
    if (file.size() > kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("%1: property list too large").arg(path);
        return {};
    }
    QString why;
    const QVariant value = fromData(file.readAll(), &why);
    if (!value.isValid() && error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return value;
}

} // namespace velm
