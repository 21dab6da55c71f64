#include "Image.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTransform>

namespace velm {

Image::Image(const QImage &bitmap, Orientation orientation, double scale)
    : m_bitmap(bitmap.isNull() || bitmap.format() == QImage::Format_ARGB32_Premultiplied
                   ? bitmap
                   : bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied))
    , m_orientation(orientation)
    , m_scale(scale > 0 ? scale : 1.0)
{
}

QSize Image::uprightSize() const
{
    const QSize s = m_bitmap.size();
    switch (m_orientation) {
    case Orientation::Left:
    case Orientation::Right:
    case Orientation::LeftMirrored:
    case Orientation::RightMirrored:
        return s.transposed();
    default:
        return s;
    }
}

QImage Image::upright() const
{
    return applyOrientation(m_bitmap, m_orientation);
}

Orientation Image::fromExif(int tag)
{
    switch (tag) {
    case 2: return Orientation::UpMirrored;
    case 3: return Orientation::Down;
    case 4: return Orientation::DownMirrored;
    case 5: return Orientation::LeftMirrored;
    case 6: return Orientation::Right;
    case 7: return Orientation::RightMirrored;
    case 8: return Orientation::Left;
    default: return Orientation::Up;
    }
}

QImage Image::applyOrientation(const QImage &bitmap, Orientation orientation)
{
    if (bitmap.isNull())
        return bitmap;
    // QTransform::rotate turns clockwise in image coordinates (y down).
    switch (orientation) {
    case Orientation::Up:
        return bitmap;
    case Orientation::Down:
        return bitmap.transformed(QTransform().rotate(180));
    case Orientation::Left:
        return bitmap.transformed(QTransform().rotate(270));
    case Orientation::Right:
        return bitmap.transformed(QTransform().rotate(90));
    case Orientation::UpMirrored:
        return bitmap.mirrored(true, false);
    case Orientation::DownMirrored:
        return bitmap.mirrored(false, true);
    case Orientation::LeftMirrored: // transpose
        return bitmap.transformed(QTransform().rotate(90)).mirrored(true, false);
    case Orientation::RightMirrored: // transverse
        return bitmap.transformed(QTransform().rotate(270)).mirrored(true, false);
    }
    return bitmap;
}

namespace {
Image readFrom(QImageReader &reader, QString *error, qint64 maxPixels)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return Image();
    };
    if (!reader.canRead())
        return fail(QStringLiteral("not a readable image (%1)").arg(reader.errorString()));
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        return fail(QStringLiteral("image too large (%1 x %2 pixels)").arg(size.width()).arg(size.height()));
    // Qt's own allocation limit guards formats that do not report their size up front.
    reader.setAllocationLimit(int(maxPixels * 4 / (1024 * 1024)) + 1);
    reader.setAutoTransform(true);
    QImage img;
    if (!reader.read(&img) || img.isNull())
        return fail(QStringLiteral("cannot decode image (%1)").arg(reader.errorString()));
    if (img.width() <= 0 || img.height() <= 0)
        return fail(QStringLiteral("empty image"));
    if (error)
        error->clear();
    return Image(img, Orientation::Up, 1.0);
}
} // namespace

Image Image::load(const QString &path, QString *error, qint64 maxPixels)
{
    if (!QFile::exists(path)) {
        if (error)
            *error = QStringLiteral("no such file: %1").arg(path);
        return Image();
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return readFrom(reader, error, maxPixels);
}

Image Image::fromData(const QByteArray &data, QString *error, qint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readFrom(reader, error, maxPixels);
}

} // namespace velm
