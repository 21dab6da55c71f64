#pragma once
// The process's own temporary folder: made on first use inside the system's temporary folder
// with a random name and mode 0700, so no other user can read or plant files in it, and
// removed with its contents when the process ends. The picked photo's full-resolution copy
// lives here while the user works on it.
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
};

} // namespace velm
