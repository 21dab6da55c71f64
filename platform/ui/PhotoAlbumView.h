#pragma once
// The photo album: the photos of one folder as a grid of square thumbnails, newest first,
// under a bar with a cancel button, the folder's name and a button to browse to another
// folder. Thumbnails are decoded when they first come into view, at thumbnail size; a file
// whose header promises more than Image::kMaxPixels is shown as a blank tile and never
// decoded.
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
    // Side of a thumbnail tile, in points.
    static constexpr int kTileSide = 76;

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

signals:
    void picked(const QString &path);
    void cancelled();
    void folderChanged(const QString &folder);

private:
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
