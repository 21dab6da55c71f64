// The process's private temporary folder: its mode, what it will delete, and what it refuses.
#include "TemporaryFolder.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
