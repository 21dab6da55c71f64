#pragma once
// One filter of the filters panel, 94 x 110 points: a rounded frame (solid, or dashed while
// the filter is locked), the filter's picture (85 x 85 points at y 5) or, while locked, its
// sibling application's icon (57 x 57 at y 15), with a soft shadow, and the caption below.
// Selected, touched (pressed), disabled and computing (a small white spinner) change how it
// draws. A locked icon may carry the application list's "free" or "new" ribbon at its corner.
//
// Whether it is locked is tested on creation and again each time the application becomes
// active; a touch uses the last tested value.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"
#include "FilterList.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace velm {

class SmallSpinner;

class VelmFiltersIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 94;
    static constexpr int kHeight = 110;
    static constexpr int kCornerRadius = 8;

    explicit VelmFiltersIcon(const FilterEntry &infos, const DeviceProfile &device = DeviceProfile::current(),
                             QWidget *parent = nullptr);
    ~VelmFiltersIcon() override;

    const FilterEntry &infos() const { return m_infos; }
    int filterId() const { return m_infos.id; }
    bool enabled() const { return m_infos.enabled; }
    bool isLocked() const { return m_isLocked; }
    bool isSelected() const { return m_selected; }
    bool isTouched() const { return m_touched; }
    bool hasActivity() const { return m_activity; }

    // The installed test: without "appUrl" never locked; otherwise locked while its
    // application cannot be opened. Redraws when the answer changes.
    void checkAvailability();
    void setSelected(bool selected);
    void setTouched(bool touched);
    void startActivity();
    void stopActivity();
    // The ribbons (only a locked icon shows one: free first, else new).
    void setFreeBadge(const QPixmap &badge);
    void setNewBadge(const QPixmap &badge);
    QPixmap freeBadge() const { return m_freeBadge; }
    QPixmap newBadge() const { return m_newBadge; }

    // The locked alert: the application's name in the title, its message, "cancel" and, when
    // the entry has a web store address, the store button that opens it.
    void displayLockedMessage();
    void alertClickedButtonAtIndex(int index);

    // The spinner while it runs (null otherwise).
    QWidget *activityIndicator() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The picture drawn now: the sibling's icon while locked, else the filter's own.
    QPixmap picture() const;

    FilterEntry m_infos;
    DeviceProfile m_device;
    bool m_isLocked = false;
    bool m_selected = false;
    bool m_touched = false;
    bool m_activity = false;
    QPixmap m_freeBadge;
    QPixmap m_newBadge;
    QPointer<SmallSpinner> m_spinner;
};

} // namespace velm
