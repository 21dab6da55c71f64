#pragma once
// The formats a photo comes in, told apart by their first bytes (never by the file name), and
// the pixel size each file declares in its header, read before any decoder sees the data.
// Everything else (animations such as MNG, vector images, icons, texture formats) is not a
// photo and is refused.
//
//   format  signature                         declared size
//   JPEG    FF D8 FF                          the first frame header (SOFn)
//   PNG     89 'PNG' 0D 0A 1A 0A              IHDR
//   GIF     'GIF87a' / 'GIF89a'               the logical screen, or the first frame if larger
//   WebP    'RIFF' .... 'WEBP'                VP8X canvas, else the VP8 / VP8L frame
//   TIFF    'II' 2A 00 / 'MM' 00 2A           ImageWidth / ImageLength of the first directory
//   BMP     'BM'                              the bitmap header
//
// Thread safety: pure functions; any thread.
#include <QByteArray>
#include <QSize>

namespace velm {

class PhotoFormat {
public:
    struct Header {
        // The Qt image format name ("jpeg", "png", "gif", "webp", "tiff", "bmp"); null when
        // the bytes are not one of the photo formats.
        const char *qtFormat = nullptr;
        // The declared size; invalid when the header is cut short or malformed.
        QSize declaredSize;
    };

    // Reads the format and declared size from the start of a file (the whole file is fine; a
    // JPEG or TIFF header may need more than the first kilobytes).
    static Header inspect(const QByteArray &data);

    // Whether a JPEG's data reaches its end marker (EOI after the first scan of the main
    // image). A file cut anywhere inside its scans has no end marker.
    static bool jpegReachesEnd(const QByteArray &data);
    // Whether a PNG's chunks are whole up to its end chunk (IEND), each with a checksum that
    // matches. libpng reports a cut or damaged chunk on standard error before it fails, so
    // such a file is refused before it reaches the decoder.
    static bool pngIsWhole(const QByteArray &data);
};

} // namespace velm
