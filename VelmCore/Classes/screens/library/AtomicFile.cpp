#include "AtomicFile.h"

#include "SaveTarget.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace velm {

namespace {
std::mutex g_hookMutex;
std::function<void(const QString &)> g_hook;
} // namespace

void AtomicFile::setBeforeRenameHookForTesting(std::function<void(const QString &)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

bool AtomicFile::write(const QString &path, const QByteArray &bytes)
{
    if (!SaveTarget::isReplaceable(path))
        return false;
    const QFileInfo target(path);
    QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    // Removed by hand on failure; a crash leaves it, as it would on the phone.
    tmp.setAutoRemove(false);
    if (!tmp.open())
        return false;
    const QString tmpPath = tmp.fileName();
    bool ok = tmp.write(bytes) == bytes.size() && tmp.flush() && ::fsync(tmp.handle()) == 0;
    tmp.close();
    if (!ok) {
        QFile::remove(tmpPath);
        return false;
    }
    std::function<void(const QString &)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        hook(path);
    // rename(2) replaces the target in one step; QFile::rename would refuse an existing one.
    if (std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmpPath);
        return false;
    }
    return true;
}

bool AtomicFile::copy(const QString &from, const QString &to)
{
    QFile src(from);
    if (!src.open(QIODevice::ReadOnly))
        return false;
    return write(to, src.readAll());
}

} // namespace velm
