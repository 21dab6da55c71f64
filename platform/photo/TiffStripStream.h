#pragma once
// The rows of a TIFF's strips decoded a piece of the file at a time. libtiff reads a strip's
// compressed bytes whole before its first row comes out (a single strip of a 64-megapixel photo
// takes 140 to 190 MB); here its bytes come through a small window and its rows come out one
// at a time, for the codecs that decode as a stream: LZW, Deflate, PackBits and ZSTD, with no
// predictor or horizontal differencing of 8- or 16-bit samples.
//
// Thread safety: one object per decode; any thread.
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velm {

class TiffStripStream {
public:
    // Reads length bytes at offset of the file: the count read (short at the end or on an
    // error).
    using ReadAt = std::function<size_t(qint64 offset, void *out, size_t length)>;

    // Whether strips of this compression, predictor and sample depth (8, 16, or 32-bit
    // floating point without a predictor), in the usual bit order, decode here.
    static bool handles(uint16_t compression, uint16_t predictor, int bits, bool msbFirst);
    // Bytes a stream holds: its window on the file and the codec's state (a ZSTD window up to
    // its limit).
    static qint64 workBytes(uint16_t compression);

    // rowBytes: a row's decoded bytes; samples: samples a pixel; swapped: the file's byte
    // order differs from this machine's (16- and 32-bit samples are turned).
    TiffStripStream(ReadAt read, uint16_t compression, uint16_t predictor, int bits, int samples, bool swapped,
                    size_t rowBytes);
    ~TiffStripStream();
    TiffStripStream(const TiffStripStream &) = delete;
    TiffStripStream &operator=(const TiffStripStream &) = delete;

    // Starts the strip of length bytes at offset; false when its codec cannot start (an LZW
    // strip of the old, reversed kind).
    bool start(qint64 offset, qint64 length);
    // The next row of the strip into row (rowBytes); false on damaged or missing data.
    bool readRow(uchar *row);

private:
    class Codec;
    class Lzw;
    class Deflate;
    class PackBits;
    class Zstd;
    class None;
    // The input window.
    bool refill();
    int nextByte();

    ReadAt m_read;
    uint16_t m_compression;
    uint16_t m_predictor;
    int m_bits;
    int m_samples;
    bool m_swapped;
    size_t m_rowBytes;
    std::vector<uchar> m_window;
    size_t m_pos = 0, m_len = 0;
    qint64 m_at = 0, m_end = 0;
    std::unique_ptr<Codec> m_codec;
};

} // namespace velm
