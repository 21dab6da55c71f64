/*
 * Builds a GIF89a file in memory with a global palette and one full-size image per frame, each
 * frame's pixels LZW-coded by writeCodes. storedOrder first puts an interlaced frame's rows into
 * pass order. writeCodes then walks the indices with a dictionary of (prefix code, index) pairs
 * and hands each code to put, which mirrors the decoder's table growth to choose the code size.
 * CodeWriter packs those codes into length-prefixed sub-blocks. One stats object is shared by all
 * frames, so its counts add up across them.
 */
#include "LzwGif.h"

#include <algorithm>

namespace velm::test {

namespace {

void le16(QByteArray &b, int v)
{
    // Little-endian 16-bit: 300 gives the byte 0x2C, then 0x01.
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}

// Codes packed least significant bit first into sub-blocks of at most 255 bytes.
class CodeWriter {
public:
    explicit CodeWriter(QByteArray *out) : m_out(out) {}
    void write(int code, int size)
    {
        // A code of at most 12 bits lands above at most 7 leftover bits, so 19 bits fit in the
        // 32-bit holder.
        m_bits |= quint32(code) << m_count;
        m_count += size;
        while (m_count >= 8) {
            byte(char(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    void finish()
    {
        // Pads the last partial byte with zero bits, writes the short final block, then the
        // zero-length block that ends the image data.
        if (m_count > 0)
            byte(char(m_bits & 0xff));
        if (!m_block.isEmpty())
            m_out->append(char(m_block.size())).append(m_block);
        m_out->append('\0');
    }

private:
    void byte(char c)
    {
        m_block.append(c);
        // A full block goes out with its length byte 255 in front.
        if (m_block.size() == 255) {
            m_out->append(char(255)).append(m_block);
            m_block.clear();
        }
    }
    QByteArray *m_out;
    QByteArray m_block;
    quint32 m_bits = 0;
    int m_count = 0;
};

// The indices in the order the file stores them.
std::vector<uchar> storedOrder(const LzwGifFrame &frame, QSize size)
{
    if (!frame.interlaced)
        return frame.indices;
    std::vector<uchar> out;
    out.reserve(frame.indices.size());
    // Each pass is a start row and a step: with 5 rows the stored order is rows 0, 4, 2, 1, 3.
    const int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (const auto &pass : passes)
        for (int y = pass[0]; y < size.height(); y += pass[1])
            out.insert(out.end(), frame.indices.begin() + qsizetype(y) * size.width(),
                       frame.indices.begin() + qsizetype(y + 1) * size.width());
    return out;
}

void writeCodes(QByteArray *out, int minSize, const std::vector<uchar> &pixels, const LzwGifOptions &options,
                LzwGifStats *stats)
{
    // With minSize 2, clear is 4, end is 5, the first free code is 6, and codes start 3 bits wide.
    const int clear = 1 << minSize, end = clear + 1;
    // The dictionary: the code of (prefix code, next index), -1 when not made yet.
    std::vector<qint16> table(size_t(4096) * 256);
    CodeWriter bits(out);
    // The writer's next free code, and the decoder's: a decoder makes each entry one code
    // later than the writer (from a code and the first index of the next), and reads each code
    // with the size its own next code calls for.
    int next = 0, decoderNext = 0, decoderSize = 0, justMade = -1, sinceClear = 0, atFull = 0;
    bool first = true;
    auto put = [&](int code) {
        // A clear code is written at the size in force before the reset, which is the size the
        // decoder reads it with.
        bits.write(code, decoderSize);
        stats->largestCodeSize = std::max(stats->largestCodeSize, decoderSize);
        if (code == clear) {
            std::fill(table.begin(), table.end(), qint16(-1));
            next = decoderNext = end + 1;
            decoderSize = minSize + 1;
            justMade = -1;
            sinceClear = atFull = 0;
            first = true;
            return;
        }
        if (code == end)
            return;
        if (code == justMade)
            ++stats->kwkwk;
        // The decoder makes no entry from the first code after a clear; after that each code adds
        // one, and when its next code reaches a power of two the size grows, stopping at 12. With
        // minSize 2 the size becomes 4 once decoderNext reaches 8.
        if (!first && decoderNext < 4096 && ++decoderNext == 1 << decoderSize && decoderSize < 12)
            ++decoderSize;
        first = false;
        ++sinceClear;
    };
    decoderSize = minSize + 1;
    put(clear);
    int w = -1;
    for (const uchar k : pixels) {
        if (w < 0) {
            w = k;
            continue;
        }
        const size_t at = size_t(w) * 256 + k;
        // The string so far plus k already has a code, so the match is extended.
        if (table[at] >= 0) {
            w = table[at];
            continue;
        }
        // The longest match is written, and a new entry for it plus k is made if the table has
        // room; at 4096 only the counters move.
        put(w);
        justMade = -1;
        if (next < 4096) {
            table[at] = qint16(next);
            justMade = next++;
            if (next == 4096)
                ++stats->fullTables;
        } else {
            ++stats->codesAtAFullTable;
            ++atFull;
        }
        w = k;
        const bool full = next == 4096;
        // ClearLater waits until fullCodes codes have been written at a full table; clearEvery
        // counts codes since the last clear, whatever the table holds.
        const bool clearNow = (full && options.full == LzwGifOptions::Full::Clear) ||
                              (full && options.full == LzwGifOptions::Full::ClearLater && atFull >= options.fullCodes) ||
                              (options.clearEvery > 0 && sinceClear >= options.clearEvery);
        if (clearNow) {
            put(clear);
            ++stats->clears;
        }
    }
    // Empty pixels leave w at -1, so such a frame holds only a clear code and an end code.
    if (w >= 0)
        put(w);
    put(end);
    bits.finish();
}

} // namespace

QByteArray writeLzwGif(QSize size, int bits, const QList<QRgb> &palette, const QList<LzwGifFrame> &frames,
                       const LzwGifOptions &options, LzwGifStats *stats)
{
    QByteArray b("GIF89a");
    le16(b, size.width());
    le16(b, size.height());
    // Global colour table flag, colour resolution bits and a table size of 2^bits, followed by
    // background index 0 and no aspect ratio.
    b.append(char(0x80 | 0x70 | (bits - 1))).append('\0').append('\0');
    for (int i = 0; i < 1 << bits; ++i) {
        const QRgb c = palette.value(i, qRgb(0, 0, 0));
        b.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    for (const LzwGifFrame &frame : frames) {
        // A graphic control extension of a tenth of a second, no clear index.
        b.append("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
        // An image descriptor at 0,0 covering the whole screen; only the interlace flag may be
        // set.
        b.append(char(0x2C));
        le16(b, 0);
        le16(b, 0);
        le16(b, size.width());
        le16(b, size.height());
        b.append(char(frame.interlaced ? 0x40 : 0));
        // GIF allows no LZW minimum code size below 2, so a 1-bit palette is still coded with 2.
        const int minSize = std::max(bits, 2);
        b.append(char(minSize));
        writeCodes(&b, minSize, storedOrder(frame, size), options, stats);
    }
    // The trailer byte ends the file.
    b.append(char(0x3B));
    return b;
}

} // namespace velm::test
