#pragma once
// Where an atomic save may go. A save writes a temporary file beside its target and renames it
// into place, which replaces whatever the name held: only a regular file (or a link to one) or
// no file at all may be replaced; a device, FIFO, socket or directory is refused, and so is a
// symbolic link to a missing file (neither the link nor a file where it points is written).
//
//   QString error;
//   if (!SaveTarget::isReplaceable(path, &error)) return fail(error);  // "... is a device, ..."
//
// Thread safety: any thread.
#include <QString>

namespace velm::SaveTarget {

// Whether an atomic save may write path; false with one line in *error (when given) otherwise.
bool isReplaceable(const QString &path, QString *error = nullptr);

} // namespace velm::SaveTarget
