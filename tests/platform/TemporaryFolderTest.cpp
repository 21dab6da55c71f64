// The process's private temporary folder: its mode, what it will delete, and what it refuses.
#include "TemporaryFolder.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace velm;

TEST(TemporaryFolder, PrivateToTheUser)
{
    const QString path = TemporaryFolder::path();
    ASSERT_FALSE(path.isEmpty());
    const QFileInfo info(path);
    EXPECT_TRUE(info.isDir());
    EXPECT_TRUE(info.absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath() ||
                info.canonicalPath() == QFileInfo(QDir::tempPath()).canonicalFilePath());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(info.permissions() & others, QFile::Permissions());
    EXPECT_NE(info.fileName(), QStringLiteral("original.jpg"));
    EXPECT_EQ(TemporaryFolder::path(), path) << "one folder for the process";
}

TEST(TemporaryFolder, FilePathsStayInside)
{
    EXPECT_EQ(TemporaryFolder::filePath("original.jpg"), TemporaryFolder::path() + "/original.jpg");
    EXPECT_TRUE(TemporaryFolder::filePath("../x.jpg").isEmpty());
    EXPECT_TRUE(TemporaryFolder::filePath("..").isEmpty());
    EXPECT_TRUE(TemporaryFolder::filePath("").isEmpty());
}

TEST(TemporaryFolder, RemovesOnlyItsOwnFiles)
{
    const QString inside = TemporaryFolder::filePath("doomed.jpg");
    {
        QFile f(inside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString outside = test::tempDir() + "/keep.jpg";
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    EXPECT_FALSE(TemporaryFolder::removeFile(outside));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_FALSE(TemporaryFolder::removeFile(TemporaryFolder::path() + "/../" + QFileInfo(outside).fileName()));
    EXPECT_TRUE(TemporaryFolder::removeFile(inside));
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_FALSE(TemporaryFolder::removeFile(inside)) << "already gone";
}

namespace {

// A run of the app that has made its temporary folder and copied a picked photo into it.
struct AppRun {
    QProcess process;
    QString folder;

    explicit AppRun(const QString &tmp)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELM_TEMPORARY_FOLDER_DRIVER), QStringList());
        while (!process.canReadLine() && process.waitForReadyRead(20000)) {
        }
        folder = QString::fromLocal8Bit(process.readLine()).trimmed();
    }
    void kill()
    {
        process.kill(); // SIGKILL: nothing of the run cleans up
        process.waitForFinished();
    }
};

QString makeFolder(const QString &path, bool withLockFile)
{
    EXPECT_TRUE(QDir().mkpath(path));
    QFile f(path + QStringLiteral("/original.jpg"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    if (withLockFile) {
        QFile lock(path + QStringLiteral("/.running"));
        EXPECT_TRUE(lock.open(QIODevice::WriteOnly));
    }
    return path;
}

} // namespace

// A run killed while the picked photo's copy waits in its temporary folder leaves the folder;
// the next start removes it, and only it: not the folder of a run still going, nor anything
// that is not plainly a folder of an ended run of ours.
TEST(TemporaryFolder, StaleFoldersOfKilledRunsAreRemovedAndNothingElse)
{
    const QString tmp = test::tempDir();
    AppRun killed(tmp), running(tmp);
    ASSERT_TRUE(killed.folder.startsWith(tmp + QStringLiteral("/quandel-"))) << killed.folder.toStdString();
    ASSERT_TRUE(running.folder.startsWith(tmp + QStringLiteral("/quandel-"))) << running.folder.toStdString();
    killed.kill();
    EXPECT_TRUE(QFile::exists(killed.folder + QStringLiteral("/original.jpg"))) << "a kill leaves the copy";

    // Not to be judged stale: a folder without the lock file (an older run, or one being made),
    // another program's folder, and a link named like ours to a folder elsewhere.
    const QString noLock = makeFolder(tmp + QStringLiteral("/quandel-Old123"), false);
    const QString notOurs = makeFolder(tmp + QStringLiteral("/quandelx-Abc123"), true);
    const QString elsewhere = makeFolder(test::tempDir() + QStringLiteral("/elsewhere"), true);
    ASSERT_TRUE(QFile::link(elsewhere, tmp + QStringLiteral("/quandel-Link12")));

    EXPECT_EQ(TemporaryFolder::removeStale(tmp), 1);
    EXPECT_FALSE(QFileInfo::exists(killed.folder));
    EXPECT_TRUE(QFile::exists(running.folder + QStringLiteral("/original.jpg"))) << "a running instance keeps its copy";
    for (const QString &kept : {noLock, notOurs, elsewhere})
        EXPECT_TRUE(QFile::exists(kept + QStringLiteral("/original.jpg"))) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(tmp + QStringLiteral("/quandel-Link12")).isSymLink());

    running.kill();
    EXPECT_EQ(TemporaryFolder::removeStale(tmp), 1);
    EXPECT_FALSE(QFileInfo::exists(running.folder));
    EXPECT_EQ(TemporaryFolder::removeStale(tmp), 0);
}
