/*
 * Tests how LibraryManager stores photo entries. Each entry is a working photo, a result, two
 * thumbnails and an optional metadata plist under the documents root, and replaced filter results
 * are cached under the caches root. The fixture fills the shared ChoicesManager through
 * preparePhoto, saves, updates and loads through the shared library, then reads plists and centre
 * pixels back. Failures are forced in several ways: FileSizeLimit stands for a full disk, NotRoot
 * for read-only folders, startAsUnprivileged for a start by another user, and AtomicFile's
 * before-rename hook throwing SimulatedCrash for a crash that a later setRoots must repair. Later
 * tests cover hostile metadata files and the order of background saves.
 */
#include "AtomicFile.h"
#include "FileSizeLimit.h"
#include "HostileFixtures.h"
#include "LibraryMetadata.h"
#include "LibraryManager.h"
#include "PhotoName.h"
#include "PropertyList.h"
#include "ScreensTestSupport.h"
#include "Watchdog.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velm;
using namespace velm::test;

namespace {

// The result of startAsUnprivileged where this process cannot become another user.
constexpr int kCannotDropPrivileges = 77;

// A start of the library (setRoots) in a child process that runs as the unprivileged user
// nobody, for a process whose user (root) reads whatever permissions say. The folders and
// what they hold become nobody's first (modes unchanged), their parents (the tests' own
// temporary folders) open to it, where a folder not made yet is made. The child's
// exit status: 0 after the start, kCannotDropPrivileges where it could not become nobody.
int startAsUnprivileged(LibraryManager &library, const QString &documents, const QString &caches)
{
    // The user and group id of nobody, used both to hand over the files and to drop to in the
    // child.
    constexpr uid_t kNobody = 65534;
    // Each root's parent is opened to everyone so that, as nobody, the child can reach the root
    // and make it when it is missing.
    for (const QString &root : {documents, caches}) {
        const QByteArray parent = QFile::encodeName(QFileInfo(root).absolutePath());
        if (::chmod(parent.constData(), 0777) != 0) {
            std::printf("cannot open %s to another user: %s\n", parent.constData(), std::strerror(errno));
            return kCannotDropPrivileges;
        }
        // A root not made yet has nothing to hand over; the child's setRoots makes it as nobody.
        if (!QFileInfo::exists(root))
            continue;
        // The root itself and every entry below it, hidden ones included, change owner. lchown
        // changes a symbolic link itself and not what it points to.
        QStringList all{root};
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        for (const QString &f : std::as_const(all))
            if (::lchown(QFile::encodeName(f).constData(), kNobody, kNobody) != 0) {
                std::printf("cannot give %s to another user: %s\n", qPrintable(f), std::strerror(errno));
                return kCannotDropPrivileges;
            }
    }
    // Only the forked child drops privileges, so the test process keeps running as root for the
    // checks that follow.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Groups are cleared and the group id set before the user id, because once the user id is
        // no longer root the process may not change its groups. A remaining effective root means
        // the drop failed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::geteuid() == 0)
            ::_exit(kCannotDropPrivileges);
        // _exit ends the child without running the parent's test framework and static teardown a
        // second time.
        library.setRoots(documents, caches);
        ::_exit(0);
    }
    int status = 0;
    // A failed fork, a wait for some other process, or a child ended by a signal all give -1.
    // These are told apart from 0 and kCannotDropPrivileges.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class LibraryManagerTest : public ScreensTest {
protected:
    LibraryManager &library = LibraryManager::sharedManager();
    ChoicesManager &choices = ChoicesManager::sharedManager();

    // The before-rename hook is process-wide, so it is cleared after every test. A test that fails
    // between setting and clearing the hook then cannot crash the next one.
    void TearDown() override { AtomicFile::setBeforeRenameHookForTesting({}); }

    // A working photo and result of their own colours, with markers placed.
    void preparePhoto(QColor original, QColor result)
    {
        choices.setOriginalImage(solidImage(64, 96, original));
        choices.setOldImage(solidImage(64, 96, result));
        choices.setEyeLPos(QPointF(20.25, 30.5));
        choices.setEyeRPos(QPointF(44.75, 30.5));
        choices.setMouthPos(QPointF(32, 60));
        choices.setChinPos(QPointF(32, 80));
        choices.setEarLPos(QPointF(5, 40));
    }

    QString path(const QString &relative) const { return documents + relative; }

    QVariantMap metadata(const QString &name) const
    {
        return PropertyList::read(path(QStringLiteral("/metadata/%1.plist").arg(name))).toMap();
    }

    // Samples the middle pixel; for a 64x96 image that is (32, 48), well inside any solid fill.
    static QRgb centre(const Image &img) { return img.bitmap().pixel(img.bitmap().width() / 2, img.bitmap().height() / 2); }
};

TEST_F(LibraryManagerTest, BeforeAnySaveTheListIsNullAndReadsGiveNothing)
{
    // With no save yet the list has no value at all, which is not the same as an empty list.
    EXPECT_FALSE(library.getPhotosList().has_value());
    EXPECT_TRUE(library.getOriginalPhotoForName(QStringLiteral("123")).isNull());
    EXPECT_TRUE(library.getOldThumbnailForName(QStringLiteral("123")).isNull());
}

TEST_F(LibraryManagerTest, SavedPhotoIsListedAndLoadsBackWithItsMarkers)
{
    preparePhoto(Qt::red, Qt::blue);
    choices.setFilterId(0);
    choices.setEffectVersion(QStringLiteral("mustache1"));
    const QString name = library.saveCurrentChoiceManager();

    // The fake clock has not moved, so the name can be rebuilt from its reading.
    EXPECT_EQ(name, PhotoName::make(clock->now(), false));
    EXPECT_TRUE(choices.haveMetadata());
    ASSERT_TRUE(library.getPhotosList().has_value());
    EXPECT_EQ(*library.getPhotosList(), QStringList{name + QStringLiteral(".png")});

    // The working state is reset and haveMetadata cleared, so everything checked below must come
    // from the stored entry.
    choices.reset();
    choices.setHaveMetadata(false);
    library.loadCurrentChoiceManagerWithName(name);
    EXPECT_EQ(centre(choices.originalImage()), QColor(Qt::red).rgb());
    EXPECT_EQ(centre(choices.oldImage()), QColor(Qt::blue).rgb());
    EXPECT_EQ(choices.photoName(), name);
    EXPECT_EQ(choices.eyeLPos(), QPointF(20.25, 30.5));
    EXPECT_EQ(choices.chinPos(), QPointF(32, 80));
    EXPECT_EQ(choices.earLPos(), QPointF(5, 40));
    EXPECT_EQ(choices.nosePos(), QPointF());
    EXPECT_EQ(choices.effectVersion(), QStringLiteral("mustache1"));
    EXPECT_TRUE(choices.effectVersion2().isNull());
    EXPECT_TRUE(choices.haveMetadata());
    EXPECT_FALSE(choices.isImageBank());
}

// The table expects effectVersion2 to be stored only beside a non-null effectVersion: "brown"
// alone stores neither tag.
TEST_F(LibraryManagerTest, NewEntryStoresTheVariantTagsByTheirRule)
{
    struct Row {
        QString v1, v2;
        bool hasV1, hasV2;
    };
    const Row rows[] = {
        {QString(), QStringLiteral("brown"), false, false},  // no image name: neither tag
        {QStringLiteral("mustache1"), QString(), true, false},
        {QStringLiteral("mustache1"), QStringLiteral("brown"), true, true},
    };
    for (const Row &r : rows) {
        preparePhoto(Qt::red, Qt::blue);
        choices.setEffectVersion(r.v1);
        choices.setEffectVersion2(r.v2);
        const QString name = library.saveCurrentChoiceManager();
        // Moving the clock gives each row's save its own name, so each row's plist is read back on
        // its own.
        clock->advance(1);
        const QVariantMap m = metadata(name);
        EXPECT_EQ(m.contains(QStringLiteral("effectVersion")), r.hasV1) << r.v1.toStdString();
        EXPECT_EQ(m.contains(QStringLiteral("effectVersion2")), r.hasV2) << r.v2.toStdString();
        EXPECT_EQ(m.value(QStringLiteral("filterId")).toInt(), 0);
    }
}

TEST_F(LibraryManagerTest, EntryWithoutMetadataLoadsZeroMarkersAndKeepsTheTags)
{
    preparePhoto(Qt::red, Qt::blue);
    // Passing false saves the entry without a metadata plist.
    const QString name = library.saveCurrentChoiceManagerWithInfos(false);
    EXPECT_FALSE(choices.haveMetadata());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("/metadata/%1.plist").arg(name))));

    choices.setEffectVersion(QStringLiteral("kept"));
    choices.setFilterId(8);
    // Loading an entry with no plist resets the markers and filterId to zero but leaves
    // effectVersion as it was before the load.
    library.loadCurrentChoiceManagerWithName(name);
    EXPECT_EQ(choices.eyeLPos(), QPointF());
    EXPECT_EQ(choices.chinPos(), QPointF());
    EXPECT_EQ(choices.filterId(), 0);
    EXPECT_FALSE(choices.haveMetadata());
    EXPECT_EQ(choices.effectVersion(), QStringLiteral("kept"));
}

TEST_F(LibraryManagerTest, ThumbnailsAreStretchedToTheDeviceSize)
{
    // Left half red, right half blue, in a wide image: the thumbnail keeps the halves.
    QImage wide(300, 100, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    // Columns 150 to 299 are blue, so each half of the source is 150 pixels wide.
    for (int y = 0; y < 100; ++y)
        for (int x = 150; x < 300; ++x)
            wide.setPixel(x, y, QColor(Qt::blue).rgb());
    const struct {
        DeviceProfile device;
        QSize size;
    } rows[] = {{DeviceProfile::phone(), QSize(220, 330)}, {DeviceProfile::tablet(), QSize(150, 200)}};
    for (const auto &r : rows) {
        const QImage t = LibraryManager::createThumbnailOfImage(Image(wide), r.device);
        ASSERT_EQ(t.size(), r.size);
        // A 4-pixel margin each side of the middle leaves out the column where scaling blends red
        // into blue.
        EXPECT_GT(regionMean(t, QRect(0, 0, r.size.width() / 2 - 4, r.size.height())).r, 250);
        EXPECT_GT(regionMean(t, QRect(r.size.width() / 2 + 4, 0, r.size.width() / 2 - 4, r.size.height())).b, 250);
        // A null image still gives a thumbnail of the device's size, fully transparent.
        EXPECT_EQ(regionMean(LibraryManager::createThumbnailOfImage(Image(), r.device), QRect(0, 0, 10, 10)).a, 0);
    }
}

TEST_F(LibraryManagerTest, FilterUpdateCachesTheReplacedResultOnceAndNeverOverwritesIt)
{
    preparePhoto(Qt::red, Qt::blue);
    const QString name = library.saveCurrentChoiceManager();
    choices.setPhotoName(name);
    // Loads whatever is cached for this entry under a filter id. The cache holds the result that a
    // filter replaced, filed under the filter id that result had.
    auto cached = [&](int id) { return Image::load(library.getCachesPathForImageName(name, id), nullptr); };

    // Filter 6 replaces the main result (blue): blue goes to the cache under 0.
    choices.setFilterId(6);
    choices.setOldImage(solidImage(64, 96, Qt::green));
    library.updateCurrentChoiceManagerAndCacheFilter(true);
    // The update left filter 0 for filter 6, so the replaced blue result is filed under 0.
    EXPECT_EQ(centre(cached(0)), QColor(Qt::blue).rgb());
    EXPECT_EQ(centre(library.getOldPhotoForName(name)), QColor(Qt::green).rgb());
    EXPECT_EQ(metadata(name).value(QStringLiteral("filterId")).toInt(), 6);

    // Back to the main result (yellow stands for it), then filter 8 again after 0: the
    // image cached for 0 stays the first one.
    choices.setFilterId(0);
    choices.setOldImage(solidImage(64, 96, Qt::yellow));
    library.updateCurrentChoiceManagerAndCacheFilter(true);
    // Leaving filter 6 for filter 0 caches the green result under 6.
    EXPECT_EQ(centre(cached(6)), QColor(Qt::green).rgb());
    choices.setFilterId(8);
    choices.setOldImage(solidImage(64, 96, Qt::cyan));
    library.updateCurrentChoiceManagerAndCacheFilter(true);
    // Leaving filter 0 for filter 8 would file yellow under 0, but the blue image cached first is
    // kept.
    EXPECT_EQ(centre(cached(0)), QColor(Qt::blue).rgb());

    // The working photo and its thumbnail were never rewritten.
    EXPECT_EQ(centre(library.getOriginalPhotoForName(name)), QColor(Qt::red).rgb());
    EXPECT_EQ(centre(library.getOriginalThumbnailForName(name)), QColor(Qt::red).rgb());
    // The result's thumbnail follows the latest result, while the working photo's thumbnail stays
    // red.
    EXPECT_EQ(centre(library.getOldThumbnailForName(name)), QColor(Qt::cyan).rgb());
}

TEST_F(LibraryManagerTest, FilterUpdateWithoutMetadataStillReplacesTheResult)
{
    preparePhoto(Qt::red, Qt::blue);
    const QString name = library.saveCurrentChoiceManagerWithInfos(false);
    choices.setPhotoName(name);
    choices.setFilterId(6);
    choices.setOldImage(solidImage(64, 96, Qt::green));
    library.updateCurrentChoiceManagerAndCacheFilter(true);
    EXPECT_EQ(centre(library.getOldPhotoForName(name)), QColor(Qt::green).rgb());
    EXPECT_EQ(centre(library.getOldThumbnailForName(name)), QColor(Qt::green).rgb());
    // The update changes the result without creating a plist for an entry saved without one.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("/metadata/%1.plist").arg(name))));
}

TEST_F(LibraryManagerTest, UpdateKeepsStoredTagsWhenTheCurrentOnesAreNull)
{
    preparePhoto(Qt::red, Qt::blue);
    choices.setEffectVersion(QStringLiteral("mustache1"));
    choices.setEffectVersion2(QStringLiteral("brown"));
    const QString name = library.saveCurrentChoiceManager();
    choices.setPhotoName(name);
    choices.setEffectVersion(QString());
    choices.setEffectVersion2(QStringLiteral("black"));
    choices.setFilterId(12);
    // A null effectVersion keeps the stored "mustache1", while the non-null effectVersion2
    // replaces "brown". With false, the replaced result is not cached under 0.
    library.updateCurrentChoiceManagerAndCacheFilter(false);
    const QVariantMap m = metadata(name);
    EXPECT_EQ(m.value(QStringLiteral("effectVersion")).toString(), QStringLiteral("mustache1"));
    EXPECT_EQ(m.value(QStringLiteral("effectVersion2")).toString(), QStringLiteral("black"));
    EXPECT_FALSE(QFile::exists(library.getCachesPathForImageName(name, 0)));
}

TEST_F(LibraryManagerTest, DeleteRemovesTheEntryAndOnlyTheListedFilterImages)
{
    preparePhoto(Qt::red, Qt::blue);
    const QString name = library.saveCurrentChoiceManager();
    clock->advance(5);
    const QString other = library.saveCurrentChoiceManager();
    // The filter ids that a delete removes from the cache. The file under 99 is written only to
    // show that other ids stay.
    const int listed[] = {0, 6, 7, 8, 12};
    for (int id : listed)
        ASSERT_TRUE(AtomicFile::write(library.getCachesPathForImageName(name, id), "x"));
    const QString unlisted = library.getCachesPathForImageName(name, 99);
    ASSERT_TRUE(AtomicFile::write(unlisted, "x"));

    library.deleteAllForName(name);
    for (const char *f : {"/original/%1.png", "/old/%1.png", "/thumbnail/%1-normal.png", "/thumbnail/%1-old.png",
                          "/metadata/%1.plist"})
        EXPECT_FALSE(QFile::exists(path(QString::fromLatin1(f).arg(name)))) << f;
    for (int id : listed)
        EXPECT_FALSE(QFile::exists(library.getCachesPathForImageName(name, id))) << id;
    EXPECT_TRUE(QFile::exists(unlisted));
    EXPECT_EQ(*library.getPhotosList(), QStringList{other + QStringLiteral(".png")});

    // A name without files: nothing visible happens.
    library.deleteAllForName(QStringLiteral("123"));
    EXPECT_EQ(*library.getPhotosList(), QStringList{other + QStringLiteral(".png")});
}

TEST_F(LibraryManagerTest, HostileNamesAreRefusedBeforeAnyPathIsBuilt)
{
    preparePhoto(Qt::red, Qt::blue);
    const QString real = library.saveCurrentChoiceManager();
    // Files that a traversal out of the library's folders would reach.
    const QString outside = QFileInfo(documents).absolutePath();
    for (const QString &f : {documents + QStringLiteral("/x.png"), outside + QStringLiteral("/y.png"),
                             documents + QStringLiteral("/x.plist")})
        ASSERT_TRUE(AtomicFile::write(f, "keep"));

    // Each name is one a path could be built from that leaves the library's folders or is not
    // purely a number: parent steps, an empty name, an absolute path, a space, a sign, an
    // exponent, a trailing newline.
    const QString names[] = {QStringLiteral("../x"), QString(), QStringLiteral("1.png/../../y"),
                             QStringLiteral("/etc/passwd"), QStringLiteral("12 34"), QStringLiteral("-5"),
                             QStringLiteral("1e5"), QStringLiteral(".."), QStringLiteral("123\n")};
    for (const QString &bad : names) {
        EXPECT_FALSE(PhotoName::isValid(bad)) << bad.toStdString();
        EXPECT_TRUE(library.getOriginalPhotoForName(bad).isNull());
        EXPECT_TRUE(library.getMetadataPathForName(bad).isEmpty());
        EXPECT_TRUE(library.getCachesPathForImageName(bad, 6).isEmpty());
        // A load with a refused name must keep the current photo name, not set the refused one.
        choices.setPhotoName(real);
        library.loadCurrentChoiceManagerWithName(bad);
        EXPECT_EQ(choices.photoName(), real);
        // Update and delete get the refused name as their entry; the files checked below show
        // neither touched anything.
        choices.setPhotoName(bad);
        library.updateCurrentChoiceManagerAndCacheFilter(true);
        library.deleteAllForName(bad);
    }
    for (const QString &f : {documents + QStringLiteral("/x.png"), outside + QStringLiteral("/y.png"),
                             documents + QStringLiteral("/x.plist")})
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    EXPECT_EQ(*library.getPhotosList(), QStringList{real + QStringLiteral(".png")});
}

TEST_F(LibraryManagerTest, ListingIgnoresStrayAndTemporaryFilesAndSortsByNumber)
{
    // A folder named like an entry is not listed.
    QDir().mkpath(path(QStringLiteral("/original/77.png")));  // a folder, not an entry
    for (const char *f : {"999999999999.png", "1000000000000.png", "5.png", "42-IB.png", "abc.png",
                          ".123.png.Ab12Cd", "123.png.tmp", "notes.txt", "-3.png"})
        ASSERT_TRUE(AtomicFile::write(path(QStringLiteral("/original/") + QString::fromLatin1(f)), "x"));
    // Entries are sorted by their number, newest first: 1000000000000 comes before 999999999999
    // though it sorts first as text. The "-IB" form is kept, while temporary, hidden, signed and
    // non-numeric names are dropped.
    EXPECT_EQ(*library.getPhotosList(),
              (QStringList{QStringLiteral("1000000000000.png"), QStringLiteral("999999999999.png"),
                           QStringLiteral("42-IB.png"), QStringLiteral("5.png")}));
}

TEST_F(LibraryManagerTest, SavesWithinOneMillisecondNeverOverwriteEachOther)
{
    preparePhoto(Qt::red, Qt::blue);
    const QString first = library.saveCurrentChoiceManager();
    preparePhoto(Qt::green, Qt::yellow);
    // No clock advance, so both saves see the same reading; the second still gets a name of its
    // own.
    const QString second = library.saveCurrentChoiceManager();  // same clock reading
    EXPECT_NE(first, second);
    EXPECT_EQ(library.getPhotosList()->size(), 2);
    EXPECT_EQ(centre(library.getOriginalPhotoForName(first)), QColor(Qt::red).rgb());
    EXPECT_EQ(centre(library.getOriginalPhotoForName(second)), QColor(Qt::green).rgb());
}

// Root writes whatever the permissions say: while this lives, every thread of the process acts
// as the user "nobody" (the saved user id stays root, to come back). Does nothing for a user
// other than root.
class NotRoot {
public:
    // Only the effective ids change: -1 leaves the real and saved ids at root, so the destructor
    // can switch back.
    NotRoot()
    {
        if (::geteuid() != 0)
            return;
        // The group is changed first, because after the user id leaves root the process may no
        // longer change its group.
        m_active = ::setresgid(-1, 65534, -1) == 0;
        m_active = m_active && ::setresuid(-1, 65534, -1) == 0;
    }
    // The user id is restored before the group, since only root may set the group back.
    ~NotRoot()
    {
        if (!m_active)
            return;
        EXPECT_EQ(::setresuid(-1, 0, -1), 0);
        EXPECT_EQ(::setresgid(-1, 0, -1), 0);
    }
    NotRoot(const NotRoot &) = delete;
    NotRoot &operator=(const NotRoot &) = delete;

private:
    // True only when both switches succeeded; only then does the destructor switch back.
    bool m_active = false;
};

// A full disk (every file limited to no bytes, as writes on a full disk fail) and folders that
// may not be written: a new entry leaves nothing and an update leaves the entry as it was, and
// both say why. Once the disk takes writes again, the same update is kept.
TEST_F(LibraryManagerTest, ASaveOrUpdateThatCannotBeWrittenKeepsNothingAndSaysWhy)
{
    enum Cause { FullDisk, ReadOnlyFolders };
    const Cause causes[] = {FullDisk, ReadOnlyFolders};
    const QString folders[] = {QStringLiteral("/original"), QStringLiteral("/old"), QStringLiteral("/thumbnail"),
                               QStringLiteral("/metadata"), QStringLiteral("/journal")};
    for (Cause cause : causes) {
        SCOPED_TRACE(cause == FullDisk ? "full disk" : "read-only folders");
        // Each cause starts from a fresh documents folder, so what the first one left cannot
        // affect the second.
        documents = tempDir() + QStringLiteral("/data");
        library.setRoots(documents, caches);
        preparePhoto(Qt::red, Qt::blue);
        const QString name = library.saveCurrentChoiceManager();
        // The journal folder is made now so it can be made read-only with the others and compared
        // afterwards.
        QDir().mkpath(path(QStringLiteral("/journal")));
        // Every file path relative to documents, hidden ones included, sorted so two calls compare
        // equal when nothing changed.
        auto everyFile = [&] {
            QStringList files;
            QDirIterator it(documents, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next().mid(documents.size());
            files.sort();
            return files;
        };
        const QStringList before = everyFile();

        // Held in optionals so the size limit and the user switch can end at a chosen point,
        // before permissions are restored.
        std::optional<FileSizeLimit> full;
        std::optional<NotRoot> notRoot;
        if (cause == FullDisk) {
            full.emplace(0);
        } else {
            const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
            for (const QString &f : folders)
                ASSERT_TRUE(QFile::setPermissions(path(f), readOnly));
            // The library's folder is one the user may read, as its own folders are.
            ASSERT_TRUE(QFile::setPermissions(QFileInfo(documents).absolutePath(), readOnly | QFileDevice::WriteOwner));
            ASSERT_TRUE(QFile::setPermissions(documents, readOnly | QFileDevice::WriteOwner));
            notRoot.emplace();
            // Where a file can still be made in a read-only folder, permissions do not bind this
            // user. The setup is undone and this cause skipped.
            if (QFile(path(QStringLiteral("/old/probe"))).open(QIODevice::WriteOnly)) {
                QFile::remove(path(QStringLiteral("/old/probe")));
                notRoot.reset();
                for (const QString &f : folders)
                    QFile::setPermissions(path(f), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                std::printf("skipped read-only folders: permissions do not stop this user writing\n");
                continue;
            }
        }
        // A process file-size limit of zero makes writes fail with EFBIG, and a folder closed to
        // writes gives EACCES.
        const int expected = cause == FullDisk ? EFBIG : EACCES;

        PhotoState fresh = choices.snapshot();
        fresh.originalImage = solidImage(64, 96, Qt::gray);
        clock->advance(5);
        // A new entry that cannot be written gets no name, and its error says why.
        const LibraryManager::SaveResult saved = library.saveState(fresh, DeviceProfile::current(), true);
        EXPECT_TRUE(saved.name.isEmpty()) << saved.name.toStdString();
        EXPECT_EQ(saved.error, expected) << std::strerror(saved.error);

        PhotoState filtered = choices.snapshot();
        filtered.photoName = name;
        filtered.filterId = 6;
        filtered.oldImage = solidImage(64, 96, Qt::green);
        int error = 0;
        EXPECT_EQ(library.updateState(filtered, DeviceProfile::current(), false, &error),
                  LibraryManager::UpdateResult::NotWritten);
        EXPECT_EQ(error, expected) << std::strerror(error);

        // The limit and the user switch end before permissions are restored, since nobody may not
        // change the mode of folders it does not own.
        full.reset();
        notRoot.reset();
        for (const QString &f : folders)
            QFile::setPermissions(path(f), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(everyFile(), before);
        // Restarting after the failures must find nothing to repair or remove.
        library.setRoots(documents, caches); // a start after the failures: nothing for it to do
        EXPECT_EQ(everyFile(), before);
        choices.reset();
        library.loadCurrentChoiceManagerWithName(name);
        EXPECT_EQ(centre(choices.oldImage()), QColor(Qt::blue).rgb());
        EXPECT_EQ(choices.filterId(), 0);

        // The same update succeeds once writes are possible again.
        EXPECT_EQ(library.updateState(filtered, DeviceProfile::current(), false, &error), LibraryManager::UpdateResult::Updated);
        EXPECT_EQ(centre(library.getOldPhotoForName(name)), QColor(Qt::green).rgb());
        EXPECT_EQ(metadata(name).value(QStringLiteral("filterId")).toInt(), 6);
    }
}

// The new result, its thumbnail and the metadata replace the entry's files only once all three
// are written: one that cannot be (here a folder stands where the result's thumbnail goes)
// leaves the result and the metadata as they were, now and after a restart.
TEST_F(LibraryManagerTest, AnUpdateWhoseFilesCannotAllBeWrittenChangesNothing)
{
    preparePhoto(Qt::red, Qt::blue);
    const QString name = library.saveCurrentChoiceManager();
    const QString thumbnail = path(QStringLiteral("/thumbnail/%1-old.png").arg(name));
    ASSERT_TRUE(QFile::remove(thumbnail));
    // A folder where the result's thumbnail belongs makes that one file impossible to write.
    ASSERT_TRUE(QDir().mkdir(thumbnail));

    PhotoState filtered = choices.snapshot();
    filtered.photoName = name;
    filtered.filterId = 6;
    filtered.oldImage = solidImage(64, 96, Qt::green);
    int error = 0;
    EXPECT_EQ(library.updateState(filtered, DeviceProfile::current(), false, &error),
              LibraryManager::UpdateResult::NotWritten);
    EXPECT_NE(error, 0);
    // The same checks run twice, the second time after setRoots has restarted the library.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "after the update" : "after a restart");
        EXPECT_EQ(centre(library.getOldPhotoForName(name)), QColor(Qt::blue).rgb());
        EXPECT_EQ(metadata(name).value(QStringLiteral("filterId")).toInt(), 0);
        EXPECT_TRUE(QDir(path(QStringLiteral("/journal"))).isEmpty());
        QStringList temporary = QDir(path(QStringLiteral("/old"))).entryList(QDir::Files | QDir::Hidden);
        // Only the result is left in the old folder, with no temporary file from the failed
        // update.
        temporary.removeAll(name + QStringLiteral(".png"));
        EXPECT_TRUE(temporary.isEmpty()) << temporary.join(QLatin1Char(' ')).toStdString();
        library.setRoots(documents, caches);
    }
}

// A crash stands for the hook's exception: it leaves the write between the temporary file and
// the rename, with nothing cleaned up.
struct SimulatedCrash {};

// A new entry whose process dies as its working photo is renamed into place: every other file
// of it is written, and it was never listed. Returns its name.
QString crashedSave(LibraryManager &library, FakeClock &clock)
{
    // Throws on the rename of any working photo, so the save dies after writing every other file
    // of the new entry.
    AtomicFile::setBeforeRenameHookForTesting([](const QString &target) {
        if (target.contains(QStringLiteral("/original/")))
            throw SimulatedCrash{};
    });
    clock.advance(10);
    ChoicesManager::sharedManager().setOriginalImage(solidImage(64, 96, Qt::darkGreen));
    EXPECT_THROW(library.saveCurrentChoiceManager(), SimulatedCrash);
    AtomicFile::setBeforeRenameHookForTesting({});
    // The save threw before returning its name, so the name is rebuilt from the same clock reading
    // it used.
    return PhotoName::make(clock.now(), false);
}

TEST_F(LibraryManagerTest, CrashBeforeTheRenameLeavesThePreviousEntryIntact)
{
    preparePhoto(Qt::red, Qt::blue);
    const QString name = library.saveCurrentChoiceManager();
    choices.setPhotoName(name);

    const QString oldPath = path(QStringLiteral("/old/%1.png").arg(name));
    // Throws only when the entry's result is about to be replaced.
    AtomicFile::setBeforeRenameHookForTesting([oldPath](const QString &target) {
        if (target == oldPath)
            throw SimulatedCrash{};
    });
    choices.setFilterId(6);
    choices.setOldImage(solidImage(64, 96, Qt::green));
    EXPECT_THROW(library.updateCurrentChoiceManagerAndCacheFilter(true), SimulatedCrash);
    AtomicFile::setBeforeRenameHookForTesting({});

    // The crash left its temporary file beside the result, which still holds the old image.
    const QStringList leftovers = QDir(path(QStringLiteral("/old"))).entryList(QDir::Files | QDir::Hidden);
    // The result and the temporary file the crash left beside it.
    EXPECT_EQ(leftovers.size(), 2) << leftovers.join(QLatin1Char(' ')).toStdString();
    choices.reset();
    library.loadCurrentChoiceManagerWithName(name);
    // The interrupted update changed neither the loaded result nor the filter id.
    EXPECT_EQ(centre(choices.oldImage()), QColor(Qt::blue).rgb());
    EXPECT_EQ(choices.filterId(), 0);

    // A crash while a new entry's working photo is written: no half entry is listed.
    AtomicFile::setBeforeRenameHookForTesting([](const QString &target) {
        if (target.contains(QStringLiteral("/original/")))
            throw SimulatedCrash{};
    });
    clock->advance(10);
    preparePhoto(Qt::green, Qt::yellow);
    EXPECT_THROW(library.saveCurrentChoiceManager(), SimulatedCrash);
    // The new entry never got its working photo, so the list still holds only the first entry.
    EXPECT_EQ(*library.getPhotosList(), QStringList{name + QStringLiteral(".png")});
}

TEST_F(LibraryManagerTest, TheNextStartFinishesACommittedUpdateAndClearsWhatACrashLeft)
{
    preparePhoto(Qt::red, Qt::blue);
    const QString name = library.saveCurrentChoiceManager();
    choices.setPhotoName(name);
    // The update dies once its result is being replaced: after its commit.
    const QString oldPath = path(QStringLiteral("/old/%1.png").arg(name));
    AtomicFile::setBeforeRenameHookForTesting([oldPath](const QString &target) {
        if (target == oldPath)
            throw SimulatedCrash{};
    });
    choices.setFilterId(6);
    choices.setOldImage(solidImage(64, 96, Qt::green));
    EXPECT_THROW(library.updateCurrentChoiceManagerAndCacheFilter(false), SimulatedCrash);
    AtomicFile::setBeforeRenameHookForTesting({});
    // What other crashes leave: a temporary file, and a new entry that never got its working
    // photo (so it was never listed).
    ASSERT_TRUE(AtomicFile::write(path(QStringLiteral("/thumbnail/.%1-old.png.Ab12Cd").arg(name)), "partial"));
    const QString half = crashedSave(library, *clock);
    const QString halfFiles[] = {QStringLiteral("/old/%1.png").arg(half), QStringLiteral("/metadata/%1.plist").arg(half)};
    for (const QString &f : halfFiles)
        ASSERT_TRUE(QFile::exists(path(f))) << f.toStdString();

    // setRoots stands for the next start, which must repair everything above.
    library.setRoots(documents, caches); // the next start

    choices.reset();
    library.loadCurrentChoiceManagerWithName(name);
    // The update had been committed, so the start finishes it: green result and filter 6.
    EXPECT_EQ(centre(choices.oldImage()), QColor(Qt::green).rgb());
    EXPECT_EQ(choices.filterId(), 6);
    EXPECT_EQ(centre(library.getOldThumbnailForName(name)), QColor(Qt::green).rgb());
    // Every file of the entry that never got its working photo is removed.
    for (const QString &gone : halfFiles)
        EXPECT_FALSE(QFileInfo(path(gone)).exists()) << gone.toStdString();
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("/journal"))).isFile());
    EXPECT_TRUE(QDir(path(QStringLiteral("/journal"))).isEmpty());
    const QStringList thumbnails = QDir(path(QStringLiteral("/thumbnail"))).entryList(QDir::Files | QDir::Hidden);
    // Only the entry's two thumbnails remain; the temporary file is gone.
    EXPECT_EQ(thumbnails.size(), 2) << thumbnails.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(*library.getPhotosList(), QStringList{name + QStringLiteral(".png")});
}

// A start that cannot read one of the library's folders (its permissions, or a file in its
// place) removes nothing of any entry and finishes no update half way; once the folder is back,
// the next start finds the library whole and finishes what was pending.
TEST_F(LibraryManagerTest, AFolderThatCannotBeReadAtStartLosesNothing)
{
    enum Damage { ReplacedByAFile, NoPermissions };
    const struct {
        const char *folder;
        Damage damage;
    } rows[] = {
        {"/original", ReplacedByAFile}, {"/original", NoPermissions}, {"/old", ReplacedByAFile},
        {"/old", NoPermissions},        {"/metadata", ReplacedByAFile}, {"/metadata", NoPermissions},
        {"/thumbnail", ReplacedByAFile},
    };
    const QColor colours[] = {Qt::red, Qt::cyan, Qt::magenta};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.folder) + (row.damage == ReplacedByAFile ? " replaced by a file" : " mode 000"));
        documents = tempDir() + QStringLiteral("/data");
        library.setRoots(documents, caches);
        QStringList names;
        // Three entries with different working-photo colours, so a load shows which entry's files
        // it read.
        for (const QColor &c : colours) {
            preparePhoto(c, Qt::blue);
            names.append(library.saveCurrentChoiceManager());
            clock->advance(1);
        }
        // The first entry's update was committed, then the process died before it was applied.
        choices.setPhotoName(names[0]);
        const QString oldPath = path(QStringLiteral("/old/%1.png").arg(names[0]));
        AtomicFile::setBeforeRenameHookForTesting([oldPath](const QString &target) {
            if (target == oldPath)
                throw SimulatedCrash{};
        });
        choices.setFilterId(6);
        choices.setOldImage(solidImage(64, 96, Qt::green));
        EXPECT_THROW(library.updateCurrentChoiceManagerAndCacheFilter(false), SimulatedCrash);
        AtomicFile::setBeforeRenameHookForTesting({});
        // And an entry that never got its working photo.
        const QString half = crashedSave(library, *clock);

        const QString folder = path(QLatin1String(row.folder));
        // The folder is set aside so it can be put back after the start.
        const QString aside = folder + QStringLiteral(".aside");
        if (row.damage == ReplacedByAFile) {
            ASSERT_TRUE(QDir().rename(folder, aside));
            ASSERT_TRUE(AtomicFile::write(folder, "not a folder"));
        } else {
            ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions()));
        }
        // A start with the folder out of reach; root reads whatever the permissions say, so
        // its start runs as an unprivileged user.
        if (row.damage == NoPermissions && QDir(folder).entryList(QDir::Files).size() > 0) {
            const int started = startAsUnprivileged(library, documents, caches);
            if (started == kCannotDropPrivileges) {
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                GTEST_SKIP() << row.folder << " mode 000: this user reads it, and cannot become one that does not";
            }
            ASSERT_EQ(started, 0) << "the unprivileged start";
        } else {
            library.setRoots(documents, caches);
        }
        if (row.damage == ReplacedByAFile) {
            ASSERT_TRUE(QFile::remove(folder));
            ASSERT_TRUE(QDir().rename(aside, folder));
        } else {
            ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        // The start with a folder out of reach must not have removed or replaced any file of the
        // three entries.
        for (const QString &name : std::as_const(names))
            for (const char *f : {"/original/%1.png", "/old/%1.png", "/thumbnail/%1-normal.png", "/thumbnail/%1-old.png",
                                  "/metadata/%1.plist"})
                EXPECT_TRUE(QFileInfo(path(QString::fromLatin1(f).arg(name))).isFile())
                    << "lost " << QString::fromLatin1(f).arg(name).toStdString();

        // Every folder is readable again, so this start finishes the pending update and clears the
        // half entry.
        library.setRoots(documents, caches); // the next start, with every folder readable
        // Newest first, so the last saved entry comes first.
        EXPECT_EQ(*library.getPhotosList(), (QStringList{names[2] + QStringLiteral(".png"), names[1] + QStringLiteral(".png"),
                                                         names[0] + QStringLiteral(".png")}));
        for (int i = 0; i < 3; ++i) {
            choices.reset();
            library.loadCurrentChoiceManagerWithName(names[i]);
            // Only the first entry had the committed update, so its result is green and its filter
            // id is 6.
            const QRgb result = QColor(i == 0 ? Qt::green : Qt::blue).rgb();
            EXPECT_EQ(centre(choices.originalImage()), colours[i].rgb()) << i;
            EXPECT_EQ(centre(choices.oldImage()), result) << i;
            EXPECT_EQ(centre(library.getOriginalThumbnailForName(names[i])), colours[i].rgb()) << i;
            EXPECT_EQ(centre(library.getOldThumbnailForName(names[i])), result) << i;
            EXPECT_TRUE(choices.haveMetadata()) << i;
            EXPECT_EQ(choices.filterId(), i == 0 ? 6 : 0) << i;
            EXPECT_EQ(choices.eyeLPos(), QPointF(20.25, 30.5)) << i;
        }
        EXPECT_TRUE(QDir(path(QStringLiteral("/journal"))).isEmpty()) << "the committed update is finished";
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("/old/%1.png").arg(half))));
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("/metadata/%1.plist").arg(half))));
    }
}

TEST_F(LibraryManagerTest, AMetadataFileWithANulReadsAsMissing)
{
    // Each fixture file replaces a saved entry's plist in turn.
    for (const char *fixture : {"metadata-nul-in-string.plist", "metadata-nul-in-key.plist", "uid-root.plist"}) {
        SCOPED_TRACE(fixture);
        preparePhoto(Qt::red, Qt::blue);
        const QString name = library.saveCurrentChoiceManager();
        clock->advance(1);
        const QString metadataPath = library.getMetadataPathForName(name);
        QFile::remove(metadataPath);
        ASSERT_TRUE(QFile::copy(dataPath(QLatin1String(fixture)), metadataPath));

        choices.reset();
        library.loadCurrentChoiceManagerWithName(name);
        // A metadata file that cannot be read clears the markers, while the entry's images still
        // load.
        EXPECT_FALSE(choices.haveMetadata());
        EXPECT_EQ(choices.eyeLPos(), QPointF());
        EXPECT_EQ(choices.filterId(), 0);
        EXPECT_EQ(centre(choices.oldImage()), QColor(Qt::blue).rgb());
    }
}

TEST_F(LibraryManagerTest, AMetadataFileNestedFortyThousandDeepReadsAsMissing)
{
    preparePhoto(Qt::red, Qt::blue);
    const QString name = library.saveCurrentChoiceManager();
    // A binary plist nested 40000 levels deep must be refused rather than read.
    ASSERT_TRUE(AtomicFile::write(library.getMetadataPathForName(name), test::deepBinaryPlist(40000)));
    choices.reset();
    library.loadCurrentChoiceManagerWithName(name);
    EXPECT_FALSE(choices.haveMetadata());
    EXPECT_EQ(choices.eyeLPos(), QPointF());
    EXPECT_EQ(centre(choices.oldImage()), QColor(Qt::blue).rgb());
}

TEST_F(LibraryManagerTest, AMetadataFileThatIsNoRegularFileOrTooLargeReadsAsMissingWithoutBlocking)
{
    // A well-formed dictionary with the markers, padded past what an entry can need.
    QVariantMap padded{{QStringLiteral("eyeLPosX"), 1.0}, {QStringLiteral("filterId"), 3},
                       {QStringLiteral("padding"), QString(70 * 1024, QLatin1Char('x'))}};
    enum class Kind { Fifo, DevZero, Oversized };
    for (const Kind kind : {Kind::Fifo, Kind::DevZero, Kind::Oversized}) {
        SCOPED_TRACE(int(kind));
        preparePhoto(Qt::red, Qt::blue);
        const QString name = library.saveCurrentChoiceManager();
        clock->advance(1);
        const QString metadataPath = library.getMetadataPathForName(name);
        ASSERT_TRUE(QFile::remove(metadataPath));
        switch (kind) {
        // Opening a FIFO for reading waits for a writer, and /dev/zero never ends, so a plain read
        // of either would not return.
        case Kind::Fifo: ASSERT_TRUE(test::makeFifo(metadataPath)); break;
        case Kind::DevZero: ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), metadataPath)); break;
        case Kind::Oversized: {
            const QByteArray xml = LibraryMetadata::toXml(padded);
            ASSERT_GT(xml.size(), LibraryMetadata::kMaxFileBytes);
            ASSERT_TRUE(AtomicFile::write(metadataPath, xml));
            break;
        }
        }

        choices.reset();
        // Reopening the entry must not wait on the file and must treat it as having no metadata.
        EXPECT_TRUE(test::endsWithoutBlocking(metadataPath, [&] { library.loadCurrentChoiceManagerWithName(name); }))
            << "reopening the entry blocked";
        EXPECT_FALSE(choices.haveMetadata());
        EXPECT_EQ(choices.eyeLPos(), QPointF());
        EXPECT_EQ(choices.filterId(), 0);
        EXPECT_EQ(centre(choices.originalImage()), QColor(Qt::red).rgb());
        EXPECT_EQ(centre(choices.oldImage()), QColor(Qt::blue).rgb());

        // A filter result stored over it ends too, and leaves the file alone.
        choices.setOldImage(solidImage(64, 96, Qt::green));
        const PhotoState state = choices.snapshot();
        LibraryManager::UpdateResult result{};
        EXPECT_TRUE(test::endsWithoutBlocking(metadataPath, [&] {
            // Passing true, the update still stores the new result although the metadata file
            // cannot be used.
            result = library.updateState(state, DeviceProfile::current(), true);
        })) << "storing a filter result blocked";
        EXPECT_EQ(result, LibraryManager::UpdateResult::Updated);
        EXPECT_EQ(centre(library.getOldPhotoForName(name)), QColor(Qt::green).rgb());
    }
}

TEST_F(LibraryManagerTest, ACopyFromAFifoOrADeviceFailsWithoutBlocking)
{
    ASSERT_TRUE(QDir().mkpath(documents) && QDir().mkpath(caches));
    const QString fifo = documents + QStringLiteral("/source.png");
    const QString zero = documents + QStringLiteral("/zero.png");
    ASSERT_TRUE(test::makeFifoAndDevice(fifo, zero));
    for (const QString &source : {fifo, zero}) {
        SCOPED_TRACE(source.toStdString());
        const QString target = caches + QStringLiteral("/copy.png");
        bool copied = true;
        int error = 0;
        EXPECT_TRUE(test::endsWithoutBlocking(source, [&] { copied = AtomicFile::copy(source, target, &error); }))
            << "the copy blocked";
        EXPECT_FALSE(copied);
        // A copy from anything that is not a regular file fails with EINVAL and leaves no target.
        EXPECT_EQ(error, EINVAL);
        EXPECT_FALSE(QFile::exists(target));
    }
}

TEST_F(LibraryManagerTest, BackgroundSavesUseTheStateOfTheirStartAndRunInOrder)
{
    preparePhoto(Qt::red, Qt::blue);
    std::vector<QString> events;
    QString saved;
    // The callback runs on the main thread and sets the photo name, so the update queued below
    // targets this entry.
    library.saveCurrentChoiceManagerInBackground([&](const QString &name) {
        EXPECT_TRUE(MainThread::isMainThread());
        saved = name;
        events.push_back(QStringLiteral("saved"));
        ChoicesManager::sharedManager().setPhotoName(name);
    });
    // Changed on the main thread while the save runs: the save keeps what it was given.
    choices.setEyeLPos(QPointF(1, 1));
    choices.setOldImage(solidImage(64, 96, Qt::black));
    // Runs the main-thread dispatcher until the callback has run, with 30 as the time bound.
    ASSERT_TRUE(dispatcher()->pumpUntil([&] { return !saved.isEmpty(); }, 30));
    EXPECT_TRUE(choices.haveMetadata());
    EXPECT_EQ(metadata(saved).value(QStringLiteral("eyeLPosX")).toDouble(), 20.25);
    EXPECT_EQ(centre(library.getOldPhotoForName(saved)), QColor(Qt::blue).rgb());

    // An update and a second save queued back to back finish in the order asked.
    choices.setFilterId(6);
    choices.setOldImage(solidImage(64, 96, Qt::green));
    library.updateCurrentChoiceManagerAndCacheFilterInBackground(true, [&] { events.push_back(QStringLiteral("updated")); });
    // A new clock reading gives the second save a name of its own.
    clock->advance(3);
    library.saveCurrentChoiceManagerInBackground([&](const QString &) { events.push_back(QStringLiteral("saved")); });
    ASSERT_TRUE(dispatcher()->pumpUntil([&] { return events.size() == 3; }, 30));
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("saved"), QStringLiteral("updated"), QStringLiteral("saved")}));
    // The update, queued between the two saves, went to the first entry.
    EXPECT_EQ(centre(library.getOldPhotoForName(saved)), QColor(Qt::green).rgb());
    EXPECT_EQ(library.getPhotosList()->size(), 2);
}

} // namespace
