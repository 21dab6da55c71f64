#include "TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velm {

namespace {

// QTemporaryDir makes the folder with mode 0700 and deletes it, files and all, when the
// static is destroyed at exit.
QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quandel-XXXXXX"));
    return dir;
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

} // namespace velm
