/*
 * Shows one album's photos as a grid and hands a chosen one to the browser's delegate. The
 * controller is the grid's own data source: it reports one item per entry and gives each cell its
 * cached thumbnail or the bundle placeholder. Thumbnails load one by one through the image cache,
 * each stored by its index, and every arrival reloads the grid. A pick shows the browser's HUD,
 * downloads the full picture and either passes it to the delegate or shows an error alert;
 * m_downloading lets only one download run at a time.
 */
#include "FacebookAlbumViewController.h"

#include "AlertView.h"
#include "BundleImage.h"
#include "FacebookPhotoBrowser.h"
#include "ImageCache.h"
#include "SocialThumbnail.h"
#include "SocialTitleBar.h"
#include "StringTable.h"

#include <QLabel>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velm {

FacebookAlbumViewController::FacebookAlbumViewController(QList<Entry> photos) : m_photos(std::move(photos)) {}

QWidget *FacebookAlbumViewController::loadView()
{
    auto *root = new QWidget;
    root->setStyleSheet(QStringLiteral("background: white;"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *back = new QPushButton(ui::StringTable::text(QStringLiteral("facebook photo browser title")));
    back->setObjectName(QStringLiteral("BackButton"));
    QWidget *bar = makeSocialTitleBar(m_title, back);
    // The back button pops only while the screen sits on a navigation stack; otherwise the tap
    // does nothing.
    connect(back, &QPushButton::clicked, this, [this] {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
    });
    m_grid = new ui::GridView;
    m_grid->setDataSource(this);
    m_grid->setGridCellSize(QSizeF(kCellSize, kCellSize));
    m_grid->setItemSize(QSizeF(kThumbnailSize, kThumbnailSize));
    m_grid->setContentInsetTop(2);
    connect(m_grid, &ui::GridView::didSelectItemAtIndex, this, &FacebookAlbumViewController::didSelectItemAtIndex);
    column->addWidget(bar);
    column->addWidget(m_grid, 1);
    // The grid is filled before any thumbnail arrives, so every photo shows the placeholder at
    // once.
    m_grid->reloadData();
    for (int i = 0; i < m_photos.size(); ++i) {
        // Each callback keeps its own index, so thumbnails may arrive in any order and still land
        // on their own cells.
        ImageCache::shared().load(m_photos[i].thumbnail, this, [this, i](const QImage &image) {
            // A failed thumbnail is skipped, and its cell keeps the placeholder.
            if (image.isNull())
                return;
            m_thumbnails.insert(i, QPixmap::fromImage(aspectFill(image, kThumbnailSize)));
            if (m_grid)
                m_grid->reloadData();
        });
    }
    return root;
}

int FacebookAlbumViewController::numberOfItemsInGridView(ui::GridView *grid)
{
    (void)grid;
    return int(m_photos.size());
}

ui::GridCell FacebookAlbumViewController::cellForItemAtIndex(ui::GridView *grid, int index)
{
    (void)grid;
    ui::GridCell cell;
    // value() gives a null pixmap for an index with no thumbnail yet, which selects the
    // placeholder below.
    cell.image = m_thumbnails.value(index);
    if (cell.image.isNull())
        cell.image = ui::BundleImage::pixmap(QStringLiteral("thumbnail_placeholder.png"));
    return cell;
}

void FacebookAlbumViewController::didSelectItemAtIndex(int index)
{
    // The cell is deselected even when the pick is ignored, so no cell stays highlighted.
    if (m_grid)
        m_grid->deselectItemAtIndex(index, false);
    // While a download runs, further taps are dropped rather than starting a second one.
    if (index < 0 || index >= m_photos.size() || m_downloading)
        return;
    auto *browser = qobject_cast<FacebookPhotoBrowser *>(navigationController());
    if (browser)
        browser->showHud(ui::StringTable::text(QStringLiteral("loading")));
    m_downloading = true;
    // No token: the full-size picture lives on another host. The download is this screen's and
    // dies with it, so a pick after Cancel never reaches the picker.
    SocialGraph(SocialConfig::current()).fetchImage(this, m_photos[index].source, [this](const QImage &image, const SocialGraph::Error &error) {
        // The flag is cleared before anything else, so the user can choose again after a failure.
        m_downloading = false;
        auto *b = qobject_cast<FacebookPhotoBrowser *>(navigationController());
        if (b)
            b->hideHud();
        if (image.isNull()) {
            auto *alert = new ui::AlertView(QStringLiteral("%1 %2").arg(ui::StringTable::text(QStringLiteral("error"))).arg(error.code),
                                            error.message, ui::StringTable::text(QStringLiteral("Cancel")), {});
            // The alert is kept in a QPointer for currentAlert(), which reads null once the alert
            // is gone.
            m_alert = alert;
            alert->present(view()->window());
            return;
        }
        // Without a browser or a delegate the downloaded picture is dropped.
        if (b && b->delegate())
            b->delegate()->facebookPhotoBrowserDidPickImage(b, image);
    });
}

} // namespace velm
