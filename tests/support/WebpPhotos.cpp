/*
 * Encodes QImages into WebP bytes with libwebp. A still goes through WebPEncode into a memory
 * writer. An animation encodes each frame as a still and pushes it into a WebPMux as an ANMF
 * frame. A large lossless gradient is written straight to a file through a custom writer. Any
 * libwebp failure yields empty bytes or false.
 */
#include "WebpPhotos.h"

#include <QFile>
#include <webp/encode.h>
#include <webp/mux.h>

namespace velm::test {

namespace {

bool pictureOf(const QImage &image, WebPPicture *picture)
{
    // RGBA8888 matches the R, G, B, A byte order that WebPPictureImportRGBA reads; bytesPerLine is
    // passed as the stride, since rows may be padded.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (!WebPPictureInit(picture))
        return false;
    picture->use_argb = 1;
    picture->width = rgba.width();
    picture->height = rgba.height();
    return WebPPictureImportRGBA(picture, rgba.constBits(), int(rgba.bytesPerLine())) != 0;
}

bool configOf(bool lossless, float quality, WebPConfig *config)
{
    if (!WebPConfigInit(config))
        return false;
    config->lossless = lossless ? 1 : 0;
    config->quality = quality;
    // The fastest method: fixtures of many megapixels encode in seconds.
    config->method = lossless ? 0 : 2;
    // Validation rejects settings out of range, such as a quality outside 0..100.
    return WebPValidateConfig(config) != 0;
}

QByteArray encode(const QImage &image, bool lossless, float quality)
{
    WebPConfig config;
    WebPPicture picture;
    if (!configOf(lossless, quality, &config) || !pictureOf(image, &picture))
        return {};
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    // The bytes are copied out before the writer's buffer is cleared.
    QByteArray bytes = ok ? QByteArray(reinterpret_cast<const char *>(writer.mem), qsizetype(writer.size)) : QByteArray();
    WebPMemoryWriterClear(&writer);
    return bytes;
}

} // namespace

QByteArray webpStill(const QImage &picture, bool lossless, float quality)
{
    return encode(picture, lossless, quality);
}

QByteArray webpAnimation(QSize canvasSize, const QList<WebpFrame> &frames, bool lossless, float quality)
{
    WebPMux *mux = WebPMuxNew();
    if (!mux)
        return {};
    bool ok = WebPMuxSetCanvasSize(mux, canvasSize.width(), canvasSize.height()) == WEBP_MUX_OK;
    WebPMuxAnimParams params{0xffffffffu, 0};  // a clear background, looping forever
    ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
    for (const WebpFrame &f : frames) {
        const QByteArray still = encode(f.picture, lossless, quality);
        WebPMuxFrameInfo info{};
        // With copy_data set to 1, the mux copies these bytes, so the still may go out of scope
        // after the push.
        info.bitstream.bytes = reinterpret_cast<const uint8_t *>(still.constData());
        info.bitstream.size = size_t(still.size());
        info.x_offset = f.at.x();
        info.y_offset = f.at.y();
        // Each frame shows for 100 ms and replaces its rectangle, since there is no blending and
        // no disposal.
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        // A frame that failed to encode makes ok false; the remaining frames still run, but the
        // result is discarded.
        ok = ok && !still.isEmpty() && WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK;
    }
    WebPData assembled{nullptr, 0};
    ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    QByteArray bytes = ok ? QByteArray(reinterpret_cast<const char *>(assembled.bytes), qsizetype(assembled.size))
                          : QByteArray();
    // The mux is already deleted; assembled owns its own buffer, which is freed after the copy.
    WebPDataClear(&assembled);
    return bytes;
}

bool writeWebpLossless(const QString &path, QSize size)
{
    // libwebp's encoder takes the whole picture; a smooth ramp keeps its work small.
    WebPConfig config;
    WebPPicture picture;
    if (!configOf(true, 0, &config) || !WebPPictureInit(&picture))
        return false;
    picture.use_argb = 1;
    picture.width = size.width();
    picture.height = size.height();
    if (!WebPPictureAlloc(&picture))
        return false;
    for (int y = 0; y < size.height(); ++y) {
        uint32_t *row = picture.argb + qsizetype(y) * picture.argb_stride;
        // Green rises from 0 at the top to 255 at the bottom, and red from left to right. With a
        // width of 3, x = 1 gives 1*255/2 = 127. max(1, …) avoids dividing by zero for a one-pixel
        // side.
        const uint32_t g = uint32_t(y * 255 / std::max(1, size.height() - 1));
        for (int x = 0; x < size.width(); ++x)
            row[x] = 0xff000000u | uint32_t(x * 255 / std::max(1, size.width() - 1)) << 16 | g << 8 | 160u;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        WebPPictureFree(&picture);
        return false;
    }
    // A captureless lambda converts to libwebp's writer function pointer. It returns 1 only when
    // the whole chunk was written; otherwise the encode fails.
    picture.writer = [](const uint8_t *data, size_t length, const WebPPicture *p) -> int {
        auto *out = static_cast<QFile *>(p->custom_ptr);
        return out->write(reinterpret_cast<const char *>(data), qint64(length)) == qint64(length);
    };
    picture.custom_ptr = &file;
    const bool ok = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    // flush() reports whether the buffered bytes reached the file; QFile closes it on destruction.
    return ok && file.flush();
}

} // namespace velm::test
