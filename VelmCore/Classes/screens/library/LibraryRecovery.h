#pragma once
// What keeps the photo library whole when the process dies in the middle of a save (a kill,
// a power cut), and what the start-up pass may remove.
//
// - A new entry is announced by an empty file D/journal/<name>.new before any of its files
//   is written, and its working photo is written last; the listing is the folder of working
//   photos, so an entry is listed only once all its files are on disk. The announcement goes
//   once the working photo is in place.
// - A deletion is announced the same way by D/journal/<name>.delete, which goes once every
//   file of the entry has been removed.
// - An update (a filter result) first writes one journal file, D/journal/<name>.update, that
//   holds the new result, its thumbnail and the new metadata; renaming it into place is the
//   commit. The three new files are then written beside their targets, and only once all three
//   are on the disk do they replace the entry's files; the journal is removed last. A process
//   that dies after the commit leaves the journal, which the next start applies again; one
//   that dies before leaves the entry as it was.
// - At start, once no other process is writing (every writer holds a shared lock on
//   D/.lock; the recovery needs it exclusively and skips a busy library), the pass removes only
//   what it can prove is a half-done write of this app: our temporary files (".<f>.XXXXXX",
//   where f is a name we write in that folder), the files of an announced new entry whose
//   working photo never came, and the rest of an announced deletion; committed updates are
//   finished. An announcement is the app's only as the empty regular file it writes: a link,
//   a FIFO, a folder or a file with content in its place is left, said, and removes nothing. A file the app did not announce stays, whatever its name: an entry without its
//   working photo and without an announcement is a damaged or missing folder (an empty
//   "original", a disk not mounted yet), not a half save. When D/original cannot be listed in
//   full (unreadable, replaced by a file, a link to nowhere), no entry's files, announcement or
//   journal are touched, and the start says so; a D/original not made yet (no photo was ever
//   saved) is listed as empty, quietly.
//
// The names we write, the photo name N as PhotoName::make writes it (PhotoName::isMadeByApp):
//   original/N.png  old/N.png  thumbnail/N-normal.png  thumbnail/N-old.png  metadata/N.plist
//   journal/N.update  journal/N.new  journal/N.delete  (caches) VelmFilters/N-<filter id>.png
//
// D/journal is used only as a folder of its own: when a link stands there, the start leaves it
// and whatever it leads to alone, and saves and updates, which cannot announce themselves,
// fail (ENOTDIR); a deletion still goes ahead unannounced.
//
// Thread safety: any thread; the operations on one library serialise through the lock file.
#include "LibraryMetadata.h"
#include "RegularFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace velm {

class LibraryRecovery {
public:
    // The largest journal file read: a result and its thumbnail, each at most the largest
    // photo file read, the largest metadata file, and the journal's own header. A FIFO, a
    // device or a larger file in a journal's place is left where it is, said on standard error.
    static constexpr qint64 kMaxJournalBytes = 64 + 2 * RegularFile::kMaxPhotoBytes + LibraryMetadata::kMaxFileBytes;
    // The largest announcement of a new entry or a deletion: the app writes them empty. Anything
    // else in their place (a link, a FIFO, a folder, a file with content) is left where it is,
    // said on standard error, and removes nothing.
    static constexpr qint64 kMaxMarkerBytes = 0;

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
    // atomically; false when it could not be (nothing was changed then; *error the errno).
    static bool commit(const QString &documents, const QString &name, const Update &update, int *error = nullptr);
    // Replaces the entry's files from a committed update and removes the journal (All).
    // None: a new file could not be written (*error says why), nothing was replaced and the
    // journal is kept. Part: a replacement failed after others were made; the journal is kept
    // for the next start.
    enum class Applied { All, None, Part };
    static Applied apply(const QString &documents, const QString &name, const Update &update, int *error = nullptr);
    // Removes the journal of an update that was committed but could not be applied at all: the
    // entry stays as it was.
    static void dropUpdate(const QString &documents, const QString &name);

    // The announcements of a new entry and of a deletion. announce creates the empty file
    // (false with EEXIST when it exists: another save has that name); withdraw removes it.
    enum class Intent { NewEntry, Deletion };
    static bool announce(const QString &documents, const QString &name, Intent intent, int *error = nullptr);
    static void withdraw(const QString &documents, const QString &name, Intent intent);

    // The start-up pass described above, over the documents root and the caches root; a
    // deletion it finishes removes the cached images of filterIds (those the app's delete
    // removes). Does nothing when another process holds the lock or the documents folder does
    // not exist.
    static void recover(const QString &documents, const QString &caches, const QList<qint32> &filterIds);

    // Whether a file name has the form of AtomicFile's temporary files (".<target>.XXXXXX").
    static bool isTemporaryFileName(const QString &fileName);
};

} // namespace velm
