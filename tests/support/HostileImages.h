#pragma once
// Hostile image files made on the spot, small enough to keep out of tests/data.
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QtGlobal>
#include <functional>
#include <utility>

namespace velm::test {

// A valid grey progressive JPEG of side x side pixels (side a multiple of 1024) holding one DC
// scan and then `scans` AC refinement scans, each a few bytes (one run of empty blocks), so
// that a decoder passes over every block once per scan: 30,000 scans of a 1024-pixel square
// take a decoder about a minute, from a file of 360 KB.
QByteArray jpegScanBomb(int side, int scans);

// A valid progressive JPEG of width x height (at least 1024 x 1024) of one flat grey, with
// `components` components (1, or 3 for 4:4:4 colour) all sampled 1 x 1: a DC scan and one AC
// scan of empty blocks per component. A decoder keeps 2 bytes of coefficients a sample for
// the whole picture, whatever the size it makes: an 8000 x 8000 colour one holds 366 MiB,
// from a file of about a byte per 170 pixels.
QByteArray jpegFlatProgressive(int width, int height, int components);
// A little-endian TIFF of width x height, 8 bits a sample, whose one strip is `strip`
// compressed by `compression` (a TIFF compression code), with the photometric
// interpretation given (2 RGB, 6 YCbCr stored 4:4:4).
QByteArray tiffOfOneStrip(int width, int height, int samples, int photometric, int compression, const QByteArray &strip);

// Writes a GIF of one frame on a logical screen of `screen`: the frame covers `frame`, its
// global palette (at most 256 colours) with `transparent` its clear index (-1: none); the
// indices of each frame row come from row(y, out) with y counted within the frame, written
// in plain 9-bit LZW codes (no compression), interlaced or not. Rows are asked for one at a
// time, so a picture of any size takes a row of memory.
bool writeGif(QIODevice *out, QSize screen, QRect frame, const QList<QRgb> &palette, int transparent, bool interlaced,
              const std::function<void(int, uchar *)> &row);

// Files of a few kilobytes that declare a picture far under the pixel limit but decode to a
// deep or converted buffer of hundreds of megabytes: all zeros, compressed.
// A TIFF of width x height, `samples` channels (3 RGB, 4 RGBA) of `bits` each (16, or 32 with
// float true), deflated strips that all point at one compressed block of zero rows.
QByteArray tiffDepthBomb(int width, int height, int bits, int samples, bool floating);
// A 16-bit RGB PNG of zeros (its size is about a thousandth of the 6 bytes a pixel).
QByteArray png16Bomb(int width, int height);
// An 8-bit run-length BMP whose data is one end-of-bitmap code (about 1 KB, the palette).
QByteArray bmpRleBomb(int width, int height);

// In a JPEG, the first byte after the scan header of its largest scan, and the end of that
// scan's data.
std::pair<qsizetype, qsizetype> largestScan(const QByteArray &jpeg);


} // namespace velm::test
