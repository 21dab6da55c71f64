#pragma once
// The home screen's grid of saved photos: every saved photo takes two cells, the photo and
// then its result, oldest first, so the newest photo is at the bottom; bundle pictures fill
// the cells above while the library is small (LibraryGridLayout). Touching a photo's cell
// tells the delegate which photo, and isOriginal which of its two images, was touched; a
// default picture does nothing. A touched cell is deselected at once.
//
// Thumbnails are read off the interface thread, a few at a time, each at most the size of a
// cell's thumbnail (a larger or deeper file is reduced as it is read, or refused): a cell
// shows its black background until its thumbnail has come, and stays so for a thumbnail that
// cannot be read.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"
#include "GridView.h"
#include "ViewController.h"

#include <QCache>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <memory>

namespace velm {

class LibraryGridDelegate {
public:
    virtual ~LibraryGridDelegate() = default;
    // Optional: answer true from answersDidTouchPhoto to be told of touched photos.
    virtual bool answersDidTouchPhoto() const { return false; }
    virtual void didTouchPhotoWithName(const QString &name) { (void)name; }
};

class LibraryGridViewController : public ui::ViewController, public ui::GridViewDataSource {
    Q_OBJECT
public:
    explicit LibraryGridViewController(QObject *parent = nullptr);
    // Drops the thumbnail reads not yet started and waits for those running.
    ~LibraryGridViewController() override;

    // Not owned.
    void setDelegate(LibraryGridDelegate *delegate) { m_delegate = delegate; }
    // Reads the saved photos again and reloads the grid.
    void update();
    int numPhotos() const { return m_numPhotos; }
    bool isOriginal() const { return m_isOriginal; }
    // The saved photos' file names, oldest first.
    QStringList filesArray() const { return m_files; }

    ui::GridView *gridView();

    // Grid data source.
    int numberOfItemsInGridView(ui::GridView *grid) override;
    ui::GridCell cellForItemAtIndex(ui::GridView *grid, int index) override;

    QWidget *loadView() override;
    void viewDidLoad() override;

    // A touch on the item at index (what the grid's selection sends).
    void didSelectItemAtIndex(int index);

    // Waits for the thumbnails being read and shows them (a screenshot taken at once).
    void finishThumbnailLoads();

private:
    QPixmap thumbnail(const QString &name, bool original);
    void thumbnailRead(const QString &key, const QImage &image, quint64 generation);

    DeviceProfile m_device;
    LibraryGridDelegate *m_delegate = nullptr;
    QStringList m_files;
    int m_numPhotos = 0;
    bool m_isOriginal = false;
    // Decoded thumbnails by "<name>/<n|o>"; dropped at every update.
    QCache<QString, QPixmap> m_thumbnails{64};
    // Thumbnails being read, and the update they were asked for.
    QSet<QString> m_loading;
    quint64 m_generation = 0;
    // The threads that read this grid's thumbnails; the grid waits for them as it goes.
    std::unique_ptr<QThreadPool> m_readers;
};

} // namespace velm
