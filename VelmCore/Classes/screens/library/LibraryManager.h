#pragma once
// The application's library of saved photos, on disk only (no state in memory). An entry is
// up to five files named by one photo name (see PhotoName) under the documents root D:
//
//   D/original/<name>.png           the working photo        (its listing is the list of entries)
//   D/old/<name>.png                the result last shown
//   D/thumbnail/<name>-normal.png   thumbnail of the working photo
//   D/thumbnail/<name>-old.png      thumbnail of the result
//   D/metadata/<name>.plist         markers, filter id and variant tags (LibraryMetadata)
//
// and results that a filter result replaced, under the caches root C:
//
//   C/VelmFilters/<name>-<filter id>.png
//
// D is "quandel" in the XDG data folder, C "quandel" in the XDG cache folder (both injectable
// for tests). Every write goes through AtomicFile; a name is checked before any path is built,
// and an invalid one makes the operation do nothing (or return null). Reads return a null image
// for a missing or unreadable file. A save or update that fails (a full disk, a folder that may
// not be written) leaves the previous files and says why with the errno value of the step that
// failed, for the screen to tell the user.
//
// A process killed at any moment leaves no half entry listed and no torn update (see
// LibraryRecovery: a new entry is announced and its working photo written last, an update is
// journalled); the first use of a library root in a process finishes or removes what a killed
// one left, and nothing else.
//
// Thread safety: the path and file operations may run on any thread. The operations on
// ChoicesManager run on the main thread; the background forms take a snapshot of the photo
// state there, run on the library's one worker thread, one after another in the order they
// were asked for, and report on the main thread without waiting.
#include "DeviceProfile.h"
#include "Image.h"
#include "PhotoState.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace velm {

class LibraryManager {
public:
    static LibraryManager &sharedManager();
    LibraryManager(const LibraryManager &) = delete;
    LibraryManager &operator=(const LibraryManager &) = delete;

    // The two roots; set on the main thread before any save is started (tests). Counts as a
    // start: what a killed process left in the library is finished or removed.
    void setRoots(const QString &documents, const QString &caches);
    QString documentsRoot() const;
    QString cachesRoot() const;

    // File names "<name>.png" of D/original, newest first (numeric order of the names); stray
    // and temporary files are left out. std::nullopt when the folder does not exist.
    std::optional<QStringList> getPhotosList() const;

    Image getOriginalPhotoForName(const QString &name) const;
    Image getOldPhotoForName(const QString &name) const;
    // The thumbnails; with fit, read at most at that size (reduced as the file is read).
    Image getOriginalThumbnailForName(const QString &name, QSize fit = QSize()) const;
    Image getOldThumbnailForName(const QString &name, QSize fit = QSize()) const;
    // Path of a thumbnail (original: the normal one, else the old one); empty for an invalid
    // name. For workers, which read the file itself and never the manager.
    QString getThumbnailPathForName(const QString &name, bool original) const;
    // Reads a thumbnail file at most at fit (as the getters do); a null image for a missing
    // file, and a logged warning for one that cannot be read. Any thread.
    static Image readThumbnail(const QString &path, QSize fit);

    // Thumbnail size in pixels: 110 x 165 points on phones, 150 x 200 on tablets, times the
    // screen scale.
    static QSize thumbnailPixelSize(const DeviceProfile &device);
    // The image stretched over a transparent thumbnail (fully transparent for a null image).
    static QImage createThumbnailOfImage(const Image &image, const DeviceProfile &device);

    // Writes a new entry's images and both thumbnails; returns its name, made from the clock
    // (a name already in use moves on by a millisecond, so no entry is ever overwritten; each
    // name is claimed atomically, so two processes saving at once never share one). An empty
    // name when the entry could not be written (nothing of it is left then).
    QString saveNewPhotoWithNormal(const Image &normal, const Image &old, const DeviceProfile &device,
                                   bool imageBank);

    // Path of D/metadata/<name>.plist (the folder is created); empty for an invalid name.
    QString getMetadataPathForName(const QString &name) const;
    // Path of C/VelmFilters/<name>-<id>.png (the folder is created); empty for an invalid name.
    QString getCachesPathForImageName(const QString &name, qint32 filterId) const;

    struct SaveResult {
        QString name;               // empty when nothing was kept
        bool haveMetadata = false;  // the markers go with the photo (withInfos)
        int error = 0;              // errno of the step that failed; 0 when the entry was written
    };
    // Saves a photo state as a new entry, with its metadata file when withInfos. Any thread.
    SaveResult saveState(const PhotoState &state, const DeviceProfile &device, bool withInfos);
    // Stores a filter result into the entry state.photoName: caches the replaced result under
    // the previous filter id (never over an image already cached for it) when cacheFilter,
    // rewrites the result, its thumbnail and the metadata (only when the entry has a metadata
    // file). The working photo is never rewritten. Any thread.
    // An entry deleted by another instance of the app sharing the library is not brought back:
    // nothing is written and the answer is EntryGone. NotWritten: the entry keeps its previous
    // result and metadata, *error (when given) says why (ENOENT when the working photo alone is
    // missing, as in a folder not mounted).
    enum class UpdateResult { Updated, EntryGone, NotWritten };
    UpdateResult updateState(const PhotoState &state, const DeviceProfile &device, bool cacheFilter,
                             int *error = nullptr);

    // Main thread, on ChoicesManager. Saves the current photo as a new entry; sets haveMetadata
    // and filterId 0. Returns the name, empty when it could not be written (the caller sets
    // photoName).
    QString saveCurrentChoiceManagerWithInfos(bool withInfos);
    QString saveCurrentChoiceManager() { return saveCurrentChoiceManagerWithInfos(true); }
    // Fills ChoicesManager from an entry: both images, photoName, isImageBank, and from the
    // metadata file the markers, filterId and tags (haveMetadata true); without one, zero
    // markers, filterId 0 and haveMetadata false (the tags are kept).
    void loadCurrentChoiceManagerWithName(const QString &name);

    // An entry as it is read back: both images, and the metadata file's dictionary (invalid
    // when the entry has none, or one that cannot be read as one: not a regular file, larger
    // than LibraryMetadata::kMaxFileBytes, malformed).
    struct SavedEntry {
        QString name;
        Image original, old;
        QVariant metadata;
    };
    // Reads an entry (any thread). The images are decoded within the decoders' budget; an
    // invalid name reads as an empty entry of no name.
    SavedEntry readEntry(const QString &name) const;
    // Fills ChoicesManager from an entry read by readEntry, as loadCurrentChoiceManagerWithName
    // does (main thread); nothing for an entry of no name.
    static void loadCurrentChoiceManagerWithEntry(const SavedEntry &entry);
    // Reads the entry on the library's worker, after the saves asked for before, so that a
    // large photo or metadata file never holds the main thread; done receives it on the main
    // thread (the caller then loads it, or drops it when it no longer wants it).
    void readEntryInBackground(const QString &name, std::function<void(const SavedEntry &)> done);
    void updateCurrentChoiceManagerAndCacheFilter(bool cacheFilter);

    // The background forms (main thread). done runs on the main thread after the state
    // changes above have been applied to ChoicesManager.
    void saveCurrentChoiceManagerInBackground(std::function<void(const QString &name)> done);
    void updateCurrentChoiceManagerAndCacheFilterInBackground(bool cacheFilter, std::function<void()> done);
    // The same with the outcome: the save's result, or the update's answer and the errno of a
    // failed write (0 otherwise). The save form leaves ChoicesManager to done: it saves the
    // state as it stands, filterId included.
    void saveCurrentChoiceManagerInBackground(std::function<void(const SaveResult &)> done);
    void updateCurrentChoiceManagerAndCacheFilterInBackground(bool cacheFilter,
                                                             std::function<void(UpdateResult, int error)> done);

    // Removes the entry's files and its cached filter images for the ids of the bundle's
    // "VelmFilters.plist" (only those). A deletion cut short is finished at the next start.
    void deleteAllForName(const QString &name);

private:
    LibraryManager();
    ~LibraryManager() = default;
    QString entryPath(const char *format, const QString &name) const;
    // A new entry, with the metadata of *withMetadata when given; empty with *error when it
    // could not be written.
    QString saveEntry(const Image &normal, const Image &old, const DeviceProfile &device, bool imageBank,
                      const PhotoState *withMetadata, int *error);
    // Writes an entry's files, the working photo last; on failure removes what it wrote.
    bool writeEntry(const QString &name, const Image &normal, const Image &old, const DeviceProfile &device,
                    const QByteArray *metadata, int *error);
    struct Worker;
    Worker *m_worker;
};

} // namespace velm
