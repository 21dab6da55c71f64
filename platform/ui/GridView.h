#pragma once
// A vertically scrolling grid of image cells, laid out in rows across its width: each item
// takes a grid cell of the portrait cell size; the item's own cell (the item size) is centred
// across its grid cell and sits at its top edge. The columns are centred in the view.
//
// Scrolling follows the phone's scroll view: contentOffset is the content point shown at the
// view's top-left; with a top inset I it ranges over [-I, max(-I, contentHeight - viewHeight)].
// A drag scrolls; a touch that does not move selects the item under it (didSelectItemAtIndex);
// an enabled item is drawn at half opacity while pressed.
//
// Items are drawn from the data source on every paint; the data source caches what it must.
//
// Thread safety: main thread only.
#include "Animator.h"

#include <QPixmap>
#include <QPointF>
#include <QWidget>

namespace velm::ui {

class GridView;

struct GridCell {
    QPixmap image;
    bool enabled = true;
    QColor background = Qt::black;
};

class GridViewDataSource {
public:
    virtual ~GridViewDataSource() = default;
    virtual int numberOfItemsInGridView(GridView *grid) = 0;
    virtual GridCell cellForItemAtIndex(GridView *grid, int index) = 0;
};

class GridView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPointF contentOffset READ contentOffset WRITE setContentOffsetNow)
public:
    explicit GridView(QWidget *parent = nullptr);

    void setDataSource(GridViewDataSource *source) { m_source = source; }
    void setGridCellSize(const QSizeF &size);
    QSizeF gridCellSize() const { return m_gridCell; }
    void setItemSize(const QSizeF &size);
    QSizeF itemSize() const { return m_itemSize; }
    void setContentInsetTop(double inset);
    double contentInsetTop() const { return m_insetTop; }

    // Asks the data source for the number of items again and redraws.
    void reloadData();
    int numberOfItems() const { return m_count; }
    int numberOfColumns() const;
    // Width: the view's; height: rows times the grid cell height.
    QSizeF contentSize() const;

    QPointF contentOffset() const { return m_offset; }
    // Clamped to the scroll range; animated over 0.3 s.
    void setContentOffset(const QPointF &offset, bool animated);
    // Scrolls the least distance that shows the whole rectangle (content coordinates).
    void scrollRectToVisible(const QRectF &rect, bool animated);
    bool isScrollAnimating() const { return Animator::isRunning(m_scroll); }

    // The item's own cell in content coordinates.
    QRectF itemRect(int index) const;
    // The item under a point of the view, or -1.
    int indexAt(const QPointF &viewPoint) const;

    int selectedIndex() const { return m_selected; }
    void selectItemAtIndex(int index);
    void deselectItemAtIndex(int index, bool animated);
    int highlightedIndex() const { return m_pressed; }

signals:
    void didSelectItemAtIndex(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setContentOffsetNow(const QPointF &offset);
    QPointF clamped(const QPointF &offset) const;

    GridViewDataSource *m_source = nullptr;
    QSizeF m_gridCell{122, 175};
    QSizeF m_itemSize{110, 165};
    double m_insetTop = 0;
    int m_count = 0;
    QPointF m_offset;
    Animator::Id m_scroll = 0;
    int m_selected = -1;
    int m_pressed = -1;
    int m_touched = -1;  // the item under the touch, highlighted or not
    bool m_dragging = false;
    QPointF m_pressPoint;
    QPointF m_pressOffset;
};

} // namespace velm::ui
