/*
 * Builds the filters panel and handles its touches. The constructor sorts the entries with a test
 * of whether each app scheme is well formed and can be opened, places one icon per entry using
 * layout(), and adds badges. Icons let mouse events through, so the panel handles every press and
 * release itself: a press records the icon under the point, and a release inside that same icon
 * selects it or shows its locked message. OwnedPanel hands the panel to the result screen through
 * a QPointer, so calls made after the bottom bar has destroyed the panel do nothing.
 */
#include "VelmFiltersView.h"

#include "BundleImage.h"
#include "FiltersPanelServices.h"
#include "ImageView.h"
#include "VelmFiltersIcon.h"

#include <QMouseEvent>

namespace velm {

namespace {

// The result screen's owner of the panel: the panel itself lives in the bottom bar, which may
// be destroyed first.
class OwnedPanel : public ResultFiltersPanel {
public:
    explicit OwnedPanel(VelmFiltersView *panel) : m_panel(panel) {}
    // If the bottom bar already deleted the panel, the QPointer is null and deleting null does
    // nothing.
    ~OwnedPanel() override { delete m_panel.data(); }
    QWidget *view() override { return m_panel; }
    void setFilterSelectedWithId(int filterId) override
    {
        if (m_panel)
            m_panel->setFilterSelectedWithId(filterId);
    }
    void startActivityOnFilter(int filterId) override
    {
        if (m_panel)
            m_panel->startActivityOnFilter(filterId);
    }
    void stopActivity() override
    {
        if (m_panel)
            m_panel->stopActivity();
    }

private:
    QPointer<VelmFiltersView> m_panel;
};

} // namespace

// Example on a phone with 5 icons: columns are min(5, 3) = 3, icons 0 to 2 go on row 0 and icons 3
// and 4 on row 1 in columns 0 and 1, and the height becomes 2 * 125 + 20 = 270. Every row starts
// at the same startX, so a short last row is aligned to the left, not centred.
VelmFiltersView::Layout VelmFiltersView::layout(int count, const DeviceProfile &device)
{
    Layout out;
    const int width = int(device.screenPoints.width());
    const int perRow = iconsPerRow(device);
    // A negative count is treated as 0; with 0 icons the loop adds nothing and the height stays
    // kHeight.
    const int cols = std::min(std::max(count, 0), perRow);
    const int startX = (width - (cols * VelmFiltersIcon::kWidth + (cols - 1) * kGap)) / 2;
    int lastRow = 0;
    for (int i = 0; i < count; ++i) {
        const int column = i % perRow, row = i / perRow;
        lastRow = row;
        out.icons.append(QRect(startX + column * (VelmFiltersIcon::kWidth + kGap), topMargin(device) + row * kRowPitch,
                               VelmFiltersIcon::kWidth, VelmFiltersIcon::kHeight));
    }
    // A single row keeps the default kHeight.
    if (lastRow >= 1)
        out.height = (lastRow + 1) * kRowPitch + kBottomMargin;
    return out;
}

VelmFiltersView::VelmFiltersView(const QList<FilterEntry> &entries, const DeviceProfile &device,
                                 std::function<void(int)> didSelect, QWidget *parent)
    : QWidget(parent), m_device(device), m_didSelect(std::move(didSelect))
{
    setObjectName(QStringLiteral("FiltersPanel"));
    const int width = int(device.screenPoints.width());
    // The height starts at kHeight and is changed below only when the layout needs more rows.
    resize(width, kHeight);

    const QString backgroundName = device.isTablet() ? QStringLiteral("result-filters-background-ipad.jpg")
                                                     : QStringLiteral("result-filters-background.jpg");
    const QPixmap bg = ui::BundleImage::pixmap(backgroundName, device);
    m_background = new ui::ImageView(bg, this);
    m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The background is as tall as the picture in points; it is stretched to the panel's height
    // only when the panel grows.
    m_background->setGeometry(0, 0, width, ui::BundleImage::pointSizeOf(bg).height());

    InstalledApplications &installed = FiltersPanelServices::installedApplications();
    const QList<FilterEntry> sorted = FilterList::sorted(entries, [&installed](const QString &scheme) {
        return InstalledApplications::isWellFormedScheme(scheme) && installed.canOpenScheme(scheme);
    });
    const Layout places = layout(int(sorted.size()), device);
    const auto &ribbonFor = FiltersPanelServices::shared().ribbonForScheme;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        auto *icon = new VelmFiltersIcon(sorted[i], device, this);
        icon->setGeometry(places.icons[i]);
        // The panel sees every touch: the icon in which one began is found by its place.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Only entries with an app URL can get a ribbon, and a free badge wins over a new badge.
        if (ribbonFor && !sorted[i].appUrl.isEmpty()) {
            const FilterRibbon ribbon = ribbonFor(sorted[i].appUrl);
            if (!ribbon.freeBadge.isNull())
                icon->setFreeBadge(ribbon.freeBadge);
            else if (!ribbon.newBadge.isNull())
                icon->setNewBadge(ribbon.newBadge);
        }
        m_icons.append(icon);
    }
    if (places.height != kHeight) {
        resize(width, places.height);
        m_background->resize(width, places.height);
    }
    // Starts with filter id 0 selected, if any icon has that id.
    setFilterSelectedWithId(0);
}

VelmFiltersView::~VelmFiltersView() = default;

int VelmFiltersView::getNewFilterId()
{
    return FilterList::getNewFilterId(FilterList::bundleList());
}

void VelmFiltersView::setFilterSelectedWithId(int filterId)
{
    for (VelmFiltersIcon *icon : m_icons)
        icon->setSelected(icon->filterId() == filterId);
}

void VelmFiltersView::setFilterTouchedWithId(int filterId)
{
    for (VelmFiltersIcon *icon : m_icons) {
        // Icons that are not enabled keep their touched state, even when the id is -1.
        if (icon->enabled())
            icon->setTouched(icon->filterId() == filterId);
    }
}

void VelmFiltersView::startActivityOnFilter(int filterId)
{
    // Only the first icon with the id starts its activity.
    for (VelmFiltersIcon *icon : m_icons) {
        if (icon->filterId() == filterId) {
            icon->startActivity();
            return;
        }
    }
}

void VelmFiltersView::stopActivity()
{
    for (VelmFiltersIcon *icon : m_icons)
        icon->stopActivity();
}

// Icons are children of the panel, so their geometry and the event position are in the same
// coordinates; a point in a gap gives nullptr.
VelmFiltersIcon *VelmFiltersView::iconAt(QPointF pos) const
{
    for (VelmFiltersIcon *icon : m_icons) {
        if (QRectF(icon->geometry()).contains(pos))
            return icon;
    }
    return nullptr;
}

void VelmFiltersView::mousePressEvent(QMouseEvent *event)
{
    // A press in a gap leaves m_touchBegan null, so the following release chooses nothing.
    m_touchBegan = iconAt(event->position());
    if (m_touchBegan)
        setFilterTouchedWithId(m_touchBegan->filterId());
    event->accept();
}

void VelmFiltersView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The recorded icon is taken and cleared first, so a hide event or a new touch during the
    // callbacks below finds no stale icon.
    QPointer<VelmFiltersIcon> icon = std::exchange(m_touchBegan, nullptr);
    // The locked message or didSelect may destroy the panel; self is checked before the panel is
    // touched afterwards.
    QPointer<VelmFiltersView> self(this);
    // Released outside the icon it began on: nothing is chosen.
    if (icon && QRectF(icon->geometry()).contains(event->position())) {
        // Locked is checked before enabled, so a locked icon shows its message whatever its
        // enabled state.
        if (icon->isLocked()) {
            icon->displayLockedMessage();
        } else if (icon->enabled()) {
            const int id = icon->filterId();
            setFilterSelectedWithId(id);
            if (m_didSelect)
                m_didSelect(id);
        }
    }
    if (self)
        setFilterTouchedWithId(-1);
}

void VelmFiltersView::hideEvent(QHideEvent *event)
{
    // A touch cut short.
    m_touchBegan = nullptr;
    // Clears the touched mark that the lost release would have cleared.
    setFilterTouchedWithId(-1);
    QWidget::hideEvent(event);
}

std::unique_ptr<ResultFiltersPanel> VelmFiltersView::makePanel(std::function<void(int)> didSelect)
{
    return makePanel(FilterList::bundleList(), std::move(didSelect));
}

std::unique_ptr<ResultFiltersPanel> VelmFiltersView::makePanel(const QList<FilterEntry> &entries,
                                                               std::function<void(int)> didSelect)
{
    // The panel has no parent at first; the OwnedPanel deletes it when destroyed unless something
    // else deleted it first.
    return std::make_unique<OwnedPanel>(new VelmFiltersView(entries, DeviceProfile::current(), std::move(didSelect)));
}

} // namespace velm
