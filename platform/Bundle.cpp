/*
 * Resolves the resource folder once and maps a plain file name to a file in it. root fills the
 * shared root lazily under one mutex, so a setRoot made before the first lookup decides it; path
 * builds on root.
 */
#include "Bundle.h"

#include "InstallLayout.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace velm {

namespace {
std::mutex g_mutex;
QString g_root;
} // namespace

void Bundle::setRoot(const QString &dir)
{
    std::lock_guard lock(g_mutex);
    g_root = dir;
}

QString Bundle::root()
{
    std::lock_guard lock(g_mutex);
    // An empty root counts as unresolved, so an empty result is looked up again on the next call.
    if (g_root.isEmpty()) {
        const QByteArray env = qgetenv("VELM_BUNDLE_DIR");
        if (!env.isEmpty()) {
            g_root = QString::fromLocal8Bit(env);
        } else {
            // An installed program's own bundle first: a build tree left beside it is not its.
            g_root = InstallLayout::installed(QStringLiteral("share/quandel"));
#ifdef VELM_BUILD_BUNDLE_DIR
            if (g_root.isEmpty())
                g_root = QStringLiteral(VELM_BUILD_BUNDLE_DIR);
#endif
        }
    }
    return g_root;
}

QString Bundle::path(const QString &name)
{
    // Only a single name component is taken, so a lookup never leaves the root folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString full = root() + QLatin1Char('/') + name;
    return QFileInfo(full).isFile() ? full : QString();
}

} // namespace velm
