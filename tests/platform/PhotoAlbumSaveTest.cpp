// The photo album: new files only, each complete before it gets its name.
#include "Clock.h"
#include "PhotoAlbum.h"
#include "TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace velm;
using namespace velm::test;

namespace {

class PhotoAlbumSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Pictures folder is not created here, so the first save must create it itself.
        folder = tempDir() + QStringLiteral("/Pictures");
        PhotoAlbum::setFolder(folder);
    }
    // An empty folder resets the album for the tests that follow.
    void TearDown() override { PhotoAlbum::setFolder(QString()); }

    QImage solid(QColor c) const
    {
        QImage img(30, 20, QImage::Format_ARGB32_Premultiplied);
        img.fill(c);
        return img;
    }
    // Hidden files are listed too, so a leftover dot-named temporary file would be counted.
    QStringList allFiles() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QString folder;
    // A fixed local time makes the expected file name exact: 5:06:07 on 4 March 2026 becomes
    // "2026-03-04 05.06.07".
    const double now = Clock::secondsSince2001(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
};

TEST_F(PhotoAlbumSaveTest, EachPictureGetsANewNameFromTheLocalTime)
{
    QString error;
    const QString first = PhotoAlbum::saveImage(solid(Qt::red), now, &error);
    ASSERT_FALSE(first.isEmpty()) << error.toStdString();
    EXPECT_EQ(first, folder + QStringLiteral("/Quandel 2026-03-04 05.06.07.png"));
    const QString second = PhotoAlbum::saveImage(solid(Qt::blue), now, &error);
    // A second save in the same second takes the next free name, with the suffix " 2".
    EXPECT_EQ(second, folder + QStringLiteral("/Quandel 2026-03-04 05.06.07 2.png"));
    EXPECT_EQ(QImage(first).pixel(5, 5), QColor(Qt::red).rgb());
    EXPECT_EQ(QImage(second).pixel(5, 5), QColor(Qt::blue).rgb());
    // No temporary file stays behind.
    EXPECT_EQ(allFiles().size(), 2);
}

// A file of the user already holds the first name. Even though it is not a picture, it must keep
// its bytes, and the save moves on to the " 2" name.
TEST_F(PhotoAlbumSaveTest, AFileOfTheUserIsNeverReplaced)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile mine(folder + QStringLiteral("/Quandel 2026-03-04 05.06.07.png"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("not a picture");
    mine.close();
    QString error;
    const QString path = PhotoAlbum::saveImage(solid(Qt::green), now, &error);
    EXPECT_TRUE(path.endsWith(QStringLiteral(" 2.png"))) << path.toStdString();
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("not a picture"));
}

TEST_F(PhotoAlbumSaveTest, FailuresAreErrorsNotFiles)
{
    QString error;
    // A null image gives an empty path and an error message, and leaves no file behind.
    EXPECT_TRUE(PhotoAlbum::saveImage(QImage(), now, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(allFiles().isEmpty());

    // A file where the folder should be.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    error.clear();
    EXPECT_TRUE(PhotoAlbum::saveImage(solid(Qt::red), now, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
