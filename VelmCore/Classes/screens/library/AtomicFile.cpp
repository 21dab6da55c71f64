#include "AtomicFile.h"

#include "RegularFile.h"
#include "SaveTarget.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace velm {

namespace {
std::mutex g_hookMutex;
std::function<void(const QString &)> g_hook;

bool fail(int *error, int code)
{
    if (error)
        *error = code;
    return false;
}
} // namespace

void AtomicFile::setBeforeRenameHookForTesting(std::function<void(const QString &)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

QString AtomicFile::prepare(const QString &path, const QByteArray &bytes, int *error)
{
    errno = 0;
    if (!SaveTarget::isReplaceable(path)) {
        // A stat that failed leaves its reason; a folder, a device or a link to nothing in the
        // target's place leaves none: something that is not our file stands there.
        fail(error, errno != 0 && errno != ENOENT ? errno : EEXIST);
        return {};
    }
    const QFileInfo target(path);
    QByteArray name = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) + ".XXXXXX";
    // mkostemp fills the six X with letters and digits and creates the file 0600.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(error, errno);
        return {};
    }
    qsizetype done = 0;
    int code = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            code = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    // Some file systems report a full disk only when the file is closed.
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0) {
        ::unlink(name.constData());
        fail(error, code);
        return {};
    }
    return QFile::decodeName(name);
}

bool AtomicFile::replace(const QString &temporary, const QString &path, int *error)
{
    std::function<void(const QString &)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        hook(path);
    // rename(2) replaces the target in one step; QFile::rename would refuse an existing one.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const int code = errno;
        QFile::remove(temporary);
        return fail(error, code);
    }
    return true;
}

void AtomicFile::discard(const QString &temporary)
{
    if (!temporary.isEmpty())
        QFile::remove(temporary);
}

bool AtomicFile::write(const QString &path, const QByteArray &bytes, int *error)
{
    const QString temporary = prepare(path, bytes, error);
    return !temporary.isEmpty() && replace(temporary, path, error);
}

bool AtomicFile::copy(const QString &from, const QString &to, int *error)
{
    QByteArray bytes;
    QString why;
    errno = 0;
    // A FIFO or a device in place of the source is refused, as is a file no photo can be.
    if (!RegularFile::read(from, kMaxCopyBytes, &bytes, &why))
        return fail(error, errno != 0 ? errno : EINVAL);
    return write(to, bytes, error);
}

QString AtomicFile::temporaryTarget(const QString &fileName)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("\\.(.+)\\.[A-Za-z0-9]{6}")));
    const QRegularExpressionMatch m = re.match(fileName);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace velm
