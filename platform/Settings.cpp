/*
 * Keeps the process's settings in one INI file through QSettings, or in a process-wide map when
 * that file is refused. Each public call resolves the path with currentPath, asks refused whether
 * the file passes RegularFile::inspect, then either works on g_memory under g_memoryMutex or opens
 * a fresh QSettings on the file. g_mutex guards only the path, and g_memoryMutex guards the map
 * and the last refusal logged. Only update also takes an flock on a sibling lock file, so that
 * processes sharing the file take turns at read, change and write.
 */
#include "Settings.h"

#include "Log.h"
#include "RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariantMap>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {

namespace {
std::mutex g_mutex;
// Empty until the first call, when currentPath fills in the default, so setFilePath only takes
// effect if it comes first.
QString g_path;

QString currentPath()
{
    std::lock_guard lock(g_mutex);
    if (g_path.isEmpty())
        g_path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                 + QStringLiteral("/quandel/quandel.conf");
    return g_path;
}

// The settings of a run whose file is refused.
std::mutex g_memoryMutex;
QVariantMap g_memory;
// Path and reason joined by a newline, or empty while the file is accepted, so a file refused,
// then accepted, then refused again is logged twice.
QString g_refusalSaid;  // the refusal last said, so that it is said once

// Whether the file at path is refused (left alone: the settings are then kept in memory).
bool refused(const QString &path)
{
    QString why;
    // The check runs on every call, so a file that becomes acceptable is used again from the next
    // call on, while values already put in g_memory stay there.
    const bool refuse = RegularFile::inspect(path, Settings::kMaxFileBytes, &why) == RegularFile::Kind::Refused;
    const QString said = refuse ? path + QLatin1Char('\n') + why : QString();
    std::lock_guard lock(g_memoryMutex);
    if (said != g_refusalSaid) {
        g_refusalSaid = said;
        if (refuse)
            Log::warning(QStringLiteral("the settings file %1 is not read (%2): this run keeps its settings in memory").arg(path, why));
    }
    return refuse;
}
} // namespace

void Settings::setFilePath(const QString &path)
{
    std::lock_guard lock(g_mutex);
    g_path = path;
}

QString Settings::filePath()
{
    return currentPath();
}

bool Settings::contains(const QString &key)
{
    const QString path = currentPath();
    if (refused(path)) {
        std::lock_guard lock(g_memoryMutex);
        return g_memory.contains(key);
    }
    return QSettings(path, QSettings::IniFormat).contains(key);
}

QVariant Settings::value(const QString &key, const QVariant &fallback)
{
    const QString path = currentPath();
    if (refused(path)) {
        std::lock_guard lock(g_memoryMutex);
        return g_memory.value(key, fallback);
    }
    return QSettings(path, QSettings::IniFormat).value(key, fallback);
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    const QString path = currentPath();
    if (refused(path)) {
        std::lock_guard lock(g_memoryMutex);
        g_memory.insert(key, value);
        return;
    }
    QSettings(path, QSettings::IniFormat).setValue(key, value);
}

QVariant Settings::update(const QString &key, const std::function<QVariant(const QVariant &)> &change)
{
    const QString path = currentPath();
    if (refused(path)) {
        std::lock_guard lock(g_memoryMutex);
        // change runs with g_memoryMutex held, so if it calls any Settings function, refused would
        // lock the same non-recursive mutex again on this thread.
        const QVariant value = change(g_memory.value(key));
        g_memory.insert(key, value);
        return value;
    }
    // The folder must exist before the lock file beside the settings file can be created.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path + QStringLiteral(".update-lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without the lock file the change is still made, as an unlocked one.
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    // QSettings skips re-reading a file whose size and modification time (to the millisecond)
    // are what it saw last, so each locked write moves the time forward by at least 1 ms.
    const QDateTime before = QFileInfo(path).lastModified();
    QVariant value;
    {
        QSettings settings(path, QSettings::IniFormat);
        // This first sync re-reads the file under the lock, so change sees what another process
        // wrote last.
        settings.sync();
        value = change(settings.value(key));
        settings.setValue(key, value);
        settings.sync();
    }
    const QDateTime after = QFileInfo(path).lastModified();
    if (before.isValid() && after.isValid() && after <= before) {
        // For example, if before was 1000400 ms and the write left the time unchanged, ms becomes
        // 1000401, set as 1000 s and 401000000 ns for both the access and the modification time.
        const qint64 ms = before.toMSecsSinceEpoch() + 1;
        const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
    // Only what was acquired is released; closing the descriptor would drop the lock anyway.
    if (locked)
        ::flock(fd, LOCK_UN);
    if (fd >= 0)
        ::close(fd);
    return value;
}

void Settings::remove(const QString &key)
{
    const QString path = currentPath();
    if (refused(path)) {
        std::lock_guard lock(g_memoryMutex);
        g_memory.remove(key);
        return;
    }
    QSettings(path, QSettings::IniFormat).remove(key);
}

void Settings::sync()
{
    const QString path = currentPath();
    if (!refused(path))
        QSettings(path, QSettings::IniFormat).sync();
}

void Settings::clear()
{
    const QString path = currentPath();
    if (refused(path)) {
        std::lock_guard lock(g_memoryMutex);
        g_memory.clear();
        return;
    }
    QSettings s(path, QSettings::IniFormat);
    s.clear();
    s.sync();
}

} // namespace velm
