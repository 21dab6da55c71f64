#pragma once
// The image download cache: icons and banner images fetched by address, kept in memory and on
// disk. Disk files are named by a hash of the address (never by a server string) in one folder,
// by default $XDG_CACHE_HOME/quandel/images. Only http and https addresses are fetched; bodies
// over HttpClient::kImageBodyCap and images over kMaxPixels are refused; bytes are decoded by
// content through the safe loader (Image::fromData). Concurrent requests for one address share
// one download.
//
//   ImageCache::shared().load(url, iconView, [iconView](const QImage &img) { iconView->setImage(img); });
//   ImageCache::shared().prefetch(url);   // download into the cache, nobody waits
//
// An address that needs more than a plain GET (a header for its own origin only, redirects
// followed by hand) is loaded with a fetcher: the cache still keys the image by the address
// (so the key never holds anything the fetcher adds) and the fetcher brings the bytes.
//
// Targets are held weakly: a callback runs only while its target is alive; a target that goes
// cancels nothing else (the download still fills the cache for the others).
//
// At most kMaxConcurrentDownloads downloads run at once, the others wait in order; each has a
// total deadline (deadlineMs). An address whose download or decoding failed is remembered for
// the session: later loads answer a null image at once, without asking the server again.
//
// Thread safety: main thread only.
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <vector>

namespace velm {

class ImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxPixels = 4'000'000;
    static constexpr int kMaxConcurrentDownloads = 4;
    static constexpr int kDefaultDeadlineMs = 120'000;

    static ImageCache &shared();

    // The disk folder; set on the main thread before the first load (tests, app start-up).
    void setRoot(const QString &dir);
    QString root() const;

    // done(image) runs once, on the main thread, while target lives: at once for an image
    // already in memory, else after the disk read or the download; a null image when the
    // address is refused or the download or decoding failed. target must not be null.
    void load(const QUrl &url, QObject *target, std::function<void(const QImage &)> done);
    // Brings the bytes of an image: done(body) once on the main thread, an empty body on
    // failure. owner is the cache: the transfer belongs to it, not to the waiting target.
    using Fetcher = std::function<void(QObject *owner, std::function<void(const QByteArray &body)> done)>;
    // The same as load(url, target, done), the download (when one is needed) made by fetch; a
    // body over HttpClient::kImageBodyCap is refused.
    void load(const QUrl &url, QObject *target, std::function<void(const QImage &)> done, Fetcher fetch);
    // Starts the download when the image is neither in memory nor on disk.
    void prefetch(const QUrl &url);
    // The image in memory or on disk, without downloading (null when absent).
    QImage cached(const QUrl &url);
    // Forgets the memory copies (tests; the disk stays).
    void clearMemory();
    // The disk file of an address.
    QString filePath(const QUrl &url) const;
    // Whether the address failed in this session (it is not downloaded again).
    bool hasFailed(const QUrl &url) const;
    // Forgets the failed addresses (tests).
    void forgetFailures() { m_failed.clear(); }
    // The total deadline of downloads started from now on (tests shorten it).
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }
    int deadlineMs() const { return m_deadlineMs; }
    // Downloads running now, and waiting for a free place.
    int activeDownloads() const { return m_active; }
    int queuedDownloads() const { return int(m_queue.size()); }
    // Whether the address would be fetched at all.
    static bool isFetchable(const QUrl &url);

private:
    ImageCache();
    struct Waiter {
        QPointer<QObject> target;
        std::function<void(const QImage &)> done;
    };
    void finish(const QString &key, const QImage &image);
    void store(const QString &key, const QString &path, const QByteArray &body);
    // Runs start now when a place is free, else when one frees up (in order).
    void schedule(std::function<void()> start);
    // A running download has answered: its place goes to the next one waiting.
    void downloadEnded();

    QString m_root;
    QCache<QString, QImage> m_memory;
    QHash<QString, std::vector<Waiter>> m_pending;
    QSet<QString> m_failed;
    std::deque<std::function<void()>> m_queue;
    int m_active = 0;
    int m_deadlineMs = kDefaultDeadlineMs;
};

} // namespace velm
