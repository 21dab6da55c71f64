/*
 * Resolves promotion folders under one library root. setRoots() can replace that root and also
 * sets the image cache's root; otherwise a default under the platform's generic data location is
 * used.
 */
#include "PromotionFolders.h"

#include "ImageCache.h"

#include <QDir>
#include <QStandardPaths>

namespace velm {

namespace {
QString g_library;
}

void PromotionFolders::setRoots(const QString &library, const QString &images)
{
    g_library = library;
    ImageCache::shared().setRoot(images);
}

QString PromotionFolders::libraryRoot()
{
    if (!g_library.isEmpty())
        return g_library;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quandel/Library");
}

QString PromotionFolders::folder(const QString &name)
{
    const QString dir = libraryRoot() + QLatin1Char('/') + name;
    // The folder is created on every call; the path is returned even if mkpath fails.
    QDir().mkpath(dir);
    return dir;
}

QString PromotionFolders::filePath(const QString &folderName, const QString &fileName)
{
    return folder(folderName) + QLatin1Char('/') + fileName;
}

} // namespace velm
