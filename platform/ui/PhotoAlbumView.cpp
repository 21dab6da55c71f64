#include "PhotoAlbumView.h"

#include "Image.h"
#include "KeyCommands.h"
#include "StringTable.h"

#include <QEvent>
#include <QAbstractListModel>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QThreadPool>
#include <QApplication>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

namespace velm::ui {

namespace {

const QStringList kPhotoPatterns = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                    QStringLiteral("*.webp"), QStringLiteral("*.bmp"), QStringLiteral("*.gif"),
                                    QStringLiteral("*.tif"), QStringLiteral("*.tiff")};

// The mark of a photo that cannot be shown: a picture frame torn across, on the tile's colour.
void drawBrokenImageMark(QImage &tile)
{
    const double side = tile.width() / tile.devicePixelRatio();
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    const double m = side * 0.28, w = side - 2 * m, h = w * 0.8, top = (side - h) / 2;
    const QColor ink(150, 140, 128);
    QPen pen(ink, std::max(1.0, side / 40.0));
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // The two halves of the frame, parted by a zigzag tear.
    const double tearX = m + w * 0.55;
    QPolygonF tear;
    for (int i = 0; i <= 4; ++i)
        tear << QPointF(tearX + ((i % 2) ? w * 0.08 : -w * 0.08), top + h * i / 4.0);
    QPolygonF left;
    left << QPointF(tearX - w * 0.08, top) << QPointF(m, top) << QPointF(m, top + h) << tear.last();
    for (int i = tear.size() - 1; i >= 0; --i)
        left << tear.at(i);
    QPolygonF right;
    const QPointF shift(w * 0.07, -h * 0.05);
    right << tear.first() + shift << QPointF(m + w, top) + shift << QPointF(m + w, top + h) + shift << tear.last() + shift;
    for (int i = tear.size() - 1; i >= 0; --i)
        right << tear.at(i) + shift;
    p.setBrush(QColor(70, 64, 60));
    p.drawPolygon(left);
    p.drawPolygon(right);
    // A hill and a sun in the left half, as on a picture.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(m + w * 0.22, top + h * 0.3), w * 0.08, w * 0.08);
    QPolygonF hill;
    hill << QPointF(m + w * 0.06, top + h * 0.9) << QPointF(m + w * 0.26, top + h * 0.55) << QPointF(m + w * 0.44, top + h * 0.9);
    p.drawPolygon(hill);
}

const QColor kTileColour(44, 40, 38);

// A square thumbnail cut from the middle of the photo, upright; the broken-image mark for files
// that cannot (or must not) be decoded. Any thread: it is made on a worker thread.
QImage thumbnail(const QString &path, int sidePixels, double ratio)
{
    QImage tile(sidePixels, sidePixels, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    tile.fill(kTileColour);
    // Read like any picked photo: by content, size-guarded, regular files only.
    const QImage image = Image::loadCovering(path, sidePixels, nullptr).bitmap();
    if (image.isNull()) {
        drawBrokenImageMark(tile);
        return tile;
    }
    QPainter p(&tile);
    p.scale(1.0 / ratio, 1.0 / ratio);
    p.drawImage(QPointF((sidePixels - image.width()) / 2.0, (sidePixels - image.height()) / 2.0), image);
    return tile;
}

} // namespace

// The thread that makes every album's thumbnails, one at a time: a thumbnail read holds the
// photo's file and a decode of it, hundreds of megabytes for a large photo, so the album never
// holds more than one of them. Owned by the application, which waits for it as it ends.
QThreadPool *thumbnailThread()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(qApp);
        pool->setMaxThreadCount(1);
    }
    return pool;
}

class AlbumModel : public QAbstractListModel {
public:
    explicit AlbumModel(QObject *parent) : QAbstractListModel(parent) {}
    ~AlbumModel() override { m_current->store(0); }

    void setPaths(const QStringList &paths)
    {
        beginResetModel();
        m_paths = paths;
        forgetThumbnails();
        endResetModel();
    }
    const QStringList &paths() const { return m_paths; }
    // The thumbnails' side in points and the screen's pixels per point; the thumbnails made
    // so far are made again when either changes.
    void setTileSize(int sidePoints, double ratio)
    {
        if (sidePoints == m_side && ratio == m_ratio)
            return;
        beginResetModel();
        m_side = sidePoints;
        m_ratio = ratio;
        forgetThumbnails();
        endResetModel();
    }
    // While paused (a picked photo is being read behind the overlay) no thumbnail starts: the
    // ones waiting are dropped and asked for again on resuming. One already being read ends.
    void setPaused(bool paused)
    {
        if (paused == m_paused)
            return;
        m_paused = paused;
        m_current->store(paused ? 0 : m_generation);
        m_loading.clear();
        if (!paused && !m_paths.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_paths.size()) - 1, 0), {Qt::DecorationRole});
    }

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_paths.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_paths.size())
            return {};
        if (role == Qt::ToolTipRole)
            return QFileInfo(m_paths.at(index.row())).fileName();
        if (role != Qt::DecorationRole)
            return {};
        // Decoded only when the view asks, that is when the tile comes into view, and on the
        // thumbnail thread: a plain tile stands in until the thumbnail is ready.
        const int row = index.row();
        auto it = m_cache.find(row);
        if (it != m_cache.end())
            return it.value();
        const int side = std::max(1, int(m_side * m_ratio + 0.5));
        if (!m_paused && !m_loading.contains(row)) {
            m_loading.insert(row);
            QPointer<AlbumModel> self(const_cast<AlbumModel *>(this));
            const QString path = m_paths.at(row);
            const double ratio = m_ratio;
            const quint64 generation = m_generation;
            std::shared_ptr<std::atomic<quint64>> current = m_current;
            thumbnailThread()->start([self, current, path, side, ratio, generation, row] {
                // A thumbnail of an album that has gone, been paused or remade is not read.
                if (current->load() != generation)
                    return;
                const QImage tile = thumbnail(path, side, ratio);
                QMetaObject::invokeMethod(qApp, [self, tile, generation, row] {
                    if (self)
                        self->thumbnailReady(row, tile, generation);
                }, Qt::QueuedConnection);
            });
        }
        QPixmap placeholder(side, side);
        placeholder.setDevicePixelRatio(m_ratio);
        placeholder.fill(kTileColour);
        return placeholder;
    }

    void thumbnailReady(int row, const QImage &tile, quint64 generation)
    {
        if (generation != m_generation || row >= m_paths.size())
            return;
        m_loading.remove(row);
        m_cache.insert(row, QPixmap::fromImage(tile));
        const QModelIndex i = index(row, 0);
        emit dataChanged(i, i, {Qt::DecorationRole});
    }

private:
    void forgetThumbnails()
    {
        m_cache.clear();
        m_loading.clear();
        ++m_generation;
        m_current->store(m_paused ? 0 : m_generation);
    }

    QStringList m_paths;
    mutable QHash<int, QPixmap> m_cache;
    mutable QSet<int> m_loading;
    quint64 m_generation = 1;
    // The generation whose thumbnails may still be read (0: none), shared with the queued reads.
    std::shared_ptr<std::atomic<quint64>> m_current = std::make_shared<std::atomic<quint64>>(1);
    bool m_paused = false;
    int m_side = PhotoAlbumView::kMinTileSide;
    double m_ratio = 1.0;
};

PhotoAlbumView::PhotoAlbumView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PhotoAlbum"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setFixedHeight(44);
    m_bar->setAutoFillBackground(true);
    auto *barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(6, 0, 6, 0);
    m_cancel = new QPushButton(StringTable::text(QStringLiteral("cancel")), m_bar);
    m_browse = new QPushButton(StringTable::text(QStringLiteral("album other folder")), m_bar);
    m_title = new QLabel(m_bar);
    m_title->setTextFormat(Qt::PlainText);  // folder names are data, never markup
    m_title->setAlignment(Qt::AlignCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    for (QPushButton *b : {m_cancel, m_browse}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
    }
    barLayout->addWidget(m_cancel);
    barLayout->addWidget(m_title, 1);
    barLayout->addWidget(m_browse);
    layout->addWidget(m_bar);

    m_model = new AlbumModel(this);
    m_list = new QListView(this);
    m_list->setViewMode(QListView::IconMode);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(true);
    // Scrolled with the wheel: no scroll bar takes a column's room.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(0);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView { background: black; }"));
    m_list->setModel(m_model);
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_list, 1);

    m_empty = new QLabel(StringTable::text(QStringLiteral("album empty")), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(20, 0, 20, 0);
    m_empty->setStyleSheet(QStringLiteral("color: #bbb; background: black;"));
    m_empty->hide();
    layout->addWidget(m_empty, 1);

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &i) { pick(i.row()); });
    connect(m_cancel, &QPushButton::clicked, this, &PhotoAlbumView::cancelled);
    KeyCommands::setEscapeButton(m_cancel);
    connect(m_browse, &QPushButton::clicked, this, &PhotoAlbumView::browse);
    setBarTint(QColor(202, 177, 114));
}

PhotoAlbumView::~PhotoAlbumView() = default;

void PhotoAlbumView::setFolder(const QString &folder)
{
    m_folder = folder;
    m_title->setText(QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName());
    QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList(kPhotoPatterns, QDir::Files | QDir::Readable, QDir::Time | QDir::IgnoreCase);
    QStringList paths;
    for (const QFileInfo &f : files)
        paths.append(f.absoluteFilePath());
    m_model->setPaths(paths);
    layoutTiles();
    m_empty->setVisible(paths.isEmpty());
    m_list->setVisible(!paths.isEmpty());
}

int PhotoAlbumView::columnsForWidth(int width)
{
    return std::max(kMinColumns, (width - 1) / (kMinTileSide + kTileGap));
}

void PhotoAlbumView::layoutTiles()
{
    // The columns share the whole width: cells of equal width, the thumbnail centred in its cell
    // with kTileGap between two thumbnails. The list wraps a row whose cells would reach its last
    // pixel column, so the cells share the width less one point.
    const int width = m_list->viewport()->width();
    if (width <= 1)
        return;
    const int columns = columnsForWidth(width);
    const int cell = (width - 1) / columns;
    m_list->setGridSize(QSize(cell, cell));
    m_list->setIconSize(QSize(cell - kTileGap, cell - kTileGap));
    m_model->setTileSize(cell - kTileGap, devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0);
}

int PhotoAlbumView::tileSide() const
{
    return m_list->iconSize().width();
}

void PhotoAlbumView::changeEvent(QEvent *event)
{
    // The picker turns the album off while the photo picked from it is read.
    if (event->type() == QEvent::EnabledChange)
        m_model->setPaused(!isEnabled());
    QWidget::changeEvent(event);
}

bool PhotoAlbumView::eventFilter(QObject *watched, QEvent *event)
{
    // The list's own width is known only once it has been laid out and shown.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        layoutTiles();
    return QWidget::eventFilter(watched, event);
}

QStringList PhotoAlbumView::photoPaths() const
{
    return m_model->paths();
}

void PhotoAlbumView::setBarTint(const QColor &colour)
{
    QPalette pal = m_bar->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, colour.lightness() > 140 ? QColor(40, 24, 16) : Qt::white);
    m_bar->setPalette(pal);
    m_title->setPalette(pal);
}

void PhotoAlbumView::pick(int index)
{
    const QStringList &paths = m_model->paths();
    if (index >= 0 && index < paths.size())
        emit picked(paths.at(index));
}

void PhotoAlbumView::browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, StringTable::text(QStringLiteral("album other folder")),
                                                             m_folder);
    if (chosen.isEmpty())
        return;
    setFolder(chosen);
    emit folderChanged(chosen);
}

} // namespace velm::ui
