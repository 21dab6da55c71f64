#pragma once
// WebPs made with libwebp's own encoder and muxer: still pictures, lossy or lossless, and
// animations whose frames lie anywhere on their canvas.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

namespace velm::test {

// picture as a still WebP: lossless, or lossy at quality (0-100). Empty on failure.
QByteArray webpStill(const QImage &picture, bool lossless, float quality = 90);

struct WebpFrame {
    QImage picture;
    QPoint at;  // on the canvas (even: the format stores offsets in pairs of pixels)
};
// An animation of frames on a canvas of canvasSize, each shown 100 ms. Empty on failure.
QByteArray webpAnimation(QSize canvasSize, const QList<WebpFrame> &frames, bool lossless, float quality = 90);

// A lossless WebP of size written to path: a ramp (red across, green down, blue 160) that
// libwebp compresses to a few megabytes whatever the size. The encoder holds the picture (4
// bytes a pixel) while it writes. False on failure.
bool writeWebpLossless(const QString &path, QSize size);

} // namespace velm::test
