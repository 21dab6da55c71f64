// The first frame of a GIF, its LZW codes decoded a row at a time (RowDecode.h).
#include "RowDecode.h"

#include "ByteReader.h"
#include "GifBlocks.h"

#include <algorithm>

namespace velm::RowDecode {

namespace {

// The first image's place on the canvas, its colour table (256 entries, the transparent one
// zeroed), and where its LZW data begins in the bytes.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int transparent = -1;
    std::vector<quint32> colours;  // 0xAARRGGBB
    // The byte at data is the minimum code size and the sub-blocks start at data + 1, which is
    // where BlockBits begins reading.
    qint64 data = -1;              // the LZW minimum code size, then the data blocks
};

// The table always has 256 opaque entries. Entries past `entries`, or whose RGB triple runs past
// the end of the bytes, stay opaque black, so any 8-bit index looked up later lies inside it. For
// example, with 4 entries, indices 4 to 255 read as 0xff000000.
std::vector<quint32> colourTable(const ByteReader &b, qint64 at, int entries)
{
    std::vector<quint32> table(256, 0xff000000u);
    for (int i = 0; i < entries && b.has(at + 3 * i, 3); ++i)
        table[size_t(i)] = 0xff000000u | quint32(b.u8(at + 3 * i)) << 16 | quint32(b.u8(at + 3 * i + 1)) << 8 |
                           quint32(b.u8(at + 3 * i + 2));
    return table;
}

// Fails when no image is found or any field is negative. A local table wins over the global one;
// with neither, every index is opaque black.
bool firstFrame(const ByteReader &b, GifFrame *f)
{
    const GifFirstImage g = findGifFirstImage(b);
    if (g.found != GifFirstImage::Found::Image || g.left < 0 || g.top < 0 || g.width < 0 || g.height < 0 || g.flags < 0)
        return false;
    f->left = int(g.left);
    f->top = int(g.top);
    f->width = int(g.width);
    f->height = int(g.height);
    f->interlaced = g.flags & 0x40;
    if (g.localTable >= 0)
        f->colours = colourTable(b, g.localTable, g.localEntries);
    else
        f->colours = g.globalTable < 0 ? std::vector<quint32>(256, 0xff000000u) : colourTable(b, g.globalTable, g.globalEntries);
    f->transparent = int(g.transparent);
    // A transparent index turns fully clear (0), the same value sendRow gives to pixels past the
    // end of the data.
    if (f->transparent >= 0)
        f->colours[size_t(f->transparent)] = 0;
    f->data = g.data;
    return true;
}

// The bits of the data blocks, least significant first.
class BlockBits {
public:
    BlockBits(const ByteReader &b, qint64 at) : m_b(b), m_at(at) {}
    // The next code of size bits; -1 when the blocks end.
    int read(int size)
    {
        // Takes one byte at a time until size bits are held. A length byte of 0 is the block
        // terminator, and a failed read also ends the codes. With size at most 12, at most 19 bits
        // are held, so m_bits never overflows.
        while (m_count < size) {
            if (m_left == 0) {
                const qint64 len = m_b.u8(m_at);
                if (len <= 0)
                    return -1;
                m_left = int(len);
                ++m_at;
            }
            const qint64 byte = m_b.u8(m_at);
            if (byte < 0)
                return -1;
            m_bits |= quint32(byte) << m_count;
            m_count += 8;
            ++m_at;
            --m_left;
        }
        // Example: with m_bits 0b10110110 and size 3, the code is 0b110 = 6 and 0b10110 remains.
        const int code = int(m_bits & ((1u << size) - 1));
        m_bits >>= size;
        m_count -= size;
        return code;
    }

private:
    const ByteReader &m_b;
    qint64 m_at;
    // m_left is the count of bytes left in the current sub-block; m_bits holds the unread bits,
    // lowest first, and m_count says how many.
    int m_left = 0;
    quint32 m_bits = 0;
    int m_count = 0;
};

// Row of the frame stored at index i: interlaced frames store rows 0, 8, 16...; 4, 12...;
// 2, 6...; 1, 3...
int frameRow(int i, int height, bool interlaced)
{
    if (!interlaced)
        return i;
    // Row counts per pass. For height 10: pass1 = 2 (rows 0, 8), pass2 = 1 (row 4), pass3 = 2
    // (rows 2, 6), and the remaining 5 indices give rows 1, 3, 5, 7, 9.
    const int pass1 = (height + 7) / 8, pass2 = (height + 3) / 8, pass3 = (height + 1) / 4;
    if (i < pass1)
        return 8 * i;
    i -= pass1;
    if (i < pass2)
        return 4 + 8 * i;
    i -= pass2;
    if (i < pass3)
        return 2 + 4 * i;
    return 1 + 2 * (i - pass3);
}

} // namespace

bool gifFrameIsInterlaced(const QByteArray &bytes)
{
    GifFrame f;
    return firstFrame(ByteReader(bytes), &f) && f.interlaced;
}

// Codes become palette indices, which fill one stored row at a time. Each full row is coloured
// over the clipped columns, placed at its canvas row and handed to the reducer, whose finish()
// gives the image.
QImage readGif(const QByteArray &bytes, QSize stored, const Target &target, QString *error)
{
    const ByteReader b(bytes);
    GifFrame f;
    if (!firstFrame(b, &f)) {
        *error = QStringLiteral("no frame");
        return {};
    }
    const qint64 minSize = b.u8(f.data);
    if (minSize < 2 || minSize > 8) {
        *error = QStringLiteral("bad LZW code size");
        return {};
    }
    const QRect all(QPoint(0, 0), stored);
    const QRect clip = target.clip.isEmpty() ? all : target.clip.intersected(all);
    // It gets !f.interlaced, which is true only when rows arrive top to bottom.
    AreaReducer reducer(clip, target.out, !f.interlaced);
    if (clip.isEmpty() || !reducer.isValid()) {
        *error = QStringLiteral("out of memory");
        return {};
    }
    // The frame's part of each canvas row inside the clip.
    const int from = std::max(f.left, clip.left()), to = std::min(f.left + f.width, clip.right() + 1);
    std::vector<uchar> indices(size_t(f.width));
    std::vector<uchar> rgba(size_t(std::max(to - from, 0)) * 4);
    const qint64 pixels = qint64(f.width) * f.height;
    qint64 done = 0;
    // Sends the row just filled; pixels from `filled` on are clear (a frame that ends early).
    auto sendRow = [&](int row, int filled) {
        const int y = f.top + frameRow(row, f.height, f.interlaced);
        if (from >= to || y < clip.top() || y > clip.bottom())
            return;
        for (int x = from; x < to; ++x) {
            const quint32 c = x - f.left < filled ? f.colours[indices[size_t(x - f.left)]] : 0;
            uchar *p = rgba.data() + 4 * (x - from);
            p[0] = uchar(c >> 16);
            p[1] = uchar(c >> 8);
            p[2] = uchar(c);
            p[3] = uchar(c >> 24);
        }
        reducer.addPixels(y, from, 1, rgba.data(), to - from);
    };
    // Appends one index. Indices beyond width*height are dropped; each time done reaches a
    // multiple of the width, the finished row is sent.
    auto output = [&](int index) {
        if (done >= pixels)
            return;
        indices[size_t(done % f.width)] = uchar(index);
        if (++done % f.width == 0)
            sendRow(int(done / f.width) - 1, f.width);
    };

    // Example: minSize 8 gives clear 256, end 257, the first free code 258, and a code size of 9.
    const int clear = 1 << minSize, end = clear + 1;
    std::vector<quint16> prefix(4096);
    // A string can chain through all 4096 entries, and a code equal to next adds one more byte,
    // hence 4097.
    std::vector<uchar> suffix(4096), stack(4097);
    for (int i = 0; i < clear; ++i)
        suffix[size_t(i)] = uchar(i);
    BlockBits bits(b, f.data + 1);
    int size = int(minSize) + 1, next = end + 1, previous = -1, first = 0;
    bool ended = false;
    while (done < pixels) {
        const int code = bits.read(size);
        if (code < 0)
            break;
        if (code == clear) {
            size = int(minSize) + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (code == end) {
            ended = true;
            break;
        }
        if (previous < 0) {
            // The first code after a clear must be a root, below clear.
            if (code > clear)
                break;
            output(code);
            previous = first = code;
            continue;
        }
        // A code above the next free one can't be decoded. Breaking with ended false reports
        // damage unless every pixel was already output.
        if (code > next)
            break;
        int depth = 0, c = code;
        // A code not yet defined is the previous string followed by that string's first byte.
        if (code == next) {
            stack[size_t(depth++)] = uchar(first);
            c = previous;
        }
        // Follows prefixes down to a root, stacking suffixes in reverse order; the root's byte is
        // the string's first byte.
        while (c > end) {
            stack[size_t(depth++)] = suffix[size_t(c)];
            c = prefix[size_t(c)];
        }
        first = c;
        stack[size_t(depth++)] = uchar(c);
        while (depth > 0)
            output(stack[size_t(--depth)]);
        if (next < 4096) {
            prefix[size_t(next)] = quint16(previous);
            suffix[size_t(next)] = uchar(first);
            ++next;
            // The code size grows once next reaches the size's limit, e.g. at 512 it goes from 9
            // to 10 bits. It never exceeds 12; a full table adds nothing more.
            if (next == (1 << size) && size < 12)
                ++size;
        }
        previous = code;
    }
    // A frame whose codes end early is shown as far as it goes, the rest clear; codes that
    // make no sense are damage.
    if (done < pixels && !ended) {
        *error = QStringLiteral("damaged LZW data");
        return {};
    }
    // A last row that is partly filled is sent with its remainder clear; rows never reached are
    // not sent at all.
    if (done < pixels && done % f.width != 0)
        sendRow(int(done / f.width), int(done % f.width));
    return reducer.finish();
}

} // namespace velm::RowDecode
