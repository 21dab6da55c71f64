#pragma once
// Writes a file the way everything of the library reaches the disk: the bytes go to a
// temporary file beside the target (".<target name>.XXXXXX", six letters or digits), are
// flushed to the disk, and the temporary file is renamed over the target. A reader sees the old
// file or the new one, never a part; a crash before the rename leaves the old file and a stray
// temporary file, which listings ignore (its name starts with a dot).
//
// A failure says why with the errno value of the step that failed (ENOSPC for a full disk,
// EACCES for a folder that may not be written, ...), so that the user can be told the cause.
//
// Thread safety: any thread; concurrent writers of one target leave one of the two files.
#include "RegularFile.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace velm {

class AtomicFile {
public:
    // Returns false (and leaves the target as it was) when the folder is missing, the target
    // is not a regular file (EEXIST then) or any step fails; *error (when given) receives the
    // errno value of the failed step.
    static bool write(const QString &path, const QByteArray &bytes, int *error = nullptr);
    // The largest file copied: the size of the largest photo the library reads.
    static constexpr qint64 kMaxCopyBytes = RegularFile::kMaxPhotoBytes;
    // Copies a file the same way. False when the source cannot be read, is larger than
    // kMaxCopyBytes or is not a regular file (EINVAL then; a FIFO never blocks the copy).
    static bool copy(const QString &from, const QString &to, int *error = nullptr);

    // The two halves of write, for files that must all be on the disk before any of them
    // replaces its target. prepare writes and flushes the temporary file of path and returns
    // its path (empty on failure, with *error); replace renames it over path; discard removes
    // a temporary file that will not be used.
    static QString prepare(const QString &path, const QByteArray &bytes, int *error = nullptr);
    static bool replace(const QString &temporary, const QString &path, int *error = nullptr);
    static void discard(const QString &temporary);

    // The target file name of one of our temporary file names (".<target>.XXXXXX"), or an
    // empty string for any other name.
    static QString temporaryTarget(const QString &fileName);

    // Tests: called with the target path after the temporary file is complete and before the
    // rename. A hook that throws stands for a crash at that moment: the exception leaves
    // write() with the temporary file still on disk and the target untouched.
    static void setBeforeRenameHookForTesting(std::function<void(const QString &target)> hook);
};

} // namespace velm
