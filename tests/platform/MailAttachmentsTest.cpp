// Mail attachments outlive the process that wrote them; the next start clears those of
// processes that have ended, and nothing else.
#include "MailAttachments.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velm;

namespace {

// Each test points MailAttachments at a mail folder under the test environment's temporary
// directory. TearDown empties the setting again, so no later test writes there.
class MailAttachmentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::tempDir() + QStringLiteral("/mail");
        MailAttachments::setFolder(root);
    }
    void TearDown() override { MailAttachments::setFolder(QString()); }

    // Creates a folder holding one file, so removing it also means removing its contents.
    void makeFolderWithFile(const QString &name)
    {
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + name));
        QFile f(root + QLatin1Char('/') + name + QStringLiteral("/Quandel.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }

    QString root;
};

} // namespace

TEST_F(MailAttachmentsTest, EachMailGetsANewPrivateFolder)
{
    QString error;
    const QString a = MailAttachments::newMailFolder(&error);
    const QString b = MailAttachments::newMailFolder(&error);
    ASSERT_FALSE(a.isEmpty()) << error.toStdString();
    ASSERT_FALSE(b.isEmpty()) << error.toStdString();
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).absolutePath(), root);
    EXPECT_TRUE(QDir(a).isEmpty());
    // These are the group and other permission bits. Both the root and each new mail folder must
    // have none of them, leaving access to the owner alone.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(root).permissions() & others, QFile::Permissions());
    EXPECT_EQ(QFileInfo(a).permissions() & others, QFile::Permissions());
}

TEST_F(MailAttachmentsTest, AttachmentsOfEndedProcessesGoAtTheNextStart)
{
    QString error;
    // This folder belongs to the running process and must survive the cleanup.
    const QString mine = MailAttachments::newMailFolder(&error);
    ASSERT_FALSE(mine.isEmpty()) << error.toStdString();
    // A process id beyond any the kernel hands out has certainly ended; process 1 always runs.
    makeFolderWithFile(QStringLiteral("999999999-1"));
    makeFolderWithFile(QStringLiteral("999999999-2"));
    makeFolderWithFile(QStringLiteral("1-1"));
    makeFolderWithFile(QStringLiteral("notes"));

    // Only the two folders named after the ended process go. "1-1" names a live process, "notes"
    // has no process in its name, and this process's own folder is kept. A second pass finds
    // nothing more to count.
    EXPECT_EQ(MailAttachments::removeStale(), 2);
    const QStringList left = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The list is sorted by name, so this order expects the new folder's name to sort between
    // "1-1" and "notes".
    EXPECT_EQ(left, (QStringList{QStringLiteral("1-1"), QFileInfo(mine).fileName(), QStringLiteral("notes")}));
    EXPECT_EQ(MailAttachments::removeStale(), 0);
}

TEST_F(MailAttachmentsTest, NoFolderToMakeIsAnError)
{
    // The folder's place is taken by a file.
    QDir().mkpath(QFileInfo(root).absolutePath());
    // A plain file at the root's path leaves newMailFolder no folder to create.
    QFile blocker(root);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_TRUE(MailAttachments::newMailFolder(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // Cleanup over a root that is a file removes nothing and reports zero.
    EXPECT_EQ(MailAttachments::removeStale(), 0);
}
