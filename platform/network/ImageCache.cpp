/*
 * Loads images by address through three layers: a decoded copy in a memory cache, a disk file
 * named by the SHA-256 of the encoded address, then a download. load answers from the first two
 * when it can. Otherwise it records the caller in m_pending, and only the first caller for a key
 * schedules a download through HttpClient or a fetcher. store decodes, writes and caches the
 * bytes; finish hands the result to live waiters and records failures.
 */
#include "ImageCache.h"

#include "HttpClient.h"
#include "Image.h"
#include "Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace velm {

namespace {

QString keyOf(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

QImage decode(const QByteArray &bytes)
{
    QString error;
    // A failure inside Image::fromData, including the kMaxPixels limit, becomes a null QImage; its
    // error text is dropped.
    const Image img = Image::fromData(bytes, &error, ImageCache::kMaxPixels);
    return img.isNull() ? QImage() : img.bitmap();
}

} // namespace

ImageCache::ImageCache()
{
    // The cost is the decoded size (sizeInBytes at insert), so about sixty-four images of 1 MiB
    // each fit before QCache evicts the least recently used.
    m_memory.setMaxCost(64 << 20);  // bytes of decoded pixels
}

ImageCache &ImageCache::shared()
{
    static auto *cache = new ImageCache;  // lives as long as the process
    return *cache;
}

void ImageCache::setRoot(const QString &dir)
{
    m_root = dir;
}

QString ImageCache::root() const
{
    if (!m_root.isEmpty())
        return m_root;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/quandel/images");
}

bool ImageCache::isFetchable(const QUrl &url)
{
    const QString s = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (s == QLatin1String("http") || s == QLatin1String("https"));
}

QString ImageCache::filePath(const QUrl &url) const
{
    const QByteArray hash = QCryptographicHash::hash(keyOf(url).toUtf8(), QCryptographicHash::Sha256).toHex();
    return root() + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".img");
}

QImage ImageCache::cached(const QUrl &url)
{
    if (!isFetchable(url))
        return {};
    const QString key = keyOf(url);
    if (const QImage *img = m_memory.object(key))
        return *img;
    QFile file(filePath(url));
    // A disk file over the download cap is not read. A file that fails to decode returns null here
    // without being marked failed.
    if (!file.exists() || file.size() > HttpClient::kImageBodyCap || !file.open(QIODevice::ReadOnly))
        return {};
    const QImage img = decode(file.readAll());
    if (!img.isNull())
        m_memory.insert(key, new QImage(img), qMax<qsizetype>(1, img.sizeInBytes()));
    return img;
}

void ImageCache::prefetch(const QUrl &url)
{
    load(url, this, [](const QImage &) {});
}

void ImageCache::clearMemory()
{
    m_memory.clear();
}

void ImageCache::load(const QUrl &url, QObject *target, std::function<void(const QImage &)> done)
{
    load(url, target, std::move(done), {});
}

void ImageCache::load(const QUrl &url, QObject *target, std::function<void(const QImage &)> done, Fetcher fetch)
{
    Q_ASSERT(target);
    if (!isFetchable(url)) {
        QMetaObject::invokeMethod(target, [done = std::move(done)] { done(QImage()); }, Qt::QueuedConnection);
        return;
    }
    // A memory or disk hit calls done inside load, before it returns. Refusals and remembered
    // failures arrive on a later turn of the event loop.
    const QImage ready = cached(url);
    if (!ready.isNull()) {
        done(ready);
        return;
    }
    const QString key = keyOf(url);
    if (m_failed.contains(key)) {
        // Failed earlier in this session: not asked again.
        QMetaObject::invokeMethod(target, [done = std::move(done)] { done(QImage()); }, Qt::QueuedConnection);
        return;
    }
    const bool started = m_pending.contains(key);
    // Every caller becomes a waiter, but only the first for a key starts a download; later ones
    // wait for finish.
    m_pending[key].push_back(Waiter{target, std::move(done)});
    if (started)
        return;
    const QString path = filePath(url);
    if (fetch) {
        // The fetcher gets the cache as owner, so the transfer outlives a target that goes; an
        // empty body counts as failure.
        schedule([this, key, path, fetch = std::move(fetch)] {
            fetch(this, [this, key, path](const QByteArray &body) {
                // downloadEnded comes first in both paths, freeing the place before the result is
                // handled.
                downloadEnded();
                if (body.isEmpty()) {
                    Log::write(QStringLiteral("image download failed"));
                    finish(key, QImage());
                    return;
                }
                store(key, path, body);
            });
        });
        return;
    }
    schedule([this, url, key, path] {
        HttpRequest request;
        request.url = url;
        request.deadlineMs = m_deadlineMs;
        HttpClient::shared().send(this, request, HttpClient::kImageBodyCap, [this, key, path](const HttpResponse &r) {
            downloadEnded();
            if (r.completed() && r.status == 200) {
                store(key, path, r.body);
                return;
            }
            Log::write(QStringLiteral("image download failed: %1").arg(r.error.isEmpty() ? QStringLiteral("status %1").arg(r.status) : r.error));
            finish(key, QImage());
        });
    });
}

bool ImageCache::hasFailed(const QUrl &url) const
{
    return m_failed.contains(keyOf(url));
}

void ImageCache::schedule(std::function<void()> start)
{
    // m_active counts started downloads; a fifth start while four run is queued and started in
    // order by downloadEnded.
    if (m_active < kMaxConcurrentDownloads) {
        ++m_active;
        start();
        return;
    }
    m_queue.push_back(std::move(start));
}

void ImageCache::downloadEnded()
{
    --m_active;
    while (m_active < kMaxConcurrentDownloads && !m_queue.empty()) {
        std::function<void()> next = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_active;
        next();
    }
}

void ImageCache::store(const QString &key, const QString &path, const QByteArray &body)
{
    QImage img;
    // HttpClient already caps its own bodies; this check bounds bytes from a fetcher.
    if (body.size() > HttpClient::kImageBodyCap) {
        Log::write(QStringLiteral("downloaded image too large"));
    } else {
        img = decode(body);
        if (img.isNull()) {
            Log::write(QStringLiteral("downloaded image could not be read"));
        } else {
            QDir().mkpath(root());
            // QSaveFile replaces the target only on commit, so a failed write leaves no partial
            // file; the failure is only logged, and the decoded image is still cached and
            // delivered.
            QSaveFile file(path);
            if (!(file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit()))
                Log::warning(QStringLiteral("image cache: cannot write %1").arg(path));
            m_memory.insert(key, new QImage(img), qMax<qsizetype>(1, img.sizeInBytes()));
        }
    }
    finish(key, img);
}

void ImageCache::finish(const QString &key, const QImage &image)
{
    if (image.isNull())
        m_failed.insert(key);
    // The entry is taken out before the callbacks run. A callback that loads the same address
    // again finds it in memory or in m_failed instead of joining this finished list.
    const std::vector<Waiter> waiters = m_pending.take(key);
    for (const Waiter &w : waiters) {
        if (w.target)
            w.done(image);
    }
}

} // namespace velm
