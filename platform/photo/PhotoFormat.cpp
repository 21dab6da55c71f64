#include "PhotoFormat.h"

#include "ByteReader.h"
#include "GifBlocks.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace velm {

namespace {

// Bounds-checked reads; a read past the end gives -1 (all fields read here are unsigned).
using Bytes = ByteReader;

QSize sizeOf(qint64 w, qint64 h)
{
    // A declared size beyond int is as refusable as any other huge one.
    constexpr qint64 kMax = 0x7fffffff;
    if (w <= 0 || h <= 0)
        return {};
    return QSize(int(std::min(w, kMax)), int(std::min(h, kMax)));
}

QSize pngSize(const Bytes &b)
{
    if (!b.startsWith(12, "IHDR", 4))
        return {};
    return sizeOf(b.be32(16), b.be32(20));
}

QSize gifSize(const Bytes &b)
{
    const GifFirstImage g = findGifFirstImage(b);
    if (g.found == GifFirstImage::Found::Cut)
        return {};
    qint64 w = g.screenWidth, h = g.screenHeight;
    // The decoder grows its canvas to hold a frame that overhangs the logical screen.
    if (g.found == GifFirstImage::Found::Image) {
        if (g.height < 0)
            return {};
        w = std::max(w, g.left + g.width);
        h = std::max(h, g.top + g.height);
    }
    return sizeOf(w, h);
}

QSize webpSize(const Bytes &b)
{
    if (b.startsWith(12, "VP8X", 4)) {
        const qint64 w = b.le24(24), h = b.le24(27);
        return w < 0 || h < 0 ? QSize() : sizeOf(w + 1, h + 1);
    }
    if (b.startsWith(12, "VP8 ", 4)) {
        if (b.u8(23) != 0x9d || b.u8(24) != 0x01 || b.u8(25) != 0x2a)
            return {};
        const qint64 w = b.le16(26), h = b.le16(28);
        return w < 0 || h < 0 ? QSize() : sizeOf(w & 0x3fff, h & 0x3fff);
    }
    if (b.startsWith(12, "VP8L", 4)) {
        if (b.u8(20) != 0x2f)
            return {};
        const qint64 bits = b.le32(21);
        return bits < 0 ? QSize() : sizeOf((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    return {};
}

QSize tiffSize(const Bytes &b)
{
    const bool little = b.u8(0) == 'I';
    auto u16 = [&](qint64 at) { return little ? b.le16(at) : b.be16(at); };
    auto u32 = [&](qint64 at) { return little ? b.le32(at) : b.be32(at); };
    const qint64 ifd = u32(4);
    const qint64 count = u16(ifd);
    if (ifd < 8 || count <= 0)
        return {};
    qint64 w = -1, h = -1;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = ifd + 2 + 12 * i;
        const qint64 tag = u16(entry), type = u16(entry + 2);
        if (tag < 0 || type < 0)
            return {};
        if (tag != 256 && tag != 257)
            continue;
        // SHORT (3) sits in the first two bytes of the value field, LONG (4) fills it.
        const qint64 value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : -1;
        (tag == 256 ? w : h) = value;
    }
    return sizeOf(w, h);
}

QSize bmpSize(const Bytes &b)
{
    const qint64 header = b.le32(14);
    if (header == 12)
        return sizeOf(b.le16(18), b.le16(20));
    if (header < 40)
        return {};
    // Signed fields; a negative height means rows stored top-down.
    const qint64 w = b.le32(18), h = b.le32(22);
    if (w < 0 || h < 0)
        return {};
    const qint64 sw = w >= 0x80000000LL ? w - 0x100000000LL : w;
    const qint64 sh = h >= 0x80000000LL ? h - 0x100000000LL : h;
    return sizeOf(sw, sh < 0 ? -sh : sh);
}

bool isSof(qint64 marker)
{
    // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers followed by a length and a segment of that length. libjpeg stops with an error at
// every other marker but RSTn and TEM, or, met in a scan's data where a restart marker was
// due, skips it and reads on to the next marker: so the others are passed over as markers
// alone.
bool hasLength(qint64 marker)
{
    return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xDA && marker <= 0xDD) || (marker >= 0xE0 && marker <= 0xEF) ||
           marker == 0xFE;
}

// The next marker at or after at, found as libjpeg finds it between segments and at the end of
// a scan's data: bytes other than FF are skipped, fill FFs swallowed, and an FF 00 pair (a data
// byte FF) passed over. The position after the marker, its code in *marker; -1 at the end of
// the data.
qint64 nextMarker(const Bytes &b, qint64 at, qint64 *marker)
{
    const char *const bytes = b.data();
    while (at >= 0 && at < b.size()) {
        const void *ff = std::memchr(bytes + at, 0xFF, size_t(b.size() - at));
        if (!ff)
            return -1;
        at = static_cast<const char *>(ff) - bytes + 1;
        while (b.u8(at) == 0xFF)
            ++at;
        const qint64 m = b.u8(at);
        if (m < 0)
            return -1;
        ++at;
        if (m != 0x00) {
            *marker = m;
            return at;
        }
    }
    return -1;
}

// Walks the marker segments of a JPEG from the start as libjpeg reads them (a scan's data is
// passed over up to the marker that ends it, restart markers within it included); calls
// visit(marker, segment start) for each marker with a length, until visit returns true or the
// data ends (an end of image, a second start of image). Returns the offset just past the
// segment at which visit returned true, or -1.
template <typename Visit>
qint64 walkJpeg(const Bytes &b, Visit visit)
{
    qint64 at = b.u8(0) == 0xFF && b.u8(1) == 0xD8 ? 2 : 0;
    qint64 marker = 0;
    while ((at = nextMarker(b, at, &marker)) >= 0) {
        if (marker == 0xD8 || marker == 0xD9)
            return -1;
        if (!hasLength(marker))
            continue;
        const qint64 length = b.be16(at);
        if (length < 0)
            return -1;
        // libjpeg reads a length under 2 (no room for itself) as an empty segment.
        const qint64 next = at + std::max<qint64>(length, 2);
        if (visit(marker, at))
            return next;
        at = next;
    }
    return -1;
}

// The first frame header: size, components and their sampling, coding.
void jpegFrame(const Bytes &b, PhotoFormat::Header *h)
{
    walkJpeg(b, [&](qint64 marker, qint64 at) {
        if (marker == 0xDA)
            return true;
        if (!isSof(marker))
            return false;
        h->declaredSize = sizeOf(b.be16(at + 5), b.be16(at + 3));
        const qint64 components = b.u8(at + 7);
        qint64 hMax = 1, vMax = 1, sum = 0;
        for (qint64 i = 0; i < components; ++i) {
            const qint64 f = b.u8(at + 9 + 3 * i);
            hMax = std::max(hMax, f >> 4);
            vMax = std::max(vMax, f & 15);
        }
        for (qint64 i = 0; i < components; ++i) {
            const qint64 f = b.u8(at + 9 + 3 * i);
            sum += std::max<qint64>(f >> 4, 1) * std::max<qint64>(f & 15, 1);
        }
        // Samples a pixel, each coefficient 2 bytes; blocks round the picture up a little.
        h->jpegCoefficientBytesPerPixel = components > 0 ? 2.0 * 1.05 * double(sum) / double(hMax * vMax) : 0;
        const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        if (progressive)
            h->wholeImageWorkBytesPerPixel = h->jpegCoefficientBytesPerPixel;
        h->arithmeticCoding = marker >= 0xC9;
        // Qt reads grey JPEGs as 8-bit grey, colour ones as 32-bit RGB.
        if (components == 1) {
            h->decodedBytesPerPixel = 1;
            h->convertsInPlace = false;
        }
        return true;
    });
}

void pngPixels(const Bytes &b, PhotoFormat::Header *h)
{
    const qint64 depth = b.u8(24), colour = b.u8(25), interlace = b.u8(28);
    if (depth == 16) {
        h->decodedBytesPerPixel = colour == 0 ? 2 : 8;  // grey, or 16 bits a channel
        h->convertsInPlace = false;
    } else if (colour == 0 || colour == 3) {
        h->decodedBytesPerPixel = 1;  // grey or palette
        h->convertsInPlace = false;
    }
    h->interlaced = interlace > 0;
}

int bmpBytesPerPixel(const Bytes &b)
{
    const qint64 bits = b.le32(14) == 12 ? b.le16(24) : b.le16(28);
    return bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
}

int tiffBytesPerPixel(const Bytes &b)
{
    const bool little = b.u8(0) == 'I';
    auto u16 = [&](qint64 at) { return little ? b.le16(at) : b.be16(at); };
    auto u32 = [&](qint64 at) { return little ? b.le32(at) : b.be32(at); };
    const qint64 ifd = u32(4);
    const qint64 count = u16(ifd);
    qint64 bits = 8, sampleFormat = 1;
    for (qint64 i = 0; i < count && ifd >= 8; ++i) {
        const qint64 entry = ifd + 2 + 12 * i;
        const qint64 tag = u16(entry);
        if (tag != 258 && tag != 339)
            continue;
        // A SHORT per sample: inline for up to two samples, else at the offset given; all
        // samples share one depth in the files the decoder reads.
        const qint64 n = u32(entry + 4);
        const qint64 value = n <= 2 ? u16(entry + 8) : u16(u32(entry + 8));
        (tag == 258 ? bits : sampleFormat) = value;
    }
    if (sampleFormat == 3 || bits > 16)
        return 16;
    return bits > 8 ? 8 : 4;
}

} // namespace

PhotoFormat::Header PhotoFormat::inspect(const QByteArray &data)
{
    const Bytes b{data};
    Header h;
    if (b.u8(0) == 0xFF && b.u8(1) == 0xD8 && b.u8(2) == 0xFF) {
        h.qtFormat = "jpeg";
        jpegFrame(b, &h);
        h.scalesWhileDecoding = true;
        h.clipsWhileDecoding = true;
    } else if (b.startsWith(0, "\x89PNG\r\n\x1a\n", 8)) {
        h.qtFormat = "png";
        h.declaredSize = pngSize(b);
        pngPixels(b, &h);
    } else if (b.startsWith(0, "GIF87a", 6) || b.startsWith(0, "GIF89a", 6)) {
        h.qtFormat = "gif";
        h.declaredSize = gifSize(b);
        h.decodedBytesPerPixel = 1;  // palette
        h.convertsInPlace = false;
    } else if (b.startsWith(0, "RIFF", 4) && b.startsWith(8, "WEBP", 4)) {
        h.qtFormat = "webp";
        h.declaredSize = webpSize(b);
    } else if (b.startsWith(0, "II*\0", 4) || b.startsWith(0, "MM\0*", 4)) {
        h.qtFormat = "tiff";
        h.declaredSize = tiffSize(b);
        h.decodedBytesPerPixel = tiffBytesPerPixel(b);
        // Grey, palette and deep pictures come in formats of their own; only 8-bit colour
        // comes as 32-bit RGB, and a conversion is counted for every TIFF to be safe.
        h.convertsInPlace = false;
    } else if (b.startsWith(0, "BM", 2)) {
        h.qtFormat = "bmp";
        h.declaredSize = bmpSize(b);
        h.decodedBytesPerPixel = bmpBytesPerPixel(b);
        h.convertsInPlace = h.decodedBytesPerPixel == 4;
    }
    return h;
}

bool PhotoFormat::pngIsWhole(const QByteArray &data)
{
    const Bytes b{data};
    qint64 at = 8;
    for (;;) {
        const qint64 length = b.be32(at);
        if (length < 0 || length > 0x7fffffff || at + 12 + length > b.size())
            return false;
        const auto *chunk = reinterpret_cast<const Bytef *>(data.constData() + at + 4);
        if (::crc32(::crc32(0L, Z_NULL, 0), chunk, uInt(length + 4)) != uLong(b.be32(at + 8 + length)))
            return false;
        if (b.startsWith(at + 4, "IEND", 4))
            return true;
        at += 12 + length;
    }
}

bool PhotoFormat::jpegReachesEnd(const QByteArray &data)
{
    const Bytes b{data};
    // The entropy-coded data after the first scan header never holds FF D9 (a data byte FF is
    // followed by 00), so the end marker is the first FF D9 after it.
    const qint64 scan = walkJpeg(b, [](qint64 marker, qint64) { return marker == 0xDA; });
    if (scan < 0)
        return false;
    return data.indexOf(QByteArrayLiteral("\xFF\xD9"), scan) >= 0;
}

int PhotoFormat::jpegScanCount(const QByteArray &data, int limit)
{
    int scans = 0;
    walkJpeg(Bytes{data}, [&](qint64 marker, qint64) {
        if (marker == 0xDA)
            ++scans;
        return scans > limit;
    });
    return scans;
}

bool PhotoFormat::bmpDataIsPresent(const QByteArray &data)
{
    const Bytes b{data};
    const qint64 offset = b.le32(10);
    const qint64 header = b.le32(14);
    if (offset < 0 || header < 0 || offset > b.size())
        return false;
    const QSize size = bmpSize(b);
    if (!size.isValid())
        return false;
    qint64 bits, compression = 0, imageBytes = 0;
    if (header == 12) {
        bits = b.le16(24);
    } else {
        bits = b.le16(28);
        compression = b.le32(30);
        imageBytes = b.le32(34);
    }
    if (bits <= 0 || compression < 0 || imageBytes < 0)
        return false;
    // Uncompressed (BI_RGB), or uncompressed with channel masks (BI_BITFIELDS,
    // BI_ALPHABITFIELDS): whole rows padded to four bytes.
    if (compression == 0 || compression == 3 || compression == 6) {
        const qint64 stride = (qint64(size.width()) * bits + 31) / 32 * 4;
        return offset + stride * size.height() <= b.size();
    }
    // Run-length data has no fixed size; the header's own count of its bytes must be there.
    return offset < b.size() && offset + imageBytes <= b.size();
}

bool PhotoFormat::gifFirstFrameIsWhole(const QByteArray &data)
{
    const Bytes b{data};
    const GifFirstImage g = findGifFirstImage(b);
    if (g.found != GifFirstImage::Found::Image || g.flags < 0)
        return false;
    // The LZW code size, then the data blocks up to their terminator.
    return b.u8(g.data) >= 0 && skipGifSubBlocks(b, g.data + 1) > 0;
}

bool PhotoFormat::webpIsWhole(const QByteArray &data)
{
    const Bytes b{data};
    const qint64 riff = b.le32(4);
    if (riff < 4 || riff + 8 > b.size())
        return false;
    const qint64 end = riff + 8;
    qint64 at = 12;
    while (at < end) {
        const qint64 length = b.le32(at + 4);
        if (length < 0 || at + 8 + length > end)
            return false;
        at += 8 + length + (length & 1);
    }
    return at >= end;
}

} // namespace velm
