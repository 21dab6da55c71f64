#pragma once
// Decoders that read a photo row by row into the copy that is kept: a PNG through libpng
// (interlaced ones pass by pass), a TIFF of plain strips through libtiff. Each row is taken to
// 8 bits a channel as it arrives and added into an area-mean reduction of the part asked for,
// so memory follows the copy that is kept and one row, never the whole picture at the file's
// depth.
//
// Thread safety: pure functions over the bytes given; any thread, several at once.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

namespace velm {

// Adds rows of 8-bit RGBA pixels (straight alpha) of the part clip of a picture into a
// picture of size out, each output pixel the mean of the source pixels whose position falls in
// its cell (cells of whole source pixels, so sizes differ by at most one pixel). Rows may come
// in any order (an interlaced PNG sends each pass); pixels outside clip are ignored.
class AreaReducer {
public:
    // clip: non-empty source rectangle; out: at most clip's size each way (a larger one is
    // limited to it). rowsInOrder: every source row comes once, top to bottom, whole, so
    // only one output row is summed at a time.
    AreaReducer(QRect clip, QSize out, bool rowsInOrder);
    // False when the output could not be allocated.
    bool isValid() const { return !m_image.isNull(); }
    // Pixels at x0, x0 + dx, ... (count of them) of source row y.
    void addPixels(int y, int x0, int dx, const uchar *rgba, int count);
    // The result, premultiplied ARGB32; the rows of cells that received nothing are clear.
    QImage finish();
    // Bytes the reduction holds besides the output picture.
    static qint64 workBytes(QRect clip, QSize out, bool rowsInOrder);

private:
    void flushRow();

    QRect m_clip;
    QSize m_out;
    bool m_direct = false;       // out == clip: pixels go straight to the output
    bool m_rowsInOrder = true;
    QImage m_image;
    std::vector<int> m_binOfX;   // output column of each clip column
    std::vector<int> m_startX;   // first clip column of each output column, and the end
    std::vector<int> m_startY;
    std::vector<uint64_t> m_sums;  // premultiplied r, g, b and alpha per output pixel summed
    int m_rowBin = -1;           // the output row summed in m_sums when rows come in order
};

namespace RowDecode {

// Where a decode puts the picture: the part clip of the stored bitmap (empty: all of it)
// reduced to out (empty: clip's own size).
struct Target {
    QRect clip;
    QSize out;
};

// A photo file read in place of its bytes: an open descriptor read at offsets (pread), so that
// decodes on several threads may share it, and the size the file had when it was checked
// (reads stop there).
struct FileInput {
    int fd = -1;
    qint64 size = 0;
};
// Reads length bytes at offset from the file, whatever the reads in between on other threads
// (pread leaves the descriptor's position alone). The count read: short at the end of the file
// or on an error.
size_t readAt(const FileInput &file, qint64 offset, void *out, size_t length);

// Reads every row of a PNG into target. A damaged file gives a null image and *error
// (libpng's reason). rowsInOrder: false for an interlaced PNG, whose rows come pass by pass.
// stopAfterClip: rows below the clip are not read (the file is known whole).
QImage readPng(const QByteArray &bytes, QSize stored, const Target &target, bool rowsInOrder, bool stopAfterClip,
               QString *error);
// The same from the file: a file cut short or changed while it is read gives an error, as a
// damaged one does.
QImage readPng(const FileInput &file, QSize stored, const Target &target, bool rowsInOrder, bool stopAfterClip,
               QString *error);
// Whether libpng reads the PNG's header (the chunks up to the first image data); false with
// libpng's reason otherwise.
bool pngHeaderIsReadable(const QByteArray &bytes, QString *error);
// Whether readTiff can read this TIFF: strips of 8- or 16-bit unsigned or 32-bit
// floating-point samples, grey or RGB with at most one extra (alpha) sample, interleaved.
bool canReadTiff(const QByteArray &bytes);
// Reads a TIFF that canReadTiff accepts into target.
QImage readTiff(const QByteArray &bytes, QSize stored, const Target &target, QString *error);
// The same from the file.
QImage readTiff(const FileInput &file, QSize stored, const Target &target, QString *error);
// Whether libwebp reads the WebP: a still picture, or an animation's first frame; then
// *wholePictureBytes receives what libwebp holds whatever the size it makes: a lossless
// picture's ARGB (4 bytes a pixel), a lossy one's alpha plane (1 byte a pixel) and its rows, of
// the first frame for an animation; *animated (when given) whether it is one.
bool canReadWebp(const QByteArray &bytes, qint64 *wholePictureBytes, bool *animated = nullptr);
// Reads a WebP that canReadWebp accepts into target, libwebp cutting the clip and scaling it
// down as it decodes. An animation gives its first frame on a canvas of stored pixels that is
// clear outside the frame.
QImage readWebp(const QByteArray &bytes, QSize stored, const Target &target, QString *error);
// The same for a still WebP from the file, read for this decode only (libwebp takes the
// bitstream whole).
QImage readWebp(const FileInput &file, QSize stored, const Target &target, QString *error);
// Bytes readWebp takes beside the result and libwebp: a clip at an odd pixel is decoded from
// the even one below into a picture of its own, whose extra column and row are left out.
qint64 webpCopyBytes(QSize stored, const Target &target);
// Whether readBmp can read this BMP: uncompressed (1, 4, 8, 16, 24 or 32 bits, with or
// without channel masks) or run-length coded (4 or 8 bits).
bool canReadBmp(const QByteArray &bytes);
// Reads a BMP that canReadBmp accepts into target, row by row. Run-length codes that pass a
// row's end or the picture's top, or an absolute run past the end of the data, give a null
// image and *error, as a cut-short uncompressed bitmap does.
QImage readBmp(const QByteArray &bytes, QSize stored, const Target &target, QString *error);
// The same from the file: an uncompressed bitmap's rows are read where they lie, a run-length
// coded one's codes in the file's order through a window of bmpWorkBytes.
QImage readBmp(const FileInput &file, QSize stored, const Target &target, QString *error);
// Bytes readBmp holds beyond a row: the window a run-length coded BMP's codes are read
// through; 0 for an uncompressed one.
qint64 bmpWorkBytes(const QByteArray &bytes);
// Whether the first frame of a GIF stores its rows interlaced (in four passes).
bool gifFrameIsInterlaced(const QByteArray &bytes);
// Reads the first frame of a GIF into target, row by row (rows of an interlaced frame come
// pass by pass), on a canvas of stored pixels that is clear outside the frame.
QImage readGif(const QByteArray &bytes, QSize stored, const Target &target, QString *error);
// Bytes libtiff and the codecs under it hold while they read one strip (or tile) of the TIFF,
// beyond a row: for the codecs that take a strip at once, its compressed bytes and what the
// codec makes of them (a WebP or LERC strip decoded whole, the coefficients of every block of
// a progressive or multi-scan JPEG strip); wholeStrips: the reader takes each strip or tile
// decoded whole (Qt's TIFF reader), not row by row. 0 for a file libtiff cannot open.
qint64 tiffCodecWorkBytes(const QByteArray &bytes, bool wholeStrips);
// The most scans libjpeg reads from one JPEG-compressed strip or tile of the TIFF
// (PhotoFormat::jpegScanCount; counting stops past limit); 0 for a TIFF of another
// compression, or one libtiff cannot open.
int tiffJpegScanCount(const QByteArray &bytes, int limit);
// Bytes a decode into target takes besides the result: a row at the file's depth (twice:
// the library's and the conversion's) and the reduction's sums.
qint64 workBytes(QSize stored, const Target &target, int fileBytesPerPixel, bool rowsInOrder);

} // namespace RowDecode

} // namespace velm
