/*
 * Implements the scrolling grid. The columns, content size, item rectangles, hit tests and clamped
 * offset are all worked out on each call from the view width, the grid cell size and the item
 * count. The offset m_offset changes either at once or through the Animator on the contentOffset
 * property, and a new scroll or a press cancels a running animation. Press, move and release share
 * m_pressPoint, m_pressOffset, m_touched and m_dragging to tell a drag from a tap. A tap ending on
 * the item it began on selects that item and emits didSelectItemAtIndex.
 */
#include "GridView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace velm::ui {

namespace {
// A touch that moves farther than this is a drag, not a selection.
constexpr double kDragThreshold = 6.0;
} // namespace

GridView::GridView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void GridView::setGridCellSize(const QSizeF &size)
{
    m_gridCell = size;
    update();
}

void GridView::setItemSize(const QSizeF &size)
{
    m_itemSize = size;
    update();
}

void GridView::setContentInsetTop(double inset)
{
    // A view scrolled to its top stays at the top: at inset 20 and offset -20, a new inset of 64
    // moves the offset to -64.
    const bool atTop = m_offset.y() <= -m_insetTop;
    m_insetTop = inset;
    if (atTop)
        m_offset.setY(-inset);
    m_offset = clamped(m_offset);
    update();
}

void GridView::reloadData()
{
    // A negative count from the data source counts as zero; the press is dropped and a selection
    // past the new end is cleared.
    m_count = m_source ? std::max(0, m_source->numberOfItemsInGridView(this)) : 0;
    m_pressed = -1;
    if (m_selected >= m_count)
        m_selected = -1;
    update();
}

int GridView::numberOfColumns() const
{
    if (m_gridCell.width() <= 0)
        return 1;
    // Example: a 375-wide view with 122-wide cells fits 3 columns, and a view narrower than one
    // cell still gets 1.
    return std::max(1, int(std::floor(width() / m_gridCell.width())));
}

QSizeF GridView::contentSize() const
{
    const int cols = numberOfColumns();
    // Rows round up: 7 items in 3 columns make 3 rows, 525 points high with the default 175-point
    // cells.
    const int rows = (m_count + cols - 1) / cols;
    return QSizeF(width(), rows * m_gridCell.height());
}

QPointF GridView::clamped(const QPointF &offset) const
{
    const double minY = -m_insetTop;
    // Content shorter than the view leaves a single allowed offset, -inset.
    const double maxY = std::max(minY, contentSize().height() - height());
    return QPointF(0, std::clamp(offset.y(), minY, maxY));
}

void GridView::setContentOffsetNow(const QPointF &offset)
{
    m_offset = offset;
    update();
}

void GridView::setContentOffset(const QPointF &offset, bool animated)
{
    // A running animation is cancelled first so its later frames cannot overwrite the new offset.
    if (m_scroll) {
        Animator::cancel(m_scroll);
        m_scroll = 0;
    }
    const QPointF target = clamped(offset);
    if (!animated) {
        setContentOffsetNow(target);
        return;
    }
    AnimationOptions options;
    options.duration = 0.3;
    options.curve = Curve::EaseInOut;
    // The Animator writes through setContentOffsetNow, which does not clamp, so the target is
    // clamped once beforehand.
    m_scroll = Animator::animate(this, "contentOffset", target, options);
}

void GridView::scrollRectToVisible(const QRectF &rect, bool animated)
{
    double y = m_offset.y();
    // Example: at offset 100 a 400-high view shows 100 to 500. A rect from 520 to 600 moves the
    // offset to 200, one from 50 to 90 moves it to 50, and a rect already shown leaves it alone.
    if (rect.top() < y)
        y = rect.top();
    else if (rect.bottom() > y + height())
        y = rect.bottom() - height();
    setContentOffset(QPointF(0, y), animated);
}

QRectF GridView::itemRect(int index) const
{
    const int cols = numberOfColumns();
    // Example: 375 wide with 3 columns of 122 leaves 4.5 points at each side; a 110-wide item sits
    // 6 points into its cell, so column 0 starts at 10.5, floored to 10.
    const double left = (width() - cols * m_gridCell.width()) / 2.0;
    const int row = index / cols, col = index % cols;
    const double x = left + col * m_gridCell.width() + (m_gridCell.width() - m_itemSize.width()) / 2.0;
    return QRectF(std::floor(x), row * m_gridCell.height(), m_itemSize.width(), m_itemSize.height());
}

int GridView::indexAt(const QPointF &viewPoint) const
{
    const QPointF p = viewPoint + m_offset;
    const int cols = numberOfColumns();
    if (p.y() < 0 || m_gridCell.height() <= 0)
        return -1;
    // Only the row under the point is searched; a point in a gap between items or past the last
    // item gives -1.
    const int row = int(p.y() / m_gridCell.height());
    for (int col = 0; col < cols; ++col) {
        const int index = row * cols + col;
        if (index < m_count && itemRect(index).contains(p))
            return index;
    }
    return -1;
}

void GridView::selectItemAtIndex(int index)
{
    m_selected = index;
    update();
}

void GridView::deselectItemAtIndex(int index, bool animated)
{
    (void)animated;
    if (m_selected == index)
        m_selected = -1;
    if (m_pressed == index)
        m_pressed = -1;
    update();
}

void GridView::paintEvent(QPaintEvent *)
{
    if (!m_source || m_count == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int cols = numberOfColumns();
    // Only rows crossing the visible band are drawn, and painting stops at the first index past
    // the last item.
    const int firstRow = std::max(0, int(std::floor(m_offset.y() / m_gridCell.height())));
    const int lastRow = int(std::floor((m_offset.y() + height()) / m_gridCell.height()));
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = 0; col < cols; ++col) {
            const int index = row * cols + col;
            if (index >= m_count)
                return;
            const GridCell cell = m_source->cellForItemAtIndex(this, index);
            const QRectF r = itemRect(index).translated(-m_offset);
            // The highlight covers the pressed item and the selected one, but only when its cell
            // is enabled.
            const bool lit = cell.enabled && (index == m_pressed || index == m_selected);
            // Opacity is set for every cell so that a lit cell does not dim the cells drawn after
            // it.
            p.setOpacity(lit ? 0.5 : 1.0);
            p.fillRect(r, cell.background);
            if (!cell.image.isNull())
                p.drawPixmap(r, cell.image, QRectF(cell.image.rect()));
            if (lit) {
                // The selection glow: a soft white edge.
                p.setOpacity(0.8);
                p.setPen(QPen(QColor(255, 255, 255, 160), 3));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(1.5, 1.5, -1.5, -1.5));
            }
        }
    }
}

void GridView::mousePressEvent(QMouseEvent *event)
{
    if (m_scroll) {
        Animator::cancel(m_scroll);
        m_scroll = 0;
    }
    m_dragging = false;
    m_pressPoint = event->position();
    m_pressOffset = m_offset;
    const int index = indexAt(event->position());
    // A disabled item is still recorded in m_touched, so a tap can select it on release although
    // it is never highlighted.
    const bool enabled = index >= 0 && m_source && m_source->cellForItemAtIndex(this, index).enabled;
    m_pressed = enabled ? index : -1;
    m_touched = index;
    update();
}

void GridView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF delta = event->position() - m_pressPoint;
    // The threshold uses the sum of both axis distances: 4 down and 3 across (7) starts a drag,
    // though only vertical motion scrolls.
    if (!m_dragging && std::abs(delta.y()) + std::abs(delta.x()) > kDragThreshold) {
        m_dragging = true;
        m_pressed = -1;
    }
    if (m_dragging)
        setContentOffsetNow(clamped(m_pressOffset - QPointF(0, delta.y())));
}

void GridView::mouseReleaseEvent(QMouseEvent *event)
{
    const int touched = m_touched;
    m_touched = -1;
    m_pressed = -1;
    update();
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    // A tap selects only when it ends on the same item it began on.
    if (touched >= 0 && indexAt(event->position()) == touched) {
        m_selected = touched;
        emit didSelectItemAtIndex(touched);
    }
}

void GridView::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    // Touchpad pixel deltas are used as they are; one wheel notch of angle delta 120 scrolls 60
    // points.
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 60.0;
    setContentOffset(m_offset - QPointF(0, dy), false);
    event->accept();
}

void GridView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Re-clamped because a width change alters the column count and so the content height.
    m_offset = clamped(m_offset);
}

} // namespace velm::ui
