#pragma once
// Bounds-checked reads of the fields of a file held in memory: a read that does not lie
// wholly inside the bytes (a negative offset, one past the end, a field cut by the end) gives
// -1, which no field read here can be, so a header cut short reads as malformed, never as
// memory beyond the file.
//
// Thread safety: reads only; any thread, as long as the bytes live.
#include <QByteArray>
#include <algorithm>

namespace velm {

class ByteReader {
public:
    explicit ByteReader(const QByteArray &bytes) : m_bytes(bytes) {}

    qint64 size() const { return m_bytes.size(); }
    const char *data() const { return m_bytes.constData(); }
    // Whether n bytes from at lie inside the bytes.
    bool has(qint64 at, qint64 n) const { return at >= 0 && n >= 0 && at <= size() && n <= size() - at; }

    qint64 u8(qint64 at) const { return has(at, 1) ? quint8(m_bytes[at]) : -1; }
    qint64 le16(qint64 at) const { return has(at, 2) ? u8(at) | u8(at + 1) << 8 : -1; }
    qint64 be16(qint64 at) const { return has(at, 2) ? u8(at) << 8 | u8(at + 1) : -1; }
    qint64 le24(qint64 at) const { return has(at, 3) ? le16(at) | u8(at + 2) << 16 : -1; }
    qint64 le32(qint64 at) const { return has(at, 4) ? le16(at) | le16(at + 2) << 16 : -1; }
    qint64 be32(qint64 at) const { return has(at, 4) ? be16(at) << 16 | be16(at + 2) : -1; }
    // Whether the n bytes of s stand at at.
    bool startsWith(qint64 at, const char *s, qint64 n) const
    {
        return has(at, n) && std::equal(s, s + n, m_bytes.constData() + at);
    }

private:
    const QByteArray &m_bytes;
};

} // namespace velm
