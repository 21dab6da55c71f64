/*
 * Classifies a path with stat, which follows symbolic links and opens nothing, as missing, a
 * regular file within maxBytes, or refused with a reason.
 */
#include "RegularFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace velm {

RegularFile::Kind RegularFile::inspect(const QString &path, qint64 maxBytes, QString *error)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Only a path that does not exist counts as Missing; any other stat failure is refused
        // with the system's message.
        if (errno == ENOENT)
            return Kind::Missing;
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return Kind::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return Kind::Refused;
    }
    if (st.st_size > maxBytes) {
        *error = QStringLiteral("file too large (%1 bytes)").arg(qint64(st.st_size));
        return Kind::Refused;
    }
    return Kind::Regular;
}

} // namespace velm
