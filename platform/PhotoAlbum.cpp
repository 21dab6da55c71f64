/*
 * folder() gives the set folder, else Pictures, else home. saveImage writes a PNG into a hidden
 * temporary file there, then renames it to a name built from the time.
 */
#include "PhotoAlbum.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cmath>

namespace velm {

namespace {
QMutex g_mutex;
QString g_folder;
} // namespace

QString PhotoAlbum::folder()
{
    {
        QMutexLocker lock(&g_mutex);
        // The lock is released before the standard-paths query.
        if (!g_folder.isEmpty())
            return g_folder;
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}

void PhotoAlbum::setFolder(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    g_folder = path;
}

QString PhotoAlbum::saveImage(const QImage &image, double now, QString *error)
{
    if (image.isNull()) {
        *error = QStringLiteral("there is no picture to save");
        return {};
    }
    const QString dir = folder();
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot make the folder %1").arg(dir);
        return {};
    }
    // Creating the temporary file in the album itself keeps the later rename inside one folder;
    // QTemporaryFile replaces the XXXXXX.
    QTemporaryFile temp(dir + QStringLiteral("/.quandel-XXXXXX.png"));
    if (!temp.open() || !image.save(&temp, "PNG") || !temp.flush()) {
        *error = QStringLiteral("cannot write into %1: %2").arg(dir, temp.errorString());
        return {};
    }
    const QDateTime when =
        QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(std::llround(now * 1000.0))).toLocalTime();
    const QString stem = dir + QStringLiteral("/Quandel ") + when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    // QFile::rename never replaces an existing file, so a name taken meanwhile is skipped.
    for (int n = 1; n < 1000; ++n) {
        const QString path = n == 1 ? stem + QStringLiteral(".png") : stem + QStringLiteral(" %1.png").arg(n);
        if (QFile::exists(path))
            continue;
        if (temp.rename(path)) {
            // Without this line, the temporary file's destructor would delete the picture just
            // saved.
            temp.setAutoRemove(false);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            return path;
        }
    }
    *error = QStringLiteral("cannot name the picture in %1").arg(dir);
    // When all names fail, autoRemove is still on, so the temporary file is deleted.
    return {};
}

} // namespace velm
