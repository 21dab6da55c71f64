#pragma once
// Writes a file the way everything of the library reaches the disk: the bytes go to a
// temporary file beside the target (".<target name>.XXXXXX"), are flushed to the disk, and
// the temporary file is renamed over the target. A reader sees the old file or the new one,
// never a part; a crash before the rename leaves the old file and a stray temporary file,
// which listings ignore (its name starts with a dot).
//
// Thread safety: any thread; concurrent writers of one target leave one of the two files.
#include <QByteArray>
#include <QString>
#include <functional>

namespace velm {

class AtomicFile {
public:
    // Returns false (and leaves the target as it was) when the folder is missing or any step
    // fails.
    static bool write(const QString &path, const QByteArray &bytes);
    // Copies a file the same way. False when the source cannot be read.
    static bool copy(const QString &from, const QString &to);

    // Tests: called with the target path after the temporary file is complete and before the
    // rename. A hook that throws stands for a crash at that moment: the exception leaves
    // write() with the temporary file still on disk and the target untouched.
    static void setBeforeRenameHookForTesting(std::function<void(const QString &target)> hook);
};

} // namespace velm
