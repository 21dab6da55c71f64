// What the library's start removes: the half-done writes of the app itself, and nothing else,
// whatever other files stand in its folders and whichever folder has gone missing.
#include "AtomicFile.h"
#include "LibraryManager.h"
#include "LibraryRecovery.h"
#include "Log.h"
#include "PhotoName.h"
#include "ScreensTestSupport.h"
#include "Watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm;
using namespace velm::test;

namespace {

// A crash stands for the hook's exception: the write stops between its temporary file and the
// rename, and nothing is cleaned up.
struct SimulatedCrash {};

class LibraryRecoveryTest : public ScreensTest {
protected:
    LibraryManager &library = LibraryManager::sharedManager();
    ChoicesManager &choices = ChoicesManager::sharedManager();

    void TearDown() override { AtomicFile::setBeforeRenameHookForTesting({}); }

    QString save(QColor original, QColor result)
    {
        clock->advance(1);
        choices.setOriginalImage(solidImage(64, 96, original));
        choices.setOldImage(solidImage(64, 96, result));
        choices.setEyeLPos(QPointF(20.25, 30.5));
        choices.setFilterId(0);
        return library.saveCurrentChoiceManager();
    }

    // A new entry whose process dies as the file whose path contains `at` is renamed into
    // place; returns the name it was being saved under.
    QString crashedSave(const QString &at)
    {
        AtomicFile::setBeforeRenameHookForTesting([at](const QString &target) {
            if (target.contains(at))
                throw SimulatedCrash{};
        });
        clock->advance(1);
        choices.setOriginalImage(solidImage(64, 96, Qt::darkGreen));
        choices.setOldImage(solidImage(64, 96, Qt::darkRed));
        EXPECT_THROW(library.saveCurrentChoiceManager(), SimulatedCrash);
        AtomicFile::setBeforeRenameHookForTesting({});
        return PhotoName::make(clock->now(), false);
    }

    // The next start of the app on this library.
    void restart() { library.setRoots(documents, caches); }

    static QStringList entryFiles(const QString &name)
    {
        return {QStringLiteral("/original/%1.png").arg(name), QStringLiteral("/old/%1.png").arg(name),
                QStringLiteral("/thumbnail/%1-normal.png").arg(name), QStringLiteral("/thumbnail/%1-old.png").arg(name),
                QStringLiteral("/metadata/%1.plist").arg(name)};
    }
    // Every file in a folder of the library, hidden ones too.
    QStringList filesIn(const QString &folder) const
    {
        return QDir(documents + folder).entryList(QDir::Files | QDir::Hidden);
    }
    static QRgb centre(const Image &img) { return img.bitmap().pixel(img.bitmap().width() / 2, img.bitmap().height() / 2); }
};

TEST_F(LibraryRecoveryTest, TheStartRemovesTheAppsOwnHalfWritesAndNothingElse)
{
    const QString entry = save(Qt::red, Qt::blue);
    const QString halfAtWorkingPhoto = crashedSave(QStringLiteral("/original/"));
    const QString halfAtResultThumbnail = crashedSave(QStringLiteral("-old.png"));
    ASSERT_TRUE(QFile::exists(documents + QStringLiteral("/old/%1.png").arg(halfAtResultThumbnail)));

    // Relative to D, or to C for "VelmFilters"; %1 is the complete entry's name.
    const struct Row {
        const char *file;
        bool kept;
    } rows[] = {
        // A hidden file in each folder whose name merely ends in six letters.
        {"/original/.x.backup", true}, {"/old/.x.backup", true}, {"/thumbnail/.x.backup", true},
        {"/metadata/.x.backup", true}, {"/journal/.x.backup", true}, {"VelmFilters/.x.backup", true},
        // Names the app never makes: a leading zero, a line break after the name.
        {"/old/0123.png", true}, {"/thumbnail/0123-old.png", true}, {"/metadata/0123.plist", true},
        {"/old/123.png\n", true}, {"/metadata/123.plist\n", true}, {"/journal/0123.new", true},
        // Names of one folder put in another.
        {"/old/99-normal.png", true}, {"/thumbnail/99.png", true}, {"/thumbnail/99.plist", true},
        {"/metadata/99.png", true}, {"/journal/99.png", true}, {"VelmFilters/99.png", true},
        // The temporary-file form around a name that its folder never holds.
        {"/metadata/.99.png.Ab12Cd", true}, {"/old/.0123.png.Ab12Cd", true}, {"/journal/.99.new.Ab12Cd", true},
        {"VelmFilters/.99.png.Ab12Cd", true}, {"/journal/notes.txt", true}, {"VelmFilters/99-x.png", true},
        // An entry without its working photo that no save of the app announced.
        {"/old/77.png", true}, {"/thumbnail/77-normal.png", true}, {"/thumbnail/77-old.png", true},
        {"/metadata/77.plist", true},
        // Temporary files of the app's own writes, whoever's entry they were for.
        {"/original/.99.png.Ab12Cd", false}, {"/old/.%1.png.Ab12Cd", false}, {"/thumbnail/.%1-normal.png.Xy34Zw", false},
        {"/thumbnail/.%1-old.png.Xy34Zw", false}, {"/metadata/.%1.plist.Qq11Rr", false},
        {"/journal/.%1.update.Ab12Cd", false}, {"VelmFilters/.%1-6.png.Ab12Cd", false},
        {"VelmFilters/.%1-0.png.Ab12Cd", false},
    };
    auto pathOf = [&](const Row &r) {
        const QString f = QString::fromLatin1(r.file).replace(QStringLiteral("%1"), entry);
        return f.startsWith(QLatin1Char('/')) ? documents + f : caches + QLatin1Char('/') + f;
    };
    for (const Row &r : rows) {
        QDir().mkpath(QFileInfo(pathOf(r)).absolutePath());
        QFile f(pathOf(r));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << r.file;
        f.write("not the app's");
    }

    restart();

    for (const Row &r : rows)
        EXPECT_EQ(QFileInfo::exists(pathOf(r)), r.kept) << (r.kept ? "removed " : "left ") << r.file;
    // The two half saves are gone, announcements and temporary files included.
    for (const QString &half : {halfAtWorkingPhoto, halfAtResultThumbnail}) {
        for (const QString &f : entryFiles(half))
            EXPECT_FALSE(QFileInfo::exists(documents + f)) << "left " << f.toStdString();
        for (const QString &folder : {QStringLiteral("/original"), QStringLiteral("/thumbnail"), QStringLiteral("/journal")})
            for (const QString &f : filesIn(folder))
                EXPECT_FALSE(f.contains(half)) << "left " << folder.toStdString() << "/" << f.toStdString();
    }
    // The entry is whole.
    EXPECT_EQ(*library.getPhotosList(), QStringList{entry + QStringLiteral(".png")});
    for (const QString &f : entryFiles(entry))
        EXPECT_TRUE(QFileInfo::exists(documents + f)) << "lost " << f.toStdString();
    choices.reset();
    library.loadCurrentChoiceManagerWithName(entry);
    EXPECT_EQ(centre(choices.originalImage()), QColor(Qt::red).rgb());
    EXPECT_EQ(centre(choices.oldImage()), QColor(Qt::blue).rgb());
    EXPECT_TRUE(choices.haveMetadata());
}

// An empty folder or a link to an empty mount point in place of D/original: every entry lacks
// its working photo, which is a folder not there, not a set of half saves. The start keeps
// every file and journal, also after a photo has been saved into the empty folder; once the
// folder is back, the library is whole. A save that the app had announced and never finished is
// still removed.
TEST_F(LibraryRecoveryTest, EntriesWithoutTheirWorkingPhotoAreKeptUnlessTheirSaveWasAnnounced)
{
    enum Damage { EmptyFolder, LinkToEmptyFolder };
    const struct {
        Damage damage;
        bool saveWhileDamaged;
    } rows[] = {{EmptyFolder, false}, {LinkToEmptyFolder, false}, {EmptyFolder, true}, {LinkToEmptyFolder, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.damage == EmptyFolder ? "empty folder" : "link to an empty folder") +
                     (row.saveWhileDamaged ? ", a photo saved meanwhile" : ""));
        documents = tempDir() + QStringLiteral("/data");
        restart();
        QStringList names;
        const QColor colours[] = {Qt::red, Qt::cyan, Qt::magenta};
        for (const QColor &c : colours)
            names.append(save(c, Qt::blue));
        // The first entry's filter result was committed; the process died before applying it.
        choices.setPhotoName(names[0]);
        choices.setFilterId(6);
        choices.setOldImage(solidImage(64, 96, Qt::green));
        const QString oldPath = documents + QStringLiteral("/old/%1.png").arg(names[0]);
        AtomicFile::setBeforeRenameHookForTesting([oldPath](const QString &target) {
            if (target == oldPath)
                throw SimulatedCrash{};
        });
        EXPECT_THROW(library.updateCurrentChoiceManagerAndCacheFilter(false), SimulatedCrash);
        AtomicFile::setBeforeRenameHookForTesting({});
        const QString half = crashedSave(QStringLiteral("/original/"));

        const QString original = documents + QStringLiteral("/original");
        const QString aside = documents + QStringLiteral("/original.aside");
        const QString mountPoint = tempDir() + QStringLiteral("/unmounted");
        ASSERT_TRUE(QDir().rename(original, aside));
        if (row.damage == EmptyFolder) {
            ASSERT_TRUE(QDir().mkdir(original));
        } else {
            ASSERT_TRUE(QDir().mkpath(mountPoint));
            ASSERT_TRUE(QFile::link(mountPoint, original));
        }
        restart();
        if (row.saveWhileDamaged) {
            ASSERT_FALSE(save(Qt::yellow, Qt::blue).isEmpty());
            restart();
        }

        for (const QString &name : std::as_const(names))
            for (const QString &f : entryFiles(name).mid(1))
                EXPECT_TRUE(QFileInfo(documents + f).isFile()) << "lost " << f.toStdString();
        EXPECT_TRUE(QFileInfo::exists(documents + QStringLiteral("/journal/%1.update").arg(names[0]))) << "lost the update";
        for (const QString &f : entryFiles(half))
            EXPECT_FALSE(QFileInfo::exists(documents + f)) << "left the half save's " << f.toStdString();

        // The folder comes back (what was saved into the stand-in stays with it).
        if (row.damage == EmptyFolder)
            ASSERT_TRUE(QDir(original).removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(original));
        ASSERT_TRUE(QDir().rename(aside, original));
        restart();
        QStringList expected;
        for (const QString &name : std::as_const(names))
            expected.prepend(name + QStringLiteral(".png"));
        EXPECT_EQ(*library.getPhotosList(), expected);
        for (int i = 0; i < 3; ++i) {
            choices.reset();
            library.loadCurrentChoiceManagerWithName(names[i]);
            EXPECT_EQ(centre(choices.originalImage()), colours[i].rgb()) << i;
            EXPECT_EQ(centre(choices.oldImage()), QColor(i == 0 ? Qt::green : Qt::blue).rgb()) << i;
            EXPECT_EQ(centre(library.getOldThumbnailForName(names[i])), QColor(i == 0 ? Qt::green : Qt::blue).rgb()) << i;
            EXPECT_EQ(choices.filterId(), i == 0 ? 6 : 0) << i;
        }
        EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/journal/%1.update").arg(names[0])));
    }
}

// A library whose folder of working photos was never made (no photo saved yet, the first save
// cut short before its working photo) is empty, not unreadable: the start says nothing and
// still removes an announced half save. A folder that is there and cannot be listed is said.
TEST_F(LibraryRecoveryTest, AFolderOfWorkingPhotosNotMadeYetIsNoErrorButAnUnreadableOneIsSaid)
{
    enum State { NeverMade, FirstSaveCutShort, AFile, ALinkToNowhere };
    const struct {
        const char *what;
        State state;
        bool said;
    } rows[] = {{"no photo saved yet", NeverMade, false},
                {"the first save cut short", FirstSaveCutShort, false},
                {"a file in its place", AFile, true},
                {"a link to nowhere in its place", ALinkToNowhere, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        documents = tempDir() + QStringLiteral("/data");
        // The app's first start leaves its documents folder with other things in it.
        ASSERT_TRUE(QDir().mkpath(documents + QStringLiteral("/Library/MoreApps")));
        restart();
        const QString original = documents + QStringLiteral("/original");
        QString half;
        switch (row.state) {
        case NeverMade:
            break;
        case FirstSaveCutShort:
            half = crashedSave(QStringLiteral("-old.png"));
            ASSERT_TRUE(QFileInfo::exists(documents + QStringLiteral("/old/%1.png").arg(half)));
            QDir(original).removeRecursively();  // whether or not the save had made it
            break;
        case AFile: {
            QFile f(original);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            break;
        }
        case ALinkToNowhere:
            ASSERT_TRUE(QFile::link(tempDir() + QStringLiteral("/unmounted"), original));
            break;
        }
        ASSERT_EQ(QFileInfo(original).isDir(), false);

        QStringList lines;
        const Log::Sink previous = Log::setSink([&lines](const QString &l) { lines.append(l); });
        restart();
        library.getPhotosList();
        Log::setSink(previous);

        const QStringList said = lines.filter(QStringLiteral("cannot read"));
        EXPECT_EQ(!said.isEmpty(), row.said) << lines.join(QLatin1Char('\n')).toStdString();
        if (row.said) {
            EXPECT_TRUE(said.first().contains(original)) << said.first().toStdString();
        }
        if (!half.isEmpty()) {
            for (const QString &f : entryFiles(half))
                EXPECT_FALSE(QFileInfo::exists(documents + f)) << "left the half save's " << f.toStdString();
            EXPECT_TRUE(filesIn(QStringLiteral("/journal")).isEmpty()) << filesIn(QStringLiteral("/journal")).join(QLatin1Char(' ')).toStdString();
        }
    }
}

TEST_F(LibraryRecoveryTest, ADeletionCutShortIsFinishedAtTheNextStart)
{
    const QString kept = save(Qt::cyan, Qt::blue);
    const QString name = save(Qt::red, Qt::blue);
    for (int id : {0, 6, 99})
        ASSERT_TRUE(AtomicFile::write(library.getCachesPathForImageName(name, id), "cached"));
    // The deletion was announced and had removed the working photo when the process died.
    ASSERT_TRUE(LibraryRecovery::announce(documents, name, LibraryRecovery::Intent::Deletion));
    ASSERT_TRUE(QFile::remove(documents + QStringLiteral("/original/%1.png").arg(name)));

    restart();

    for (const QString &f : entryFiles(name))
        EXPECT_FALSE(QFileInfo::exists(documents + f)) << "left " << f.toStdString();
    EXPECT_FALSE(QFileInfo::exists(library.getCachesPathForImageName(name, 0)));
    EXPECT_FALSE(QFileInfo::exists(library.getCachesPathForImageName(name, 6)));
    EXPECT_TRUE(QFileInfo::exists(library.getCachesPathForImageName(name, 99))) << "not a filter of the list";
    EXPECT_TRUE(filesIn(QStringLiteral("/journal")).isEmpty()) << filesIn(QStringLiteral("/journal")).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(*library.getPhotosList(), QStringList{kept + QStringLiteral(".png")});
}

// The lines the log received, from whichever thread, while it lives.
class LogLines {
public:
    LogLines()
    {
        Log::setSink([this](const QString &line) {
            std::lock_guard lock(m_mutex);
            m_lines << line;
        });
    }
    ~LogLines() { Log::setSink(nullptr); }
    int count(const QString &part) const
    {
        std::lock_guard lock(m_mutex);
        return int(std::count_if(m_lines.begin(), m_lines.end(), [&](const QString &l) { return l.contains(part); }));
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// What stands at a path, links not followed: its type and size.
std::pair<mode_t, qint64> standing(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, -1};
    return {st.st_mode & S_IFMT, qint64(st.st_size)};
}

// A journal in place of an update that is no file the app wrote: a link to a FIFO (which blocked
// the start for good), a link to a device (read without end) and a file larger than any update
// (read whole into memory). Each is left where it is, said once, and its entry stays as it was.
TEST_F(LibraryRecoveryTest, AJournalThatIsNoRegularFileWithinItsCapIsLeftInPlace)
{
    const QString fifo = save(Qt::red, Qt::blue), device = save(Qt::green, Qt::blue), huge = save(Qt::cyan, Qt::blue);
    auto journalOf = [&](const QString &name) { return documents + QStringLiteral("/journal/%1.update").arg(name); };
    const QString pipe = tempDir() + QStringLiteral("/journal-fifo");
    ASSERT_TRUE(makeFifoAndDevice(pipe, journalOf(device)));
    ASSERT_TRUE(QFile::link(pipe, journalOf(fifo)));
    {
        // Sparse: it takes no room on the disk, but a reader gets every byte.
        QFile f(journalOf(huge));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("quandel library update 1\n");
        ASSERT_TRUE(f.resize(LibraryRecovery::kMaxJournalBytes + 1));
    }
    const auto before = {standing(journalOf(fifo)), standing(journalOf(device)), standing(journalOf(huge))};

    const LogLines log;
    EXPECT_TRUE(endsWithoutBlocking(pipe, [&] { LibraryRecovery::recover(documents, caches, {0, 6}); }))
        << "the start blocked on the FIFO";

    const QString names[] = {fifo, device, huge};
    auto was = before.begin();
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(standing(journalOf(name)), *was++) << "the journal was not left in place";
        EXPECT_EQ(log.count(journalOf(name)), 1) << "said once";
        EXPECT_EQ(centre(library.getOldPhotoForName(name)), QColor(Qt::blue).rgb());
    }
}

// An announcement of a deletion or of a new entry in a form the app never writes (it writes
// them as empty files): a link to a device, to a huge sparse file or to a file elsewhere, a
// FIFO, a folder, a link to nowhere, a file with content. None of them removes anything: each
// is left where it is and said once, and its entry stays whole. A new entry's announcement
// removes files only when the working photo is missing, so that one is set aside for the start.
TEST_F(LibraryRecoveryTest, AnAnnouncementThatIsNoEmptyFileOfTheAppRemovesNothing)
{
    const QString outside = tempDir() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    const QString sparse = outside + QStringLiteral("/sparse"), plain = outside + QStringLiteral("/plain");
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(8) << 30)); // takes no room on the disk
        QFile g(plain);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    }
    const QString pipe = outside + QStringLiteral("/pipe");
    ASSERT_TRUE(makeFifo(pipe));

    enum class Kind { LinkToDevice, LinkToSparseFile, LinkToFileElsewhere, Fifo, Folder, LinkToNowhere, FileWithContent };
    auto make = [&](Kind kind, const QString &path) {
        switch (kind) {
        case Kind::LinkToDevice: return QFile::link(QStringLiteral("/dev/zero"), path);
        case Kind::LinkToSparseFile: return QFile::link(sparse, path);
        case Kind::LinkToFileElsewhere: return QFile::link(plain, path);
        case Kind::Fifo: return makeFifo(path);
        case Kind::Folder: return QDir().mkdir(path);
        case Kind::LinkToNowhere: return QFile::link(outside + QStringLiteral("/nothing"), path);
        case Kind::FileWithContent: {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
        }
        }
        return false;
    };
    struct Row {
        Kind kind;
        const char *what;
        LibraryRecovery::Intent intent;
        QString name, marker;
    };
    QList<Row> rows;
    for (auto intent : {LibraryRecovery::Intent::Deletion, LibraryRecovery::Intent::NewEntry})
        for (auto [kind, what] : {std::pair{Kind::LinkToDevice, "a link to /dev/zero"}, {Kind::LinkToSparseFile, "a link to a huge sparse file"},
                                  {Kind::LinkToFileElsewhere, "a link to a file elsewhere"}, {Kind::Fifo, "a FIFO"}, {Kind::Folder, "a folder"},
                                  {Kind::LinkToNowhere, "a link to nowhere"}, {Kind::FileWithContent, "a file with content"}}) {
            Row r{kind, what, intent, save(Qt::red, Qt::blue), {}};
            r.marker = documents + QStringLiteral("/journal/%1.%2").arg(r.name, intent == LibraryRecovery::Intent::Deletion ? QStringLiteral("delete") : QStringLiteral("new"));
            ASSERT_TRUE(make(kind, r.marker)) << what;
            rows << r;
        }
    auto workingPhoto = [&](const Row &r) { return documents + QStringLiteral("/original/%1.png").arg(r.name); };
    auto setAside = [&](const Row &r) { return outside + QStringLiteral("/%1.png").arg(r.name); };
    for (const Row &r : std::as_const(rows))
        if (r.intent == LibraryRecovery::Intent::NewEntry) {
            ASSERT_TRUE(QFile::rename(workingPhoto(r), setAside(r)));
        }
    QList<std::pair<mode_t, qint64>> before;
    for (const Row &r : std::as_const(rows))
        before << standing(r.marker);

    const LogLines log;
    EXPECT_TRUE(endsWithoutBlocking(pipe, [&] { LibraryRecovery::recover(documents, caches, {0, 6}); }))
        << "the start blocked on a FIFO";

    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        SCOPED_TRACE(std::string(r.intent == LibraryRecovery::Intent::Deletion ? ".delete as " : ".new as ") + r.what);
        if (r.intent == LibraryRecovery::Intent::NewEntry) {
            ASSERT_TRUE(QFile::rename(setAside(r), workingPhoto(r)));
        }
        for (const QString &f : entryFiles(r.name))
            EXPECT_TRUE(QFileInfo::exists(documents + f)) << "lost " << f.toStdString();
        EXPECT_EQ(standing(r.marker), before[i]) << "the announcement was not left in place";
        EXPECT_EQ(log.count(r.marker), 1) << "said once";
    }
    EXPECT_EQ(standing(sparse).second, qint64(8) << 30);
    EXPECT_EQ(standing(plain), std::pair(mode_t(S_IFREG), qint64(0)));
    restart();
    for (const Row &r : std::as_const(rows)) {
        EXPECT_EQ(centre(library.getOldPhotoForName(r.name)), QColor(Qt::blue).rgb());
        EXPECT_TRUE(library.getPhotosList().value_or(QStringList()).contains(r.name + QStringLiteral(".png")));
    }
}

// An update whose journal would be larger than the next start reads (a result and its
// thumbnail of the largest photo size each, and metadata 64 bytes past its own cap, more than
// the journal's header takes) is no commit: it fails with EFBIG and writes nothing, and the
// entry keeps its result. The arrays are views of memory never written, so the test costs
// neither memory nor disk.
TEST_F(LibraryRecoveryTest, AnUpdateLargerThanTheJournalsCapIsNotCommitted)
{
    const QString name = save(Qt::red, Qt::blue);
    const qint64 photo = RegularFile::kMaxPhotoBytes, metadata = LibraryMetadata::kMaxFileBytes + 64;
    const size_t length = size_t(photo + metadata);
    void *zeros = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    const char *z = static_cast<const char *>(zeros);
    const LibraryRecovery::Update update{QByteArray::fromRawData(z, photo), QByteArray::fromRawData(z, photo),
                                         QByteArray::fromRawData(z + photo, metadata)};
    int error = 0;
    EXPECT_FALSE(LibraryRecovery::commit(documents, name, update, &error));
    EXPECT_EQ(error, EFBIG);
    ::munmap(zeros, length);
    EXPECT_TRUE(filesIn(QStringLiteral("/journal")).isEmpty()) << filesIn(QStringLiteral("/journal")).join(QLatin1Char(' ')).toStdString();
    restart();
    EXPECT_EQ(centre(library.getOldPhotoForName(name)), QColor(Qt::blue).rgb());
}

// D/journal as a link to a folder elsewhere, which holds a deletion's announcement, an update and
// a temporary file of the entry's name: the start follows none of it, and no save, update or
// deletion writes or removes anything there.
TEST_F(LibraryRecoveryTest, AJournalFolderThatIsALinkIsNotFollowed)
{
    const QString entry = save(Qt::red, Qt::blue);
    const QString elsewhere = tempDir() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QStringList planted = {entry + QStringLiteral(".delete"), entry + QStringLiteral(".update"),
                                 QStringLiteral(".%1.update.Ab12Cd").arg(entry), QStringLiteral("%1.new").arg(entry)};
    for (const QString &f : planted) {
        QFile file(elsewhere + QLatin1Char('/') + f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not this library's");
    }
    ASSERT_TRUE(QDir(documents + QStringLiteral("/journal")).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, documents + QStringLiteral("/journal")));
    const LogLines log;

    restart();

    EXPECT_EQ(library.getPhotosList().value_or(QStringList()), QStringList{entry + QStringLiteral(".png")});
    for (const QString &f : entryFiles(entry))
        EXPECT_TRUE(QFileInfo::exists(documents + f)) << "lost " << f.toStdString();
    EXPECT_EQ(log.count(documents + QStringLiteral("/journal")), 1) << "said once";

    // Neither a save nor a filter update can announce itself there: both fail, writing nothing.
    EXPECT_TRUE(save(Qt::yellow, Qt::blue).isEmpty());
    choices.setPhotoName(entry);
    choices.setOldImage(solidImage(64, 96, Qt::green));
    library.updateCurrentChoiceManagerAndCacheFilter(false);
    EXPECT_EQ(centre(library.getOldPhotoForName(entry)), QColor(Qt::blue).rgb());
    // A deletion goes ahead unannounced.
    library.deleteAllForName(entry);
    EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/original/%1.png").arg(entry)));

    QStringList left = QDir(elsewhere).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList expected = planted;
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo(documents + QStringLiteral("/journal")).isSymLink());
}

} // namespace
