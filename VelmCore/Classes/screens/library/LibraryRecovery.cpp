#include "LibraryRecovery.h"

#include "AtomicFile.h"
#include "LibraryMetadata.h"
#include "Log.h"
#include "PhotoName.h"
#include "RegularFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {

namespace {

// First bytes of a journal file, and its version.
const QByteArray kMagic = QByteArrayLiteral("quandel library update 1\n");

QString lockPath(const QString &documents)
{
    return documents + QStringLiteral("/.lock");
}

QString journalPath(const QString &documents, const QString &name)
{
    return documents + QStringLiteral("/journal/%1.update").arg(name);
}

QString intentPath(const QString &documents, const QString &name, LibraryRecovery::Intent intent)
{
    return documents + QStringLiteral("/journal/%1.%2").arg(name, intent == LibraryRecovery::Intent::NewEntry ? QStringLiteral("new") : QStringLiteral("delete"));
}

QString journalFolder(const QString &documents)
{
    return documents + QStringLiteral("/journal");
}

// Whether D/journal is a folder of the library's own, not a link to one elsewhere (whose files
// the library must neither read, apply nor remove); ENOENT when it is not there.
bool isOwnJournal(const QString &documents, int *error = nullptr)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(journalFolder(documents)).constData(), &st) != 0) {
        if (error)
            *error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (error)
            *error = ENOTDIR;
        return false;
    }
    return true;
}

// Creates D/journal when it is not there; false (*error ENOTDIR) when something else than a
// folder stands there, a link to a folder included.
bool makeJournal(const QString &documents, int *error)
{
    QDir().mkpath(documents);
    if (::mkdir(QFile::encodeName(journalFolder(documents)).constData(), 0777) != 0 && errno != EEXIST) {
        if (error)
            *error = errno;
        return false;
    }
    return isOwnJournal(documents, error);
}

int openLock(const QString &documents)
{
    return ::open(QFile::encodeName(lockPath(documents)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray encode(const LibraryRecovery::Update &u)
{
    QByteArray bytes = kMagic;
    QDataStream out(&bytes, QIODevice::Append);
    out.setVersion(QDataStream::Qt_6_4);
    out << u.result << u.resultThumbnail << u.metadata;
    return bytes;
}

// The size encode gives: the header, and each array with its 32-bit length (arrays of 4 GiB
// and more take 12 bytes for it, and are over the cap whichever way they are counted).
qint64 encodedSize(const LibraryRecovery::Update &u)
{
    return kMagic.size() + 3 * qint64(sizeof(quint32)) + u.result.size() + u.resultThumbnail.size() + u.metadata.size();
}

bool decode(const QByteArray &bytes, LibraryRecovery::Update *u)
{
    if (!bytes.startsWith(kMagic))
        return false;
    QDataStream in(bytes.mid(kMagic.size()));
    in.setVersion(QDataStream::Qt_6_4);
    in >> u->result >> u->resultThumbnail >> u->metadata;
    return in.status() == QDataStream::Ok && !u->result.isEmpty() && !u->resultThumbnail.isEmpty();
}

// The folders the app writes, each with the file names it writes there.
enum class Folder { Original, Old, Thumbnail, Metadata, Journal, Filters };

QRegularExpression whole(const char *pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
}

// The photo name that one of our file names in that folder belongs to; empty for a name we
// never write there (another folder's suffix, a leading zero, a line break, anything else).
// A temporary file counts for the journal only as the temporary file of an update.
QString ownerOf(Folder folder, const QString &fileName, bool temporary = false)
{
    static const QRegularExpression png = whole("(.+)\\.png");
    static const QRegularExpression thumbnail = whole("(.+)-(?:normal|old)\\.png");
    static const QRegularExpression plist = whole("(.+)\\.plist");
    static const QRegularExpression journal = whole("(.+)\\.(?:update|new|delete)");
    static const QRegularExpression update = whole("(.+)\\.update");
    // "%1-%2.png" of the name and a filter id (a 32-bit integer).
    static const QRegularExpression filters = whole("(.+)-(?:0|-?[1-9][0-9]{0,9})\\.png");
    const QRegularExpression *re = nullptr;
    switch (folder) {
    case Folder::Original:
    case Folder::Old:
        re = &png;
        break;
    case Folder::Thumbnail:
        re = &thumbnail;
        break;
    case Folder::Metadata:
        re = &plist;
        break;
    case Folder::Journal:
        re = temporary ? &update : &journal;
        break;
    case Folder::Filters:
        re = &filters;
        break;
    }
    const QRegularExpressionMatch m = re->match(fileName);
    return m.hasMatch() && PhotoName::isMadeByApp(m.captured(1)) ? m.captured(1) : QString();
}

// Removes a file; a file already gone counts as removed.
bool removeFile(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    Log::warning(QStringLiteral("cannot remove %1 (%2) (library)").arg(path, errorText(errno)));
    return false;
}

// Our temporary files in a folder: with no writer running, none of them will be renamed.
void removeTemporaryFiles(const QString &path, Folder folder)
{
    const QDir dir(path);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &f : files) {
        const QString target = AtomicFile::temporaryTarget(f);
        if (!target.isEmpty() && !ownerOf(folder, target, true).isEmpty())
            removeFile(dir.filePath(f));
    }
}

// The names of the working photos in D/original, or nothing when the folder cannot be listed
// in full (unreadable, not a folder, a link to nowhere, an error midway). The recovery only
// removes an entry's files on the strength of a listing that did not fail: a permission error
// must not read as "no working photo". A folder not made yet (nothing at all at that path: no
// photo was ever saved) holds no working photo, and is no error.
std::optional<QSet<QString>> listWorkingPhotos(const QString &documents)
{
    const QString folder = documents + QStringLiteral("/original");
    const QByteArray path = QFile::encodeName(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir) {
        const int error = errno;
        struct stat st;
        if (error == ENOENT && ::lstat(path.constData(), &st) != 0 && errno == ENOENT)
            return QSet<QString>();
        Log::warning(QStringLiteral("cannot read %1 (%2): the library's entries are left as they are (library)")
                         .arg(folder, errorText(error)));
        return std::nullopt;
    }
    QSet<QString> names;
    for (;;) {
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e)
            break;
        const QString name = PhotoName::fromFileName(QFile::decodeName(e->d_name));
        if (!name.isEmpty())
            names.insert(name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        Log::warning(QStringLiteral("cannot read %1 (%2): the library's entries are left as they are (library)")
                         .arg(folder, errorText(error)));
        return std::nullopt;
    }
    return names;
}

// The files of an entry other than its working photo, in the order a new entry writes them.
QStringList entryFilesButTheWorkingPhoto(const QString &documents, const QString &name)
{
    return {documents + QStringLiteral("/old/%1.png").arg(name), documents + QStringLiteral("/thumbnail/%1-normal.png").arg(name),
            documents + QStringLiteral("/thumbnail/%1-old.png").arg(name), documents + QStringLiteral("/metadata/%1.plist").arg(name)};
}

// Whether an announcement in the journal is one the app wrote: an empty regular file, not a
// link (to a device, a huge file, a file elsewhere), a FIFO or a folder. One that is not is left
// where it is, said on standard error, and nothing is removed on its word.
bool isOwnMarker(const QString &path)
{
    struct stat st {};
    QString why;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        why = errorText(errno);
    else if (!S_ISREG(st.st_mode))
        why = QStringLiteral("not a regular file");
    else if (st.st_size > LibraryRecovery::kMaxMarkerBytes)
        why = QStringLiteral("file too large (%1 bytes)").arg(qint64(st.st_size));
    else
        return true;
    Log::warning(QStringLiteral("%1 is no announcement of the app (%2): left in place (library)").arg(path, why));
    return false;
}

void finishUpdate(const QString &documents, const QString &name)
{
    const QString path = journalPath(documents, name);
    QByteArray bytes;
    QString why;
    // A FIFO, a device or a file larger than any update is none the app wrote: it stays.
    if (!RegularFile::read(path, LibraryRecovery::kMaxJournalBytes, &bytes, &why)) {
        Log::warning(QStringLiteral("cannot read %1 (%2): left in place (library)").arg(path, why));
        return;
    }
    LibraryRecovery::Update update;
    if (!decode(bytes, &update)) {
        removeFile(path); // read in full and torn: never committed
        return;
    }
    if (LibraryRecovery::apply(documents, name, update) == LibraryRecovery::Applied::All)
        Log::write(QStringLiteral("finished the interrupted update of %1 (library)").arg(name));
}

} // namespace

LibraryRecovery::WriteLock::WriteLock(const QString &documents)
{
    if (!QDir().mkpath(documents))
        return;
    m_fd = openLock(documents);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_SH) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

LibraryRecovery::WriteLock::~WriteLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // also releases the lock
}

bool LibraryRecovery::isTemporaryFileName(const QString &fileName)
{
    return !AtomicFile::temporaryTarget(fileName).isEmpty();
}

bool LibraryRecovery::commit(const QString &documents, const QString &name, const Update &update, int *error)
{
    if (!makeJournal(documents, error))
        return false;
    // A journal the next start would refuse to read is no commit; its size is known before it
    // is put together.
    if (encodedSize(update) > kMaxJournalBytes) {
        if (error)
            *error = EFBIG;
        return false;
    }
    return AtomicFile::write(journalPath(documents, name), encode(update), error);
}

LibraryRecovery::Applied LibraryRecovery::apply(const QString &documents, const QString &name, const Update &update,
                                                int *error)
{
    struct File {
        QString path;
        const QByteArray *bytes;
        QString temporary;
    };
    QList<File> files = {{documents + QStringLiteral("/old/%1.png").arg(name), &update.result, {}},
                         {documents + QStringLiteral("/thumbnail/%1-old.png").arg(name), &update.resultThumbnail, {}}};
    if (!update.metadata.isEmpty())
        files.append({documents + QStringLiteral("/metadata/%1.plist").arg(name), &update.metadata, {}});
    // Every new file on the disk first: a full disk then leaves the entry as it was, all of it.
    for (File &f : files) {
        int code = 0;
        f.temporary = AtomicFile::prepare(f.path, *f.bytes, &code);
        if (f.temporary.isEmpty()) {
            Log::warning(QStringLiteral("cannot write %1 (%2) (library)").arg(f.path, errorText(code)));
            for (const File &g : std::as_const(files))
                AtomicFile::discard(g.temporary);
            if (error)
                *error = code;
            return Applied::None;
        }
    }
    bool all = true;
    for (const File &f : std::as_const(files)) {
        int code = 0;
        if (!AtomicFile::replace(f.temporary, f.path, &code)) {
            Log::warning(QStringLiteral("cannot replace %1 (%2) (library)").arg(f.path, errorText(code)));
            if (all && error)
                *error = code;
            all = false;
        }
    }
    // A journal whose files could not all be replaced stays: the next start applies it again.
    if (!all)
        return Applied::Part;
    removeFile(journalPath(documents, name));
    return Applied::All;
}

void LibraryRecovery::dropUpdate(const QString &documents, const QString &name)
{
    if (isOwnJournal(documents))
        removeFile(journalPath(documents, name));
}

bool LibraryRecovery::announce(const QString &documents, const QString &name, Intent intent, int *error)
{
    if (!makeJournal(documents, error))
        return false;
    const int fd = ::open(QFile::encodeName(intentPath(documents, name, intent)).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    ::close(fd);
    return true;
}

void LibraryRecovery::withdraw(const QString &documents, const QString &name, Intent intent)
{
    if (isOwnJournal(documents))
        removeFile(intentPath(documents, name, intent));
}

void LibraryRecovery::recover(const QString &documents, const QString &caches, const QList<qint32> &filterIds)
{
    if (!QDir(documents).exists())
        return;
    const int fd = openLock(documents);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another process is saving: its files are not stale. The next start tries again.
        ::close(fd);
        return;
    }

    removeTemporaryFiles(documents + QStringLiteral("/original"), Folder::Original);
    removeTemporaryFiles(documents + QStringLiteral("/old"), Folder::Old);
    removeTemporaryFiles(documents + QStringLiteral("/thumbnail"), Folder::Thumbnail);
    removeTemporaryFiles(documents + QStringLiteral("/metadata"), Folder::Metadata);
    // A journal folder that is a link leads to files that are not this library's: the
    // announcements and updates in it are neither applied nor removed.
    int journalError = 0;
    const bool ownJournal = isOwnJournal(documents, &journalError);
    if (ownJournal)
        removeTemporaryFiles(journalFolder(documents), Folder::Journal);
    else if (journalError != ENOENT)
        Log::warning(QStringLiteral("%1 is not a folder of the library (%2): left as it is (library)")
                         .arg(journalFolder(documents), errorText(journalError)));
    removeTemporaryFiles(caches + QStringLiteral("/VelmFilters"), Folder::Filters);

    // Whether each entry has its working photo, known for certain or not at all.
    const std::optional<QSet<QString>> listed = listWorkingPhotos(documents);
    if (!listed) {
        ::close(fd);
        return; // the entries may well be there: their journals wait for a readable library
    }

    QSet<QString> created, deleted, updated;
    // Every kind of entry is listed (links to nowhere, FIFOs and folders too) so that an
    // announcement in a form the app never writes is said rather than passed over quietly.
    const QStringList journal = ownJournal ? QDir(journalFolder(documents)).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                                           : QStringList();
    for (const QString &f : journal) {
        const QString name = ownerOf(Folder::Journal, f);
        if (name.isEmpty())
            continue; // not ours
        const bool update = f.endsWith(QLatin1String(".update"));
        if (!update && !isOwnMarker(journalFolder(documents) + QLatin1Char('/') + f))
            continue;
        if (f.endsWith(QLatin1String(".new")))
            created.insert(name);
        else if (f.endsWith(QLatin1String(".delete")))
            deleted.insert(name);
        else
            updated.insert(name);
    }

    // Deletions the user asked for that did not end: the rest of the entry goes.
    for (const QString &name : std::as_const(deleted)) {
        bool removed = removeFile(documents + QStringLiteral("/original/%1.png").arg(name));
        for (const QString &path : entryFilesButTheWorkingPhoto(documents, name))
            removed = removeFile(path) && removed;
        for (qint32 id : filterIds)
            removed = removeFile(caches + QStringLiteral("/VelmFilters/%1-%2.png").arg(name).arg(id)) && removed;
        removed = removeFile(journalPath(documents, name)) && removed;
        if (removed) {
            withdraw(documents, name, Intent::Deletion);
            Log::write(QStringLiteral("finished the interrupted deletion of %1 (library)").arg(name));
        }
    }
    // New entries that never got their working photo.
    for (const QString &name : std::as_const(created)) {
        if (deleted.contains(name))
            continue;
        bool removed = true;
        if (!listed->contains(name)) {
            for (const QString &path : entryFilesButTheWorkingPhoto(documents, name))
                removed = removeFile(path) && removed;
            Log::write(QStringLiteral("removed the files of %1, an entry never completed (library)").arg(name));
        }
        if (removed)
            withdraw(documents, name, Intent::NewEntry);
    }
    // Committed updates: their journals are complete files.
    for (const QString &name : std::as_const(updated)) {
        if (deleted.contains(name))
            continue;
        if (!listed->contains(name)) {
            // An entry without its working photo and no deletion announced: a folder that is
            // damaged or not there yet. The update waits for it.
            Log::warning(QStringLiteral("%1 has no working photo: its update is kept (library)").arg(name));
            continue;
        }
        finishUpdate(documents, name);
    }
    ::close(fd);
}

} // namespace velm
