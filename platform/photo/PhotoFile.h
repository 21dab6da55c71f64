#pragma once
// A photo file opened for reading: refused before it is opened unless it is a regular file
// (a FIFO, a device or a socket could block or never end), read whole to be checked, and,
// for a photo that is read from its file rather than kept in memory, held open and read at
// offsets for as long as a copy of the photo lives, each read checked against what the file
// was when it was checked (its size and modification time).
//
// Thread safety: reads at offsets (pread) leave the descriptor's position alone, so const
// members may run on any thread at once.
#include "RowDecode.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <sys/stat.h>

namespace velm {

class PhotoFile {
public:
    // Reads the whole regular file at path, of at most maxBytes, into *bytes (a file that
    // shrank while it was read is read as it now is). keepOpen: the file is left open and
    // returned there, to be read again later. False and *error (one line) otherwise.
    static bool read(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error,
                     std::shared_ptr<const PhotoFile> *keepOpen = nullptr);

    // Takes fd, open, as it was when checked.
    PhotoFile(int fd, const struct stat &checked);
    ~PhotoFile();
    PhotoFile(const PhotoFile &) = delete;
    PhotoFile &operator=(const PhotoFile &) = delete;

    RowDecode::FileInput input() const { return {m_fd, m_size}; }
    qint64 size() const { return m_size; }

    // Whether the file still has the size and modification time it had when it was checked;
    // *error otherwise.
    bool unchanged(QString *error) const;
    // length bytes at offset (the count read, short at the file's end or on an error).
    qint64 readAt(qint64 offset, char *out, qint64 length) const;
    // The whole file, checked before and after; empty and *error when it changed.
    QByteArray readAll(QString *error) const;

private:
    int m_fd;
    qint64 m_size;
    timespec m_modified;
};

} // namespace velm
