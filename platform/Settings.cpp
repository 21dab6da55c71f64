#include "Settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <mutex>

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
