/*
 * Walks a GIF's blocks from the logical screen descriptor to the first image descriptor and
 * records offsets and fields on the way. skipGifSubBlocks steps over a run of length-prefixed
 * sub-blocks. findGifFirstImage uses it for each extension, and callers use it for the image data.
 * Reads past the end come back as -1 from ByteReader, and that -1 is what ends loops and marks a
 * file as cut.
 */
#include "GifBlocks.h"

namespace velm {

qint64 skipGifSubBlocks(const ByteReader &b, qint64 at)
{
    // Each sub-block is a length byte plus that many bytes. For 3,a,b,c,0 the loop steps 4 and
    // then stops at the 0; a -1 past the end also stops it.
    for (qint64 len = b.u8(at); len > 0; len = b.u8(at))
        at += len + 1;
    return b.u8(at) == 0 ? at + 1 : -1;
}

GifFirstImage findGifFirstImage(const ByteReader &b)
{
    GifFirstImage g;
    g.screenWidth = b.le16(6);
    g.screenHeight = b.le16(8);
    const qint64 flags = b.u8(10);
    // The file ends inside the screen descriptor, so found stays Cut.
    if (flags < 0)
        return g;
    // 6 signature bytes plus the 7-byte screen descriptor.
    qint64 at = 13;
    if (flags & 0x80) {
        g.globalTable = at;
        // The low three bits give 2^(n+1) entries, so 7 gives 256 entries and 768 bytes.
        g.globalEntries = 2 << (flags & 7);
        at += 3 * qint64(g.globalEntries);
    }
    g.found = GifFirstImage::Found::NoImage;
    while (at < b.size()) {
        const qint64 kind = b.u8(at);
        if (kind == 0x21) {
            // A graphic control extension may name the frame's clear index.
            if (b.u8(at + 1) == 0xF9 && b.u8(at + 2) >= 4 && (b.u8(at + 3) & 1))
                g.transparent = b.u8(at + 6);
            // The extension's sub-blocks start after its introducer and label bytes.
            at = skipGifSubBlocks(b, at + 2);
            if (at < 0) {
                g.found = GifFirstImage::Found::Cut;
                return g;
            }
            continue;
        }
        // The trailer, any other byte, or -1 at the end all give NoImage.
        if (kind != 0x2C)
            return g;
        g.found = GifFirstImage::Found::Image;
        g.left = b.le16(at + 1);
        g.top = b.le16(at + 3);
        g.width = b.le16(at + 5);
        g.height = b.le16(at + 7);
        g.flags = b.u8(at + 9);
        if (g.flags < 0)
            return g;
        at += 10;
        if (g.flags & 0x80) {
            g.localTable = at;
            g.localEntries = 2 << (g.flags & 7);
            at += 3 * qint64(g.localEntries);
        }
        g.data = at;
        return g;
    }
    return g;
}

} // namespace velm
