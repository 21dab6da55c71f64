#include "HostileImages.h"

namespace velm::test {

namespace {

void be16(QByteArray &b, int v)
{
    b.append(char((v >> 8) & 0xff));
    b.append(char(v & 0xff));
}

// A Huffman table of one symbol with the one-bit code '0'.
void oneSymbolTable(QByteArray &b, int classAndId, int symbol)
{
    b.append("\xFF\xC4", 2);
    be16(b, 2 + 1 + 16 + 1);
    b.append(char(classAndId));
    b.append(char(1));
    b.append(QByteArray(15, '\0'));
    b.append(char(symbol));
}

void scanHeader(QByteArray &b, int ss, int se, int ahAl)
{
    b.append("\xFF\xDA", 2);
    be16(b, 8);
    b.append(char(1)).append(char(1)).append(char(0x00));
    b.append(char(ss)).append(char(se)).append(char(ahAl));
}

} // namespace

QByteArray jpegScanBomb(int side, int scans)
{
    const int blocks = (side / 8) * (side / 8);
    QByteArray b("\xFF\xD8", 2);
    b.append("\xFF\xDB", 2);
    be16(b, 67);
    b.append(char(0));
    b.append(QByteArray(64, char(1)));
    b.append("\xFF\xC2", 2);  // progressive frame, one grey component
    be16(b, 11);
    b.append(char(8));
    be16(b, side);
    be16(b, side);
    b.append(char(1)).append(char(1)).append(char(0x11)).append(char(0));
    oneSymbolTable(b, 0x00, 0x00);  // DC: difference 0
    oneSymbolTable(b, 0x10, 0xE0);  // AC: a run of 2^14 empty blocks plus 14 bits
    // DC first scan: one '0' bit (no difference) per block.
    scanHeader(b, 0, 0, 0x00);
    b.append(QByteArray(blocks / 8, '\0'));
    // Each refinement scan: blocks / 16384 codes '0' + fourteen 0 bits (16384 blocks each),
    // padded with 1 bits.
    const int runs = blocks / 16384;
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    for (int i = 0; i < runs * 15; ++i) {
        bits <<= 1;
        if (++count == 8) {
            data.append(char(bits));
            bits = 0;
            count = 0;
        }
    }
    if (count > 0)
        data.append(char((bits << (8 - count)) | ((1u << (8 - count)) - 1)));
    for (int i = 0; i < scans; ++i) {
        scanHeader(b, 1, 63, 0x10);
        b.append(data);
    }
    b.append("\xFF\xD9", 2);
    return b;
}

} // namespace velm::test
