#include "PropertyListShape.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstring>
#include <vector>

namespace velm {

namespace {

using Verdict = PropertyListShape::Verdict;

// ---- Binary ----

// An unsigned big-endian integer of width bytes at p, read as libplist reads it: a width over
// 8 bytes counts by its last 8.
quint64 readUInt(const uchar *p, quint64 width)
{
    if (width > 8) {
        p += width - 8;
        width = 8;
    }
    quint64 v = 0;
    for (quint64 i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

class BinaryShape {
public:
    BinaryShape(const QByteArray &data, int maxDepth, quint64 maxNodes)
        : bytes_(reinterpret_cast<const uchar *>(data.constData())), size_(quint64(data.size())),
          maxDepth_(maxDepth), maxNodes_(maxNodes)
    {
    }

    PropertyListShape run();

private:
    // An object as libplist reads it from its header byte: a container's member references
    // (a dictionary's keys, then as many values) or a leaf.
    struct Object {
        bool malformed = false;
        bool container = false;
        bool dictionary = false;
        bool string = false;    // ASCII or UTF-16 string: the only kind of dictionary key
        quint64 members = 0;    // entries (a dictionary's pairs)
        quint64 refs = 0;       // byte offset of the first member reference
    };
    struct Frame {
        quint64 index;
        Object object;
        quint64 next = 0;       // the entry to visit next
        bool valueNext = false; // a dictionary's entry: its key visited, its value next
        int depth;
        int reach;              // the deepest node of the subtree so far
        quint64 firstNode;      // the node counter when the object was entered
        bool badKey = false;    // a container used as a key: refused once it has been built
    };

    Object objectAt(quint64 at) const;
    quint64 refAt(quint64 at) const { return readUInt(bytes_ + at, refSize_); }
    // Visits object index at depth as libplist's parse of one reference: false once decided.
    bool visit(quint64 index, int depth, bool asKey);
    PropertyListShape stop(Verdict v) const { return {v, deepest_, nodes_}; }
    // A node of the tree at this depth, in the subtree of every open container.
    void reach(int depth)
    {
        deepest_ = std::max(deepest_, depth);
        if (!stack_.empty())
            stack_.back().reach = std::max(stack_.back().reach, depth);
    }

    const uchar *bytes_;
    quint64 size_;
    int maxDepth_;
    quint64 maxNodes_;
    quint64 offsetSize_ = 0, refSize_ = 0, count_ = 0, table_ = 0;
    enum : uchar { New, Open, Done };
    std::vector<uchar> state_;
    std::vector<quint16> height_;  // of a Done container
    std::vector<quint32> size_of_; // nodes of a Done container's subtree
    std::vector<Frame> stack_;
    int deepest_ = 0;
    quint64 nodes_ = 0;
    Verdict verdict_ = Verdict::Fine;
};

BinaryShape::Object BinaryShape::objectAt(quint64 at) const
{
    Object o;
    const uchar marker = bytes_[at];
    const uchar type = marker & 0xF0;
    o.string = type == 0x50 || type == 0x60;
    // Arrays (0xA), sets (0xC, read as arrays) and dictionaries (0xD).
    if (type != 0xA0 && type != 0xC0 && type != 0xD0)
        return o;
    o.container = true;
    o.dictionary = type == 0xD0;
    quint64 n = marker & 0x0F;
    quint64 p = at + 1;  // below the offset table, as at is
    if (n == 0x0F) {
        // The count follows as an integer object of 1 << k bytes, k up to 15.
        if ((bytes_[p] & 0xF0) != 0x10) {
            o.malformed = true;
            return o;
        }
        const quint64 width = quint64(1) << (bytes_[p] & 0x0F);
        ++p;
        if (width > table_ - p) {
            o.malformed = true;
            return o;
        }
        n = readUInt(bytes_ + p, width);
        p += width;
    }
    // Every member reference lies before the offset table.
    const quint64 perEntry = o.dictionary ? 2 * refSize_ : refSize_;
    if (n > (table_ - p) / perEntry) {
        o.malformed = true;
        return o;
    }
    o.members = n;
    o.refs = p;
    return o;
}

bool BinaryShape::visit(quint64 index, int depth, bool asKey)
{
    if (index >= count_) {
        verdict_ = Verdict::Malformed;
        return false;
    }
    const quint64 at = readUInt(bytes_ + table_ + index * offsetSize_, offsetSize_);
    if (at >= table_) {
        verdict_ = Verdict::Malformed;
        return false;
    }
    deepest_ = std::max(deepest_, depth);
    if (depth > maxDepth_) {
        verdict_ = Verdict::TooDeep;
        return false;
    }
    if (state_[index] == Open) {
        verdict_ = Verdict::Malformed;  // a cycle, which libplist refuses
        return false;
    }
    if (state_[index] == Done) {
        reach(depth + height_[index]);
        nodes_ += size_of_[index];
        if (depth + height_[index] > maxDepth_) {
            verdict_ = Verdict::TooDeep;
            return false;
        }
        if (nodes_ > maxNodes_) {
            verdict_ = Verdict::TooLarge;
            return false;
        }
        if (asKey) {
            verdict_ = Verdict::Malformed;  // a container as a key
            return false;
        }
        return true;
    }
    const Object o = objectAt(at);
    if (o.malformed || (asKey && !o.container && !o.string)) {
        verdict_ = Verdict::Malformed;
        return false;
    }
    if (++nodes_ > maxNodes_) {
        verdict_ = Verdict::TooLarge;
        return false;
    }
    reach(depth);
    if (!o.container)
        return true;
    state_[index] = Open;
    stack_.push_back(Frame{index, o, 0, false, depth, depth, nodes_ - 1, asKey});
    return true;
}

PropertyListShape BinaryShape::run()
{
    // The trailer: 6 unused bytes, the offset and reference widths, then the object count, the
    // root's index and the offset table's position, 8 bytes each.
    if (size_ < 8 + 32)
        return stop(Verdict::Malformed);
    const uchar *trailer = bytes_ + size_ - 32;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    count_ = readUInt(trailer + 8, 8);
    const quint64 top = readUInt(trailer + 16, 8);
    table_ = readUInt(trailer + 24, 8);
    if (offsetSize_ == 0 || refSize_ == 0 || count_ == 0 || top >= count_ || table_ < 8 || table_ >= size_ - 32
        || count_ > (size_ - 32 - table_) / offsetSize_)
        return stop(Verdict::Malformed);
    state_.assign(count_, New);
    height_.assign(count_, 0);
    size_of_.assign(count_, 0);

    if (!visit(top, 0, false))
        return stop(verdict_);
    while (!stack_.empty()) {
        Frame &f = stack_.back();
        if (f.next == f.object.members) {
            if (f.badKey)
                return stop(Verdict::Malformed);
            state_[f.index] = Done;
            height_[f.index] = quint16(f.reach - f.depth);
            size_of_[f.index] = quint32(nodes_ - f.firstNode);
            const int reach = f.reach;
            stack_.pop_back();
            if (!stack_.empty())
                stack_.back().reach = std::max(stack_.back().reach, reach);
            continue;
        }
        const int depth = f.depth + 1;
        if (!f.object.dictionary) {
            const quint64 member = refAt(f.object.refs + f.next * refSize_);
            ++f.next;
            if (!visit(member, depth, false))
                return stop(verdict_);
            continue;
        }
        // A dictionary's entry: libplist checks both indexes, then builds the key, then the value.
        const quint64 key = refAt(f.object.refs + f.next * refSize_);
        const quint64 value = refAt(f.object.refs + (f.object.members + f.next) * refSize_);
        if (key >= count_ || value >= count_)
            return stop(Verdict::Malformed);
        const bool valueNext = f.valueNext;
        f.valueNext = !valueNext;
        if (valueNext)
            ++f.next;
        if (!visit(valueNext ? value : key, depth, !valueNext))
            return stop(verdict_);
    }
    return stop(Verdict::Fine);
}

// ---- XML ----

class XmlShape {
public:
    XmlShape(const QByteArray &data, int maxDepth, quint64 maxNodes)
        : pos_(data.constData()), end_(data.constData() + data.size()), maxDepth_(maxDepth),
          maxNodes_(maxNodes)
    {
    }

    PropertyListShape run();

private:
    enum Kind : uchar { Plist, Array, Dict };

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void skipSpace()
    {
        while (pos_ < end_ && isSpace(*pos_))
            ++pos_;
    }
    // To the next of chars (NUL not among them), or the end; with quotes, none inside a pair
    // of double quotes.
    void findNext(const char *chars, bool quotes)
    {
        bool quoted = false;
        for (; pos_ < end_; ++pos_) {
            if (quotes && *pos_ == '"')
                quoted = !quoted;
            if (!quoted && *pos_ != '\0' && std::strchr(chars, *pos_))
                return;
        }
    }
    // To marker, true when found. With quotes, none inside double quotes is taken, except at
    // the very end of the data, where libplist looks without them.
    bool findMarker(const char *marker, bool quotes)
    {
        const qsizetype n = qsizetype(std::strlen(marker));
        bool quoted = false;
        while (end_ - pos_ > n) {
            if (quotes && *pos_ == '"')
                quoted = !quoted;
            if (!quoted && std::memcmp(pos_, marker, size_t(n)) == 0)
                return true;
            ++pos_;
        }
        return end_ - pos_ >= n && std::memcmp(pos_, marker, size_t(n)) == 0;
    }
    bool skipLeafContent(QByteArrayView name, qsizetype tagLength);
    PropertyListShape stop(Verdict v) const { return {v, deepest_, nodes_}; }

    const char *pos_;
    const char *end_;
    int maxDepth_;
    quint64 maxNodes_;
    int deepest_ = 0;
    quint64 nodes_ = 0;
};

// The text of a value element up to and past its end tag: character data, comments and CDATA
// sections, then "</" and the element's name compared as libplist does (over the name's length
// as written, the name ending at a NUL), spaces and '>'.
bool XmlShape::skipLeafContent(QByteArrayView name, qsizetype tagLength)
{
    for (;;) {
        const void *lt = std::memchr(pos_, '<', size_t(end_ - pos_));
        if (!lt)
            return false;
        pos_ = static_cast<const char *>(lt) + 1;
        if (pos_ >= end_)
            return false;
        if (*pos_ == '/')
            break;
        if (*pos_ != '!')
            return false;
        ++pos_;
        if (end_ - pos_ <= 1)
            return false;
        if (pos_[0] == '-' && pos_[1] == '-') {
            pos_ += 2;
            if (!findMarker("-->", false))
                return false;
            pos_ += 3;
        } else if (pos_[0] == '[') {
            ++pos_;
            if (end_ - pos_ <= 8 || std::memcmp(pos_, "CDATA[", 6) != 0)
                return false;
            pos_ += 6;
            if (!findMarker("]]>", false))
                return false;
            pos_ += 3;
        } else {
            return false;
        }
    }
    ++pos_;
    if (end_ - pos_ <= tagLength)
        return false;
    for (qsizetype i = 0; i < tagLength; ++i) {
        const char expected = i < name.size() ? name[i] : '\0';
        if (pos_[i] != expected)
            return false;
        if (expected == '\0')
            break;
    }
    pos_ += tagLength;
    skipSpace();
    if (pos_ >= end_ || *pos_ != '>')
        return false;
    ++pos_;
    return true;
}

PropertyListShape XmlShape::run()
{
    std::vector<Kind> path;     // open <plist>, <array> and <dict> elements
    std::vector<Kind> parents;  // the containers above the next value; parents.size() - 1 deep
    bool rootSeen = false;
    bool hasContent = false;    // a value element since the last <plist>
    bool pendingKey = false;    // a dictionary key waiting for its value
    while (pos_ < end_) {
        skipSpace();
        if (pos_ >= end_)
            break;
        if (*pos_ != '<') {
            findNext("<", false);
            if (pos_ >= end_)
                break;
            return stop(Verdict::Malformed);  // text between elements
        }
        if (++pos_ >= end_)
            return stop(Verdict::Malformed);
        if (*pos_ == '?') {
            if (!findMarker("?>", true))
                return stop(Verdict::Malformed);
            pos_ += 2;
            continue;
        }
        if (*pos_ == '!') {
            if (end_ - pos_ > 3 && std::memcmp(pos_, "!--", 3) == 0) {
                pos_ += 3;
                if (!findMarker("-->", false))
                    return stop(Verdict::Malformed);
                pos_ += 3;
            } else if (end_ - pos_ > 8 && std::memcmp(pos_, "!DOCTYPE", 8) == 0) {
                pos_ += 8;
                bool subset = false;
                while (pos_ < end_) {
                    findNext(" \t\r\n[>", true);
                    if (pos_ >= end_)
                        return stop(Verdict::Malformed);
                    if (*pos_ == '[') {
                        subset = true;
                        break;
                    }
                    if (*pos_ == '>') {
                        ++pos_;
                        break;
                    }
                    skipSpace();
                }
                if (subset) {
                    if (!findMarker("]>", true))
                        return stop(Verdict::Malformed);
                    pos_ += 2;
                }
            } else {
                return stop(Verdict::Malformed);
            }
            continue;
        }

        // An element's tag: its name, then attributes up to a '>' outside double quotes.
        const char *name = pos_;
        findNext(" \r\n\t<>", false);
        if (pos_ >= end_)
            return stop(Verdict::Malformed);
        const qsizetype tagLength = pos_ - name;
        if (*pos_ != '>')
            findNext("<>", true);
        if (pos_ >= end_ || *pos_ != '>')
            return stop(Verdict::Malformed);
        const void *nul = std::memchr(name, '\0', size_t(tagLength));
        qsizetype nameLength = nul ? static_cast<const char *>(nul) - name : tagLength;
        const bool empty = pos_[-1] == '/';
        if (empty)
            nameLength = std::min(nameLength, qsizetype(pos_ - name - 1));
        ++pos_;
        const QByteArrayView tag(name, nameLength);

        if (tag == "plist") {
            hasContent = false;
            if (path.empty() && rootSeen)
                break;  // a second list: libplist stops before it
            if (empty)
                return stop(Verdict::Malformed);
            path.push_back(Plist);
            continue;
        }
        if (tag == "/plist") {
            if (!hasContent || path.empty() || path.back() != Plist)
                return stop(Verdict::Malformed);
            path.pop_back();
            continue;
        }
        hasContent = true;
        if (tag.startsWith('/')) {
            const QByteArrayView closed = tag.sliced(1);
            if (path.empty() || closed != (path.back() == Array ? "array" : path.back() == Dict ? "dict" : "plist"))
                return stop(Verdict::Malformed);
            path.pop_back();
            parents.pop_back();
            pendingKey = false;
            if (parents.empty())
                return stop(Verdict::Fine);  // the root has ended; libplist reads no further
            continue;
        }
        const bool array = tag == "array";
        const bool dict = tag == "dict";
        if (!array && !dict) {
            static constexpr const char *kLeaves[] = {"integer", "real", "true", "false", "string", "key", "data", "date"};
            if (std::none_of(std::begin(kLeaves), std::end(kLeaves), [&](const char *l) { return tag == l; }))
                return stop(Verdict::Malformed);
            if (!empty && !skipLeafContent(tag, tagLength))
                return stop(Verdict::Malformed);
            // A key in a dictionary names the next value; anywhere else it is a string.
            if (tag == "key" && !empty && !pendingKey && !parents.empty() && parents.back() == Dict) {
                pendingKey = true;
                continue;
            }
        }

        const int depth = int(parents.size());
        deepest_ = std::max(deepest_, depth);
        if (depth > maxDepth_)
            return stop(Verdict::TooDeep);
        if (!parents.empty() && parents.back() == Dict) {
            if (!pendingKey)
                return stop(Verdict::Malformed);
            pendingKey = false;
            ++nodes_;  // the key's node
        }
        if (++nodes_ > maxNodes_)
            return stop(Verdict::TooLarge);
        if (!rootSeen) {
            rootSeen = true;
            if (!array && !dict)
                return stop(Verdict::Fine);  // a single value: libplist reads no further
            // An empty root container still takes the values that follow it.
            parents.push_back(array ? Array : Dict);
            if (!empty)
                path.push_back(parents.back());
            continue;
        }
        if ((array || dict) && !empty) {
            parents.push_back(array ? Array : Dict);
            path.push_back(parents.back());
        }
    }
    if (!path.empty() || !rootSeen)
        return stop(Verdict::Malformed);
    return stop(Verdict::Fine);
}

} // namespace

PropertyListShape measurePropertyList(const QByteArray &data, int maxDepth, quint64 maxNodes)
{
    maxDepth = std::clamp(maxDepth, 0, 65534);
    maxNodes = std::min<quint64>(maxNodes, 0xFFFFFFFEu);
    if (data.startsWith("bplist00"))
        return BinaryShape(data, maxDepth, maxNodes).run();
    return XmlShape(data, maxDepth, maxNodes).run();
}

} // namespace velm
