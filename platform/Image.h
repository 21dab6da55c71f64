#pragma once
// An image as the phone platform hands it around: a bitmap as stored, the orientation in which
// it is meant to be shown and its scale (points to pixels).
//
// Thread safety: a value type over QImage (implicitly shared, atomically counted); copies may
// be read on any thread.
#include <QImage>
#include <QSize>
#include <QString>

namespace velm {

// The eight orientations, numbered as the platform numbers them.
enum class Orientation {
    Up = 0,
    Down = 1,
    Left = 2,   // shown turned a quarter counter-clockwise from the bitmap
    Right = 3,  // shown turned a quarter clockwise from the bitmap (portrait camera photos)
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

class Image {
public:
    // Pixels beyond which a file is refused as a decompression bomb (about 8000 x 8000).
    static constexpr qint64 kMaxPixels = 64'000'000;

    Image() = default;
    // The bitmap is converted to premultiplied ARGB32, the engine's working format.
    explicit Image(const QImage &bitmap, Orientation orientation = Orientation::Up, double scale = 1.0);
    // The same, converting in the bitmap's own memory where the formats allow, so that a
    // freshly decoded photo never exists twice.
    explicit Image(QImage &&bitmap, Orientation orientation = Orientation::Up, double scale = 1.0);

    bool isNull() const { return m_bitmap.isNull(); }
    // The bitmap as stored, Format_ARGB32_Premultiplied.
    const QImage &bitmap() const { return m_bitmap; }
    Orientation orientation() const { return m_orientation; }
    double scale() const { return m_scale; }
    // Size of the bitmap as stored (orientation not applied).
    QSize bitmapSize() const { return m_bitmap.size(); }
    // Size once the orientation is applied: width and height exchanged for the four
    // quarter-turned orientations.
    QSize uprightSize() const;
    // The bitmap with its orientation applied, Format_ARGB32_Premultiplied.
    QImage upright() const;

    // Maps an EXIF orientation tag (1..8) to an orientation; anything else gives Up.
    static Orientation fromExif(int tag);
    // Whether the value names one of the eight orientations.
    static bool isValidOrientation(int value) { return value >= 0 && value <= 7; }
    // The bitmap turned upright for the given orientation.
    static QImage applyOrientation(const QImage &bitmap, Orientation orientation);

    // Reads a photo (JPEG, PNG, WebP, TIFF, BMP, or a GIF's first frame; see PhotoFormat: the
    // format comes from the content, never the name) and applies its EXIF orientation into the
    // bitmap (so the result's orientation is Up), at scale 1. Returns a null image and sets
    // *error (one line) for a missing file, a directory or any other file that is not a regular
    // file (refused before it is opened, so a FIFO cannot block), another format, a damaged
    // or truncated file (a JPEG that stops before its end marker included), or one that
    // declares more than maxPixels. The decoders' warnings go to the "quandel.imageio"
    // logging category, off by default. Any thread.
    static Image load(const QString &path, QString *error, qint64 maxPixels = kMaxPixels);
    // The same, decoded at a reduced size that still covers a square of side pixels (album
    // tiles); limited to kMaxPixels declared and to a thumbnail's decode budget.
    static Image loadCovering(const QString &path, int side, QString *error);
    // The same, decoded at most at the size of box (a thumbnail: see
    // EncodedPhoto::decodeFitting).
    static Image loadFitting(const QString &path, QSize box, QString *error);
    // The same as load for bytes in memory.
    static Image fromData(const QByteArray &data, QString *error, qint64 maxPixels = kMaxPixels);

private:
    QImage m_bitmap;
    Orientation m_orientation = Orientation::Up;
    double m_scale = 1.0;
};

} // namespace velm
