#include "SaveTarget.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace velm::SaveTarget {

bool isReplaceable(const QString &path, QString *error)
{
    auto refuse = [&](const char *what) {
        if (error)
            *error = QStringLiteral("%1 is %2, not a regular file; nothing was written").arg(path, QLatin1String(what));
        return false;
    };
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no file name");
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT) {
            // A link to nothing: a save through it would create a file wherever the link
            // points, and a save of its own would silently replace it. Neither is asked for.
            struct stat link {};
            if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
                if (error)
                    *error = QStringLiteral("%1 is a symbolic link to a missing file; nothing was written").arg(path);
                return false;
            }
            return true; // nothing there
        }
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (S_ISREG(st.st_mode))
        return true;
    if (S_ISDIR(st.st_mode))
        return refuse("a folder");
    if (S_ISFIFO(st.st_mode))
        return refuse("a FIFO");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return refuse("a device");
    if (S_ISSOCK(st.st_mode))
        return refuse("a socket");
    return refuse("a special file");
}

} // namespace velm::SaveTarget
