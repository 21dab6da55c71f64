#pragma once
// The photo reader's file access, for other small inputs read from a path given by the user
// (marker files): a regular file of at most maxBytes, refused before it is opened otherwise, so
// a FIFO cannot block the reader and a device cannot grow the read.
//
// Thread safety: any thread.
#include <QByteArray>
#include <QString>

namespace velm::RegularFile {

// The largest photo file read: larger files are not photos a phone makes, and are refused
// before they are read.
inline constexpr qint64 kMaxPhotoBytes = 256LL << 20;

// The whole file; false with one line in *error for anything else.
bool read(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error);

} // namespace velm::RegularFile
