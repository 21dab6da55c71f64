#include "Bundle.h"

#include <QCoreApplication>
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
    if (g_root.isEmpty()) {
        const QByteArray env = qgetenv("VELM_BUNDLE_DIR");
        if (!env.isEmpty()) {
            g_root = QString::fromLocal8Bit(env);
        } else {
#ifdef VELM_BUILD_BUNDLE_DIR
            g_root = QStringLiteral(VELM_BUILD_BUNDLE_DIR);
#endif
            if ((g_root.isEmpty() || !QFileInfo(g_root).isDir()) && QCoreApplication::instance())
                g_root = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quandel");
        }
    }
    return g_root;
}

QString Bundle::path(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString full = root() + QLatin1Char('/') + name;
    return QFileInfo(full).isFile() ? full : QString();
}

} // namespace velm
