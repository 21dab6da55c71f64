// BMP read row by row (RowDecode.h): the rows of an uncompressed bitmap are read where they
// lie, those of a run-length coded one in the file's order, bottom up.
#include "RowDecode.h"

#include "ByteReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velm::RowDecode {

namespace {

// The bytes of run-length codes read from a file at a time.
constexpr qint64 kWindowBytes = 256 << 10;

// A field of the headers; one cut by the end of the bytes read counts as 0.
quint32 le(const ByteReader &b, qint64 at, int bytes)
{
    const qint64 v = bytes == 2 ? b.le16(at) : bytes == 3 ? b.le24(at) : b.le32(at);
    return v < 0 ? 0 : quint32(v);
}

struct BmpLayout {
    qint64 offset = 0;
    int width = 0, height = 0;
    bool topDown = false;
    int bits = 0;
    int compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 / 6 channel masks
    quint32 masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::vector<quint32> palette;     // 0xAARRGGBB, opaque
};

// b: the file's first bytes (its headers and palette, up to the pixels or all of them);
// fileSize: the whole file's.
bool bmpLayout(const QByteArray &bytes, qint64 fileSize, BmpLayout *l)
{
    const ByteReader b(bytes);
    const quint32 header = le(b, 14, 4);
    l->offset = le(b, 10, 4);
    qint64 paletteAt = 14 + qint64(header);
    int entryBytes = 4;
    qint64 colours = 0;
    if (header == 12) {
        l->width = int(le(b, 18, 2));
        l->height = int(le(b, 20, 2));
        l->bits = int(le(b, 24, 2));
        entryBytes = 3;
    } else if (header >= 40 && header <= 124) {
        l->width = qint32(le(b, 18, 4));
        const qint64 h = qint32(le(b, 22, 4));
        l->topDown = h < 0;
        if (h < -std::numeric_limits<qint32>::max())
            return false;
        l->height = int(h < 0 ? -h : h);
        l->bits = int(le(b, 28, 2));
        l->compression = int(le(b, 30, 4));
        colours = le(b, 46, 4);
        if (l->compression == 3 || l->compression == 6) {
            for (int i = 0; i < (l->compression == 6 || header >= 56 ? 4 : 3); ++i)
                l->masks[i] = le(b, 54 + 4 * i, 4);
            if (header == 40)
                paletteAt += l->compression == 6 ? 16 : 12;
        }
    } else {
        return false;
    }
    if (l->width <= 0 || l->height <= 0 || l->offset <= 0 || l->offset > fileSize)
        return false;
    const bool masked = l->compression == 3 || l->compression == 6;
    const bool plain = l->compression == 0 || (masked && (l->bits == 16 || l->bits == 32));
    const bool rle = (l->compression == 1 && l->bits == 8) || (l->compression == 2 && l->bits == 4);
    if (!(plain && (l->bits == 1 || l->bits == 4 || l->bits == 8 || l->bits == 16 || l->bits == 24 || l->bits == 32)) &&
        !rle)
        return false;
    if (rle && l->topDown)
        return false;
    if (l->bits == 16 && !masked) {
        l->masks[0] = 0x7c00;
        l->masks[1] = 0x03e0;
        l->masks[2] = 0x001f;
    }
    if (l->bits <= 8) {
        const qint64 n = colours > 0 && colours <= (1 << l->bits) ? colours : (1 << l->bits);
        l->palette.assign(size_t(1) << l->bits, 0xff000000u);
        for (qint64 i = 0; i < n && paletteAt + entryBytes * (i + 1) <= l->offset; ++i)
            l->palette[size_t(i)] = 0xff000000u | (le(b, paletteAt + entryBytes * i, 3) & 0xffffff);
    }
    return true;
}

// A channel under mask, taken to 8 bits.
inline uchar channel(quint32 pixel, quint32 mask)
{
    if (mask == 0)
        return 0;
    const int shift = __builtin_ctz(mask);
    const quint32 top = mask >> shift;
    return uchar((quint64((pixel & mask) >> shift) * 255 + top / 2) / top);
}

inline void putColour(uchar *out, quint32 argb)
{
    out[0] = uchar(argb >> 16);
    out[1] = uchar(argb >> 8);
    out[2] = uchar(argb);
    out[3] = uchar(argb >> 24);
}

// Pixels [from, to) of one stored row to 8-bit RGBA.
void bmpRowToRgba(const BmpLayout &l, const uchar *row, int from, int to, uchar *out)
{
    const bool alpha = l.masks[3] != 0;
    for (int x = from; x < to; ++x, out += 4) {
        switch (l.bits) {
        case 1: putColour(out, l.palette[(row[x >> 3] >> (7 - (x & 7))) & 1]); break;
        case 4: putColour(out, l.palette[(row[x >> 1] >> (x & 1 ? 0 : 4)) & 15]); break;
        case 8: putColour(out, l.palette[row[x]]); break;
        case 24:
            out[0] = row[3 * x + 2];
            out[1] = row[3 * x + 1];
            out[2] = row[3 * x];
            out[3] = 255;
            break;
        default: {
            const quint32 p = l.bits == 16 ? quint32(row[2 * x] | row[2 * x + 1] << 8)
                                           : quint32(row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 |
                                                     quint32(row[4 * x + 3]) << 24);
            if (l.bits == 32 && l.masks[0] == 0 && l.masks[1] == 0 && l.masks[2] == 0) {
                out[0] = uchar(p >> 16);
                out[1] = uchar(p >> 8);
                out[2] = uchar(p);
                out[3] = 255;
            } else {
                out[0] = channel(p, l.masks[0]);
                out[1] = channel(p, l.masks[1]);
                out[2] = channel(p, l.masks[2]);
                out[3] = alpha ? channel(p, l.masks[3]) : 255;
            }
            break;
        }
        }
    }
}

// The run-length codes in the file's order, from the bytes in memory or from the file a window
// at a time, so that a large file's bytes are never held whole.
class CodeStream {
public:
    // The longest piece taken at once: an absolute run of 255 pixels and its pad byte.
    static constexpr qint64 kLongestPiece = 256;

    static_assert(kWindowBytes >= kLongestPiece, "a piece fits in the window");

    CodeStream(const QByteArray &bytes, qint64 at)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData())), m_size(bytes.size()), m_at(at)
    {
    }
    CodeStream(const FileInput &file, qint64 at) : m_file(&file), m_window(size_t(kWindowBytes)), m_start(at) {}

    // The next n bytes (at most kLongestPiece), or null when fewer are left; *failed is set when
    // the file could not be read where it should have the bytes.
    const uchar *take(qint64 n, bool *failed)
    {
        if (n > m_size - m_at && !(m_file && refill(failed)))
            return nullptr;
        if (n > m_size - m_at)
            return nullptr;
        const uchar *piece = m_data + m_at;
        m_at += n;
        return piece;
    }

private:
    // Moves the window to start at the next byte unread.
    bool refill(bool *failed)
    {
        const qint64 from = m_start + m_at;
        const qint64 length = std::min<qint64>(kWindowBytes, m_file->size - from);
        if (length <= m_size - m_at)
            return false;  // the file's end is in the window already
        if (readAt(*m_file, from, m_window.data(), size_t(length)) != size_t(length)) {
            *failed = true;
            return false;
        }
        m_data = m_window.data();
        m_start = from;
        m_size = length;
        m_at = 0;
        return true;
    }

    const FileInput *m_file = nullptr;
    std::vector<uchar> m_window;
    const uchar *m_data = nullptr;
    qint64 m_size = 0;   // bytes in m_data
    qint64 m_at = 0;     // the next byte, within m_data
    qint64 m_start = 0;  // the file offset of m_data's first byte
};

// Run-length data, decoded a row of palette indices at a time; rows come bottom up, each once
// (pixels and rows the codes skip keep index 0). A run, an absolute run or a delta that passes
// the row's end or the picture's top, or an absolute run whose pixels are not all in the data,
// is damage; codes that end early (a file cut at a code, no end of bitmap) leave the rows after
// them at index 0.
bool readRle(CodeStream *in, const BmpLayout &l, QRect clip, AreaReducer *reducer, QString *error)
{
    std::vector<uchar> indices(size_t(l.width), 0);
    std::vector<uchar> rgba(size_t(clip.width()) * 4);
    const qint64 width = l.width;
    qint64 x = 0;  // 0 to width: the next pixel of the row
    int row = 0;   // counts from the bottom
    const bool four = l.compression == 2;
    bool failed = false;
    auto emitRow = [&] {
        const int y = l.height - 1 - row;
        if (y >= clip.top() && y <= clip.bottom()) {
            for (int i = clip.left(); i <= clip.right(); ++i)
                putColour(rgba.data() + 4 * (i - clip.left()), l.palette[indices[size_t(i)]]);
            reducer->addPixels(y, clip.left(), 1, rgba.data(), clip.width());
        }
        std::fill(indices.begin(), indices.end(), 0);
        x = 0;
        ++row;
    };
    auto damaged = [error](const char *why) {
        *error = QString::fromLatin1(why);
        return false;
    };
    while (row < l.height) {
        const uchar *code = in->take(2, &failed);
        if (!code)
            break;
        const int count = code[0], value = code[1];
        if (count > 0) {
            if (count > width - x)
                return damaged("a run passes the end of its row");
            uchar *out = indices.data() + x;
            if (!four) {
                std::memset(out, value, size_t(count));
            } else {
                for (int i = 0; i < count; ++i)
                    out[i] = uchar(i & 1 ? value & 15 : value >> 4);
            }
            x += count;
        } else if (value == 0) {
            emitRow();
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            const uchar *delta = in->take(2, &failed);
            if (!delta)
                break;
            const int dx = delta[0], dy = delta[1];
            if (dx > width - x || dy > l.height - 1 - row)
                return damaged("a delta passes the picture's edge");
            for (int i = 0; i < dy; ++i) {
                const qint64 keep = x;
                emitRow();
                x = keep;
            }
            x += dx;
        } else {
            // Absolute mode: `value` pixels given one by one, padded to an even count of bytes.
            const int bytes = four ? (value + 1) / 2 : value;
            if (value > width - x)
                return damaged("an absolute run passes the end of its row");
            const uchar *pixels = in->take(bytes, &failed);
            if (!pixels) {
                if (failed)
                    break;
                return damaged("an absolute run passes the end of the data");
            }
            uchar *out = indices.data() + x;
            for (int i = 0; i < value; ++i)
                out[i] = four ? uchar(i & 1 ? pixels[i / 2] & 15 : pixels[i / 2] >> 4) : pixels[i];
            x += value;
            if (bytes & 1)
                in->take(1, &failed);
        }
    }
    if (failed)
        return damaged("the data is cut short");
    // The rows the data leaves out (an end of bitmap, codes that end early) keep index 0.
    while (row < l.height)
        emitRow();
    return true;
}

} // namespace

bool canReadBmp(const QByteArray &bytes)
{
    BmpLayout l;
    return bmpLayout(bytes, bytes.size(), &l);
}

namespace {

// The picture of a layout put into target: fill(clip, reducer) adds the clip's rows to the
// reducer, false with *error set when they cannot be read.
template <typename Fill>
QImage intoTarget(const BmpLayout &l, QSize stored, const Target &target, QString *error, Fill fill)
{
    if (QSize(l.width, l.height) != stored) {
        *error = QStringLiteral("the size differs from the header's");
        return {};
    }
    const QRect all(QPoint(0, 0), stored);
    const QRect clip = target.clip.isEmpty() ? all : target.clip.intersected(all);
    AreaReducer reducer(clip, target.out, true);
    if (clip.isEmpty() || !reducer.isValid()) {
        *error = QStringLiteral("out of memory");
        return {};
    }
    if (!fill(clip, &reducer))
        return {};
    return reducer.finish();
}

// An uncompressed bitmap's rows, each stored row taken by rowAt(offset, stride) (null when it
// cannot be read).
template <typename RowAt>
QImage readBmpRows(const BmpLayout &l, qint64 fileSize, QSize stored, const Target &target, RowAt rowAt, QString *error)
{
    // Each term below the file's size before it is multiplied: no product can overflow.
    const qint64 stride = (qint64(l.width) * l.bits + 31) / 32 * 4;
    if (l.offset > fileSize || stride > (fileSize - l.offset) / l.height) {
        *error = QStringLiteral("the data is cut short");
        return {};
    }
    return intoTarget(l, stored, target, error, [&](QRect clip, AreaReducer *reducer) {
        std::vector<uchar> rgba(size_t(clip.width()) * 4);
        for (int y = clip.top(); y <= clip.bottom(); ++y) {
            const qint64 index = l.topDown ? y : l.height - 1 - y;
            const uchar *row = rowAt(l.offset + index * stride, stride);
            if (!row) {
                *error = QStringLiteral("the data is cut short");
                return false;
            }
            bmpRowToRgba(l, row, clip.left(), clip.right() + 1, rgba.data());
            reducer->addPixels(y, clip.left(), 1, rgba.data(), clip.width());
        }
        return true;
    });
}

bool isRle(const BmpLayout &l) { return l.compression == 1 || l.compression == 2; }

} // namespace

qint64 bmpWorkBytes(const QByteArray &bytes)
{
    BmpLayout l;
    return bmpLayout(bytes, bytes.size(), &l) && isRle(l) ? kWindowBytes : 0;
}

QImage readBmp(const QByteArray &bytes, QSize stored, const Target &target, QString *error)
{
    BmpLayout l;
    if (!bmpLayout(bytes, bytes.size(), &l)) {
        *error = QStringLiteral("unsupported BMP layout");
        return {};
    }
    if (isRle(l)) {
        CodeStream codes(bytes, l.offset);
        return intoTarget(l, stored, target, error,
                          [&](QRect clip, AreaReducer *reducer) { return readRle(&codes, l, clip, reducer, error); });
    }
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    return readBmpRows(l, bytes.size(), stored, target, [data](qint64 at, qint64) { return data + at; }, error);
}

QImage readBmp(const FileInput &file, QSize stored, const Target &target, QString *error)
{
    // The headers and the palette lie within the first bytes: a 124-byte header after the
    // file's 14, masks, and at most 256 colours of 4 bytes.
    constexpr qint64 kHeadBytes = 4096;
    QByteArray head(qsizetype(std::min(file.size, kHeadBytes)), Qt::Uninitialized);
    if (readAt(file, 0, head.data(), size_t(head.size())) != size_t(head.size())) {
        *error = QStringLiteral("the data is cut short");
        return {};
    }
    BmpLayout l;
    if (!bmpLayout(head, file.size, &l)) {
        *error = QStringLiteral("unsupported BMP layout");
        return {};
    }
    if (isRle(l)) {
        // Run-length codes are read in the file's order, a window at a time.
        CodeStream codes(file, l.offset);
        return intoTarget(l, stored, target, error,
                          [&](QRect clip, AreaReducer *reducer) { return readRle(&codes, l, clip, reducer, error); });
    }
    std::vector<uchar> row;
    return readBmpRows(l, file.size, stored, target, [&file, &row](qint64 at, qint64 stride) -> const uchar * {
        row.resize(size_t(stride));
        return readAt(file, at, row.data(), row.size()) == row.size() ? row.data() : nullptr;
    }, error);
}

} // namespace velm::RowDecode
