/*
 * Makes a private, freshly created folder for each outgoing mail under one root, the default cache
 * subfolder or one set by setFolder, and deletes folders left by processes that no longer run.
 * Folder names join the process id and a counter, which is how removeStale tells which folders
 * belong to living processes.
 */
#include "MailAttachments.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <limits>
#include <signal.h>
#include <unistd.h>

namespace velm {

namespace {

QMutex g_mutex;
QString g_folder;

// Whether a process of that id still runs (a process of another user counts as running).
bool processRuns(qint64 pid)
{
    // Ids outside pid_t's range would wrap in the cast, so they count as not running.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 only tests that the process exists; EPERM means it exists under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool makePrivate(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

QString MailAttachments::folder()
{
    QMutexLocker lock(&g_mutex);
    // A folder set by setFolder wins over the default.
    if (!g_folder.isEmpty())
        return g_folder;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/quandel/mail");
}

void MailAttachments::setFolder(const QString &folder)
{
    QMutexLocker lock(&g_mutex);
    g_folder = folder;
}

QString MailAttachments::newMailFolder(QString *error)
{
    const QString root = folder();
    if (root.isEmpty() || !makePrivate(root)) {
        *error = QStringLiteral("cannot make the attachment folder %1").arg(root);
        return QString();
    }
    static std::atomic<int> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Example: process 4321 on its seventh folder makes root/4321-7; the counter moves on
        // after a failed attempt, and 100 attempts are made.
        const QString path = QStringLiteral("%1/%2-%3").arg(root).arg(qint64(::getpid())).arg(++counter);
        // mkdir fails on an existing name: a folder is never shared with an earlier mail.
        if (QDir().mkdir(path)) {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            return path;
        }
    }
    *error = QStringLiteral("cannot make a folder in %1").arg(root);
    return QString();
}

int MailAttachments::removeStale()
{
    const QString root = folder();
    if (root.isEmpty())
        return 0;
    // Only names of the form id-counter with an id of 1 to 10 digits, such as 4321-7, are
    // considered; anything else in the folder is kept.
    static const QRegularExpression name(QStringLiteral("^([0-9]{1,10})-[0-9]+$"));
    int removed = 0;
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch())
            continue;  // not ours: left alone
        const qint64 pid = m.captured(1).toLongLong();
        // Folders of this process and of any running process are kept.
        if (pid == qint64(::getpid()) || processRuns(pid))
            continue;
        if (QDir(root + QLatin1Char('/') + entry).removeRecursively())
            ++removed;
    }
    return removed;
}

} // namespace velm
