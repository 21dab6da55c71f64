#include "LibraryManager.h"

#include "AtomicFile.h"
#include "Bundle.h"
#include "ChoicesManager.h"
#include "Clock.h"
#include "ImageUtils.h"
#include "LibraryMetadata.h"
#include "LibraryRecovery.h"
#include "Log.h"
#include "MainThread.h"
#include "PhotoName.h"
#include "PropertyList.h"
#include "SafeMath.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace velm {

namespace {

std::mutex g_rootsMutex;
QString g_documents, g_caches;
// The documents root whose start-up recovery has run.
std::mutex g_recoveryMutex;
QString g_recovered;

// An update replaces the result, its thumbnail and the metadata under the exclusive hold; a
// reader of an entry's result and metadata takes the shared hold, so it sees both from before
// or both from after.
std::shared_mutex g_entryMutex;

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool writeFile(const QString &path, const QByteArray &bytes, int *error)
{
    // Encoding into memory fails only when the memory runs out.
    int code = ENOMEM;
    if (bytes.isEmpty() || !AtomicFile::write(path, bytes, &code)) {
        Log::warning(QStringLiteral("cannot write %1 (%2) (library)").arg(path, errorText(code)));
        *error = code;
        return false;
    }
    return true;
}

bool writePng(const QString &path, const QImage &image, int *error)
{
    return writeFile(path, pngOf(image), error);
}

// Creates a folder and its parents; false with the errno of the step that failed (a parent
// that may not be written, a full disk, a file in the way).
bool makeFolder(const QString &path, int *error)
{
    const QByteArray p = QFile::encodeName(QDir::cleanPath(path));
    for (qsizetype i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p.at(i) != '/')
            continue;
        if (::mkdir(p.left(i).constData(), 0777) != 0 && errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    struct stat st {};
    if (::stat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = ENOTDIR;
        return false;
    }
    return true;
}

// The filter ids of the bundle's list, whose cached images a deletion removes.
QList<qint32> filterIdsOfBundle()
{
    QString error;
    const QVariantList filters = PropertyList::read(Bundle::path(QStringLiteral("VelmFilters.plist")), &error).toList();
    if (!error.isEmpty())
        Log::warning(QStringLiteral("Error %1 (filter list)").arg(error));
    QList<qint32> ids;
    for (const QVariant &entry : filters)
        ids.append(toInt<qint32>(entry.toMap().value(QStringLiteral("id")).toDouble()));
    return ids;
}

Image readImage(const QString &path, QSize fit = QSize())
{
    if (path.isEmpty() || !QFile::exists(path))
        return Image();
    QString error;
    Image img = fit.isEmpty() ? Image::load(path, &error) : Image::loadFitting(path, fit, &error);
    if (img.isNull())
        Log::warning(QStringLiteral("Error %1 (library)").arg(error));
    return img;
}

// An entry's metadata; invalid (and logged) for a file that cannot be read as one, which the
// entry then goes without. A missing file is no fault.
QVariant readMetadata(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QString error;
    const QVariant stored = LibraryMetadata::read(path, &error);
    if (!stored.isValid())
        Log::warning(QStringLiteral("Error %1 (library)").arg(error));
    return stored;
}

bool refuse(const QString &name)
{
    if (PhotoName::isValid(name))
        return false;
    Log::write(QStringLiteral("refused photo name \"%1\" (library)").arg(name.left(64)));
    return true;
}

} // namespace

// The one thread that runs the background saves, in the order they were asked for.
struct LibraryManager::Worker {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;

    Worker()
    {
        // The library lives as long as the process; so does its thread.
        std::thread([this] { loop(); }).detach();
    }
    void enqueue(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(job));
        }
        cv.notify_one();
    }
    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                cv.wait(lock, [this] { return !queue.empty(); });
                job = std::move(queue.front());
                queue.pop_front();
            }
            job();
        }
    }
};

LibraryManager &LibraryManager::sharedManager()
{
    // Never destroyed: a save still running at exit must not find it gone.
    static LibraryManager *instance = new LibraryManager;
    return *instance;
}

LibraryManager::LibraryManager() : m_worker(new Worker) {}

void LibraryManager::setRoots(const QString &documents, const QString &caches)
{
    {
        std::lock_guard lock(g_rootsMutex);
        g_documents = documents;
        g_caches = caches;
    }
    {
        // Setting the roots starts the library afresh: its recovery runs again.
        std::lock_guard recovering(g_recoveryMutex);
        g_recovered.clear();
    }
    documentsRoot();
}

QString LibraryManager::documentsRoot() const
{
    QString documents;
    {
        std::lock_guard lock(g_rootsMutex);
        if (g_documents.isEmpty())
            g_documents = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quandel");
        documents = g_documents;
    }
    // The first use of a library in this process is its start: what a killed process left
    // half done is finished or removed before anything is read or written.
    std::lock_guard recovering(g_recoveryMutex);
    if (g_recovered != documents) {
        std::unique_lock entries(g_entryMutex);
        LibraryRecovery::recover(documents, cachesRoot(), filterIdsOfBundle());
        g_recovered = documents;
    }
    return documents;
}

QString LibraryManager::cachesRoot() const
{
    std::lock_guard lock(g_rootsMutex);
    if (g_caches.isEmpty())
        g_caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/quandel");
    return g_caches;
}

QString LibraryManager::entryPath(const char *format, const QString &name) const
{
    // format is one of ours, with "%1" where the name goes.
    return documentsRoot() + QString::fromLatin1(format).arg(name);
}

std::optional<QStringList> LibraryManager::getPhotosList() const
{
    const QDir dir(documentsRoot() + QStringLiteral("/original"));
    if (!dir.exists())
        return std::nullopt;
    QStringList names;
    const QStringList files = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &f : files) {
        const QString name = PhotoName::fromFileName(f);
        if (!name.isEmpty())
            names.append(name);
    }
    PhotoName::sort(names, false);
    for (QString &n : names)
        n += QStringLiteral(".png");
    return names;
}

Image LibraryManager::getOriginalPhotoForName(const QString &name) const
{
    return refuse(name) ? Image() : readImage(entryPath("/original/%1.png", name));
}

Image LibraryManager::getOldPhotoForName(const QString &name) const
{
    return refuse(name) ? Image() : readImage(entryPath("/old/%1.png", name));
}

Image LibraryManager::getOriginalThumbnailForName(const QString &name, QSize fit) const
{
    return readImage(getThumbnailPathForName(name, true), fit);
}

Image LibraryManager::getOldThumbnailForName(const QString &name, QSize fit) const
{
    return readImage(getThumbnailPathForName(name, false), fit);
}

QString LibraryManager::getThumbnailPathForName(const QString &name, bool original) const
{
    if (refuse(name))
        return QString();
    return entryPath(original ? "/thumbnail/%1-normal.png" : "/thumbnail/%1-old.png", name);
}

Image LibraryManager::readThumbnail(const QString &path, QSize fit)
{
    return readImage(path, fit);
}

QSize LibraryManager::thumbnailPixelSize(const DeviceProfile &device)
{
    const QSizeF points = device.isTablet() ? QSizeF(150, 200) : QSizeF(110, 165);
    const double scale = ImageUtils::getScreenScale(device);
    return QSize(toInt<int>(points.width() * scale), toInt<int>(points.height() * scale));
}

QImage LibraryManager::createThumbnailOfImage(const Image &image, const DeviceProfile &device)
{
    QImage thumb(thumbnailPixelSize(device), QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::transparent);
    if (image.isNull())
        return thumb;
    QPainter p(&thumb);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(thumb.rect()), image.upright());
    p.end();
    return thumb;
}

QString LibraryManager::saveNewPhotoWithNormal(const Image &normal, const Image &old, const DeviceProfile &device,
                                               bool imageBank)
{
    int error = 0;
    return saveEntry(normal, old, device, imageBank, nullptr, &error);
}

QString LibraryManager::saveEntry(const Image &normal, const Image &old, const DeviceProfile &device, bool imageBank,
                                  const PhotoState *withMetadata, int *error)
{
    const QString root = documentsRoot();
    QStringList folders = {QStringLiteral("/original"), QStringLiteral("/old"), QStringLiteral("/thumbnail"),
                           QStringLiteral("/journal")};
    if (withMetadata)
        folders.append(QStringLiteral("/metadata"));
    for (const QString &folder : std::as_const(folders)) {
        if (!makeFolder(root + folder, error)) {
            Log::warning(QStringLiteral("cannot create %1 (%2) (library)").arg(root + folder, errorText(*error)));
            return {};
        }
    }
    const LibraryRecovery::WriteLock hold(root);

    double now = Clock::current()->now();
    QString name = PhotoName::make(now, imageBank);
    auto taken = [this](const QString &n) {
        return QFile::exists(entryPath("/original/%1.png", n)) || QFile::exists(entryPath("/old/%1.png", n))
               || QFile::exists(entryPath("/thumbnail/%1-normal.png", n))
               || QFile::exists(entryPath("/metadata/%1.plist", n))
               || QFile::exists(entryPath("/journal/%1.delete", n)); // the next start removes that name's files
    };
    // Two saves within a millisecond, or a clock set back, must not overwrite an entry, and
    // two processes saving in the same millisecond must not both take a name: a name is
    // claimed by creating its working photo's thumbnail, which every new entry writes, as an
    // empty file that no other writer can create too; the entry's own thumbnail replaces it.
    // Before the claim, the new entry is announced, so that the next start knows the files of
    // an entry never finished for its own, claim included, and removes them.
    QString claim;
    for (;;) {
        if (!taken(name)) {
            int code = 0;
            if (LibraryRecovery::announce(root, name, LibraryRecovery::Intent::NewEntry, &code)) {
                const QString path = entryPath("/thumbnail/%1-normal.png", name);
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    ::close(fd);
                    claim = path;
                    break;
                }
                code = errno;
                LibraryRecovery::withdraw(root, name, LibraryRecovery::Intent::NewEntry);
            }
            if (code != EEXIST) {
                // The folders cannot be written: neither can the entry.
                Log::warning(QStringLiteral("cannot claim the name %1 (%2) (library)").arg(name, errorText(code)));
                *error = code;
                return {};
            }
        }
        now += 0.001;
        name = PhotoName::make(now, imageBank);
    }
    QByteArray metadata;
    if (withMetadata)
        metadata = LibraryMetadata::toXml(LibraryMetadata::forNewEntry(*withMetadata));
    const bool written = writeEntry(name, normal, old, device, withMetadata ? &metadata : nullptr, error);
    if (!written)
        QFile::remove(claim);
    LibraryRecovery::withdraw(root, name, LibraryRecovery::Intent::NewEntry);
    return written ? name : QString();
}

bool LibraryManager::writeEntry(const QString &name, const Image &normal, const Image &old, const DeviceProfile &device,
                                const QByteArray *metadata, int *error)
{
    // The working photo last: its file is what lists the entry, so a listed entry is complete.
    QStringList written;
    auto put = [&](const QString &path, bool ok) {
        if (ok)
            written.append(path);
        return ok;
    };
    bool ok = true;
    if (!old.isNull())
        ok = put(entryPath("/old/%1.png", name), writePng(entryPath("/old/%1.png", name), old.upright(), error));
    ok = ok && put(entryPath("/thumbnail/%1-normal.png", name),
                   writePng(entryPath("/thumbnail/%1-normal.png", name), createThumbnailOfImage(normal, device), error));
    ok = ok && put(entryPath("/thumbnail/%1-old.png", name),
                   writePng(entryPath("/thumbnail/%1-old.png", name), createThumbnailOfImage(old, device), error));
    if (ok && metadata) {
        const QString path = getMetadataPathForName(name);
        ok = put(path, writeFile(path, *metadata, error));
    }
    if (ok && !normal.isNull())
        ok = writePng(entryPath("/original/%1.png", name), normal.upright(), error);
    if (!ok) {
        // A failed save leaves nothing behind.
        for (const QString &path : std::as_const(written))
            QFile::remove(path);
    }
    return ok;
}

QString LibraryManager::getMetadataPathForName(const QString &name) const
{
    if (refuse(name))
        return {};
    QDir().mkpath(documentsRoot() + QStringLiteral("/metadata"));
    return entryPath("/metadata/%1.plist", name);
}

QString LibraryManager::getCachesPathForImageName(const QString &name, qint32 filterId) const
{
    if (refuse(name))
        return {};
    const QString folder = cachesRoot() + QStringLiteral("/VelmFilters");
    QDir().mkpath(folder);
    return QDir::cleanPath(folder + QStringLiteral("/%1-%2.png").arg(name).arg(filterId));
}

LibraryManager::SaveResult LibraryManager::saveState(const PhotoState &state, const DeviceProfile &device,
                                                     bool withInfos)
{
    SaveResult result;
    result.name = saveEntry(state.originalImage, state.oldImage, device, state.isImageBank, withInfos ? &state : nullptr,
                            &result.error);
    result.haveMetadata = withInfos;
    if (!result.name.isEmpty())
        result.error = 0;
    return result;
}

LibraryManager::UpdateResult LibraryManager::updateState(const PhotoState &state, const DeviceProfile &device,
                                                         bool cacheFilter, int *error)
{
    int ignored = 0;
    if (!error)
        error = &ignored;
    const QString name = state.photoName;
    if (refuse(name)) {
        *error = EINVAL;
        return UpdateResult::NotWritten;
    }
    const QString root = documentsRoot();
    const LibraryRecovery::WriteLock hold(root);
    // Another window may have deleted the entry meanwhile: a result and a thumbnail alone
    // would never be listed. A deletion removes the whole entry (and announces itself first);
    // a working photo missing beside the rest of its entry, or out of reach, is a folder that
    // is not there or may not be read, which no other window did.
    struct stat st {};
    if (::stat(QFile::encodeName(entryPath("/original/%1.png", name)).constData(), &st) != 0) {
        const int code = errno;
        if (code == ENOENT && (!QFile::exists(entryPath("/thumbnail/%1-normal.png", name))
                               || QFile::exists(entryPath("/journal/%1.delete", name)))) {
            Log::write(QStringLiteral("%1 was deleted by another instance; the filter result is not kept (library)").arg(name));
            return UpdateResult::EntryGone;
        }
        Log::warning(QStringLiteral("cannot reach the working photo of %1 (%2); the filter result is not kept (library)")
                         .arg(name, errorText(code)));
        *error = code;
        return UpdateResult::NotWritten;
    }
    const QString metadataPath = getMetadataPathForName(name);
    const QVariant stored = readMetadata(metadataPath);
    const bool haveFile = stored.typeId() == QMetaType::QVariantMap;
    const QVariantMap dict = stored.toMap();
    const qint32 previousId = toInt<qint32>(dict.value(QStringLiteral("filterId")).toDouble());

    const QString oldPath = entryPath("/old/%1.png", name);
    if (cacheFilter) {
        const QString cachePath = getCachesPathForImageName(name, previousId);
        // An image already cached for that id is never replaced.
        if (!QFile::exists(cachePath) && QFile::exists(oldPath))
            AtomicFile::copy(oldPath, cachePath);
    }
    if (state.oldImage.isNull()) {
        if (haveFile && !writeFile(metadataPath, LibraryMetadata::toXml(LibraryMetadata::updated(dict, state)), error))
            return UpdateResult::NotWritten;
        return UpdateResult::Updated;
    }
    // The result, its thumbnail and the metadata change together: journalled, then replaced.
    LibraryRecovery::Update update;
    update.result = pngOf(state.oldImage.upright());
    update.resultThumbnail = pngOf(createThumbnailOfImage(state.oldImage, device));
    if (haveFile)
        update.metadata = LibraryMetadata::toXml(LibraryMetadata::updated(dict, state));
    *error = ENOMEM; // encoding into memory fails only when the memory runs out
    if (update.result.isEmpty() || update.resultThumbnail.isEmpty() || (haveFile && update.metadata.isEmpty())
        || !LibraryRecovery::commit(root, name, update, error)) {
        Log::warning(QStringLiteral("cannot update %1 (%2) (library)").arg(name, errorText(*error)));
        return UpdateResult::NotWritten;
    }
    std::unique_lock entries(g_entryMutex);
    switch (LibraryRecovery::apply(root, name, update, error)) {
    case LibraryRecovery::Applied::All:
        *error = 0;
        return UpdateResult::Updated;
    case LibraryRecovery::Applied::None:
        // Nothing was replaced: the entry is as it was, and so it stays, also after a restart.
        LibraryRecovery::dropUpdate(root, name);
        return UpdateResult::NotWritten;
    case LibraryRecovery::Applied::Part:
        break;
    }
    // Committed: the next start finishes it.
    *error = 0;
    return UpdateResult::Updated;
}

QString LibraryManager::saveCurrentChoiceManagerWithInfos(bool withInfos)
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    const SaveResult r = saveState(cm.snapshot(), DeviceProfile::current(), withInfos);
    cm.setHaveMetadata(r.haveMetadata);
    cm.setFilterId(0);
    return r.name;
}

void LibraryManager::loadCurrentChoiceManagerWithName(const QString &name)
{
    loadCurrentChoiceManagerWithEntry(readEntry(name));
}

LibraryManager::SavedEntry LibraryManager::readEntry(const QString &name) const
{
    SavedEntry entry;
    if (refuse(name))
        return entry;
    entry.name = name;
    entry.original = getOriginalPhotoForName(name);
    const QString path = getMetadataPathForName(name);
    {
        // The result and the metadata of one moment (see updateState).
        std::shared_lock entries(g_entryMutex);
        entry.old = getOldPhotoForName(name);
        entry.metadata = readMetadata(path);
    }
    return entry;
}

void LibraryManager::loadCurrentChoiceManagerWithEntry(const SavedEntry &entry)
{
    if (entry.name.isEmpty())
        return;
    ChoicesManager &cm = ChoicesManager::sharedManager();
    PhotoState &s = cm.state();
    s.originalImage = entry.original;
    // Where the photo lay in it is not kept: the overlays are drawn everywhere, as when it was made.
    s.photoRect = QRectF();
    s.oldImage = entry.old;
    s.photoName = entry.name;
    s.isImageBank = PhotoName::isImageBank(entry.name);
    if (entry.metadata.typeId() == QMetaType::QVariantMap) {
        LibraryMetadata::apply(entry.metadata.toMap(), s);
        s.haveMetadata = true;
    } else {
        cm.resetMarkers();
        s.filterId = 0;
        s.haveMetadata = false;
    }
}

void LibraryManager::readEntryInBackground(const QString &name, std::function<void(const SavedEntry &)> done)
{
    m_worker->enqueue([this, name, done = std::move(done)] {
        auto entry = std::make_shared<const SavedEntry>(readEntry(name));
        if (done)
            MainThread::post([entry, done] { done(*entry); });
    });
}

void LibraryManager::updateCurrentChoiceManagerAndCacheFilter(bool cacheFilter)
{
    updateState(ChoicesManager::sharedManager().snapshot(), DeviceProfile::current(), cacheFilter);
}

void LibraryManager::saveCurrentChoiceManagerInBackground(std::function<void(const QString &)> done)
{
    saveCurrentChoiceManagerInBackground([done = std::move(done)](const SaveResult &r) {
        ChoicesManager &cm = ChoicesManager::sharedManager();
        cm.setHaveMetadata(r.haveMetadata);
        cm.setFilterId(0);
        if (done)
            done(r.name);
    });
}

void LibraryManager::saveCurrentChoiceManagerInBackground(std::function<void(const SaveResult &)> done)
{
    const PhotoState snapshot = ChoicesManager::sharedManager().snapshot();
    const DeviceProfile device = DeviceProfile::current();
    m_worker->enqueue([this, snapshot, device, done = std::move(done)] {
        const SaveResult r = saveState(snapshot, device, true);
        if (done)
            MainThread::post([r, done] { done(r); });
    });
}

void LibraryManager::updateCurrentChoiceManagerAndCacheFilterInBackground(bool cacheFilter, std::function<void()> done)
{
    const PhotoState snapshot = ChoicesManager::sharedManager().snapshot();
    const DeviceProfile device = DeviceProfile::current();
    m_worker->enqueue([this, snapshot, device, cacheFilter, done = std::move(done)] {
        updateState(snapshot, device, cacheFilter);
        if (done)
            MainThread::post(done);
    });
}

void LibraryManager::updateCurrentChoiceManagerAndCacheFilterInBackground(bool cacheFilter,
                                                                         std::function<void(UpdateResult, int)> done)
{
    const PhotoState snapshot = ChoicesManager::sharedManager().snapshot();
    const DeviceProfile device = DeviceProfile::current();
    m_worker->enqueue([this, snapshot, device, cacheFilter, done = std::move(done)] {
        int error = 0;
        const UpdateResult result = updateState(snapshot, device, cacheFilter, &error);
        if (done)
            MainThread::post([done, result, error] { done(result, error); });
    });
}

void LibraryManager::deleteAllForName(const QString &name)
{
    if (refuse(name))
        return;
    const QString root = documentsRoot();
    const LibraryRecovery::WriteLock hold(root);
    // Announced, so that a deletion cut short is finished at the next start rather than taken
    // for a damaged library. On a full disk the announcement may fail: the deletion goes on.
    const bool announced = LibraryRecovery::announce(root, name, LibraryRecovery::Intent::Deletion);
    for (const char *f : {"/original/%1.png", "/old/%1.png", "/thumbnail/%1-normal.png", "/thumbnail/%1-old.png"})
        QFile::remove(entryPath(f, name));
    for (qint32 id : filterIdsOfBundle()) {
        const QString path = getCachesPathForImageName(name, id);
        if (QFile::exists(path))
            QFile::remove(path);
    }
    QFile::remove(getMetadataPathForName(name));
    // An update of the entry that was never applied has nothing left to apply to.
    LibraryRecovery::dropUpdate(root, name);
    if (announced)
        LibraryRecovery::withdraw(root, name, LibraryRecovery::Intent::Deletion);
}

} // namespace velm
