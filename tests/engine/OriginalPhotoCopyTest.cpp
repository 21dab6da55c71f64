// The picked photo's full-resolution copy lives only as long as its photo: a new photo
// deletes it.
#include "ChoicesManager.h"
#include "TemporaryFolder.h"
#include "TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velm;

TEST(OriginalPhotoCopy, ResetDeletesTheCopyOfThePreviousPhoto)
{
    // The copy is made inside TemporaryFolder, so reset is expected both to delete the file and to
    // forget its stored path.
    const QString copy = TemporaryFolder::filePath("original.jpg");
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    // The manager is one shared instance, so the path set here lasts until reset; both tests end
    // by calling reset.
    ChoicesManager &cm = ChoicesManager::sharedManager();
    cm.setOriginalPhotoPath(copy);
    cm.reset();
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(cm.originalPhotoPath().isEmpty());
}

TEST(OriginalPhotoCopy, ResetLeavesFilesOutsideThePrivateFolder)
{
    // This file lies outside TemporaryFolder: reset must leave it on disk, yet still clear the
    // stored path.
    const QString elsewhere = test::tempDir() + "/original.jpg";
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    ChoicesManager &cm = ChoicesManager::sharedManager();
    cm.setOriginalPhotoPath(elsewhere);
    cm.reset();
    EXPECT_TRUE(QFile::exists(elsewhere));
    EXPECT_TRUE(cm.originalPhotoPath().isEmpty());
}
