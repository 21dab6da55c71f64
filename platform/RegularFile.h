#pragma once
// The photo reader's file access, for other small inputs read from a path given by the user
// (marker files) and for the app's own files (settings, session, the library's journal): a
// regular file of at most maxBytes, refused before it is opened otherwise, so a FIFO cannot
// block the reader and a device cannot grow the read.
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

// What stands at path, found without opening it, for a file that another reader opens (one
// that would block on a FIFO or read a device without end): Missing when nothing does, Regular
// for a regular file of at most maxBytes, Refused with one line in *error for anything else
// (a FIFO, a device, a folder, a larger file, a path that cannot be looked at).
enum class Kind { Missing, Regular, Refused };
Kind inspect(const QString &path, qint64 maxBytes, QString *error);

} // namespace velm::RegularFile
