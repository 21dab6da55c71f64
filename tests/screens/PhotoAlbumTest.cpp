// The photo album stand-in: which files it lists, in which order, and what a touch reports.
#include "HostileImages.h"
#include "LargePhotos.h"
#include "ProcessMemory.h"
#include "ImagePickerController.h"
#include "PhotoAlbumView.h"
#include "PhotoFlowTestSupport.h"
#include "Popover.h"
#include "TestHttpServer.h"
#include "VelmImagePicker.h"
#include "VelmMarksViewController.h"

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
    // Every thumbnail is drawn, the bomb's as a broken-image mark, without decoding it.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_FALSE(album->listView()->model()->index(i, 0).data(Qt::DecorationRole).value<QPixmap>().isNull());

    album->pick(int(names.indexOf("older.png")));
    ASSERT_EQ(answers.photos.size(), 1);
    EXPECT_EQ(answers.photos.first().file.uprightSize(), QSize(30, 40));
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

// The lightest grey level of a thumbnail and its corner pixel.
struct TileLook {
    int lightest = 0;
    QRgb corner = 0;
};

TileLook look(const QPixmap &tile)
{
    const QImage img = tile.toImage().convertToFormat(QImage::Format_ARGB32);
    TileLook l;
    l.corner = img.pixel(1, 1);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            l.lightest = std::max(l.lightest, qGray(img.pixel(x, y)));
    return l;
}

TEST_F(PhotoAlbumTest, AnUnreadableFileShowsABrokenImageMark)
{
    QFile broken(folder + "/truncated.jpg");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xff\xd8\xff\xe0 not really a photo");
    broken.close();
    auto *picker = new ui::ImagePickerController;
    picker->setAlbumFolder(folder);
    show(picker);
    ui::PhotoAlbumView *album = picker->albumView();
    // The thumbnails are made on worker threads; a plain tile stands in meanwhile.
    QAbstractItemModel *model = album->listView()->model();
    auto allDrawn = [&] {
        for (int i = 0; i < album->photoPaths().size(); ++i) {
            const QPixmap tile = model->index(i, 0).data(Qt::DecorationRole).value<QPixmap>();
            if (tile.isNull() || look(tile).lightest < 80)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(test::waitUntil(allDrawn));
    for (int i = 0; i < album->photoPaths().size(); ++i) {
        const QString name = QFileInfo(album->photoPaths().at(i)).fileName();
        const QPixmap tile = model->index(i, 0).data(Qt::DecorationRole).value<QPixmap>();
        ASSERT_FALSE(tile.isNull()) << name.toStdString();
        const TileLook l = look(tile);
        if (name == "truncated.jpg" || name == "bomb.png") {
            // The dark tile with the light strokes of the mark on it.
            EXPECT_LT(qGray(l.corner), 60) << name.toStdString();
            EXPECT_GT(l.lightest, 120) << name.toStdString();
        } else {
            // A readable photo fills its tile with its own colour (within JPEG's rounding).
            const QColor c(l.corner), cyan(Qt::darkCyan);
            EXPECT_LE(std::abs(c.red() - cyan.red()) + std::abs(c.green() - cyan.green()) + std::abs(c.blue() - cyan.blue()), 12)
                << name.toStdString();
        }
    }
}

TEST_F(PhotoAlbumTest, ThumbnailsFillTheWidthFourARowOnAPhoneAndInTheTabletPopover)
{
    // Ten photos: two full rows and two on the third.
    for (int i = 0; i < 7; ++i) {
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::gray);
        ASSERT_TRUE(img.save(folder + QStringLiteral("/extra%1.png").arg(i)));
    }
    auto *picker = new ui::ImagePickerController;
    picker->setAlbumFolder(folder);
    show(picker);
    advance(1);
    ui::PhotoAlbumView *album = picker->albumView();
    QListView *list = album->listView();
    ASSERT_EQ(album->photoPaths().size(), 10);
    ASSERT_EQ(list->viewport()->width(), 320);
    // 320 points (less the list's last column) in four cells of 79, each thumbnail 75 with 4
    // points between two.
    EXPECT_EQ(ui::PhotoAlbumView::columnsForWidth(320), 4);
    EXPECT_EQ(album->tileSide(), 75);
    const QModelIndex first = list->model()->index(0, 0), fourth = list->model()->index(3, 0),
                      fifth = list->model()->index(4, 0);
    EXPECT_EQ(list->visualRect(fourth).top(), list->visualRect(first).top()) << "four on the first row";
    EXPECT_GT(list->visualRect(fifth).top(), list->visualRect(first).top()) << "the fifth starts the next row";
    EXPECT_GE(list->visualRect(fourth).right(), 320 - 5) << "no empty strip at the right";
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().deviceIndependentSize().toSize(),
              QSize(75, 75));

    // Wider lists keep thumbnails of at least 76 points: a tablet's full width of 768 takes 9.
    EXPECT_EQ(ui::PhotoAlbumView::columnsForWidth(768), 9);
    EXPECT_EQ(ui::PhotoAlbumView::columnsForWidth(100), 4);

    // The tablet's album opens in a popover of 320 points: four a row there too.
    auto *base = new ui::ViewController;
    show(base, DeviceProfile::tablet());
    VelmImagePicker tablet(base);
    auto *button = new QWidget(base->view());
    button->setGeometry(300, 900, 110, 110);
    ASSERT_TRUE(tablet.launchImagePickerWith(ui::ImagePickerSource::SavedPhotosAlbum, button));
    ASSERT_NE(tablet.popover(), nullptr);
    auto *tabletPicker = qobject_cast<ui::ImagePickerController *>(tablet.popover()->contentViewController());
    ASSERT_NE(tabletPicker, nullptr);
    tabletPicker->setAlbumFolder(folder);
    advance(1);
    EXPECT_EQ(tabletPicker->albumView()->listView()->viewport()->width(), 320);
    EXPECT_EQ(tabletPicker->albumView()->tileSide(), 75);
}

} // namespace

namespace {

} // namespace

TEST_F(PhotoAlbumTest, SmallFilesThatDecodeToGigabytesAreReadAtTileSize)
{
    // Three TIFFs of a few kilobytes: 8000 x 8000 pixels of 16-bit or float channels, all
    // zeros. Read row by row into the tile, they show as what they hold: black, or clear
    // (the tile's own colour) where alpha is zero; never the broken mark.
    const QByteArray bombs[] = {tiffDepthBomb(8000, 8000, 16, 3, false), tiffDepthBomb(8000, 8000, 16, 4, false),
                                tiffDepthBomb(8000, 8000, 32, 4, true)};
    for (int i = 0; i < 3; ++i) {
        QFile f(folder + QStringLiteral("/deep-%1.tif").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bombs[i]);
    }
    const qint64 before = peakMiB();
    auto *picker = new ui::ImagePickerController;
    picker->setAlbumFolder(folder);
    show(picker);
    ui::PhotoAlbumView *album = picker->albumView();
    QAbstractItemModel *model = album->listView()->model();
    QSet<int> drawn;
    QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         for (int row = from.row(); row <= to.row(); ++row)
                             drawn.insert(row);
                     });
    auto tileOf = [&](int i) { return model->index(i, 0).data(Qt::DecorationRole).value<QPixmap>(); };
    for (int i = 0; i < album->photoPaths().size(); ++i)
        tileOf(i);
    ASSERT_TRUE(test::waitUntil([&] { return drawn.size() >= album->photoPaths().size(); }, 60.0));
    int read = 0;
    for (int i = 0; i < album->photoPaths().size(); ++i) {
        const QString name = QFileInfo(album->photoPaths().at(i)).fileName();
        if (!name.startsWith(QLatin1String("deep-")))
            continue;
        const QPixmap tile = tileOf(i);
        const TileLook l = look(tile);
        EXPECT_LT(l.lightest, 80) << name.toStdString() << ": no broken mark";
        const QImage img = tile.toImage().convertToFormat(QImage::Format_ARGB32);
        const QRgb middle = img.pixel(img.width() / 2, img.height() / 2);
        const QRgb want = name == QLatin1String("deep-0.tif") ? qRgb(0, 0, 0) : qRgb(44, 40, 38);
        EXPECT_EQ(middle & 0xffffff, want & 0xffffff) << name.toStdString();
        ++read;
    }
    EXPECT_EQ(read, 3);
    EXPECT_LT(peakMiB() - before, 150);
}

TEST_F(PhotoAlbumTest, AnAlbumOfLargePhotosAndTheirPicksStayWithinTheirShareOfMemory)
{
    // Four photos of ordinary tools, hundreds of megabytes once decoded, two of them over 100 MB
    // as files: the album shows them, then each is picked and cut into a working photo, with
    // the album opened again before each pick. The app must stay within 400 MiB and holds under
    // 100 MiB besides (its home screen about 45 MiB, the face detector's model and scan on top
    // during a pick): these may add 300 MiB at most at any moment. (Several thumbnails read at
    // once held their files and decodes together, 340 to 480 MiB.)
    constexpr qint64 kShareMiB = 300;
    const QString big = tempDir();
    ASSERT_TRUE(writeProgressiveJpeg(big + "/a-24mp.jpg", QSize(6000, 4000)));
    ASSERT_TRUE(writePng16(big + "/b-24mp-16bit.png", QSize(6000, 4000)));
    ASSERT_TRUE(writeTiff16(big + "/c-24mp-16bit.tif", QSize(6000, 4000)));
    ASSERT_TRUE(writeProgressiveJpeg(big + "/d-64mp.jpg", QSize(8000, 8000)));
    // As in the app: buffers up to 32 MiB stay in the heap for reuse.
    ProcessMemory::keepImageBuffers();
    PhotoFlowServices::shared().detectionCopySide.reset();
    PhotoFlowServices::shared().makeMarksScreen = [] { return new VelmMarksViewController; };
    ASSERT_TRUE(resetPeakMemory());
    const qint64 before = residentMiB();
    ASSERT_GT(before, 0);

    auto *base = new ui::ViewController;
    show(base);
    VelmImagePicker photoPicker(base);
    auto openAlbum = [&]() -> ui::PhotoAlbumView * {
        if (!photoPicker.launchImagePickerWith(ui::ImagePickerSource::SavedPhotosAlbum, nullptr))
            return nullptr;
        advance(1);
        auto *picker = qobject_cast<ui::ImagePickerController *>(base->presentedViewController());
        if (!picker)
            return nullptr;
        picker->setAlbumFolder(big);
        advance(1);
        return picker->albumView();
    };
    ui::PhotoAlbumView *album = openAlbum();
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->photoPaths().size(), 4);
    QAbstractItemModel *model = album->listView()->model();
    auto allDrawn = [&] {
        for (int i = 0; i < 4; ++i)
            if (look(model->index(i, 0).data(Qt::DecorationRole).value<QPixmap>()).lightest < 80)
                return false;
        return true;
    };
    ASSERT_TRUE(test::waitUntil(allDrawn, 120.0));
    EXPECT_LT(peakMiB() - before, kShareMiB) << "the album of four large photos";

    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            album = openAlbum();
            ASSERT_NE(album, nullptr);
        }
        const QString path = album->photoPaths().at(i);
        const qsizetype seen = detection.photos.size();
        album->pick(i);
        ASSERT_TRUE(waitForDetection(seen + 1)) << path.toStdString();
        ASSERT_EQ(alert(), nullptr) << path.toStdString();
        const QSizeF size = photoPicker.currentImageSize();
        detection.workingPhotoCut = [&] { return !photoPicker.isCuttingWorkingPhoto(); };
        const QImage copy = detection.photos.last().bitmap();
        ASSERT_TRUE(detection.findFaces({FakeDetection::face(
            QRectF(copy.width() * 0.4, copy.height() * 0.4, copy.width() * 0.2, copy.width() * 0.2))}));
        advance(4);
        EXPECT_EQ(ChoicesManager::sharedManager().state().originalImage.bitmap().size(), QSize(640, 960));
        EXPECT_LT(peakMiB() - before, kShareMiB) << "picking " << QFileInfo(path).fileName().toStdString() << " ("
                                                 << size.width() << " x " << size.height() << ")";
        while (nav->topViewController() != base && nav->popViewControllerAnimated(false)) {
        }
        advance(1);
        // A detection lets its copy go once it has answered; the fake keeps every copy it is
        // given until told, which is not the app's memory.
        detection.photos.clear();
    }
}

TEST_F(PhotoAlbumTest, ADisabledAlbumReadsNoThumbnailUntilEnabledAgain)
{
    // The picker disables the album while the photo picked from it is read: its thumbnails
    // wait, so that the two reads never add up.
    auto *picker = new ui::ImagePickerController;
    picker->setAlbumFolder(folder);
    picker->view()->setEnabled(false);
    show(picker);
    ui::PhotoAlbumView *album = picker->albumView();
    QAbstractItemModel *model = album->listView()->model();
    int ready = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged, model, [&] { ++ready; });
    for (int i = 0; i < album->photoPaths().size(); ++i)
        model->index(i, 0).data(Qt::DecorationRole);
    EXPECT_FALSE(test::waitUntil([&] { return ready > 0; }, 0.5)) << "no thumbnail read while disabled";

    picker->view()->setEnabled(true);
    auto drawn = [&] {
        for (int i = 0; i < album->photoPaths().size(); ++i)
            if (look(model->index(i, 0).data(Qt::DecorationRole).value<QPixmap>()).lightest < 80)
                return false;
        return true;
    };
    EXPECT_TRUE(test::waitUntil(drawn, 30.0));
}
