#pragma once
// A PNG encoder for finished pictures, quicker than the general image writer on a one-shot run:
// rows are filtered and deflated in horizontal strips on several threads, and the strips are
// joined into one zlib stream (each strip but the last ends on a byte boundary with a sync
// flush, and each starts from the 32 KiB before it as its dictionary, so the file is an
// ordinary PNG that any reader takes).
//
// The picture is written 8 bits a channel, straight (not premultiplied) alpha: colour type RGB
// when every pixel is opaque, RGBA otherwise. Only the pixels are kept (no text, resolution or
// colour-space chunks).
//
// Thread safety: the functions keep no state; each call runs its own threads and joins them.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace velm::PngWriter {

// The PNG file's bytes; empty for a null image. threads 0 picks one per core (at most 8);
// strips are never shorter than 32 rows.
QByteArray encode(const QImage &image, int threads = 0);

// Encodes and writes the file atomically (a reader never sees a partial file). On failure
// returns false with a one-line reason in *error.
bool save(const QImage &image, const QString &path, QString *error);

} // namespace velm::PngWriter
