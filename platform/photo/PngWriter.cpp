#include "PngWriter.h"

#include "SaveTarget.h"

#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>
#include <zlib.h>

namespace velm::PngWriter {

namespace {

constexpr int kMinStripRows = 32;
constexpr int kMaxThreads = 8;
constexpr qsizetype kWindow = 32768;

void append32(QByteArray &out, quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// One chunk: length, type, data, and the CRC of type and data.
void appendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    append32(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    append32(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(data.size() + 4))));
}

bool isOpaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

// The picture as 32-bit pixels whose rows read as straight-alpha QRgb. An opaque premultiplied
// picture is read as it is (premultiplying changed nothing); a translucent one goes through
// Qt's own conversion, so its colours come out as the general image writer writes them.
struct Source {
    QImage image;
    bool opaque = true;
};

Source sourceOf(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
        return {image, true};
    case QImage::Format_ARGB32:
        return {image, isOpaque(image)};
    case QImage::Format_ARGB32_Premultiplied:
        if (isOpaque(image))
            return {image, true};
        return {image.convertToFormat(QImage::Format_ARGB32), false};
    default: {
        const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
        return {straight, isOpaque(straight)};
    }
    }
}

// Row y as the file's bytes (R G B, or R G B A with straight alpha).
void unpackRow(const Source &source, int y, int channels, uchar *dst)
{
    const QRgb *row = reinterpret_cast<const QRgb *>(source.image.constScanLine(y));
    const int w = source.image.width();
    for (int x = 0; x < w; ++x) {
        const QRgb p = row[x];
        dst[0] = uchar(qRed(p));
        dst[1] = uchar(qGreen(p));
        dst[2] = uchar(qBlue(p));
        if (channels == 4)
            dst[3] = uchar(qAlpha(p));
        dst += channels;
    }
}

// Sum of the bytes' magnitudes read as signed: the heuristic's cost of one filtered row.
quint64 cost(const uchar *d, qsizetype n)
{
    quint64 sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const int v = static_cast<signed char>(d[i]);
        sum += quint64(v < 0 ? -v : v);
    }
    return sum;
}

// The five filters over one row; bytes before the first pixel count as 0 (a, c), as does the
// row above the first row (prev all 0).
void filterNone(const uchar *row, const uchar *, qsizetype n, int, uchar *d)
{
    std::memcpy(d, row, size_t(n));
}

void filterSub(const uchar *row, const uchar *, qsizetype n, int bpp, uchar *d)
{
    for (qsizetype i = 0; i < bpp; ++i)
        d[i] = row[i];
    for (qsizetype i = bpp; i < n; ++i)
        d[i] = uchar(row[i] - row[i - bpp]);
}

void filterUp(const uchar *row, const uchar *prev, qsizetype n, int, uchar *d)
{
    for (qsizetype i = 0; i < n; ++i)
        d[i] = uchar(row[i] - prev[i]);
}

void filterAverage(const uchar *row, const uchar *prev, qsizetype n, int bpp, uchar *d)
{
    for (qsizetype i = 0; i < bpp; ++i)
        d[i] = uchar(row[i] - (prev[i] >> 1));
    for (qsizetype i = bpp; i < n; ++i)
        d[i] = uchar(row[i] - ((unsigned(row[i - bpp]) + unsigned(prev[i])) >> 1));
}

void filterPaeth(const uchar *row, const uchar *prev, qsizetype n, int bpp, uchar *d)
{
    // With a = c = 0 the predictor is b (the byte above).
    for (qsizetype i = 0; i < bpp; ++i)
        d[i] = uchar(row[i] - prev[i]);
    for (qsizetype i = bpp; i < n; ++i) {
        const int a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        const int pa = b > c ? b - c : c - b;                     // |p - a| with p = a + b - c
        const int pb = a > c ? a - c : c - a;                     // |p - b|
        const int pc = a + b > 2 * c ? a + b - 2 * c : 2 * c - a - b; // |p - c|
        const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        d[i] = uchar(row[i] - predicted);
    }
}

// Filters one row with each of the five filters and keeps the one whose bytes, read as signed,
// have the smallest sum of magnitudes (the usual heuristic for photographs). out gets the
// filter byte followed by the filtered row.
void filterRow(const uchar *row, const uchar *prev, qsizetype n, int bpp, uchar *out,
               std::array<std::vector<uchar>, 5> &scratch)
{
    using Filter = void (*)(const uchar *, const uchar *, qsizetype, int, uchar *);
    static constexpr std::array<Filter, 5> filters{filterNone, filterSub, filterUp, filterAverage, filterPaeth};
    int best = 0;
    quint64 bestCost = 0;
    for (int f = 0; f < 5; ++f) {
        filters[size_t(f)](row, prev, n, bpp, scratch[size_t(f)].data());
        const quint64 c = cost(scratch[size_t(f)].data(), n);
        if (f == 0 || c < bestCost) {
            best = f;
            bestCost = c;
        }
    }
    out[0] = uchar(best);
    std::memcpy(out + 1, scratch[size_t(best)].data(), size_t(n));
}

// Runs work(0) ... work(n - 1), on threads where they can be started, on this one otherwise.
void runEach(int n, const std::function<void(int)> &work)
{
    std::vector<std::thread> threads;
    threads.reserve(size_t(n));
    for (int i = 1; i < n; ++i) {
        try {
            threads.emplace_back(work, i);
        } catch (const std::system_error &) {
            work(i);
        }
    }
    work(0);
    for (std::thread &t : threads)
        t.join();
}

// One horizontal band of the picture, filtered and deflated on its own thread.
struct Strip {
    int firstRow = 0, endRow = 0;
    QByteArray deflated;
    uLong adler = 1;
    qsizetype length = 0; // filtered bytes, filter bytes included
    bool ok = false;
};

// Filters rows firstRow .. endRow - 1 one at a time and feeds them to a raw deflate stream.
// The stream starts from the filtered rows just above the strip as its dictionary (the same
// bytes the strip above produces, so the joined stream reads as one). Every strip but the last
// ends with a sync flush: an empty stored block that leaves the stream open on a byte boundary,
// so the next strip's blocks follow straight on.
void encodeStrip(const Source &source, int channels, bool last, Strip *strip)
{
    const qsizetype rowBytes = qsizetype(source.image.width()) * channels;
    const qsizetype stride = rowBytes + 1;
    std::vector<uchar> prev(static_cast<size_t>(rowBytes), 0), row(static_cast<size_t>(rowBytes));
    std::vector<uchar> out(static_cast<size_t>(stride));
    std::array<std::vector<uchar>, 5> scratch;
    for (auto &s : scratch)
        s.resize(static_cast<size_t>(rowBytes));

    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    bool ok = true;
    if (strip->firstRow > 0) {
        const int rowsAbove = int(std::min<qsizetype>(strip->firstRow, (kWindow + stride - 1) / stride));
        std::vector<uchar> dictionary(static_cast<size_t>(stride * rowsAbove));
        const int top = strip->firstRow - rowsAbove;
        if (top > 0)
            unpackRow(source, top - 1, channels, prev.data());
        for (int y = top; y < strip->firstRow; ++y) {
            unpackRow(source, y, channels, row.data());
            filterRow(row.data(), prev.data(), rowBytes, channels, dictionary.data() + qsizetype(y - top) * stride,
                      scratch);
            std::swap(row, prev);
        }
        const qsizetype size = qsizetype(dictionary.size());
        const qsizetype used = std::min(kWindow, size);
        ok = deflateSetDictionary(&z, dictionary.data() + size - used, uInt(used)) == Z_OK;
    }
    strip->length = qsizetype(strip->endRow - strip->firstRow) * stride;
    // Room for the worst case: the buffer's pages are only touched as far as the output goes.
    strip->deflated.resize(qsizetype(deflateBound(&z, uLong(strip->length))) + 16);
    z.next_out = reinterpret_cast<Bytef *>(strip->deflated.data());
    z.avail_out = uInt(strip->deflated.size());
    uLong adler = adler32(0, nullptr, 0);
    for (int y = strip->firstRow; ok && y < strip->endRow; ++y) {
        unpackRow(source, y, channels, row.data());
        filterRow(row.data(), prev.data(), rowBytes, channels, out.data(), scratch);
        std::swap(row, prev);
        adler = adler32(adler, out.data(), uInt(stride));
        z.next_in = out.data();
        z.avail_in = uInt(stride);
        const bool lastRow = y + 1 == strip->endRow;
        const int flush = !lastRow ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        const int r = deflate(&z, flush);
        // deflateBound leaves room for everything, so each call takes its whole input.
        ok = z.avail_in == 0 && (flush == Z_FINISH ? r == Z_STREAM_END : r == Z_OK);
        if (flush == Z_SYNC_FLUSH)
            ok = ok && z.avail_out > 0;
    }
    strip->deflated.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    strip->adler = adler;
    strip->ok = ok;
}

// The file up to the IDAT data, the strips' deflate streams, and what follows them.
struct Parts {
    QByteArray head;
    std::vector<Strip> strips;
    QByteArray tail;
};

Parts encodeParts(const QImage &image, int threads)
{
    Parts parts;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return parts;
    const Source source = sourceOf(image);
    if (source.image.isNull())
        return parts;
    const int w = source.image.width(), h = source.image.height();
    const int channels = source.opaque ? 3 : 4;

    if (threads <= 0)
        threads = std::clamp(QThread::idealThreadCount(), 1, kMaxThreads);
    const int stripCount = std::clamp(h / kMinStripRows, 1, threads);
    std::vector<Strip> strips(static_cast<size_t>(stripCount));
    for (int i = 0; i < stripCount; ++i) {
        strips[size_t(i)].firstRow = int(qint64(h) * i / stripCount);
        strips[size_t(i)].endRow = int(qint64(h) * (i + 1) / stripCount);
    }
    runEach(stripCount, [&](int i) { encodeStrip(source, channels, i == stripCount - 1, &strips[size_t(i)]); });

    qsizetype deflatedSize = 0;
    uLong adler = adler32(0, nullptr, 0);
    for (const Strip &strip : strips) {
        if (!strip.ok)
            return Parts();
        deflatedSize += strip.deflated.size();
        adler = adler32_combine(adler, strip.adler, z_off_t(strip.length));
    }
    // zlib header (deflate, 32 KiB window, fastest level) before the streams, Adler-32 after.
    const char zlibHeader[2] = {char(0x78), char(0x01)};
    QByteArray trailer;
    append32(trailer, quint32(adler));
    const qsizetype idatSize = 2 + deflatedSize + 4;
    if (idatSize > 0x7fffffff)
        return Parts();

    QByteArray header;
    append32(header, quint32(w));
    append32(header, quint32(h));
    header.append(char(8))                   // bits per channel
        .append(char(channels == 4 ? 6 : 2)) // colour type: RGBA or RGB
        .append(char(0))                     // deflate
        .append(char(0))                     // adaptive filtering
        .append(char(0));                    // not interlaced
    parts.head = QByteArray("\x89PNG\r\n\x1a\n", 8);
    appendChunk(parts.head, "IHDR", header);
    append32(parts.head, quint32(idatSize));
    parts.head.append("IDAT", 4).append(zlibHeader, 2);

    uLong crc = crc32(0, reinterpret_cast<const Bytef *>("IDAT"), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(zlibHeader), 2);
    for (const Strip &strip : strips)
        crc = crc32(crc, reinterpret_cast<const Bytef *>(strip.deflated.constData()), uInt(strip.deflated.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef *>(trailer.constData()), 4);
    parts.tail = trailer;
    append32(parts.tail, quint32(crc));
    appendChunk(parts.tail, "IEND", QByteArray());
    parts.strips = std::move(strips);
    return parts;
}

} // namespace

QByteArray encode(const QImage &image, int threads)
{
    const Parts parts = encodeParts(image, threads);
    if (parts.head.isEmpty())
        return {};
    QByteArray png = parts.head;
    for (const Strip &strip : parts.strips)
        png.append(strip.deflated);
    png.append(parts.tail);
    return png;
}

bool save(const QImage &image, const QString &path, QString *error)
{
    if (!SaveTarget::isReplaceable(path, error))
        return false;
    const Parts parts = encodeParts(image, 0);
    if (parts.head.isEmpty()) {
        if (error)
            *error = image.isNull() ? QStringLiteral("the image is empty") : QStringLiteral("the image could not be encoded");
        return false;
    }
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly) && file.write(parts.head) == parts.head.size();
    for (const Strip &strip : parts.strips)
        ok = ok && file.write(strip.deflated) == strip.deflated.size();
    ok = ok && file.write(parts.tail) == parts.tail.size() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace velm::PngWriter
