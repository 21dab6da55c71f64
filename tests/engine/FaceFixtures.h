#pragma once
// Photos composed for the face-detection tests: the portrait stored in any of the eight
// orientations, as JPEG bytes carrying an EXIF orientation tag, several faces side by side,
// and a photo with no face.
#include "Image.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace velm::test {

inline QImage astronaut()
{
    return QImage(dataPath(QStringLiteral("astronaut.png"))).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The reference feature positions of the portrait (astronaut-markers.json), in its pixels.
inline const QPointF kAstronautEyeL(204, 101), kAstronautEyeR(247, 103), kAstronautMouth(224, 145),
    kAstronautChin(225, 176);

// The orientation that undoes o: the quarter turns swap, mirrors and the half turn undo
// themselves.
inline Orientation inverseOf(Orientation o)
{
    switch (o) {
    case Orientation::Left: return Orientation::Right;
    case Orientation::Right: return Orientation::Left;
    default: return o;
    }
}

// The bitmap a camera would store so that showing it in orientation o gives upright.
inline QImage storedFor(const QImage &upright, Orientation o)
{
    return Image::applyOrientation(upright, inverseOf(o));
}

// JPEG bytes of a bitmap with an EXIF APP1 segment holding one tag, the orientation (1..8),
// placed after the JFIF header.
inline QByteArray jpegWithExifOrientation(const QImage &stored, int exifTag)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    stored.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 95);
    // Big-endian TIFF: header, one IFD entry (0x0112 SHORT 1 value), no next IFD.
    const char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8,                        //
                         0, 1,                                               //
                         0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, char(exifTag), 0, 0, //
                         0, 0, 0, 0};
    QByteArray segment("\xFF\xE1", 2);
    const int length = 2 + 6 + int(sizeof(tiff));
    segment.append(char(length >> 8)).append(char(length & 0xff));
    segment.append("Exif\0\0", 6).append(tiff, sizeof(tiff));
    // After SOI (2 bytes) and the JFIF APP0 segment, whose length follows its marker.
    int at = 2;
    if (quint8(jpeg[2]) == 0xFF && quint8(jpeg[3]) == 0xE0)
        at = 4 + ((quint8(jpeg[4]) << 8) | quint8(jpeg[5]));
    jpeg.insert(at, segment);
    return jpeg;
}

inline QString writeTemp(const QString &name, const QByteArray &bytes)
{
    const QString path = tempDir() + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A soft grey-blue gradient: a photo with no face.
inline QImage gradientPhoto(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(210, 200, 190));
    g.setColorAt(1, QColor(70, 90, 120));
    p.fillRect(img.rect(), g);
    return img;
}

// The portrait's head and shoulders (300 x 360 pixels from (75, 0)), once per entry of
// offsets on a canvas of the given size filled with the backdrop's grey.
inline QImage headsAt(QSize canvas, const QList<QPoint> &offsets)
{
    const QImage head = astronaut().copy(75, 0, 300, 360);
    QImage img(canvas, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(190, 186, 182));
    QPainter p(&img);
    for (const QPoint &o : offsets)
        p.drawImage(o, head);
    return img;
}

// A photo of several people: the portrait scaled so that its face is faceWidth pixels wide,
// once per centre, on grey noise (a fixed seed) or a plain grey. The portrait's face is about
// 117 pixels wide with its centre near (220, 130). *placed receives, per face, the rectangle
// the whole portrait was drawn in, and the scale k from the portrait's pixels.
struct PlacedPortrait {
    QRectF rect;
    double k = 1;
    QPointF map(QPointF portraitPoint) const { return rect.topLeft() + portraitPoint * k; }
};
inline QImage peopleAt(QSize canvas, double faceWidth, const QList<QPointF> &centres, bool noisy,
                       QList<PlacedPortrait> *placed = nullptr)
{
    QImage img(canvas, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(138, 143, 150));
    if (noisy) {
        quint32 state = 12345;
        for (int y = 0; y < img.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                const int n = int(state >> 26) - 32;  // -32 .. 31
                row[x] = qRgb(138 + n, 143 + n, 150 + n);
            }
        }
    }
    const QImage portrait = astronaut();
    const double k = faceWidth / 117.0;
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QPointF &c : centres) {
        const QRectF rect(c.x() - 220 * k, c.y() - 130 * k, 512 * k, 512 * k);
        p.drawImage(rect, portrait);
        if (placed)
            placed->append({rect, k});
    }
    return img;
}

} // namespace velm::test
