#pragma once
// The photo album: the user's Pictures folder (XDG), where saved pictures land as new files.
// A file is never overwritten: each picture gets a name of its own, "Quandel <date> <time>.png"
// with " 2", " 3" ... added when that name is taken, and is written to a temporary file that is
// renamed into place only when complete.
//
// Thread safety: any thread; the folder is set on the main thread (tests) before any save.
#include <QImage>
#include <QString>

namespace velm {

class PhotoAlbum {
public:
    // The album folder: the one set, else the XDG Pictures folder, else the home folder.
    static QString folder();
    // Replaces the album folder (an empty path restores the default).
    static void setFolder(const QString &path);

    // Writes the image as PNG into the album under a new name made from the local time given
    // (seconds since 2001). Returns the file's path, or an empty string with *error (one line)
    // when the image is null or the folder cannot be made or written.
    static QString saveImage(const QImage &image, double now, QString *error);
};

} // namespace velm
