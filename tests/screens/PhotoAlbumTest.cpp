// The photo album stand-in: which files it lists, in which order, and what a touch reports.
#include "ImagePickerController.h"
#include "PhotoAlbumView.h"
#include "PhotoFlowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>

using namespace velm;
using namespace velm::test;

namespace {

class Answers : public ui::ImagePickerControllerDelegate {
public:
    void imagePickerDidFinishPicking(ui::ImagePickerController *, const ui::PickedPhoto &p) override { photos << p; }
    void imagePickerDidCancel(ui::ImagePickerController *) override { ++cancels; }
    void imagePickerDidFailToLoad(ui::ImagePickerController *, const QString &e) override { errors << e; }
    QList<ui::PickedPhoto> photos;
    QStringList errors;
    int cancels = 0;
};

class PhotoAlbumTest : public PhotoFlowTest {
protected:
    void SetUp() override
    {
        PhotoFlowTest::SetUp();
        folder = tempDir();
        auto write = [&](const QString &name, QSize size, QDateTime when) {
            QImage img(size, QImage::Format_RGB32);
            img.fill(Qt::darkCyan);
            const QString path = folder + "/" + name;
            ASSERT_TRUE(img.save(path));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
        };
        const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-2);
        write("older.png", QSize(30, 40), t0);
        write("newer.jpg", QSize(60, 20), t0.addSecs(3600));
        QFile notes(folder + "/notes.txt");
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a photo");
        notes.close();
        ASSERT_TRUE(QFile::copy(dataPath("20000x20000-bomb.png"), folder + "/bomb.png"));
    }
    QString folder;
};

TEST_F(PhotoAlbumTest, ListsThePhotosNewestFirstAndReportsAPickUpright)
{
    auto *picker = new ui::ImagePickerController;
    Answers answers;
    picker->setDelegate(&answers);
    picker->setAlbumFolder(folder);
    show(picker);
    ui::PhotoAlbumView *album = picker->albumView();
    ASSERT_NE(album, nullptr);
    QStringList names;
    for (const QString &p : album->photoPaths())
        names << QFileInfo(p).fileName();
    EXPECT_EQ(names.size(), 3) << names.join(", ").toStdString();
    EXPECT_FALSE(names.contains("notes.txt"));
    EXPECT_LT(names.indexOf("newer.jpg"), names.indexOf("older.png"));
    // Every thumbnail is drawn, the bomb's as a blank tile, without decoding it.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_FALSE(album->listView()->model()->index(i, 0).data(Qt::DecorationRole).value<QPixmap>().isNull());

    album->pick(int(names.indexOf("older.png")));
    ASSERT_EQ(answers.photos.size(), 1);
    EXPECT_EQ(answers.photos.first().image.uprightSize(), QSize(30, 40));
    EXPECT_EQ(answers.photos.first().source, ui::ImagePickerSource::SavedPhotosAlbum);
    album->pick(int(names.indexOf("bomb.png")));
    EXPECT_EQ(answers.photos.size(), 1);
    EXPECT_EQ(answers.errors.size(), 1);
}

TEST_F(PhotoAlbumTest, AnEmptyFolderSaysSo)
{
    auto *picker = new ui::ImagePickerController;
    picker->setAlbumFolder(tempDir());
    show(picker);
    EXPECT_TRUE(picker->albumView()->photoPaths().isEmpty());
    EXPECT_TRUE(picker->albumView()->listView()->isHidden());
}

} // namespace
