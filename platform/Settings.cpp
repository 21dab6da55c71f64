#include "Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {

namespace {
std::mutex g_mutex;
QString g_path;

QString currentPath()
{
    std::lock_guard lock(g_mutex);
    if (g_path.isEmpty())
        g_path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                 + QStringLiteral("/quandel/quandel.conf");
    return g_path;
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
    return QSettings(currentPath(), QSettings::IniFormat).contains(key);
}

QVariant Settings::value(const QString &key, const QVariant &fallback)
{
    return QSettings(currentPath(), QSettings::IniFormat).value(key, fallback);
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    QSettings(currentPath(), QSettings::IniFormat).setValue(key, value);
}

QVariant Settings::update(const QString &key, const std::function<QVariant(const QVariant &)> &change)
{
    const QString path = currentPath();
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
        settings.sync();
        value = change(settings.value(key));
        settings.setValue(key, value);
        settings.sync();
    }
    const QDateTime after = QFileInfo(path).lastModified();
    if (before.isValid() && after.isValid() && after <= before) {
        const qint64 ms = before.toMSecsSinceEpoch() + 1;
        const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
    if (locked)
        ::flock(fd, LOCK_UN);
    if (fd >= 0)
        ::close(fd);
    return value;
}

void Settings::remove(const QString &key)
{
    QSettings(currentPath(), QSettings::IniFormat).remove(key);
}

void Settings::sync()
{
    QSettings(currentPath(), QSettings::IniFormat).sync();
}

void Settings::clear()
{
    QSettings s(currentPath(), QSettings::IniFormat);
    s.clear();
    s.sync();
}

} // namespace velm
