#pragma once
// A photo kept as its file's bytes, checked but not decoded: the format and the size its
// header declares, the EXIF orientation, and the checks that refuse a file before any
// decoder runs (a declared size over the limit, a JPEG of too many scans, a PNG, GIF, WebP or
// BMP whose data is cut short). Each step then decodes what it uses: a reduced copy (PNG and
// TIFF strips are read row by row into it, JPEG scales by 1/2, 1/4 and 1/8 while it decodes),
// or a part of the photo at the scale a crop needs, so that a 48-megapixel photo never lies
// decoded whole in memory unless a step asks for it. A file larger than kLargestKeptFile is
// not kept in memory once checked: it stays open and each step reads it again.
//
// Thread safety: a value type over an implicitly shared byte array (or a shared open file,
// read at offsets); const members may run on any thread at once. Decoding is meant for worker
// threads: a large photo takes a second.
#include "Image.h"

#include <QByteArray>
#include <QIODevice>
#include <QRectF>
#include <QSize>
#include <QString>
#include <atomic>
#include <memory>

namespace velm {

class PhotoFile;

class EncodedPhoto {
public:
    // Bytes one decode may take. A PNG, or a TIFF of strips, read row by row (RowDecode)
    // takes what is kept (4 bytes a pixel), one row at the file's depth and the reduction's
    // sums. Any other decoder is charged its buffer in its own format (a 16-bit or float
    // picture takes 8 or 16 bytes a pixel), its working memory (a progressive JPEG's
    // coefficients for the whole picture, whatever the size it makes), the conversion to
    // premultiplied ARGB32 (a new buffer unless the decoder's format is 32-bit RGB) and the
    // reduced or cut copy when it cannot reduce as it reads. The turned copy of an EXIF
    // orientation comes on top. A TIFF also takes what libtiff and its codecs hold for one
    // strip (RowDecode::tiffCodecWorkBytes). A decode estimated over its budget waits until it
    // can run alone (no other decode running); over kAloneDecodeBudget it is refused before
    // the decoder runs, as a file that cannot be read.
    static constexpr qint64 kDecodeBudget = 256LL << 20;
    // The most a decode may take running alone: with the rest of the app, the process stays
    // within about 400 MiB. A 48-megapixel progressive 4:4:4 JPEG (290 MiB of coefficients)
    // is read this way; a 64-megapixel one (385 MiB) is refused.
    static constexpr qint64 kAloneDecodeBudget = 320LL << 20;
    // A thumbnail's share (decodeCovering, decodeFitting): one that needs more waits until it
    // can run alone (no other decode running) rather than being refused.
    static constexpr qint64 kThumbnailBudget = 48LL << 20;
    // Decodes running at once in the process, and their estimates together at most
    // kDecodeBudget: a decode waits for its turn (DecodeTurn).
    static constexpr int kMaxDecodesAtOnce = 3;
    // A PNG, a TIFF of strips, a BMP or a still WebP larger than this (16-bit ones,
    // uncompressed ones, a lossless WebP of a large photo) is not kept in memory by read once
    // it is checked, so that its bytes never lie beside what its decode holds: the photo keeps
    // the file open and each decode reads it again a piece at a time (the other formats keep
    // their bytes). Each read first and last checks
    // that the file is still what was checked (its size and modification time): a file
    // written over since gives an error ("the photo file changed on disk"), never a crash or
    // another picture. A file deleted or replaced by a rename is still read as it was, from
    // the file kept open.
    static constexpr qint64 kLargestKeptFile = 16LL << 20;

    EncodedPhoto() = default;

    // Reads a regular file (see Image::load for what is refused) and checks it as fromData
    // does; a file larger than kLargestKeptFile is then kept open rather than in memory (and
    // one that changes while it is read is refused). A null photo and *error (one line) on
    // failure.
    static EncodedPhoto read(const QString &path, QString *error, qint64 maxPixels = Image::kMaxPixels);
    // Checks the bytes: a photo format by content, a declared size of at most maxPixels, a
    // JPEG of at most PhotoFormat::kMaxJpegScans scans, data that is not cut short (PNG, GIF,
    // WebP, BMP). A null photo and *error on failure.
    static EncodedPhoto fromData(const QByteArray &bytes, QString *error, qint64 maxPixels = Image::kMaxPixels);

    bool isNull() const { return m_bytes.isEmpty() && !m_file; }
    // The file's bytes when they are kept in memory; empty when the photo is read from its
    // file (readsFromFile).
    const QByteArray &bytes() const { return m_bytes; }
    // Whether each decode reads the photo from its file (see kLargestKeptFile).
    bool readsFromFile() const { return bool(m_file); }
    // Writes the photo file's bytes to out: those kept, or the file's read a piece at a time
    // and checked as a decode checks them. False and *error on failure (out is then partly
    // written).
    bool writeBytes(QIODevice *out, QString *error) const;
    // "jpeg", "png", "gif", "webp", "tiff" or "bmp"; null for a null photo.
    const char *format() const { return m_format; }
    // Full-resolution size with the EXIF orientation applied.
    QSize uprightSize() const;

    // The whole photo at full resolution, upright, premultiplied ARGB32. A damaged file gives
    // a null image and *error.
    Image decode(QString *error) const;
    // The photo upright at a reduced size whose longer side is at least minLongerSide pixels
    // (its own size when it is no larger): the decoder's nearest scale at or above it for
    // JPEG, an area mean of the rows for PNG and TIFF strips, a smooth reduction of the full
    // decode for the other formats.
    Image decodeReduced(int minLongerSide, QString *error) const;
    // A square thumbnail's source: the photo upright, scaled so that it just covers a square
    // of side pixels, within kThumbnailBudget.
    Image decodeCovering(int side, QString *error) const;
    // A thumbnail that fits inside box (the photo's own size when smaller), within
    // kThumbnailBudget.
    Image decodeFitting(QSize box, QString *error) const;
    // The bytes a decode of the whole photo is estimated to take (see kDecodeBudget).
    qint64 decodeCost() const;
    // The part of the upright photo inside region (full-resolution pixels) at a scale of at
    // least minScale (at most 1): JPEG decodes only that part, at 1, 1/2, 1/4 or 1/8; PNG
    // and TIFF strips keep only that part of their rows; the other formats decode whole and
    // cut. *covered receives the full-resolution rectangle the
    // result shows (region widened to whole decoded pixels, limited to the photo); the
    // result's size divided by covered's is the scale.
    Image decodeRegion(const QRectF &region, double minScale, QRectF *covered, QString *error) const;

private:
    struct Request;
    Image run(const Request &request, QString *error) const;
    qint64 cost(const Request &request) const;
    bool native(const Request &request) const;

    QByteArray m_bytes;
    std::shared_ptr<const PhotoFile> m_file;  // read from when m_bytes is empty
    const char *m_format = nullptr;
    QSize m_storedSize;         // as the bitmap is stored
    Orientation m_orientation = Orientation::Up;
    qint64 m_maxPixels = Image::kMaxPixels;
    int m_bytesPerPixel = 4;
    bool m_convertsInPlace = true;
    bool m_scales = false;
    bool m_clips = false;
    double m_workBytesPerPixel = 0;
    // What a decoder holds beside the rows whatever the size it makes: a TIFF's strip held by
    // libtiff and its codec, a WebP's whole picture (an animation's first frame) held by libwebp,
    // the window a run-length BMP's codes are read through.
    qint64 m_codecWorkBytes = 0;
    bool m_arithmetic = false;  // an arithmetic-coded JPEG
    // PNGs, TIFFs of plain strips, BMPs and GIFs are read row by row into the copy that is
    // kept, WebPs (an animation's first frame) cut and scaled by libwebp as it decodes
    // (RowDecode); the rows of an interlaced PNG or GIF come pass by pass.
    enum class RowReader { None, Png, Tiff, Webp, Bmp, Gif };
    RowReader m_rowReader = RowReader::None;
    // Whether the row reader reads a file kept open in place, rather than its bytes in memory
    // (an animated WebP's frame is found in its bytes).
    bool readsInPlace() const
    {
        return m_rowReader == RowReader::Png || m_rowReader == RowReader::Tiff || m_rowReader == RowReader::Bmp ||
               (m_rowReader == RowReader::Webp && !m_animated);
    }
    bool m_animated = false;  // a WebP read as its first frame
    bool m_rowsInOrder = true;
    // Set once libpng has read every row of the PNG, or libjpeg every scan of an
    // arithmetic-coded JPEG, without finding damage (a later PNG decode may stop below its
    // part).
    std::shared_ptr<std::atomic<bool>> m_rowsChecked;
};

} // namespace velm
