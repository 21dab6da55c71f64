// WebP through libwebp, which cuts and scales as it decodes (RowDecode.h). An animation is read
// as its first frame, found by libwebp's demuxer and placed on its canvas.
#include "RowDecode.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>

namespace velm::RowDecode {

namespace {

// The picture libwebp decodes: a still WebP's whole file, or an animation's first frame (its
// frame payload, where it lies on the canvas).
struct WebpPicture {
    qint64 offset = 0;  // of the bitstream in the file
    qint64 size = 0;
    QRect frame;        // on the canvas
    WebPBitstreamFeatures features{};
};

bool webpPicture(const QByteArray &bytes, WebpPicture *p)
{
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    const size_t size = size_t(bytes.size());
    WebPBitstreamFeatures file;
    if (WebPGetFeatures(data, size, &file) != VP8_STATUS_OK || file.width <= 0 || file.height <= 0)
        return false;
    const QRect canvas(0, 0, file.width, file.height);
    if (!file.has_animation) {
        *p = WebpPicture{0, qint64(size), canvas, file};
        return true;
    }
    // The first frame's payload points into bytes; the demuxer holds only its index.
    const WebPData whole{data, size};
    WebPDemuxer *demux = WebPDemux(&whole);
    if (!demux)
        return false;
    WebPIterator it;
    bool ok = WebPDemuxGetFrame(demux, 1, &it) != 0;
    if (ok) {
        p->offset = qint64(it.fragment.bytes - data);
        p->size = qint64(it.fragment.size);
        p->frame = QRect(it.x_offset, it.y_offset, it.width, it.height);
        WebPDemuxReleaseIterator(&it);
    }
    const QRect demuxCanvas(0, 0, int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH)),
                            int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)));
    WebPDemuxDelete(demux);
    ok = ok && demuxCanvas == canvas && !p->frame.isEmpty() && canvas.contains(p->frame) && p->offset >= 0 &&
         p->size > 0 && p->offset + p->size <= qint64(size) &&
         WebPGetFeatures(data + p->offset, size_t(p->size), &p->features) == VP8_STATUS_OK &&
         QSize(p->features.width, p->features.height) == p->frame.size();
    return ok;
}

// Source columns [from, to) of a clip of width length reduced to n cells: the cells they fall
// in (as AreaReducer counts them), as a start and a count.
std::pair<int, int> cellsOf(int from, int to, int length, int n)
{
    const int first = int(qint64(from) * n / length);
    const int last = int(qint64(to - 1) * n / length);
    return {first, last - first + 1};
}

const char *reason(VP8StatusCode status)
{
    static const char *const reasons[] = {"",           "out of memory", "invalid parameter", "bitstream error",
                                          "unsupported feature", "suspended", "user abort", "not enough data"};
    return status >= 0 && status < 8 ? reasons[status] : "error";
}

// Decodes the part crop (frame pixels) of the picture scaled to size into buffer (premultiplied
// ARGB32 rows of stride bytes). libwebp rounds a crop's origin down to even pixels (its chroma
// is stored at half resolution) and would hand back a picture shifted by one: the crop starts
// at the even pixel below, and the extra column and row are left out here.
bool decodePart(const QByteArray &bytes, const WebpPicture &picture, QRect crop, QSize size, uchar *buffer,
                qsizetype stride, QString *error)
{
    const int ex = crop.x() & 1, ey = crop.y() & 1;
    const QRect even(crop.x() - ex, crop.y() - ey, crop.width() + ex, crop.height() + ey);
    const bool scales = size != crop.size();
    // The extra column and row at the scale asked (a fraction of a pixel once reduced).
    const int sx = scales ? int(std::lround(double(ex) * size.width() / crop.width())) : ex;
    const int sy = scales ? int(std::lround(double(ey) * size.height() / crop.height())) : ey;
    const QSize made(size.width() + sx, size.height() + sy);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        *error = QStringLiteral("libwebp version mismatch");
        return false;
    }
    if (even != QRect(QPoint(0, 0), picture.frame.size())) {
        config.options.use_cropping = 1;
        config.options.crop_left = even.x();
        config.options.crop_top = even.y();
        config.options.crop_width = even.width();
        config.options.crop_height = even.height();
    }
    if (made != even.size()) {
        config.options.use_scaling = 1;
        config.options.scaled_width = made.width();
        config.options.scaled_height = made.height();
    }
    // Premultiplied, in the byte order of ARGB32 in memory.
    config.output.colorspace = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? MODE_bgrA : MODE_Argb;
    config.output.is_external_memory = 1;
    // Straight into buffer, or into a picture with the extra column and row first.
    std::vector<uchar> extended;
    if (sx || sy) {
        extended.resize(size_t(made.width()) * 4 * size_t(made.height()));
        config.output.u.RGBA.rgba = extended.data();
        config.output.u.RGBA.stride = made.width() * 4;
        config.output.u.RGBA.size = extended.size();
    } else {
        config.output.u.RGBA.rgba = buffer;
        config.output.u.RGBA.stride = int(stride);
        config.output.u.RGBA.size = size_t(stride) * size_t(size.height() - 1) + size_t(size.width()) * 4;
    }
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData()) + picture.offset;
    const VP8StatusCode status = WebPDecode(data, size_t(picture.size), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        *error = QStringLiteral("libwebp: %1").arg(QLatin1String(reason(status)));
        return false;
    }
    for (int y = 0; y < size.height() && !extended.empty(); ++y)
        std::memcpy(buffer + stride * y, extended.data() + (size_t(y + sy) * size_t(made.width()) + size_t(sx)) * 4,
                    size_t(size.width()) * 4);
    return true;
}

QImage readWebpFrom(const QByteArray &bytes, const WebpPicture &picture, QSize stored, const Target &target,
                    QString *error)
{
    const QRect all(QPoint(0, 0), stored);
    const QRect clip = target.clip.isEmpty() ? all : target.clip.intersected(all);
    const QSize out = target.out.isEmpty() ? clip.size() : target.out.boundedTo(clip.size()).expandedTo(QSize(1, 1));
    QImage image(out, QImage::Format_ARGB32_Premultiplied);
    if (clip.isEmpty() || image.isNull()) {
        *error = QStringLiteral("out of memory");
        return {};
    }
    // The part of the clip that the (first) frame covers, and the cells of the result it
    // falls in; the rest of an animation's canvas is clear.
    const QRect part = clip.intersected(picture.frame);
    if (part != clip)
        image.fill(Qt::transparent);
    if (part.isEmpty())
        return image;
    const auto [cx, cw] = cellsOf(part.left() - clip.left(), part.right() + 1 - clip.left(), clip.width(), out.width());
    const auto [cy, ch] = cellsOf(part.top() - clip.top(), part.bottom() + 1 - clip.top(), clip.height(), out.height());
    const QSize size = part.size() == clip.size() ? out : QSize(cw, ch).boundedTo(part.size());
    uchar *at = image.bits() + image.bytesPerLine() * cy + qsizetype(cx) * 4;
    if (!decodePart(bytes, picture, part.translated(-picture.frame.topLeft()), size, at, image.bytesPerLine(), error))
        return {};
    return image;
}

} // namespace

bool canReadWebp(const QByteArray &bytes, qint64 *wholePictureBytes, bool *animated)
{
    WebpPicture picture;
    if (!webpPicture(bytes, &picture))
        return false;
    const WebPBitstreamFeatures &features = picture.features;
    const qint64 pixels = qint64(features.width) * features.height;
    // A lossless picture is decoded whole into ARGB before any row comes out; a lossy one
    // row by row, but its alpha plane whole. Format 0 (mixed) may be either.
    const bool lossless = features.format != 1;
    const bool lossy = features.format != 2;
    const qint64 rowCaches = qint64(features.width) * 64;
    *wholePictureBytes = (lossless ? 4 * pixels : 0) + (lossy && features.has_alpha ? pixels : 0) + rowCaches;
    if (animated)
        *animated = picture.frame.size() != QSize(features.width, features.height) || picture.offset != 0;
    return true;
}

qint64 webpCopyBytes(QSize stored, const Target &target)
{
    // The extra column or row of a clip at an odd pixel is decoded into a picture of its own.
    const QRect all(QPoint(0, 0), stored);
    const QRect clip = target.clip.isEmpty() ? all : target.clip.intersected(all);
    if (((clip.x() | clip.y()) & 1) == 0)
        return 0;
    const QSize out = target.out.isEmpty() ? clip.size() : target.out.boundedTo(clip.size()).expandedTo(QSize(1, 1));
    return qint64(out.width() + 1) * 4 * (out.height() + 1);
}

QImage readWebp(const QByteArray &bytes, QSize stored, const Target &target, QString *error)
{
    WebpPicture picture;
    if (!webpPicture(bytes, &picture) || picture.frame.right() >= stored.width() ||
        picture.frame.bottom() >= stored.height()) {
        *error = QStringLiteral("the size differs from the header's");
        return {};
    }
    return readWebpFrom(bytes, picture, stored, target, error);
}

QImage readWebp(const FileInput &file, QSize stored, const Target &target, QString *error)
{
    // libwebp reads the bitstream whole (its incremental decoder keeps every piece given to a
    // lossless picture, copying them all again as each comes): the file is read for this decode
    // only.
    QByteArray bytes(qsizetype(file.size), Qt::Uninitialized);
    if (readAt(file, 0, bytes.data(), size_t(bytes.size())) != size_t(bytes.size())) {
        *error = QStringLiteral("the data is cut short");
        return {};
    }
    return readWebp(bytes, stored, target, error);
}

} // namespace velm::RowDecode
