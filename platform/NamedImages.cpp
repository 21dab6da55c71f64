/*
 * Decodes bundle images into a mutex-guarded hash keyed by their resolved path, and caches only
 * successful decodes. preload calls imageNamed for each name through startInBackground, and clear
 * empties the hash.
 */
#include "NamedImages.h"

#include "Background.h"

#include "Bundle.h"
#include "Log.h"

#include <QHash>
#include <mutex>

namespace velm {

namespace {
std::mutex g_mutex;
// Keyed by full path, so a test that moves the bundle root never sees another bundle's image.
QHash<QString, Image> g_images;
} // namespace

Image NamedImages::imageNamed(const QString &name)
{
    const QString path = Bundle::path(name);
    if (path.isEmpty()) {
        Log::write(QStringLiteral("image \"%1\" is not in the bundle").arg(name));
        return Image();
    }
    // The lock is held across the decode, so two threads asking for one image decode it once;
    // every other lookup waits meanwhile.
    std::lock_guard lock(g_mutex);
    if (auto it = g_images.constFind(path); it != g_images.constEnd())
        return *it;
    QString error;
    const Image image = Image::load(path, &error);
    if (image.isNull()) {
        Log::write(QStringLiteral("image \"%1\" cannot be read: %2").arg(name, error));
        return Image();
    }
    g_images.insert(path, image);
    return image;
}

std::future<void> NamedImages::preload(const QStringList &names)
{
    return startInBackground([names] {
        for (const QString &name : names)
            (void)imageNamed(name);
    });
}

void NamedImages::clear()
{
    std::lock_guard lock(g_mutex);
    g_images.clear();
}

} // namespace velm
