#pragma once
// One album's photos in a grid of 79-point cells holding 75-point thumbnails (the placeholder
// until a thumbnail arrives through the image cache). Choosing a photo downloads it at full
// size, without the session token, and hands it to the browser's delegate; a failed download
// shows the error alert and the user may choose again.
//
// Thread safety: main thread only.
#include "GridView.h"
#include "AlertView.h"
#include "SocialGraph.h"
#include "ViewController.h"

#include <QHash>
#include <QPointer>
#include <QUrl>

class QLabel;

namespace velm {


class FacebookAlbumViewController : public ui::ViewController, public ui::GridViewDataSource {
    Q_OBJECT
public:
    static constexpr int kCellSize = 79;
    static constexpr int kThumbnailSize = 75;
    struct Entry {
        QUrl thumbnail;
        QUrl source;
    };

    explicit FacebookAlbumViewController(QList<Entry> photos);
    void setTitle(const QString &title) { m_title = title; }
    const QString &title() const { return m_title; }

    QWidget *loadView() override;

    int numberOfItemsInGridView(ui::GridView *grid) override;
    ui::GridCell cellForItemAtIndex(ui::GridView *grid, int index) override;
    void didSelectItemAtIndex(int index);

    const QList<Entry> &photos() const { return m_photos; }
    ui::AlertView *currentAlert() const { return m_alert; }

private:
    QList<Entry> m_photos;
    QString m_title;
    QHash<int, QPixmap> m_thumbnails;
    ui::GridView *m_grid = nullptr;
    QPointer<ui::AlertView> m_alert;
    bool m_downloading = false;
};

} // namespace velm
