#pragma once
// Large photos written to disk row by row, as a camera or a raw converter leaves them, without
// the writing process ever holding the picture: a ramp (red across, green down, blue 160) with
// a little noise, so that the files are about as large as photos of that size are.
#include <QSize>
#include <QString>

namespace velm::test {

// A progressive JPEG of quality 90, colour subsampled 2 x 2 as cameras write them. The
// encoder keeps the coefficients of the whole picture (2 bytes a sample), so the writing
// process grows by that much while it writes.
bool writeProgressiveJpeg(const QString &path, QSize size);
// A 16-bit RGB PNG (16-bit RGBA with alpha), its noise left uncompressed by zlib's fastest level.
bool writePng16(const QString &path, QSize size, bool alpha = false);
// An uncompressed 16-bit RGB TIFF in strips of 16 rows.
bool writeTiff16(const QString &path, QSize size);

// Starts the process's peak resident memory (VmHWM) again from what it holds now, so that a
// test measures what follows and not the writing of its photos. False where Linux cannot.
bool resetPeakMemory();
// The process's resident memory now (VmRSS), in MiB; -1 where it cannot be read.
qint64 residentMiB();
// The process's peak resident memory so far (VmHWM), in MiB; -1 where it cannot be read. A
// decode that stays within its budget leaves it nearly where it was.
qint64 peakMiB();

} // namespace velm::test
