#pragma once
// The photo album: the photos of one folder as a grid of square thumbnails, newest first,
// under a bar with a cancel button, the folder's name and a button to browse to another
// folder. The thumbnails fill the width: at least four a row (a phone's 320 points, or a
// tablet's popover), more on wider screens where each can stay at least kMinTileSide.
// Thumbnails are decoded when they first come into view, at thumbnail size, one at a time on a
// thread of their own (a large photo's file and decode take hundreds of megabytes); none starts
// while the album is disabled (a photo picked from it is being read). A file that cannot be
// read, or whose header promises more than Image::kMaxPixels (never decoded), shows a
// broken-image mark.
//
// Thread safety: main thread only.
#include <QColor>
#include <QStringList>
#include <QWidget>

class QLabel;
class QListView;
class QPushButton;

namespace velm::ui {

class AlbumModel;

class PhotoAlbumView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinColumns = 4;
    static constexpr int kMinTileSide = 76;  // points
    static constexpr int kTileGap = 4;       // points between two thumbnails
    // Thumbnails a row in a list of that width (points): as many cells of kMinTileSide plus
    // kTileGap as fit, at least kMinColumns.
    static int columnsForWidth(int width);
    // The thumbnails' side now, in points.
    int tileSide() const;

    explicit PhotoAlbumView(QWidget *parent = nullptr);
    ~PhotoAlbumView() override;

    // Lists the photos of a folder (files that Qt can read as images, by extension).
    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }
    QStringList photoPaths() const;
    void setBarTint(const QColor &colour);

    // A touch on the thumbnail at index.
    void pick(int index);
    // Asks the user for another folder (a folder dialog).
    void browse();

    QListView *listView() const { return m_list; }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void picked(const QString &path);
    void cancelled();
    void folderChanged(const QString &folder);

private:
    void layoutTiles();
    QString m_folder;
    QWidget *m_bar = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_browse = nullptr;
    QListView *m_list = nullptr;
    AlbumModel *m_model = nullptr;
};

} // namespace velm::ui
