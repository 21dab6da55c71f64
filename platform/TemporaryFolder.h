#pragma once
// The process's own temporary folder: made on first use inside the system's temporary folder
// with a random name ("quandel-XXXXXX") and mode 0700, so no other user can read or plant
// files in it, and removed with its contents when the process ends. The picked photo's
// full-resolution copy lives here while the user works on it. A process that is killed leaves
// its folder; the next start removes it (removeStale): the folder holds a file that its
// process keeps locked while it runs.
//
// Thread safety: any thread; the folder is made once, on the first call.
#include <QString>

namespace velm {

class TemporaryFolder {
public:
    // The folder's path, or an empty string when it cannot be made (the system has no usable
    // temporary folder).
    static QString path();
    // The path of a file of that name inside the folder; an empty string when there is no
    // folder, or the name has a folder part or "..".
    static QString filePath(const QString &name);
    // Whether the path names a file directly inside the folder.
    static bool contains(const QString &filePath);
    // Deletes a file of the folder. Paths outside it are left alone (returns false); a missing
    // file returns false too.
    static bool removeFile(const QString &filePath);

    // Removes the folders that runs of the app which have ended left in parent (the system's
    // temporary folder when empty): only folders of this user named like ours whose lock file
    // no running process holds. A folder of a running instance, one without the lock file and
    // anything else are left alone. Returns how many were removed. The app's start calls it.
    static int removeStale(const QString &parent = QString());
};

} // namespace velm
