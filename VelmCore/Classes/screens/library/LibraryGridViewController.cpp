/*
 * Feeds the home screen's grid view and turns touches into delegate calls. update lists and sorts
 * the saved photos, and the data-source methods map each index, through LibraryGridLayout, to a
 * photo thumbnail or a bundle picture. Thumbnails are read on a pool of at most two threads and
 * handed back to the main thread. A generation number discards reads started before the latest
 * update.
 */
#include "LibraryGridViewController.h"

#include "BundleImage.h"
#include "LibraryGridLayout.h"
#include "LibraryManager.h"
#include "PhotoName.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace velm {

LibraryGridViewController::LibraryGridViewController(QObject *parent)
    : ui::ViewController(parent), m_device(DeviceProfile::current()), m_readers(std::make_unique<QThreadPool>())
{
    // A few threads, whatever the library holds.
    m_readers->setMaxThreadCount(2);
}

LibraryGridViewController::~LibraryGridViewController()
{
    // No read outlives the grid: one still running at exit would decode while the process
    // tears down what it uses.
    m_readers->clear();
    m_readers->waitForDone();
}

ui::GridView *LibraryGridViewController::gridView()
{
    // Valid only once loadView has made the view; the cast holds because loadView always returns a
    // GridView.
    return static_cast<ui::GridView *>(view());
}

QWidget *LibraryGridViewController::loadView()
{
    auto *grid = new ui::GridView;
    grid->setObjectName(QStringLiteral("LibraryGrid"));
    grid->setDataSource(this);
    grid->setGridCellSize(LibraryGridLayout::gridCellSize(m_device));
    grid->setItemSize(LibraryGridLayout::itemSize(m_device));
    connect(grid, &ui::GridView::didSelectItemAtIndex, this, &LibraryGridViewController::didSelectItemAtIndex);
    return grid;
}

void LibraryGridViewController::viewDidLoad()
{
    // No scroll indicator and a transparent background are the grid view's own; the inset is ours.
    gridView()->setContentInsetTop(LibraryGridLayout::topInset(m_device));
}

void LibraryGridViewController::update()
{
    const auto list = LibraryManager::sharedManager().getPhotosList();
    m_files = list.value_or(QStringList());
    m_numPhotos = int(m_files.size());
    std::sort(m_files.begin(), m_files.end(), [](const QString &a, const QString &b) {
        return PhotoName::compare(PhotoName::fromFileName(a), PhotoName::fromFileName(b)) < 0;
    });
    // Clearing the cache and the pending set and bumping the generation turns every read still in
    // flight stale, so thumbnailRead drops it and an old list's pixels never enter the new cache.
    m_thumbnails.clear();
    m_loading.clear();
    ++m_generation;
    gridView()->reloadData();
}

int LibraryGridViewController::numberOfItemsInGridView(ui::GridView *)
{
    return LibraryGridLayout::numberOfItems(int(m_files.size()), m_device);
}

QPixmap LibraryGridViewController::thumbnail(const QString &name, bool original)
{
    // One key per image of a photo: "/n" for the original, "/o" for its result.
    const QString key = name + (original ? QStringLiteral("/n") : QStringLiteral("/o"));
    if (QPixmap *cached = m_thumbnails.object(key))
        return *cached;
    // A read already asked for is not started twice; the cell gets an empty pixmap until
    // thumbnailRead repaints the grid.
    if (m_loading.contains(key))
        return QPixmap();
    m_loading.insert(key);
    // Read at most at the size of the thumbnails this device writes.
    const QSize box = LibraryManager::thumbnailPixelSize(m_device);
    // The worker gets the file's path, read here, and never the library manager.
    const QString path = LibraryManager::sharedManager().getThumbnailPathForName(name, original);
    // The reply is posted to the application object, not to this; the QPointer lets a reply that
    // arrives after the controller is gone do nothing.
    QPointer<LibraryGridViewController> self(this);
    const quint64 generation = m_generation;
    m_readers->start([self, key, path, box, generation] {
        const QImage bitmap = LibraryManager::readThumbnail(path, box).bitmap();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, key, bitmap, generation] {
            if (self)
                self->thumbnailRead(key, bitmap, generation);
        }, Qt::QueuedConnection);
    });
    return QPixmap();
}

void LibraryGridViewController::thumbnailRead(const QString &key, const QImage &image, quint64 generation)
{
    if (generation != m_generation)
        return;
    m_loading.remove(key);
    // A failed read stores a null pixmap, so the cell keeps its black background and the file is
    // not read again until an update or eviction.
    m_thumbnails.insert(key, new QPixmap(QPixmap::fromImage(image)));
    if (isViewLoaded())
        gridView()->update();
}

void LibraryGridViewController::finishThumbnailLoads()
{
    m_readers->waitForDone();
    // Delivers the queued thumbnailRead calls before returning.
    QCoreApplication::sendPostedEvents();
}

ui::GridCell LibraryGridViewController::cellForItemAtIndex(ui::GridView *, int index)
{
    const auto item = LibraryGridLayout::itemAt(index, int(m_files.size()), m_device);
    ui::GridCell cell;
    if (item.isPhoto) {
        const QString name = PhotoName::fromFileName(m_files.value(item.photoIndex));
        cell.image = thumbnail(name, item.isOriginal);
        cell.enabled = true;
        cell.background = Qt::black;
    } else {
        cell.image = ui::BundleImage::pixmap(item.defaultImage, m_device);
        cell.enabled = false;
        cell.background = QColor::fromRgbF(0.8f, 0.8f, 0.8f);
    }
    return cell;
}

void LibraryGridViewController::didSelectItemAtIndex(int index)
{
    // Deselected first, so a touch on a default or out-of-range item also leaves nothing selected.
    gridView()->deselectItemAtIndex(index, false);
    if (index < 0 || index >= numberOfItemsInGridView(nullptr))
        return;
    const auto item = LibraryGridLayout::itemAt(index, int(m_files.size()), m_device);
    if (!item.isPhoto || !m_delegate || !m_delegate->answersDidTouchPhoto())
        return;
    // Set before the delegate call, so the delegate can already read isOriginal() while it handles
    // the touch.
    m_isOriginal = item.isOriginal;
    m_delegate->didTouchPhotoWithName(PhotoName::fromFileName(m_files.value(item.photoIndex)));
}

} // namespace velm
