// WebP through libwebp, which cuts and scales as it decodes (RowDecode.h).
#include "RowDecode.h"

#include <QtEndian>
#include <webp/decode.h>

namespace velm::RowDecode {

bool canReadWebp(const QByteArray &bytes, qint64 *wholePictureBytes)
{
    WebPBitstreamFeatures features;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (WebPGetFeatures(data, size_t(bytes.size()), &features) != VP8_STATUS_OK || features.has_animation)
        return false;
    const qint64 pixels = qint64(features.width) * features.height;
    // A lossless picture is decoded whole into ARGB before any row comes out; a lossy one
    // row by row, but its alpha plane whole. Format 0 (mixed) may be either.
    const bool lossless = features.format != 1;
    const bool lossy = features.format != 2;
    const qint64 rowCaches = qint64(features.width) * 64;
    *wholePictureBytes = (lossless ? 4 * pixels : 0) + (lossy && features.has_alpha ? pixels : 0) + rowCaches;
    return true;
}

QImage readWebp(const QByteArray &bytes, QSize stored, const Target &target, QString *error)
{
    const QRect all(QPoint(0, 0), stored);
    const QRect clip = target.clip.isEmpty() ? all : target.clip.intersected(all);
    const QSize out = target.out.isEmpty() ? clip.size() : target.out.boundedTo(clip.size()).expandedTo(QSize(1, 1));
    QImage image(out, QImage::Format_ARGB32_Premultiplied);
    if (clip.isEmpty() || image.isNull()) {
        *error = QStringLiteral("out of memory");
        return {};
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        *error = QStringLiteral("libwebp version mismatch");
        return {};
    }
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (WebPGetFeatures(data, size_t(bytes.size()), &config.input) != VP8_STATUS_OK ||
        QSize(config.input.width, config.input.height) != stored) {
        *error = QStringLiteral("the size differs from the header's");
        return {};
    }
    if (clip != all) {
        config.options.use_cropping = 1;
        config.options.crop_left = clip.x();
        config.options.crop_top = clip.y();
        config.options.crop_width = clip.width();
        config.options.crop_height = clip.height();
    }
    if (out != clip.size()) {
        config.options.use_scaling = 1;
        config.options.scaled_width = out.width();
        config.options.scaled_height = out.height();
    }
    // Premultiplied, in the byte order of ARGB32 in memory, straight into the result.
    config.output.colorspace = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? MODE_bgrA : MODE_Argb;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode status = WebPDecode(data, size_t(bytes.size()), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        static const char *const reasons[] = {"",           "out of memory", "invalid parameter", "bitstream error",
                                              "unsupported feature", "suspended", "user abort", "not enough data"};
        *error = QStringLiteral("libwebp: %1").arg(QLatin1String(status < 8 ? reasons[status] : "error"));
        return {};
    }
    return image;
}

} // namespace velm::RowDecode
