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
        // Bytes a pixel takes once decoded, before any conversion: 8 for a 16-bit PNG or TIFF
        // (Qt gives them 16 bits a channel), 16 for a floating-point TIFF, 1 for grey and
        // palette pictures, 2 for a 16-bit BMP, 4 otherwise.
        int decodedBytesPerPixel = 4;
        // Whether the decoder's buffer holds 32-bit RGB pixels, which become the engine's
        // premultiplied ARGB32 in the same memory; any other format is converted into a new
        // buffer.
        bool convertsInPlace = true;
        // Whether the decoder makes a reduced picture as it reads (never holding the whole
        // one): JPEG (1/2, 1/4, 1/8, and a clip). PNGs and TIFFs of plain strips are read row
        // by row instead; every other file is decoded whole and then reduced.
        bool scalesWhileDecoding = false;
        // A PNG whose rows come pass by pass (Adam7).
        bool interlaced = false;
        bool clipsWhileDecoding = false;
        // The decoder's working memory for the whole picture, in bytes a pixel, whatever the
        // size it makes: the coefficients a progressive or multi-scan JPEG keeps for every
        // block (2 bytes a sample), 0 for the other formats. Known only for a JPEG that
        // declares progressive coding; fromData adds it for several scans.
        double wholeImageWorkBytesPerPixel = 0;
        // Twice the samples a JPEG stores per pixel (its coefficient bytes were it multi-scan).
        double jpegCoefficientBytesPerPixel = 0;
        // An arithmetic-coded JPEG (SOF9 to SOF15).
        bool arithmeticCoding = false;
    };

    // Scans beyond which a JPEG is refused. Each scan makes the decoder pass over every block
    // of the picture once more, so a small file of thousands of empty scans takes minutes to
    // decode. Cameras and encoders write one scan (baseline) or about ten (progressive; the
    // most elaborate scripts of optimising encoders stay under a few dozen).
    static constexpr int kMaxJpegScans = 100;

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
    // The number of scans (SOS markers) libjpeg reads from a JPEG, found by walking its
    // segments as libjpeg's marker reader does (bytes between segments skipped, a scan's
    // entropy-coded data passed over up to the marker that ends it), so that no byte between
    // segments hides a scan: at least as many as libjpeg starts. Counting stops past limit
    // (limit + 1 is returned then). Bytes that do not start with a start of image (a TIFF
    // strip's) are walked from their first byte. Takes time in proportion to the file's
    // size, not to its scans' work.
    static int jpegScanCount(const QByteArray &data, int limit = kMaxJpegScans);
    // Whether a BMP holds all the pixel data its header declares (rows of an uncompressed
    // bitmap, or the declared data size of a compressed one) after its pixel-data offset.
    static bool bmpDataIsPresent(const QByteArray &data);
    // Whether a GIF's first frame is whole: its data blocks run to their terminator inside the
    // file.
    static bool gifFirstFrameIsWhole(const QByteArray &data);
    // Whether a WebP's container is whole: the RIFF size and every chunk fit in the file.
    static bool webpIsWhole(const QByteArray &data);
};

} // namespace velm
