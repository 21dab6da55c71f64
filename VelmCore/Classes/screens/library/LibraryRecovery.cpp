#include "LibraryRecovery.h"

#include "AtomicFile.h"
#include "Log.h"
#include "PhotoName.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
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

int openLock(const QString &documents)
{
    return ::open(QFile::encodeName(lockPath(documents)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

QByteArray encode(const LibraryRecovery::Update &u)
{
    QByteArray bytes = kMagic;
    QDataStream out(&bytes, QIODevice::Append);
    out.setVersion(QDataStream::Qt_6_4);
    out << u.result << u.resultThumbnail << u.metadata;
    return bytes;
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

bool writeOrLog(const QString &path, const QByteArray &bytes)
{
    if (AtomicFile::write(path, bytes))
        return true;
    Log::warning(QStringLiteral("cannot write %1 (library)").arg(path));
    return false;
}

// The photo name an entry file belongs to, or empty: "<name>.png", "<name>-normal.png",
// "<name>-old.png", "<name>.plist".
QString ownerOf(const QString &fileName)
{
    static const QRegularExpression re(QStringLiteral("^(.+?)(?:-normal\\.png|-old\\.png|\\.png|\\.plist)$"));
    const QRegularExpressionMatch m = re.match(fileName);
    return m.hasMatch() && PhotoName::isValid(m.captured(1)) ? m.captured(1) : QString();
}

void removeFile(const QString &path)
{
    if (!QFile::remove(path))
        Log::warning(QStringLiteral("cannot remove %1 (library)").arg(path));
}

// The names of the working photos in D/original, or nothing when the folder cannot be listed
// in full (missing, unreadable, not a folder, an error midway). The recovery only removes an
// entry's files on the strength of a listing that did not fail: a permission error must not
// read as "no working photo".
std::optional<QSet<QString>> listWorkingPhotos(const QString &documents)
{
    const QString folder = documents + QStringLiteral("/original");
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        Log::warning(QStringLiteral("cannot read %1 (%2): the library's entries are left as they are (library)")
                         .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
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
                         .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
        return std::nullopt;
    }
    return names;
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
    static const QRegularExpression re(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}$"));
    return re.match(fileName).hasMatch();
}

bool LibraryRecovery::commit(const QString &documents, const QString &name, const Update &update)
{
    QDir().mkpath(documents + QStringLiteral("/journal"));
    return AtomicFile::write(journalPath(documents, name), encode(update));
}

bool LibraryRecovery::apply(const QString &documents, const QString &name, const Update &update)
{
    bool ok = writeOrLog(documents + QStringLiteral("/old/%1.png").arg(name), update.result);
    ok = writeOrLog(documents + QStringLiteral("/thumbnail/%1-old.png").arg(name), update.resultThumbnail) && ok;
    if (!update.metadata.isEmpty())
        ok = writeOrLog(documents + QStringLiteral("/metadata/%1.plist").arg(name), update.metadata) && ok;
    // A journal whose files could not all be written stays: the next start applies it again.
    if (ok)
        QFile::remove(journalPath(documents, name));
    return ok;
}

void LibraryRecovery::recover(const QString &documents, const QString &caches)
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

    // Whether each entry has its working photo, known for certain or not at all.
    const std::optional<QSet<QString>> listed = listWorkingPhotos(documents);

    // Committed updates first: their journals are complete files.
    const QDir journal(documents + QStringLiteral("/journal"));
    const QStringList journals = journal.entryList(QDir::Files | QDir::Hidden);
    for (const QString &f : journals) {
        const QString path = journal.filePath(f);
        if (isTemporaryFileName(f)) {
            removeFile(path);
            continue;
        }
        const QString name = f.endsWith(QLatin1String(".update")) ? f.chopped(7) : QString();
        if (!PhotoName::isValid(name)) {
            removeFile(path);
            continue;
        }
        if (!listed)
            continue; // the entry may well be there: its update waits for a readable library
        if (!listed->contains(name)) {
            // The entry was deleted after the update's commit.
            removeFile(path);
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Log::warning(QStringLiteral("cannot read %1 (%2): left for the next start (library)").arg(path, file.errorString()));
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            Log::warning(QStringLiteral("cannot read %1 (%2): left for the next start (library)").arg(path, file.errorString()));
            continue;
        }
        file.close();
        Update update;
        if (!decode(bytes, &update)) {
            removeFile(path); // read in full and torn: never committed
            continue;
        }
        if (apply(documents, name, update))
            Log::write(QStringLiteral("finished the interrupted update of %1 (library)").arg(name));
    }

    // Temporary files of interrupted writes, and the files of entries never listed. A folder
    // that cannot be read lists nothing here, so nothing of it is removed.
    for (const char *folder : {"/original", "/old", "/thumbnail", "/metadata"}) {
        const QDir dir(documents + QLatin1String(folder));
        const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
        for (const QString &f : files) {
            if (isTemporaryFileName(f)) {
                removeFile(dir.filePath(f));
                continue;
            }
            if (qstrcmp(folder, "/original") == 0 || !listed)
                continue;
            const QString owner = ownerOf(f);
            if (!owner.isEmpty() && !listed->contains(owner)) {
                removeFile(dir.filePath(f));
                Log::write(QStringLiteral("removed %1 of an entry never completed (library)").arg(f));
            }
        }
    }
    const QDir filters(caches + QStringLiteral("/VelmFilters"));
    const QStringList cached = filters.entryList(QDir::Files | QDir::Hidden);
    for (const QString &f : cached)
        if (isTemporaryFileName(f))
            removeFile(filters.filePath(f));
    ::close(fd);
}

} // namespace velm
