/*
 * Wraps a QImage with its orientation and point scale; both constructors store the bitmap as
 * Format_ARGB32_Premultiplied and turn a scale of zero or less into 1.0. uprightSize and
 * applyOrientation give the bitmap as it is shown, fromExif maps EXIF tags onto the same
 * orientations, and the load functions read a file or bytes through EncodedPhoto and decode it,
 * yielding a null Image on failure.
 */
#include "Image.h"

#include "EncodedPhoto.h"

#include <QTransform>
#include <algorithm>

namespace velm {

// A null or already premultiplied ARGB32 bitmap is stored as given, any other is converted.
// Example: a scale of 0 or -2 is stored as 1.0.
Image::Image(const QImage &bitmap, Orientation orientation, double scale)
    : m_bitmap(bitmap.isNull() || bitmap.format() == QImage::Format_ARGB32_Premultiplied
                   ? bitmap
                   : bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied))
    , m_orientation(orientation)
    , m_scale(scale > 0 ? scale : 1.0)
{
}

Image::Image(QImage &&bitmap, Orientation orientation, double scale)
    : m_orientation(orientation), m_scale(scale > 0 ? scale : 1.0)
{
    // Formats of the same depth (RGB32, ARGB32, RGBA8888...) convert in the bitmap's own
    // memory when nothing else shares it.
    if (!bitmap.isNull() && bitmap.format() != QImage::Format_ARGB32_Premultiplied)
        bitmap = std::move(bitmap).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_bitmap = std::move(bitmap);
}

QSize Image::uprightSize() const
{
    const QSize s = m_bitmap.size();
    // Example: a 4000 x 3000 bitmap with orientation Right reports 3000 x 4000, while UpMirrored
    // or DownMirrored keeps 4000 x 3000.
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
    // Tag 1 and values outside 1..8, such as 0 or 9, fall to Up.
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
    // A quarter turn counter-clockwise equals 270 degrees of QTransform's clockwise turn.
    case Orientation::Left:
        return bitmap.transformed(QTransform().rotate(270));
    case Orientation::Right:
        return bitmap.transformed(QTransform().rotate(90));
    case Orientation::UpMirrored:
        return bitmap.mirrored(true, false);
    case Orientation::DownMirrored:
        return bitmap.mirrored(false, true);
    case Orientation::LeftMirrored: // transpose
        // A quarter clockwise turn followed by a left-right mirror flips the bitmap across its
        // main diagonal.
        return bitmap.transformed(QTransform().rotate(90)).mirrored(true, false);
    case Orientation::RightMirrored: // transverse
        return bitmap.transformed(QTransform().rotate(270)).mirrored(true, false);
    }
    // Reached only for a value outside the eight enumerators, which leaves the bitmap unchanged.
    return bitmap;
}

Image Image::load(const QString &path, QString *error, qint64 maxPixels)
{
    const EncodedPhoto photo = EncodedPhoto::read(path, error, maxPixels);
    // A photo that could not be read skips decoding and yields a null Image.
    return photo.isNull() ? Image() : photo.decode(error);
}

Image Image::loadCovering(const QString &path, int side, QString *error)
{
    const EncodedPhoto photo = EncodedPhoto::read(path, error);
    // side is raised to at least 1, so 0 or -5 decode as if covering a one-pixel square.
    return photo.isNull() ? Image() : photo.decodeCovering(std::max(side, 1), error);
}

Image Image::loadFitting(const QString &path, QSize box, QString *error)
{
    const EncodedPhoto photo = EncodedPhoto::read(path, error);
    return photo.isNull() ? Image() : photo.decodeFitting(box, error);
}

Image Image::fromData(const QByteArray &data, QString *error, qint64 maxPixels)
{
    const EncodedPhoto photo = EncodedPhoto::fromData(data, error, maxPixels);
    return photo.isNull() ? Image() : photo.decode(error);
}

} // namespace velm
