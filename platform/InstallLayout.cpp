#include "InstallLayout.h"

#include <QDir>
#include <QFileInfo>

namespace velm {

namespace {

// The executable's folder, read from the kernel: it needs no application object, so the
// command line and workers resolve paths the same way as the app.
QString executableDir()
{
    static const QString dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return dir;
}

} // namespace

QString InstallLayout::installed(const QString &relative)
{
    const QString dir = executableDir();
    if (dir.isEmpty() || relative.isEmpty())
        return {};
    const QString full = QDir::cleanPath(dir + QStringLiteral("/../") + relative);
    return QFileInfo::exists(full) ? full : QString();
}

QString InstallLayout::resolve(const QString &relative, const QString &buildPath)
{
    const QString found = installed(relative);
    if (!found.isEmpty())
        return found;
    return buildPath;
}

} // namespace velm
