/*
 * Builds small image files byte by byte, each declaring far more decoding work or memory than its
 * own size suggests: progressive JPEGs whose scans are runs of empty blocks, TIFF and PNG files of
 * deflated zeros, an RLE BMP that ends at once, and GIFs streamed row by row. The helpers write
 * big-endian (be16, be32) or little-endian (le16, le32) integers, one-symbol Huffman tables, scan
 * headers, deflated zeros and CRC-checked PNG chunks. BitWriter packs JPEG entropy bits with FF
 * stuffing. largestScan reads a JPEG back to locate its longest scan's data.
 */
#include "HostileImages.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <zlib.h>

namespace velm::test {

namespace {

// Appends the high byte, then the low byte, as JPEG lengths are stored; 67 becomes 00 43.
void be16(QByteArray &b, int v)
{
    b.append(char((v >> 8) & 0xff));
    b.append(char(v & 0xff));
}

// A Huffman table of one symbol with the one-bit code '0'.
void oneSymbolTable(QByteArray &b, int classAndId, int symbol)
{
    b.append("\xFF\xC4", 2);
    // The length counts itself (2), the class/id byte, the sixteen code-length counts and the one
    // symbol: 20.
    be16(b, 2 + 1 + 16 + 1);
    b.append(char(classAndId));
    // One code of length 1 and none of lengths 2 to 16 leaves the single code '0'.
    b.append(char(1));
    b.append(QByteArray(15, '\0'));
    b.append(char(symbol));
}

void scanHeader(QByteArray &b, int ss, int se, int ahAl)
{
    b.append("\xFF\xDA", 2);
    // Length 8 = 2 for itself + 1 component count + 2 for component 1 with tables 0/0 + 3 for ss,
    // se and ahAl.
    be16(b, 8);
    b.append(char(1)).append(char(1)).append(char(0x00));
    b.append(char(ss)).append(char(se)).append(char(ahAl));
}

} // namespace

QByteArray jpegScanBomb(int side, int scans)
{
    // A 1024 side gives 128 * 128 = 16384 blocks.
    const int blocks = (side / 8) * (side / 8);
    QByteArray b("\xFF\xD8", 2);
    b.append("\xFF\xDB", 2);
    // DQT length 67 = 2 + 1 (table 0, 8-bit) + 64 quantisers, all 1.
    be16(b, 67);
    b.append(char(0));
    b.append(QByteArray(64, char(1)));
    b.append("\xFF\xC2", 2);  // progressive frame, one grey component
    // SOF length 11 = 2 + precision + height and width + component count + 3 bytes for the one
    // component.
    be16(b, 11);
    b.append(char(8));
    be16(b, side);
    be16(b, side);
    b.append(char(1)).append(char(1)).append(char(0x11)).append(char(0));
    oneSymbolTable(b, 0x00, 0x00);  // DC: difference 0
    oneSymbolTable(b, 0x10, 0xE0);  // AC: a run of 2^14 empty blocks plus 14 bits
    // DC first scan: one '0' bit (no difference) per block.
    scanHeader(b, 0, 0, 0x00);
    // One zero bit per block: 16384 blocks take 2048 zero bytes, exact because side is a multiple
    // of 1024.
    b.append(QByteArray(blocks / 8, '\0'));
    // Each refinement scan: blocks / 16384 codes '0' + fourteen 0 bits (16384 blocks each),
    // padded with 1 bits.
    const int runs = blocks / 16384;
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Each run is 15 zero bits (code '0' plus fourteen extra bits of 0), so every run covers
    // exactly 16384 blocks; as only zeros are shifted in, no FF byte needs stuffing.
    for (int i = 0; i < runs * 15; ++i) {
        bits <<= 1;
        if (++count == 8) {
            data.append(char(bits));
            bits = 0;
            count = 0;
        }
    }
    // With one run, 15 bits leave 7 pending, so the bytes are 00 then 01.
    if (count > 0)
        data.append(char((bits << (8 - count)) | ((1u << (8 - count)) - 1)));
    for (int i = 0; i < scans; ++i) {
        // Ah = 1, Al = 0: a refinement pass over bands 1 to 63.
        scanHeader(b, 1, 63, 0x10);
        b.append(data);
    }
    b.append("\xFF\xD9", 2);
    return b;
}

namespace {

// Bits of entropy-coded data, with a 00 stuffed after each FF byte.
class BitWriter {
public:
    void put(quint32 value, int count)
    {
        // Writes the `count` low bits of value, most significant first; put(5, 3) emits 1, 0, 1.
        for (int i = count - 1; i >= 0; --i) {
            m_bits = (m_bits << 1) | ((value >> i) & 1);
            if (++m_count == 8)
                flushByte();
        }
    }
    // Pads the last byte with 1 bits.
    QByteArray finish()
    {
        // flushByte resets m_count at 8, so this stops at the next byte boundary.
        while (m_count != 0)
            put(1, 1);
        return std::move(m_data);
    }

private:
    void flushByte()
    {
        m_data.append(char(m_bits));
        // A stuffed 00 after FF keeps a decoder from reading the byte as a marker.
        if (quint8(m_bits) == 0xFF)
            m_data.append('\0');
        m_bits = 0;
        m_count = 0;
    }
    QByteArray m_data;
    quint32 m_bits = 0;
    int m_count = 0;
};

} // namespace

QByteArray jpegFlatProgressive(int width, int height, int components)
{
    // Partial blocks round up: 1000 x 1000 gives 125 * 125 = 15625 blocks.
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    QByteArray b("\xFF\xD8", 2);
    b.append("\xFF\xDB", 2);
    be16(b, 67);
    b.append(char(0));
    b.append(QByteArray(64, char(1)));
    b.append("\xFF\xC2", 2);  // progressive frame
    // 8 bytes plus 3 per component: 17 for colour.
    be16(b, 8 + 3 * components);
    b.append(char(8));
    be16(b, height);
    be16(b, width);
    b.append(char(components));
    for (int c = 0; c < components; ++c)
        b.append(char(c + 1)).append(char(0x11)).append(char(0));
    oneSymbolTable(b, 0x00, 0x00);  // DC: difference 0
    oneSymbolTable(b, 0x10, 0xE0);  // AC: a run of 2^14 empty blocks plus 14 bits
    // DC first scan of every component: one '0' bit (no difference) per block.
    b.append("\xFF\xDA", 2);
    // 6 bytes plus 2 per component, each using DC and AC table 0.
    be16(b, 6 + 2 * components);
    b.append(char(components));
    for (int c = 0; c < components; ++c)
        b.append(char(c + 1)).append(char(0x00));
    // Ss = 0, Se = 0, Ah/Al = 0: the first DC scan.
    b.append(char(0)).append(char(0)).append(char(0));
    BitWriter dc;
    // Zero bits go in groups of at most 16; 15625 blocks * 3 components = 46875 bits is 2929 puts
    // of 16 and one of 11.
    for (qint64 i = 0; i < blocks * components; i += 16)
        dc.put(0, int(std::min<qint64>(16, blocks * components - i)));
    b.append(dc.finish());
    // Each component's AC scan: runs of empty blocks of 16384 to 32767 each.
    const qint64 runs = (blocks + 32766) / 32767;
    for (int c = 0; c < components; ++c) {
        scanHeader(b, 1, 63, 0x00);
        // scanHeader writes component 1 five bytes from the end (id, tables, ss, se, ahAl); this
        // overwrites that id.
        b[b.size() - 5] = char(c + 1);  // the component of this scan
        BitWriter ac;
        qint64 left = blocks;
        for (qint64 r = runs; r > 0; --r) {
            // Dividing what is left by the runs remaining keeps runs within one block of each
            // other and summing to `blocks`; the first of 31 runs is 32258.
            const qint64 run = left / r;
            ac.put(0, 1);
            // The extra bits hold run - 16384, which lies in 0..16383 and fits 14 bits.
            ac.put(quint32(run - 16384), 14);
            left -= run;
        }
        b.append(ac.finish());
    }
    b.append("\xFF\xD9", 2);
    return b;
}

} // namespace velm::test

namespace velm::test {

namespace {

// Writes in place at `at`, so the buffer must already reach that far.
void le16(QByteArray &b, qsizetype at, quint32 v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char((v >> 8) & 0xff);
}

void le32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

void be32(QByteArray &b, quint32 v)
{
    for (int i = 3; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// One 12-byte directory entry; type 3 is a short, type 4 a long.
struct TiffEntry {
    quint16 tag, type;
    quint32 count, value;
};

// `size` zero bytes with a little-endian TIFF header and, at `ifd`, one directory holding
// `list` (a short of count 1 stands in the value field itself, anything else as a long);
// the caller fills in the arrays and data the entries point to.
QByteArray tiffWithDirectory(const QList<TiffEntry> &list, quint32 ifd, quint32 size)
{
    QByteArray b(qsizetype(size), '\0');
    b[0] = 'I';
    b[1] = 'I';
    le16(b, 2, 42);
    // Offset of the first directory; the 4 bytes after its entries stay zero, ending the chain, as
    // long as callers leave room for them.
    le32(b, 4, ifd);
    le16(b, ifd, quint32(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const qsizetype e = ifd + 2 + 12 * i;
        le16(b, e, list[i].tag);
        le16(b, e + 2, list[i].type);
        le32(b, e + 4, list[i].count);
        // A lone short sits in the first two bytes of the 4-byte value field.
        if (list[i].type == 3 && list[i].count == 1)
            le16(b, e + 8, list[i].value);
        else
            le32(b, e + 8, list[i].value);
    }
    return b;
}

// zlib data of `bytes` zero bytes, compressed as tightly as zlib can.
QByteArray deflatedZeros(qint64 bytes)
{
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    // One 1 MiB buffer of zeros is fed over and over; 3 MiB takes three refills.
    static const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char chunk[1 << 16];
    qint64 left = bytes;
    int flush = Z_NO_FLUSH;
    do {
        // New input is given only once deflate has taken all of the last.
        if (z.avail_in == 0 && left > 0) {
            const qint64 n = std::min<qint64>(left, zeros.size());
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
            z.avail_in = uInt(n);
            left -= n;
        }
        // Z_FINISH is asked for once all input has been handed in, including at once when bytes is
        // 0.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        deflate(&z, flush);
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
    } while (!(flush == Z_FINISH && z.avail_out != 0));
    deflateEnd(&z);
    return out;
}

void pngChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    be32(png, quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    // The CRC covers the type and the data, not the length.
    be32(png, quint32(crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
}

} // namespace

QByteArray tiffDepthBomb(int width, int height, int bits, int samples, bool floating)
{
    // Rows per strip keep each strip near 1 MiB unpacked; 8000 pixels * 3 * 16 bits is 48000 bytes
    // a row, so 21 rows.
    const int rowsPerStrip = std::max(1, int((1 << 20) / (qint64(width) * samples * bits / 8)));
    // Rounds up: 8000 rows need 381 strips.
    const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    // One block of zero rows, deflated once; every strip's offset points at it.
    const QByteArray block = deflatedZeros(qint64(width) * samples * bits / 8 * rowsPerStrip);
    const bool alpha = samples == 4;
    const int entries = alpha ? 12 : 11;
    // The arrays follow the directory and its 4-byte next-directory offset.
    const quint32 ifd = 8, arrays = ifd + 2 + 12 * entries + 4;
    const quint32 bitsAt = arrays, formatAt = bitsAt + 2 * samples, offsetsAt = formatAt + 2 * samples;
    const quint32 countsAt = offsetsAt + 4 * strips, blockAt = countsAt + 4 * strips;
    QList<TiffEntry> list = {
        {256, 4, 1, quint32(width)},
        {257, 4, 1, quint32(height)},
        {258, 3, quint32(samples), bitsAt},
        {259, 3, 1, 8},  // deflate
        {262, 3, 1, 2},  // RGB
        {273, 4, quint32(strips), offsetsAt},
        {277, 3, 1, quint32(samples)},
        {278, 4, 1, quint32(rowsPerStrip)},
        {279, 4, quint32(strips), countsAt},
        {284, 3, 1, 1},
    };
    // Tag 338 goes after 284 and before 339, keeping the tags ascending as TIFF requires.
    if (alpha)
        list.append({338, 3, 1, 2});  // unassociated alpha
    list.append({339, 3, quint32(samples), formatAt});
    QByteArray b = tiffWithDirectory(list, ifd, blockAt);
    for (int i = 0; i < samples; ++i) {
        le16(b, bitsAt + 2 * i, quint32(bits));
        // Sample format 3 is IEEE float, 1 unsigned integer.
        le16(b, formatAt + 2 * i, floating ? 3 : 1);
    }
    for (int i = 0; i < strips; ++i) {
        le32(b, offsetsAt + 4 * i, blockAt);
        le32(b, countsAt + 4 * i, quint32(block.size()));
    }
    return b + block;
}

QByteArray tiffOfOneStrip(int width, int height, int samples, int photometric, int compression, const QByteArray &strip)
{
    QList<TiffEntry> list = {
        {256, 4, 1, quint32(width)},
        {257, 4, 1, quint32(height)},
        {258, 3, quint32(samples), 0},  // 8 bits each, written below
        {259, 3, 1, quint32(compression)},
        {262, 3, 1, quint32(photometric)},
        {273, 4, 1, 0},  // the strip's offset, set below
        {277, 3, 1, quint32(samples)},
        {278, 4, 1, quint32(height)},
        {279, 4, 1, quint32(strip.size())},
        {284, 3, 1, 1},
    };
    if (photometric == 6)
        list.append({530, 3, 2, 0x00010001});  // YCbCr stored 1 x 1
    const int entries = int(list.size());
    const quint32 ifd = 8, bitsAt = ifd + 2 + 12 * entries + 4, stripAt = bitsAt + 2 * samples;
    // Up to two 8-bit counts fit in the value field (0x00080008 reads as 8, 8); more need the
    // array at bitsAt.
    list[2].value = samples <= 2 ? 0x00080008 : bitsAt;
    list[5].value = stripAt;
    QByteArray b = tiffWithDirectory(list, ifd, stripAt);
    for (int i = 0; i < samples; ++i)
        le16(b, bitsAt + 2 * i, 8);
    return b + strip;
}

bool writeGif(QIODevice *out, QSize screen, QRect frame, const QList<QRgb> &palette, int transparent, bool interlaced,
              const std::function<void(int, uchar *)> &row)
{
    QByteArray head("GIF89a");
    auto le = [](QByteArray &b, int v) { b.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    le(head, screen.width());
    le(head, screen.height());
    // 0xF7: a global table, 8-bit colour resolution, and 2^(7 + 1) = 256 entries.
    head.append(char(0xF7)).append(char(0)).append(char(0));  // a global table of 256 colours
    for (int i = 0; i < 256; ++i) {
        // value() gives 0 past the palette's end, so missing entries are black.
        const QRgb c = palette.value(i);
        head.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    if (transparent >= 0)
        head.append("\x21\xF9\x04\x01\x00\x00", 6).append(char(transparent)).append('\0');
    head.append(char(0x2C));
    le(head, frame.x());
    le(head, frame.y());
    le(head, frame.width());
    le(head, frame.height());
    // Flag 0x40 marks interlacing; minimum code size 8 makes clear 256, end 257 and the first
    // codes 9 bits.
    head.append(char(interlaced ? 0x40 : 0)).append(char(8));
    if (out->write(head) != head.size())
        return false;
    // 9-bit codes; a clear code before every 254 pixels keeps the table, and the code size, from
    // growing.
    QByteArray blocks, block;
    quint32 bits = 0;
    int count = 0, sinceClear = 0;
    bool ok = true;
    // Each sub-block is prefixed by its length; output past 64 KiB is written out, so memory stays
    // bounded, and ok keeps any failure.
    auto flushBlock = [&] {
        blocks.append(char(block.size())).append(block);
        block.clear();
        if (blocks.size() > (1 << 16)) {
            ok = ok && out->write(blocks) == blocks.size();
            blocks.clear();
        }
    };
    auto code = [&](int c) {
        // GIF packs codes least significant bit first.
        bits |= quint32(c) << count;
        count += 9;
        while (count >= 8) {
            block.append(char(bits & 0xff));
            bits >>= 8;
            count -= 8;
            // A sub-block holds at most 255 bytes.
            if (block.size() == 255)
                flushBlock();
        }
    };
    std::vector<uchar> line(size_t(frame.width()));
    // Start row and step of each interlace pass.
    const int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
        for (int y = interlaced ? passes[pass][0] : 0; y < frame.height(); y += interlaced ? passes[pass][1] : 1) {
            row(y, line.data());
            for (const uchar index : line) {
                // After a clear, 254 codes add 253 entries, so the next code is 258 + 253 = 511,
                // still under 512, and codes stay 9 bits.
                if (sinceClear == 0)
                    code(256);
                code(index);
                sinceClear = (sinceClear + 1) % 254;
            }
        }
    }
    // End of information.
    code(257);
    // The bits left, fewer than 8, fill one last byte.
    if (count > 0)
        block.append(char(bits & 0xff));
    if (!block.isEmpty())
        flushBlock();
    // A zero-length sub-block ends the data, and ';' the file.
    blocks.append('\0').append(';');
    return ok && out->write(blocks) == blocks.size();
}

QByteArray png16Bomb(int width, int height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    be32(ihdr, quint32(width));
    be32(ihdr, quint32(height));
    // Bit depth 16, colour type 2 (RGB), then deflate, no filter variants and no interlacing.
    ihdr.append(char(16)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    pngChunk(png, "IHDR", ihdr);
    // Each row is a filter byte plus 6 bytes a pixel: 10000 x 10000 inflates to 600,010,000 zero
    // bytes.
    pngChunk(png, "IDAT", deflatedZeros(qint64(height) * (1 + qint64(width) * 6)));
    pngChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray bmpRleBomb(int width, int height)
{
    // 14-byte file header + 40-byte info header + 256 four-byte palette entries = 1078.
    const quint32 offset = 14 + 40 + 256 * 4;
    QByteArray b(qsizetype(offset), '\0');
    b[0] = 'B';
    b[1] = 'M';
    // The file size counts the two RLE bytes after the offset.
    le32(b, 2, offset + 2);
    le32(b, 10, offset);
    le32(b, 14, 40);
    le32(b, 18, quint32(width));
    le32(b, 22, quint32(height));
    le16(b, 26, 1);
    le16(b, 28, 8);
    le32(b, 30, 1);  // RLE8
    // Compression 1 (RLE8) and an image size of 2 bytes.
    le32(b, 34, 2);
    le32(b, 46, 256);
    for (int i = 0; i < 256; ++i)
        le32(b, 54 + 4 * i, quint32(i * 0x010101));
    return b + QByteArray("\x00\x01", 2);  // end of bitmap
}

std::pair<qsizetype, qsizetype> largestScan(const QByteArray &jpeg)
{
    std::pair<qsizetype, qsizetype> best{0, 0};
    for (qsizetype at = jpeg.indexOf("\xFF\xDA"); at >= 0; at = jpeg.indexOf("\xFF\xDA", at + 2)) {
        // The scan header's big-endian length counts its own two bytes, so data starts at at + 2 +
        // length.
        const qsizetype start = at + 2 + ((quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]));
        qsizetype end = start;
        // The data ends at FF followed by a byte that is neither stuffing (00) nor a restart
        // marker (D0 to D7).
        while (end + 1 < jpeg.size() && !(quint8(jpeg[end]) == 0xFF && quint8(jpeg[end + 1]) != 0 &&
                                          (quint8(jpeg[end + 1]) < 0xD0 || quint8(jpeg[end + 1]) > 0xD7)))
            ++end;
        // Ties keep the earlier scan; with no scan at all the result stays {0, 0}.
        if (end - start > best.second - best.first)
            best = {start, end};
    }
    return best;
}

} // namespace velm::test
