#include "TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {

namespace {

// Inside each folder, a file that its process holds locked for as long as it runs. A killed
// process leaves its folder behind, with the file unlocked: that is how a later run knows the
// folder is stale (a process id could have been given to another process since).
const QString kRunning = QStringLiteral(".running");

const QRegularExpression &folderName()
{
    // QTemporaryDir's XXXXXX: six letters or digits.
    static const QRegularExpression re(QStringLiteral("^quandel-[A-Za-z0-9]{6}$"));
    return re;
}

// QTemporaryDir makes the folder with mode 0700 and deletes it, files and all, when the
// static is destroyed at exit.
struct Folder {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/quandel-XXXXXX")};

    Folder()
    {
        if (!dir.isValid())
            return;
        // Locked under another name, then renamed: whoever finds ".running" finds it held.
        const QByteArray taking = QFile::encodeName(dir.path() + QStringLiteral("/.taking"));
        const int fd = ::open(taking.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        // The descriptor stays open, and the lock held, until the process ends.
        if (::flock(fd, LOCK_EX) != 0
            || ::rename(taking.constData(), QFile::encodeName(dir.path() + QLatin1Char('/') + kRunning).constData()) != 0) {
            ::close(fd);
            ::unlink(taking.constData());
        }
    }
};

QTemporaryDir &folder()
{
    static Folder f;
    return f.dir;
}

} // namespace

QString TemporaryFolder::path()
{
    QTemporaryDir &dir = folder();
    return dir.isValid() ? dir.path() : QString();
}

QString TemporaryFolder::filePath(const QString &name)
{
    const QString root = path();
    if (root.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") ||
        name == QLatin1String("."))
        return QString();
    return root + QLatin1Char('/') + name;
}

bool TemporaryFolder::contains(const QString &filePath)
{
    const QString root = path();
    if (root.isEmpty() || filePath.isEmpty())
        return false;
    const QFileInfo info(filePath);
    return QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(root).canonicalFilePath();
}

bool TemporaryFolder::removeFile(const QString &filePath)
{
    return contains(filePath) && QFile::remove(filePath);
}

int TemporaryFolder::removeStale(const QString &parent)
{
    const QString root = parent.isEmpty() ? QDir::tempPath() : parent;
    int removed = 0;
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &entry : entries) {
        if (!folderName().match(entry).hasMatch())
            continue;
        const QString path = root + QLatin1Char('/') + entry;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue; // not a folder of ours
        const int fd = ::open(QFile::encodeName(path + QLatin1Char('/') + kRunning).constData(),
                              O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue; // no lock file: nothing shows that its process has ended
        // Held by a running process (this one included): left alone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && QDir(path).removeRecursively())
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace velm
