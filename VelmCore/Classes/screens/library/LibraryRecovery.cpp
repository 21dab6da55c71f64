#include "LibraryRecovery.h"

#include "AtomicFile.h"
#include "Log.h"
#include "PhotoName.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <fcntl.h>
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

void writeOrLog(const QString &path, const QByteArray &bytes)
{
    if (!AtomicFile::write(path, bytes))
        Log::warning(QStringLiteral("cannot write %1 (library)").arg(path));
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

void LibraryRecovery::apply(const QString &documents, const QString &name, const Update &update)
{
    writeOrLog(documents + QStringLiteral("/old/%1.png").arg(name), update.result);
    writeOrLog(documents + QStringLiteral("/thumbnail/%1-old.png").arg(name), update.resultThumbnail);
    if (!update.metadata.isEmpty())
        writeOrLog(documents + QStringLiteral("/metadata/%1.plist").arg(name), update.metadata);
    QFile::remove(journalPath(documents, name));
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
        QFile file(path);
        Update update;
        if (PhotoName::isValid(name) && QFile::exists(documents + QStringLiteral("/original/%1.png").arg(name))
            && file.open(QIODevice::ReadOnly) && decode(file.readAll(), &update)) {
            file.close();
            apply(documents, name, update);
            Log::write(QStringLiteral("finished the interrupted update of %1 (library)").arg(name));
        } else {
            removeFile(path);
        }
    }

    // Temporary files of interrupted writes, and the files of entries never listed.
    for (const char *folder : {"/original", "/old", "/thumbnail", "/metadata"}) {
        const QDir dir(documents + QLatin1String(folder));
        const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
        for (const QString &f : files) {
            if (isTemporaryFileName(f)) {
                removeFile(dir.filePath(f));
                continue;
            }
            if (qstrcmp(folder, "/original") == 0)
                continue;
            const QString owner = ownerOf(f);
            if (!owner.isEmpty() && !QFile::exists(documents + QStringLiteral("/original/%1.png").arg(owner))) {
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
