/*
 * Streams the decoded rows of one TIFF strip at a time. The stream reads the strip's bytes into a
 * 256 KiB window through the read function it was given. A codec chosen once from the compression
 * fills each row from that window, either byte by byte through nextByte or by passing the window
 * straight to zlib or zstd. readRow then puts 16- and 32-bit samples in this machine's byte order
 * and undoes horizontal prediction. start must be called for each strip before its rows are read;
 * it resets both the window and the codec.
 */
#include "TiffStripStream.h"

#include <algorithm>
#include <cstring>
#include <tiffio.h>
#include <zlib.h>
#include <zstd.h>

namespace velm {

namespace {

// 1 << 18 = 262144 bytes of compressed input are held at a time.
constexpr size_t kWindowBytes = size_t(1) << 18;
// The largest ZSTD window a strip may ask (libtiff writes 8 MiB or less at every level).
constexpr int kZstdWindowLog = 24;

} // namespace

// A codec fills a row from the stream's window.
class TiffStripStream::Codec {
public:
    // m_s is the stream this codec reads from; codecs read and move the stream's m_window, m_pos
    // and m_len directly.
    explicit Codec(TiffStripStream *s) : m_s(s) {}
    virtual ~Codec() = default;
    virtual bool start() { return true; }
    virtual bool fill(uchar *out, size_t n) = 0;

protected:
    TiffStripStream *m_s;
};

// Copies raw bytes; it fails if the strip ends before n bytes.
class TiffStripStream::None : public Codec {
public:
    using Codec::Codec;
    bool fill(uchar *out, size_t n) override
    {
        for (size_t i = 0; i < n; ++i) {
            const int b = m_s->nextByte();
            if (b < 0)
                return false;
            out[i] = uchar(b);
        }
        return true;
    }
};

class TiffStripStream::PackBits : public Codec {
public:
    using Codec::Codec;
    bool start() override
    {
        m_literal = m_repeat = 0;
        return true;
    }
    bool fill(uchar *out, size_t n) override
    {
        for (size_t i = 0; i < n;) {
            if (m_literal > 0) {
                const int b = m_s->nextByte();
                if (b < 0)
                    return false;
                out[i++] = uchar(b);
                --m_literal;
            } else if (m_repeat > 0) {
                const size_t k = std::min(size_t(m_repeat), n - i);
                std::memset(out + i, m_value, k);
                i += k;
                m_repeat -= int(k);
            } else {
                const int h = m_s->nextByte();
                if (h < 0)
                    return false;
                const int code = h < 128 ? h : h - 256;
                if (code >= 0) {
                    m_literal = code + 1;
                } else if (code != -128) {
                    const int b = m_s->nextByte();
                    if (b < 0)
                        return false;
                    m_value = uchar(b);
                    m_repeat = 1 - code;
                }
            }
        }
        return true;
    }

private:
    int m_literal = 0, m_repeat = 0;
    uchar m_value = 0;
};

class TiffStripStream::Deflate : public Codec {
public:
    // If inflateInit fails, m_ok stays false and every start fails.
    explicit Deflate(TiffStripStream *s) : Codec(s) { m_ok = inflateInit(&m_z) == Z_OK; }
    ~Deflate() override
    {
        if (m_ok)
            inflateEnd(&m_z);
    }
    bool start() override
    {
        m_ended = false;
        return m_ok && inflateReset(&m_z) == Z_OK;
    }
    bool fill(uchar *out, size_t n) override
    {
        m_z.next_out = out;
        m_z.avail_out = uInt(n);
        while (m_z.avail_out > 0) {
            if (m_ended)
                return false;
            if (m_s->m_pos == m_s->m_len && !m_s->refill())
                return false;
            m_z.next_in = m_s->m_window.data() + m_s->m_pos;
            m_z.avail_in = uInt(m_s->m_len - m_s->m_pos);
            const int status = inflate(&m_z, Z_NO_FLUSH);
            // Whatever zlib left unread stays in the window for the next call.
            m_s->m_pos = m_s->m_len - m_z.avail_in;
            // Once the stream has ended, a row still short of bytes fails at the top of the loop.
            if (status == Z_STREAM_END)
                m_ended = true;
            else if (status != Z_OK && status != Z_BUF_ERROR)
                return false;
        }
        return true;
    }

private:
    z_stream m_z{};
    bool m_ok = false;
    bool m_ended = false;
};

class TiffStripStream::Zstd : public Codec {
public:
    explicit Zstd(TiffStripStream *s) : Codec(s), m_z(ZSTD_createDCtx())
    {
        if (m_z)
            ZSTD_DCtx_setParameter(m_z, ZSTD_d_windowLogMax, kZstdWindowLog);
    }
    ~Zstd() override { ZSTD_freeDCtx(m_z); }
    // Resetting only the session keeps the window limit set in the constructor.
    bool start() override { return m_z && !ZSTD_isError(ZSTD_DCtx_reset(m_z, ZSTD_reset_session_only)); }
    bool fill(uchar *out, size_t n) override
    {
        ZSTD_outBuffer o{out, n, 0};
        while (o.pos < o.size) {
            if (m_s->m_pos == m_s->m_len && !m_s->refill())
                return false;
            ZSTD_inBuffer in{m_s->m_window.data(), m_s->m_len, m_s->m_pos};
            const size_t r = ZSTD_decompressStream(m_z, &o, &in);
            m_s->m_pos = in.pos;
            if (ZSTD_isError(r))
                return false;
        }
        return true;
    }

private:
    ZSTD_DCtx *m_z;
};

// TIFF's LZW: codes of 9 to 12 bits, first bit first, a clear code (256) and an end (257); a
// code's width grows one code early (when the next free code is one below the width's last).
class TiffStripStream::Lzw : public Codec {
public:
    using Codec::Codec;
    // TIFF's 9-bit clear code written first bit first begins with byte 0x80. Written last bit
    // first, it gives byte 0 and then a byte with its low bit set, which is rejected.
    bool start() override
    {
        // A strip of the old, reversed kind starts with a clear code written last bit first.
        const size_t save = m_s->m_pos;
        const int a = m_s->nextByte(), b = m_s->nextByte();
        m_s->m_pos = save;  // the first two bytes lie in the fresh window
        if (a == 0 && (b & 1))
            return false;
        m_bits = 0;
        m_bitCount = 0;
        m_pendingAt = m_pendingEnd = 0;
        m_ended = false;
        reset();
        return true;
    }
    bool fill(uchar *out, size_t n) override
    {
        size_t i = 0;
        while (i < n) {
            if (m_pendingAt < m_pendingEnd) {
                const size_t k = std::min(n - i, m_pendingEnd - m_pendingAt);
                std::memcpy(out + i, m_pending + m_pendingAt, k);
                m_pendingAt += k;
                i += k;
                continue;
            }
            if (m_ended || !decodeCode())
                return false;
        }
        return true;
    }

private:
    static constexpr int kClear = 256, kEnd = 257, kFirstFree = 258, kTableSize = 4096;

    void reset()
    {
        m_width = 9;
        m_next = kFirstFree;
        m_old = -1;
        for (int c = 0; c < 256; ++c) {
            m_prefix[c] = -1;
            m_suffix[c] = uchar(c);
            m_first[c] = uchar(c);
            m_length[c] = 1;
        }
    }
    // Bits go in at the bottom of m_bits and codes come from the top. Example: at width 9, two
    // bytes give 16 bits; the top 9 make the code and 7 remain. Older bits that shift out of the
    // 32 are already used.
    int readCode()
    {
        while (m_bitCount < m_width) {
            const int b = m_s->nextByte();
            if (b < 0)
                return -1;
            m_bits = (m_bits << 8) | uint32_t(b);
            m_bitCount += 8;
        }
        m_bitCount -= m_width;
        return int((m_bits >> m_bitCount) & ((1u << m_width) - 1));
    }
    // The string of code into m_pending.
    void emit(int code)
    {
        const int length = m_length[code];
        for (int at = length - 1, c = code; at >= 0; --at, c = m_prefix[c])
            m_pending[at] = m_suffix[c];
        m_pendingAt = 0;
        m_pendingEnd = size_t(length);
    }
    bool decodeCode()
    {
        const int code = readCode();
        if (code < 0)
            return false;
        if (code == kEnd) {
            m_ended = true;
            return false;
        }
        if (code == kClear) {
            reset();
            return true;
        }
        if (m_old < 0) {
            if (code >= 256)
                return false;
            emit(code);
            m_old = code;
            return true;
        }
        // A code equal to m_next is allowed only while the table still has room.
        if (code > m_next || (code == m_next && m_next >= kTableSize))
            return false;
        // A code not yet in the table is the previous string and its own first byte.
        const uchar first = code < m_next ? m_first[code] : m_first[m_old];
        if (m_next < kTableSize) {
            m_prefix[m_next] = m_old;
            m_suffix[m_next] = first;
            m_first[m_next] = m_first[m_old];
            m_length[m_next] = m_length[m_old] + 1;
            ++m_next;
            // The width grows one code early: at width 9 it becomes 10 when m_next reaches 511,
            // not 512.
            if (m_next >= (1 << m_width) - 1 && m_width < 12)
                ++m_width;
        }
        emit(code);
        m_old = code;
        return true;
    }

    int m_prefix[kTableSize];
    uchar m_suffix[kTableSize];
    uchar m_first[kTableSize];
    int m_length[kTableSize];
    uchar m_pending[kTableSize];
    size_t m_pendingAt = 0, m_pendingEnd = 0;
    uint32_t m_bits = 0;
    int m_bitCount = 0;
    int m_width = 9;
    int m_next = kFirstFree;
    int m_old = -1;
    bool m_ended = false;
};

// Only first-bit-first fill order is accepted, with 8-, 16- or 32-bit samples; horizontal
// prediction is accepted for 8 and 16 bits only.
bool TiffStripStream::handles(uint16_t compression, uint16_t predictor, int bits, bool msbFirst)
{
    const bool codec = compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
                       compression == COMPRESSION_DEFLATE || compression == COMPRESSION_PACKBITS ||
                       compression == COMPRESSION_ZSTD;
    const bool prediction = predictor == PREDICTOR_NONE || (predictor == PREDICTOR_HORIZONTAL && bits != 32);
    return codec && prediction && msbFirst && (bits == 8 || bits == 16 || bits == 32);
}

qint64 TiffStripStream::workBytes(uint16_t compression)
{
    // ZSTD: a 16 MiB window plus 128 KiB; LZW: the size of its tables; the other codecs: 64 KiB.
    // The 256 KiB input window is added to each.
    const qint64 codec = compression == COMPRESSION_ZSTD ? (qint64(1) << kZstdWindowLog) + (qint64(1) << 17)
                         : compression == COMPRESSION_LZW ? qint64(sizeof(Lzw))
                                                          : qint64(64) << 10;
    return qint64(kWindowBytes) + codec;
}

TiffStripStream::TiffStripStream(ReadAt read, uint16_t compression, uint16_t predictor, int bits, int samples,
                                 bool swapped, size_t rowBytes)
    : m_read(std::move(read)), m_compression(compression), m_predictor(predictor), m_bits(bits), m_samples(samples),
      m_swapped(swapped), m_rowBytes(rowBytes), m_window(kWindowBytes)
{
    switch (compression) {
    case COMPRESSION_LZW: m_codec = std::make_unique<Lzw>(this); break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: m_codec = std::make_unique<Deflate>(this); break;
    case COMPRESSION_PACKBITS: m_codec = std::make_unique<PackBits>(this); break;
    case COMPRESSION_ZSTD: m_codec = std::make_unique<Zstd>(this); break;
    // Any compression not listed, including none, reads bytes as they are.
    default: m_codec = std::make_unique<None>(this); break;
    }
}

TiffStripStream::~TiffStripStream() = default;

bool TiffStripStream::start(qint64 offset, qint64 length)
{
    m_at = offset;
    // A negative length counts as 0, so the first refill fails. Emptying the window makes the next
    // byte come from offset.
    m_end = offset + std::max<qint64>(length, 0);
    m_pos = m_len = 0;
    return offset >= 0 && m_codec->start();
}

bool TiffStripStream::refill()
{
    if (m_at >= m_end)
        return false;
    // Never reads past the strip's end; a read that returns 0 bytes also ends the strip.
    const size_t want = size_t(std::min<qint64>(qint64(m_window.size()), m_end - m_at));
    const size_t got = m_read(m_at, m_window.data(), want);
    if (got == 0)
        return false;
    m_at += qint64(got);
    m_pos = 0;
    m_len = got;
    return true;
}

int TiffStripStream::nextByte()
{
    if (m_pos == m_len && !refill())
        return -1;
    return m_window[m_pos++];
}

// Each row is exactly m_rowBytes decoded bytes. The byte swap comes before prediction because the
// differences are between whole native samples.
bool TiffStripStream::readRow(uchar *row)
{
    if (!m_codec->fill(row, m_rowBytes))
        return false;
    // Samples in the file's byte order are turned to this machine's, then differences are
    // summed along the row.
    if (m_swapped && m_bits == 16)
        TIFFSwabArrayOfShort(reinterpret_cast<uint16_t *>(row), tmsize_t(m_rowBytes / 2));
    else if (m_swapped && m_bits == 32)
        TIFFSwabArrayOfLong(reinterpret_cast<uint32_t *>(row), tmsize_t(m_rowBytes / 4));
    if (m_predictor == PREDICTOR_HORIZONTAL && m_bits == 8) {
        // Sums wrap modulo 256. Example: with 3 samples, 10 20 5 2 1 1 becomes 10 20 5 12 21 6.
        for (size_t i = size_t(m_samples); i < m_rowBytes; ++i)
            row[i] = uchar(row[i] + row[i - size_t(m_samples)]);
    } else if (m_predictor == PREDICTOR_HORIZONTAL && m_bits == 16) {
        auto *s = reinterpret_cast<uint16_t *>(row);
        for (size_t i = size_t(m_samples); i < m_rowBytes / 2; ++i)
            s[i] = uint16_t(s[i] + s[i - size_t(m_samples)]);
    }
    return true;
}

} // namespace velm
