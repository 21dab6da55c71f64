#pragma once
// The filters panel: the screen's width by 140 points (more with two rows or more), a
// background picture stretched to the width, and one icon per filter of the list in display
// order (FilterList::sorted), laid out in rows:
//
//                     phone   tablet
//   icons per row       3        7
//   top margin         24       14      points
//   gap between icons  10       10
//   row pitch         125      125
//
// The rows start at x = (width - (cols * 94 + (cols - 1) * 10)) / 2 with cols = min(count,
// icons per row); with two rows or more the panel is (last row + 1) * 125 + 20 high.
//
// Touches: a press on an icon marks it touched; a release inside the same icon chooses it
// (enabled and unlocked: selected and reported; locked: the locked alert); a release anywhere
// else chooses nothing. Every release or cancel clears the touched mark.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"
#include "FilterList.h"
#include "ResultScreenServices.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace velm {

namespace ui {
class ImageView;
}
class VelmFiltersIcon;

class VelmFiltersView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 140;
    static constexpr int kGap = 10;
    static constexpr int kRowPitch = 125;
    static constexpr int kBottomMargin = 20;

    struct Layout {
        QList<QRect> icons;  // in the panel, in display order
        int height = kHeight;
    };
    // Where count icons go on a panel of the device's screen width.
    static Layout layout(int count, const DeviceProfile &device);
    static int iconsPerRow(const DeviceProfile &device) { return device.isTablet() ? 7 : 3; }
    static int topMargin(const DeviceProfile &device) { return device.isTablet() ? 14 : 24; }

    // The panel for a list (in list order; the panel sorts it); didSelect receives each choice.
    VelmFiltersView(const QList<FilterEntry> &entries, const DeviceProfile &device,
                    std::function<void(int filterId)> didSelect, QWidget *parent = nullptr);
    ~VelmFiltersView() override;

    // The id of the first filter of the bundle's list marked new; -1 when none is.
    static int getNewFilterId();

    void setFilterSelectedWithId(int filterId);
    // -1 clears every touched mark.
    void setFilterTouchedWithId(int filterId);
    void startActivityOnFilter(int filterId);
    void stopActivity();

    const QList<VelmFiltersIcon *> &iconsArray() const { return m_icons; }
    ui::ImageView *background() const { return m_background; }

    // The panel the result screen owns, for the bundle's list.
    static std::unique_ptr<ResultFiltersPanel> makePanel(std::function<void(int filterId)> didSelect);
    // The same for a given list (tests).
    static std::unique_ptr<ResultFiltersPanel> makePanel(const QList<FilterEntry> &entries,
                                                         std::function<void(int filterId)> didSelect);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    VelmFiltersIcon *iconAt(QPointF pos) const;

    DeviceProfile m_device;
    std::function<void(int)> m_didSelect;
    QList<VelmFiltersIcon *> m_icons;
    ui::ImageView *m_background = nullptr;
    QPointer<VelmFiltersIcon> m_touchBegan;
};

} // namespace velm
