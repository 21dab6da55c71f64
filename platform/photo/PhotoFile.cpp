/*
 * Reads a photo from a path only after checking that it is a regular file and not over the size
 * limit. It can also keep the descriptor open in a shared PhotoFile for later reads at offsets.
 * PhotoFile remembers the size and modification time from the fstat of the open descriptor.
 * unchanged compares against them, so readAll fails when the file changed between checks.
 * RegularFile::read reuses the same path without keeping the file open.
 */
#include "PhotoFile.h"

#include "RegularFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velm {

namespace {

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

QString changedOnDisk()
{
    return QStringLiteral("the photo file changed on disk after it was read");
}

} // namespace

bool PhotoFile::read(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error,
                     std::shared_ptr<const PhotoFile> *keepOpen)
{
    // Anything but a regular file is refused before it is opened, and the open itself never
    // blocks, so a file swapped for a FIFO in between cannot hang the caller either.
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // ENOENT and ENOTDIR get a message that names the path; other errors use the system's text.
    if (::stat(name.constData(), &st) != 0) {
        *error = errno == ENOENT || errno == ENOTDIR ? QStringLiteral("no such file: %1").arg(path)
                                                      : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("a directory, not a photo");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    // O_NOCTTY keeps a terminal from becoming the controlling terminal, and O_CLOEXEC keeps the
    // descriptor out of exec'd children.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The type and size are checked again on the open descriptor, because the path may now name
    // another file. These fstat values are the ones a PhotoFile keeps.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok)
        *error = QStringLiteral("not a regular file");
    else if (st.st_size > maxBytes) {
        ok = false;
        *error = QStringLiteral("file too large (%1 bytes)").arg(qint64(st.st_size));
    }
    if (ok) {
        bytes->resize(qsizetype(st.st_size));
        qsizetype done = 0;
        // EINTR retries the read; end of file or any other error stops the loop early.
        while (done < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // A file that shrank while it was read is read as it now is.
        bytes->resize(done);
    }
    // The PhotoFile owns fd from here on and closes it in its destructor. On every other path fd
    // is closed below.
    if (ok && keepOpen) {
        *keepOpen = std::make_shared<const PhotoFile>(fd, st);
        return true;
    }
    ::close(fd);
    return ok;
}

PhotoFile::PhotoFile(int fd, const struct stat &checked)
    : m_fd(fd), m_size(qint64(checked.st_size)), m_modified(checked.st_mtim)
{
}

PhotoFile::~PhotoFile()
{
    ::close(m_fd);
}

bool PhotoFile::unchanged(QString *error) const
{
    struct stat now {};
    // A failed fstat counts as a change, as does any difference in size or in nanosecond
    // modification time.
    if (::fstat(m_fd, &now) == 0 && qint64(now.st_size) == m_size && sameTime(now.st_mtim, m_modified))
        return true;
    *error = changedOnDisk();
    return false;
}

qint64 PhotoFile::readAt(qint64 offset, char *out, qint64 length) const
{
    return length <= 0 ? 0 : qint64(RowDecode::readAt(input(), offset, out, size_t(length)));
}

QByteArray PhotoFile::readAll(QString *error) const
{
    QByteArray bytes;
    if (!unchanged(error))
        return {};
    bytes.resize(qsizetype(m_size));
    // A short read and a change seen after reading are both reported as a change on disk.
    if (readAt(0, bytes.data(), m_size) != m_size || !unchanged(error)) {
        *error = changedOnDisk();
        return {};
    }
    return bytes;
}

bool RegularFile::read(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    // No keepOpen is passed, so the descriptor is closed before this returns.
    return PhotoFile::read(path, maxBytes, bytes, error);
}

} // namespace velm
