#include "PhotoAlbumView.h"

#include "Image.h"
#include "StringTable.h"

#include <QAbstractListModel>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm::ui {

namespace {

const QStringList kPhotoPatterns = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                    QStringLiteral("*.webp"), QStringLiteral("*.bmp"), QStringLiteral("*.gif"),
                                    QStringLiteral("*.tif"), QStringLiteral("*.tiff")};

// A square thumbnail cut from the middle of the photo, upright; a blank tile for files that
// cannot (or must not) be decoded.
QPixmap thumbnail(const QString &path, int sidePixels)
{
    QPixmap tile(sidePixels, sidePixels);
    tile.fill(QColor(44, 40, 38));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > Image::kMaxPixels)
        return tile;
    reader.setScaledSize(size.scaled(sidePixels, sidePixels, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return tile;
    QPainter p(&tile);
    p.drawImage(QPointF((sidePixels - image.width()) / 2.0, (sidePixels - image.height()) / 2.0), image);
    return tile;
}

} // namespace

class AlbumModel : public QAbstractListModel {
public:
    explicit AlbumModel(QObject *parent) : QAbstractListModel(parent) {}

    void setPaths(const QStringList &paths)
    {
        beginResetModel();
        m_paths = paths;
        m_cache.clear();
        endResetModel();
    }
    const QStringList &paths() const { return m_paths; }
    void setPixelRatio(double ratio) { m_ratio = ratio; }

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_paths.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_paths.size())
            return {};
        if (role == Qt::ToolTipRole)
            return QFileInfo(m_paths.at(index.row())).fileName();
        if (role != Qt::DecorationRole)
            return {};
        // Decoded only when the view asks, that is when the tile comes into view.
        auto it = m_cache.find(index.row());
        if (it == m_cache.end()) {
            const int side = int(PhotoAlbumView::kTileSide * m_ratio + 0.5);
            QPixmap pm = thumbnail(m_paths.at(index.row()), side);
            pm.setDevicePixelRatio(m_ratio);
            it = m_cache.insert(index.row(), pm);
        }
        return it.value();
    }

private:
    QStringList m_paths;
    mutable QHash<int, QPixmap> m_cache;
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
    m_list->setIconSize(QSize(kTileSide, kTileSide));
    m_list->setGridSize(QSize(kTileSide + 4, kTileSide + 4));
    // Scrolled with the wheel: no scroll bar takes a column's room.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(0);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView { background: black; }"));
    m_list->setModel(m_model);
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
    m_model->setPixelRatio(devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0);
    m_model->setPaths(paths);
    m_empty->setVisible(paths.isEmpty());
    m_list->setVisible(!paths.isEmpty());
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
