/*
 * Decodes PNG and TIFF photos a row at a time into a premultiplied ARGB32 picture, clipped and
 * optionally area-reduced, so the whole decoded picture is never held. Each decoder turns a row
 * into 8-bit straight RGBA and passes it to AreaReducer::addPixels, which writes it straight
 * through when the output is the clip's size, or adds it to per-cell sums that flushRow turns into
 * means. libpng and libtiff read from bytes in memory or from a file descriptor through callbacks;
 * some compressed TIFF strips are streamed by TiffStripStream. The remaining functions estimate
 * working memory and JPEG scan counts without decoding any pixels.
 */
#include "RowDecode.h"

#include "PhotoFormat.h"
#include "ReadAt.h"
#include "TiffStripStream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

namespace velm {

namespace {

// First source index of each of n cells over length source indices, and the end: the cell of
// index i is i * n / length, so cell b starts at ceil(b * length / n).
std::vector<int> cellStarts(int length, int n)
{
    // The vector has n + 1 entries, the last being length. For length 10 and n 3 it is 0, 4, 7,
    // 10, matching i * 3 / 10: columns 0 to 3 fall in cell 0, 4 to 6 in cell 1 and 7 to 9 in cell
    // 2.
    std::vector<int> starts(size_t(n) + 1);
    for (int b = 0; b <= n; ++b)
        starts[size_t(b)] = int((qint64(b) * length + n - 1) / n);
    return starts;
}

// Converts straight RGBA bytes to premultiplied ARGB32, rounding to nearest. With alpha 128, a red
// of 255 becomes (255 * 128 + 127) / 255 = 128. Opaque and fully transparent pixels take the
// shortcuts.
inline uint32_t premultiplied(const uchar *p)
{
    const uint32_t a = p[3];
    if (a == 255)
        return 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    if (a == 0)
        return 0;
    const auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | mul(p[0]) << 16 | mul(p[1]) << 8 | mul(p[2]);
}

// The size made of clip for the size asked (none: the clip's own), never larger than the clip.
QSize outSize(QRect clip, QSize out)
{
    // An empty requested size means the clip's own size. Otherwise each dimension is capped by the
    // clip and is at least 1, so a 100×50 clip asked for 400×10 gives 100×10.
    return out.isEmpty() ? clip.size() : out.boundedTo(clip.size()).expandedTo(QSize(1, 1));
}

} // namespace

AreaReducer::AreaReducer(QRect clip, QSize out, bool rowsInOrder) : m_clip(clip), m_rowsInOrder(rowsInOrder)
{
    // An empty clip leaves m_image null, and so does a failed allocation below; the decoders then
    // report out of memory.
    if (clip.isEmpty())
        return;
    m_out = outSize(clip, out);
    m_direct = m_out == clip.size();
    m_image = QImage(m_out, QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull())
        return;
    // Pixels that no row ever reaches stay transparent.
    m_image.fill(Qt::transparent);
    if (m_direct)
        return;
    // m_binOfX maps each clip column to its output column, so addPixels needs no division per
    // pixel.
    m_binOfX.resize(size_t(clip.width()));
    for (int x = 0; x < clip.width(); ++x)
        m_binOfX[size_t(x)] = int(qint64(x) * m_out.width() / clip.width());
    m_startX = cellStarts(clip.width(), m_out.width());
    m_startY = cellStarts(clip.height(), m_out.height());
    // Rows that arrive in order need sums for only one output row at a time. Interlaced PNG passes
    // return to every output row, so then the sums for all output rows are kept.
    const size_t rows = rowsInOrder ? 1 : size_t(m_out.height());
    // Four 64-bit sums (R, G, B, A) are kept per output pixel of the kept rows.
    m_sums.assign(rows * size_t(m_out.width()) * 4, 0);
}

qint64 AreaReducer::workBytes(QRect clip, QSize out, bool rowsInOrder)
{
    // Adds up the constructor's allocations (the column map, both cellStarts vectors, the sums),
    // not counting the output image. 4000×3000 reduced to 1000×750 in order gives 16000 + 4004 +
    // 3004 + 32000 = 55008 bytes. In direct mode the total is 0.
    const QSize o = outSize(clip, out);
    if (o == clip.size())
        return 0;
    const qint64 rows = rowsInOrder ? 1 : o.height();
    return qint64(clip.width()) * 4 + qint64(o.width() + 1) * 4 + qint64(o.height() + 1) * 4 +
           rows * o.width() * 4 * qint64(sizeof(uint64_t));
}

void AreaReducer::addPixels(int y, int x0, int dx, const uchar *rgba, int count)
{
    // y is a picture row; pixel i lies at column x0 + i * dx. Rows outside the clip are dropped.
    if (m_image.isNull() || y < m_clip.top() || y > m_clip.bottom())
        return;
    const int cy = y - m_clip.top();
    // The pixels that fall inside the clip.
    int first = 0;
    // Rounds up to the first pixel at or right of the clip's left edge. With x0 1, dx 8 and left
    // 20 it is (19 + 7) / 8 = 3, which is column 25.
    if (x0 < m_clip.left())
        first = (m_clip.left() - x0 + dx - 1) / dx;
    const int last = std::min(count - 1, (m_clip.right() - x0) / dx);
    if (first > last)
        return;
    if (m_direct) {
        auto *line = reinterpret_cast<uint32_t *>(m_image.scanLine(cy));
        for (int i = first; i <= last; ++i)
            line[x0 + i * dx - m_clip.left()] = premultiplied(rgba + 4 * i);
        return;
    }
    // Output row of this picture row, by the same floor mapping as the columns.
    const int by = int(qint64(cy) * m_out.height() / m_clip.height());
    uint64_t *sums = m_sums.data();
    if (m_rowsInOrder) {
        // In order mode, a new output row means the previous one has all its rows, so its sums are
        // averaged out before this row's pixels are added. This relies on rows never going back to
        // an earlier output row.
        if (by != m_rowBin) {
            flushRow();
            m_rowBin = by;
        }
    } else {
        sums += size_t(by) * size_t(m_out.width()) * 4;
    }
    for (int i = first; i <= last; ++i) {
        const uint32_t p = premultiplied(rgba + 4 * i);
        uint64_t *s = sums + size_t(m_binOfX[size_t(x0 + i * dx - m_clip.left())]) * 4;
        // The sums hold premultiplied values, so the mean of a cell is a correctly weighted
        // premultiplied colour.
        s[0] += (p >> 16) & 0xff;
        s[1] += (p >> 8) & 0xff;
        s[2] += p & 0xff;
        s[3] += p >> 24;
    }
}

void AreaReducer::flushRow()
{
    // m_rowBin is -1 when no output row is pending; a repeated flush does nothing.
    if (m_rowBin < 0)
        return;
    const int by = m_rowBin;
    const uint64_t *sums = m_rowsInOrder ? m_sums.data() : m_sums.data() + size_t(by) * size_t(m_out.width()) * 4;
    auto *line = reinterpret_cast<uint32_t *>(m_image.scanLine(by));
    // Each cell's pixel count is its row span times its column span from cellStarts. A 4×4 cell
    // whose red sum is 2040 gives (2040 + 8) / 16 = 128.
    const uint64_t rows = uint64_t(m_startY[size_t(by) + 1] - m_startY[size_t(by)]);
    for (int bx = 0; bx < m_out.width(); ++bx) {
        const uint64_t n = rows * uint64_t(m_startX[size_t(bx) + 1] - m_startX[size_t(bx)]);
        const uint64_t *s = sums + size_t(bx) * 4;
        const auto mean = [n](uint64_t v) { return uint32_t((v + n / 2) / n); };
        line[bx] = mean(s[3]) << 24 | mean(s[0]) << 16 | mean(s[1]) << 8 | mean(s[2]);
    }
    if (m_rowsInOrder)
        std::fill(m_sums.begin(), m_sums.end(), 0);
    m_rowBin = -1;
}

QImage AreaReducer::finish()
{
    if (!m_direct && !m_image.isNull()) {
        // In order mode only the last pending output row is left to flush. Otherwise every output
        // row is averaged here, each pointed at in turn through m_rowBin.
        if (m_rowsInOrder) {
            flushRow();
        } else {
            for (int by = 0; by < m_out.height(); ++by) {
                m_rowBin = by;
                flushRow();
            }
        }
    }
    // Frees the sums. The image is moved out, so the result is the reducer's only copy.
    m_sums = {};
    return std::move(m_image);
}

namespace RowDecode {

size_t readAt(const FileInput &file, qint64 offset, void *out, size_t length)
{
    // Positioned read on the descriptor; the offset is passed as unsigned.
    return velm::readAt(file.fd, uint64_t(offset), out, length);
}

namespace {

QRect clipOf(QSize stored, const Target &target)
{
    const QRect all(QPoint(0, 0), stored);
    // An empty target clip means the whole stored picture. A clip that lies outside the picture
    // intersects to empty, which leaves the reducer invalid.
    return target.clip.isEmpty() ? all : target.clip.intersected(all);
}

// PNG: libpng reads from the bytes in memory, or from the file, with handlers that keep its
// messages.
struct PngSource {
    const QByteArray *data = nullptr;
    FileInput file;  // read from when data is null
    qsizetype at = 0;
    // The last libpng error message, used as the failure reason.
    QString error;
};

extern "C" {
static void pngSourceError(png_structp png, png_const_charp message)
{
    // Keeps the message and jumps back to the setjmp point in readPngInto or pngHeaderIsReadable.
    // libpng requires an error handler never to return.
    static_cast<PngSource *>(png_get_error_ptr(png))->error = QString::fromLatin1(message);
    png_longjmp(png, 1);
}
// Warnings are dropped.
static void pngSourceWarning(png_structp, png_const_charp) {}
static void pngSourceRead(png_structp png, png_bytep out, size_t length)
{
    auto *s = static_cast<PngSource *>(png_get_io_ptr(png));
    const qint64 total = s->data ? qint64(s->data->size()) : s->file.size;
    // A read past the data's end, or a short file read, raises "Read Error", which reaches
    // pngSourceError and jumps back.
    if (length > size_t(total - s->at))
        png_error(png, "Read Error");
    if (s->data)
        std::memcpy(out, s->data->constData() + s->at, length);
    else if (readAt(s->file, s->at, out, length) != length)
        png_error(png, "Read Error");
    s->at += qsizetype(length);
}
}

// Reads the chunks up to the first image data from source; jumps back on an error.
void readPngHeader(png_structp png, png_infop info, PngSource *source)
{
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);  // as Qt's reader does
#endif
    png_set_read_fn(png, source, pngSourceRead);
    png_read_info(png, info);
}

QString pngFailure(const PngSource &source)
{
    return source.error.isEmpty() ? QStringLiteral("damaged PNG") : source.error;
}

// Everything libpng's setjmp may jump over lives here, outside the function that sets it.
struct PngRead {
    PngSource source;
    std::vector<uchar> row;
    AreaReducer *reducer = nullptr;
    QImage result;
};

// Returns false both on a longjmp from libpng and on its own checks, with the reason left in
// r->source.error. Local variables changed after setjmp would be unreliable after the jump, so all
// state lives in *r.
bool readPngInto(png_structp png, png_infop info, PngRead *r, QSize stored, QRect clip, bool stopAfterClip)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    readPngHeader(png, info, &r->source);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // The reducer was sized from stored, which was read earlier, so a file whose IHDR now says
    // otherwise is refused rather than indexed out of range.
    if (qint64(width) != stored.width() || qint64(height) != stored.height()) {
        r->source.error = QStringLiteral("the size differs from the header's");
        return false;
    }
    const int colour = png_get_color_type(png, info);
    // Palette, grey under 8 bits and a transparent colour become 8-bit channels with alpha;
    // 16 bits are scaled to 8 as each row is read.
    png_set_expand(png);
    png_set_scale_16(png);
    if (!(colour & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    // After expansion, 16-to-8 scaling, grey-to-RGB and an opaque filler alpha, every row is 4
    // bytes a pixel of straight RGBA.
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    // Any other row size means a transform was not applied, and rows would overrun the
    // 4-byte-a-pixel buffer.
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        r->source.error = QStringLiteral("unexpected row layout");
        return false;
    }
    r->row.resize(size_t(width) * 4);
    uchar *row = r->row.data();
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            r->reducer->addPixels(int(y), 0, 1, row, int(width));
            // Rows below the clip are not read, and png_read_end is skipped, so a damaged tail
            // after the clip goes unnoticed.
            if (stopAfterClip && int(y) >= clip.bottom())
                return true;
        }
    } else {
        // Without libpng's interlace handling each pass comes as a small picture of its own,
        // whose pixels go to their places in the whole one.
        for (int pass = 0; pass < 7; ++pass) {
            const png_uint_32 cols = PNG_PASS_COLS(width, pass), rows = PNG_PASS_ROWS(height, pass);
            // Small pictures have empty passes; a 1-pixel-wide picture has no columns in pass 1,
            // which starts at column 4.
            if (cols == 0 || rows == 0)
                continue;
            for (png_uint_32 i = 0; i < rows; ++i) {
                png_read_row(png, row, nullptr);
                // Each pass row goes to its picture row, starting at the pass's first column, one
                // pixel every step columns. Pass 0 covers every 8th row and every 8th column from
                // 0.
                r->reducer->addPixels(int(PNG_ROW_FROM_PASS_ROW(i, pass)), int(PNG_PASS_START_COL(pass)),
                                      int(PNG_PASS_COL_OFFSET(pass)), row, int(cols));
            }
        }
    }
    // Reads the chunks after the image data; a damaged one jumps back and fails the read.
    png_read_end(png, nullptr);
    return true;
}

// TIFF: libtiff reads the bytes in memory, or the file, through the callbacks below; nothing
// is mapped.
struct TiffSource {
    TiffSource(const QByteArray *bytes, toff_t start) : data(bytes), at(start) {}
    explicit TiffSource(const FileInput &input) : file(input) {}
    toff_t size() const { return data ? toff_t(data->size()) : toff_t(file.size); }

    const QByteArray *data = nullptr;
    toff_t at = 0;
    FileInput file;  // read from when data is null
};

extern "C" {
static tmsize_t tiffRead(thandle_t h, void *out, tmsize_t size)
{
    auto *s = static_cast<TiffSource *>(h);
    const toff_t total = s->size();
    // Reads are capped at the bytes left, and a position past the end reads 0 bytes. A short file
    // read returns its own count.
    tmsize_t n = s->at >= total ? 0 : tmsize_t(std::min<toff_t>(toff_t(size), total - s->at));
    if (n > 0 && s->data)
        std::memcpy(out, s->data->constData() + s->at, size_t(n));
    else if (n > 0)
        n = tmsize_t(readAt(s->file, qint64(s->at), out, size_t(n)));
    s->at += toff_t(n);
    return n;
}
// Opened read-only, so nothing is ever written.
static tmsize_t tiffWrite(thandle_t, void *, tmsize_t) { return 0; }
static toff_t tiffSeek(thandle_t h, toff_t offset, int whence)
{
    auto *s = static_cast<TiffSource *>(h);
    const toff_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->size() : 0;
    // Seeks are not bounded; a later read past the end just returns 0 bytes.
    s->at = base + offset;
    return s->at;
}
static int tiffClose(thandle_t) { return 0; }
static toff_t tiffSize(thandle_t h) { return static_cast<TiffSource *>(h)->size(); }
}

struct TiffLayout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, sampleFormat = SAMPLEFORMAT_UINT, photometric = 0;
    bool alpha = false, associated = false;
};

// Only strip-organised, contiguous samples are accepted: 8- or 16-bit unsigned, or 32-bit float,
// in RGB or grey (min-is-black or min-is-white), with at most one extra sample.
bool tiffLayout(TIFF *tiff, TiffLayout *l)
{
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (TIFFIsTiled(tiff) || planar != PLANARCONFIG_CONTIG)
        return false;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l->width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l->height) ||
        !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l->photometric))
        return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l->bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l->samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &l->sampleFormat);
    const bool uintSamples = l->sampleFormat == SAMPLEFORMAT_UINT && (l->bits == 8 || l->bits == 16);
    const bool floatSamples = l->sampleFormat == SAMPLEFORMAT_IEEEFP && l->bits == 32;
    if (!uintSamples && !floatSamples)
        return false;
    const int colours = l->photometric == PHOTOMETRIC_RGB ? 3
                        : l->photometric == PHOTOMETRIC_MINISBLACK || l->photometric == PHOTOMETRIC_MINISWHITE ? 1
                                                                                                            : 0;
    if (colours == 0 || l->samples < colours || l->samples > colours + 1)
        return false;
    // The extra sample counts as alpha only when ExtraSamples says so. Otherwise it is skipped by
    // the per-pixel stride and the pixels are opaque.
    if (l->samples == colours + 1) {
        uint16_t count = 0;
        uint16_t *kinds = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count == 1 && kinds) {
            l->alpha = kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA;
            l->associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    }
    return true;
}

TIFF *openTiff(TiffSource *source)
{
    // "m": no mapping (libtiff then never calls a map callback, so none is given); each strip
    // is read through tiffRead. Warnings and errors go to the handlers EncodedPhoto routes.
    return TIFFClientOpen("photo", "rm", source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, nullptr, nullptr);
}

uint16_t tiffField(TIFF *tiff, ttag_t tag, uint16_t otherwise)
{
    // Returns otherwise when libtiff has neither a value nor a default for the tag.
    uint16_t value = otherwise;
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

// The predictor of a codec that has one (libtiff complains when asked it of any other).
uint16_t tiffPredictor(TIFF *tiff)
{
    const uint16_t compression = tiffField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    const bool predicts = compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
                          compression == COMPRESSION_DEFLATE || compression == COMPRESSION_ZSTD;
    return predicts ? tiffField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_NONE) : uint16_t(PREDICTOR_NONE);
}

// Reads at an explicit offset and leaves at untouched, so libtiff's own read position is never
// disturbed. Offsets outside the data read nothing, and the length is capped at the end.
size_t sourceRead(const TiffSource &s, qint64 offset, void *out, size_t length)
{
    const qint64 total = qint64(s.size());
    if (offset < 0 || offset >= total)
        return 0;
    const size_t n = size_t(std::min<qint64>(qint64(length), total - offset));
    if (!s.data)
        return readAt(s.file, offset, out, n);
    std::memcpy(out, s.data->constData() + offset, n);
    return n;
}

// Whether the TIFF's strips are read here as a stream (TiffStripStream) rather than by libtiff
// a strip at once: a codec it decodes, and LZW of today's kind.
bool tiffStreams(TIFF *tiff, const TiffSource *source)
{
    uint16_t bits = 8;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    const uint16_t compression = tiffField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (TIFFIsTiled(tiff) || TIFFNumberOfStrips(tiff) == 0 ||
        !TiffStripStream::handles(compression, tiffPredictor(tiff), bits,
                                  tiffField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == FILLORDER_MSB2LSB))
        return false;
    // Any codec TiffStripStream handles other than LZW always streams.
    if (compression != COMPRESSION_LZW)
        return true;
    // For LZW the first strip's first two bytes are checked: 00 followed by an odd byte leaves the
    // file to libtiff. A strip whose two bytes cannot be read still streams.
    uchar head[2] = {};
    const bool read = sourceRead(*source, qint64(TIFFGetStrileOffset(tiff, 0)), head, 2) == 2;
    return !(read && head[0] == 0 && (head[1] & 1));
}

inline uchar toByte(float v)
{
    // Negative values and NaN give 0, 1 and above give 255, and 0.5 rounds to 128.
    if (!(v > 0))  // also NaN
        return 0;
    return v >= 1 ? 255 : uchar(int(v * 255.0f + 0.5f));
}

inline uchar sampleByte(const TiffLayout &l, const uchar *in, size_t i)
{
    if (l.bits == 8)
        return in[i];
    // Rescales with rounding: 65535 gives 255 and 32768 gives 128.
    if (l.bits == 16)
        return uchar((uint32_t(reinterpret_cast<const uint16_t *>(in)[i]) * 255 + 32767) / 65535);
    return toByte(reinterpret_cast<const float *>(in)[i]);
}

// Pixels [from, to) of one row of samples to 8-bit RGBA with straight alpha, written from out.
void tiffRowToRgba(const TiffLayout &l, const uchar *in, int from, int to, uchar *out)
{
    const int colours = l.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
    const int samples = l.samples;
    for (int x = from; x < to; ++x, out += 4) {
        // i indexes the row's samples, so the extra alpha sample is skipped when it is not used.
        const size_t i = size_t(x) * size_t(samples);
        uchar v[4];
        for (int c = 0; c < colours; ++c)
            v[c] = invert ? uchar(255 - sampleByte(l, in, i + size_t(c))) : sampleByte(l, in, i + size_t(c));
        if (colours == 1)
            v[1] = v[2] = v[0];
        v[3] = l.alpha ? sampleByte(l, in, i + size_t(colours)) : 255;
        // Undoes associated alpha, rounding and capping at 255. A value of 64 at alpha 128 gives
        // (16320 + 64) / 128 = 128.
        if (l.associated && v[3] != 0 && v[3] != 255)
            for (int c = 0; c < 3; ++c)
                v[c] = uchar(std::min(255, (v[c] * 255 + v[3] / 2) / v[3]));
        std::memcpy(out, v, 4);
    }
}

} // namespace

bool pngHeaderIsReadable(const QByteArray &bytes, QString *error)
{
    PngSource source;
    source.data = &bytes;
    // Reads only the chunks before the image data, from the bytes in memory.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngSourceError, pngSourceWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = QStringLiteral("out of memory");
        return false;
    }
    // Set only before the jump point or after the last call that may jump back to it.
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        readPngHeader(png, info, &source);
        ok = true;
    }
    // The structs are freed whether or not libpng jumped back.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        *error = pngFailure(source);
    return ok;
}

namespace {

QImage readPngFrom(const PngSource &source, QSize stored, const Target &target, bool rowsInOrder, bool stopAfterClip,
                   QString *error)
{
    const QRect clip = clipOf(stored, target);
    // An interlaced picture sends its rows once a pass: the reduction then keeps every output
    // row's sums.
    AreaReducer reducer(clip, target.out, rowsInOrder);
    PngRead r;
    r.source = source;
    r.reducer = &reducer;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.source, pngSourceError, pngSourceWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The read is tried only when both structs and the reducer exist. Early stopping is honoured
    // only for rows in order: interlaced passes would still owe rows inside the clip.
    const bool ok = info && reducer.isValid() && readPngInto(png, info, &r, stored, clip, stopAfterClip && rowsInOrder);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) {
        *error = !info || !reducer.isValid() ? QStringLiteral("out of memory") : pngFailure(r.source);
        return {};
    }
    return reducer.finish();
}

} // namespace

QImage readPng(const QByteArray &bytes, QSize stored, const Target &target, bool rowsInOrder, bool stopAfterClip,
               QString *error)
{
    PngSource source;
    source.data = &bytes;
    return readPngFrom(source, stored, target, rowsInOrder, stopAfterClip, error);
}

QImage readPng(const FileInput &file, QSize stored, const Target &target, bool rowsInOrder, bool stopAfterClip,
               QString *error)
{
    PngSource source;
    source.file = file;
    return readPngFrom(source, stored, target, rowsInOrder, stopAfterClip, error);
}

bool canReadTiff(const QByteArray &bytes)
{
    // Opens the TIFF and checks its layout only; no strip is read.
    TiffSource source{&bytes, 0};
    TIFF *tiff = openTiff(&source);
    if (!tiff)
        return false;
    TiffLayout layout;
    const bool ok = tiffLayout(tiff, &layout);
    TIFFClose(tiff);
    return ok;
}

namespace {

// source is a copy held for the whole function, and libtiff's callbacks and the stream point at
// it, so it must outlive both.
QImage readTiffFrom(TiffSource source, QSize stored, const Target &target, QString *error)
{
    TIFF *tiff = openTiff(&source);
    TiffLayout l;
    if (!tiff || !tiffLayout(tiff, &l)) {
        if (tiff)
            TIFFClose(tiff);
        *error = QStringLiteral("unsupported TIFF layout");
        return {};
    }
    if (qint64(l.width) != stored.width() || qint64(l.height) != stored.height()) {
        TIFFClose(tiff);
        *error = QStringLiteral("the size differs from the header's");
        return {};
    }
    const QRect clip = clipOf(stored, target);
    AreaReducer reducer(clip, target.out, true);
    // libtiff's row may be longer than the samples in use, but never shorter, or tiffRowToRgba
    // would read past the row.
    const tmsize_t lineBytes = TIFFScanlineSize(tiff);
    const size_t expected = size_t(l.width) * l.samples * (l.bits / 8);
    if (!reducer.isValid() || lineBytes <= 0 || size_t(lineBytes) < expected) {
        TIFFClose(tiff);
        *error = QStringLiteral("unexpected row layout");
        return {};
    }
    std::vector<uchar> line(static_cast<size_t>(lineBytes));
    std::vector<uchar> rgba(size_t(l.width) * 4);
    bool ok = true;
    // Strips of the codecs that decode as a stream are read a piece of the file at a time;
    // libtiff reads the others a strip at once.
    std::unique_ptr<TiffStripStream> stream;
    if (tiffStreams(tiff, &source))
        stream = std::make_unique<TiffStripStream>(
            [&source](qint64 offset, void *out, size_t length) { return sourceRead(source, offset, out, length); },
            tiffField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE), tiffPredictor(tiff),
            l.bits, l.samples, TIFFIsByteSwapped(tiff) != 0, size_t(lineBytes));
    uint32_t rowsPerStrip = l.height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A RowsPerStrip of 0 would divide by zero below, and values past the height mean a single
    // strip.
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, l.height);
    // No strip matches at first, so the first row starts a strip.
    uint32_t strip = UINT32_MAX;
    // Rows below the clip are not needed; rows above it are read, as a compressed strip is
    // decoded from its start.
    for (uint32_t y = 0; y <= uint32_t(clip.bottom()); ++y) {
        if (stream && y / rowsPerStrip != strip) {
            strip = y / rowsPerStrip;
            // A row in a strip beyond the strip count fails the read instead of reading an unknown
            // offset.
            ok = strip < TIFFNumberOfStrips(tiff) &&
                 stream->start(qint64(TIFFGetStrileOffset(tiff, strip)), qint64(TIFFGetStrileByteCount(tiff, strip)));
        }
        if (!ok || (stream ? !stream->readRow(line.data()) : TIFFReadScanline(tiff, line.data(), y, 0) < 0)) {
            ok = false;
            break;
        }
        // Rows above the clip are decoded but not used.
        if (int(y) < clip.top())
            continue;
        tiffRowToRgba(l, line.data(), clip.left(), clip.right() + 1, rgba.data());
        reducer.addPixels(int(y), clip.left(), 1, rgba.data(), clip.width());
    }
    TIFFClose(tiff);
    if (!ok) {
        *error = QStringLiteral("a row could not be read");
        return {};
    }
    return reducer.finish();
}

} // namespace

QImage readTiff(const QByteArray &bytes, QSize stored, const Target &target, QString *error)
{
    return readTiffFrom(TiffSource(&bytes, 0), stored, target, error);
}

QImage readTiff(const FileInput &file, QSize stored, const Target &target, QString *error)
{
    return readTiffFrom(TiffSource(file), stored, target, error);
}

// Estimates the bytes a TIFF codec holds at once for its largest strip or tile. This counts the
// decoded block (with whole strips), the stream's window (when streamed), the largest compressed
// block, and codec extras. A strip 4000 pixels wide, 16 rows, 8-bit RGB decodes to 64000 * 3 =
// 192000 bytes.
qint64 tiffCodecWorkBytes(const QByteArray &bytes, bool wholeStrips)
{
    TiffSource source{&bytes, 0};
    TIFF *tiff = openTiff(&source);
    if (!tiff)
        return 0;
    uint32_t width = 0, height = 0, blockWidth = 0, blockHeight = 0;
    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const bool tiled = TIFFIsTiled(tiff);
    if (tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &blockWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &blockHeight);
    } else {
        uint32_t rows = height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        blockWidth = width;
        blockHeight = std::min(rows, height);
    }
    // With separate planes a block holds one sample a pixel.
    const int blockSamples = planar == PLANARCONFIG_SEPARATE ? 1 : samples;
    const qint64 blockPixels = qint64(blockWidth) * blockHeight;
    const qint64 decoded = (blockPixels * blockSamples * bits + 7) / 8;
    // The strips' compressed bytes, each read whole before a whole-strip codec sees it.
    const tstrile_t blocks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    qint64 raw = 0;
    bool multiScanJpeg = false;
    // Default coefficient size a pixel, used when no strip's JPEG header gives one.
    double coefficientBytesPerPixel = 2.0 * 1.05 * blockSamples;
    const bool jpeg = compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
    for (tstrile_t i = 0; i < blocks; ++i) {
        const toff_t offset = TIFFGetStrileOffset(tiff, i);
        // A byte count larger than the file is capped at the file's size.
        const qint64 count = std::min<qint64>(qint64(TIFFGetStrileByteCount(tiff, i)), bytes.size());
        raw = std::max(raw, count);
        // raw is updated for every block, but JPEG headers are inspected only until one multi-scan
        // strip is found.
        if (!jpeg || multiScanJpeg || offset >= toff_t(bytes.size()))
            continue;
        const QByteArray strip = QByteArray::fromRawData(bytes.constData() + offset,
                                                         qsizetype(std::min<qint64>(count, bytes.size() - qint64(offset))));
        const PhotoFormat::Header header = PhotoFormat::inspect(strip);
        // A strip counts as multi-scan when it declares progressive coding or has more than one
        // scan; a limit of 2 is enough to tell.
        if (header.wholeImageWorkBytesPerPixel > 0 || PhotoFormat::jpegScanCount(strip, 2) > 1) {
            multiScanJpeg = true;
            if (header.jpegCoefficientBytesPerPixel > 0)
                coefficientBytesPerPixel = header.jpegCoefficientBytesPerPixel;
        }
    }
    // tiffStreams reads the first strip's bytes through a source of its own over the same data.
    TiffSource again{&bytes, 0};
    const bool streams = !wholeStrips && tiffStreams(tiff, &again);
    TIFFClose(tiff);
    // A strip read as a stream holds a window of its bytes; one that libtiff reads holds them
    // all.
    qint64 work = wholeStrips ? decoded : streams ? TiffStripStream::workBytes(compression) : 0;
    switch (compression) {
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        // libjpeg keeps every block's coefficients of a strip until its last scan.
        work += raw + (multiScanJpeg ? qint64(double(blockPixels) * coefficientBytesPerPixel) : 0);
        break;
    case COMPRESSION_WEBP:
        // libtiff decodes the strip into a buffer of its own; a lossless one is first
        // decoded by libwebp into ARGB of its own.
        work += raw + decoded + blockPixels * 4;
        break;
    case COMPRESSION_LERC:
        // The strip decoded whole, and a mask of a byte a pixel.
        work += raw + decoded + blockPixels;
        break;
    default:
        // Without streaming, a whole compressed strip is read before decoding.
        if (!streams)
            work += raw;
        break;
    }
    return work;
}

int tiffJpegScanCount(const QByteArray &bytes, int limit)
{
    // Returns 0 for files that cannot be opened and for other codecs. Otherwise it returns the
    // most scans in any strip or tile, and stops looking once that exceeds limit.
    TiffSource source{&bytes, 0};
    TIFF *tiff = openTiff(&source);
    if (!tiff)
        return 0;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    int most = 0;
    if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) {
        const tstrile_t blocks = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
        for (tstrile_t i = 0; i < blocks && most <= limit; ++i) {
            const toff_t offset = TIFFGetStrileOffset(tiff, i);
            if (offset >= toff_t(bytes.size()))
                continue;
            const qint64 count = std::min<qint64>(qint64(TIFFGetStrileByteCount(tiff, i)), bytes.size() - qint64(offset));
            most = std::max(most, PhotoFormat::jpegScanCount(
                                      QByteArray::fromRawData(bytes.constData() + offset, qsizetype(count)), limit));
        }
    }
    TIFFClose(tiff);
    return most;
}

qint64 workBytes(QSize stored, const Target &target, int fileBytesPerPixel, bool rowsInOrder)
{
    const QRect clip = clipOf(stored, target);
    // Two rows of the stored width at no less than 4 bytes a pixel, plus the reducer's working
    // memory. A 6000-pixel-wide picture at 8 bytes a pixel gives 96000 bytes before the reducer's
    // share.
    return 2 * qint64(stored.width()) * std::max(fileBytesPerPixel, 4) + AreaReducer::workBytes(clip, target.out, rowsInOrder);
}

} // namespace RowDecode

} // namespace velm
