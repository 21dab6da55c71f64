#pragma once
// What keeps the photo library whole when the process dies in the middle of a save (a kill,
// a power cut):
//
// - A new entry's files are written with the working photo last; the listing is the folder of
//   working photos, so an entry is listed only once all its files are on disk.
// - An update (a filter result) first writes one journal file, D/journal/<name>.update, that
//   holds the new result, its thumbnail and the new metadata; renaming it into place is the
//   commit. The three files are then replaced and the journal removed. A process that dies
//   after the commit leaves the journal, which the next start applies again; one that dies
//   before leaves the entry as it was.
// - At start, once no other process is writing (every writer holds a shared lock on
//   D/.lock; the recovery needs it exclusively and skips a busy library), committed updates
//   are finished, temporary files of interrupted writes are removed, and so are the files of
//   entries whose working photo was never written. Only what it has seen to be incomplete is
//   removed: when D/original cannot be listed in full (unreadable, replaced by a file), no
//   entry's files and no journal are touched, and a journal it cannot read stays.
//
// Thread safety: any thread; the operations on one library serialise through the lock file.
#include <QByteArray>
#include <QString>

namespace velm {

class LibraryRecovery {
public:
    // A shared hold on the library's lock file for the life of a write (nothing when the
    // documents folder cannot be created).
    class WriteLock {
    public:
        explicit WriteLock(const QString &documents);
        ~WriteLock();
        WriteLock(const WriteLock &) = delete;
        WriteLock &operator=(const WriteLock &) = delete;

    private:
        int m_fd = -1;
    };

    struct Update {
        QByteArray result;            // PNG of D/old/<name>.png
        QByteArray resultThumbnail;   // PNG of D/thumbnail/<name>-old.png
        QByteArray metadata;          // D/metadata/<name>.plist; empty: the entry has none
    };

    // Commits an update of the entry name (a valid photo name): the journal is written
    // atomically; false when it could not be (nothing was changed then).
    static bool commit(const QString &documents, const QString &name, const Update &update);
    // Replaces the entry's files from the update, then removes the journal; false (the journal
    // kept, for the next start) when a file could not be written.
    static bool apply(const QString &documents, const QString &name, const Update &update);

    // The start-up pass described above, over the documents root and the caches root. Does
    // nothing when another process holds the lock or the documents folder does not exist.
    static void recover(const QString &documents, const QString &caches);

    // Whether a file name is one of AtomicFile's temporary files (".<target>.XXXXXX").
    static bool isTemporaryFileName(const QString &fileName);
};

} // namespace velm
