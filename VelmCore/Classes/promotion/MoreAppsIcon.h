#pragma once
// One application of the more-apps panel: a 55 × 55 point icon over its background image, the
// application's name under it and, for an application that is not installed, a "free" or "new"
// ribbon. A touch that begins and ends on the icon opens the application by its URL scheme when
// installed, else its store page (through UrlOpener's checks); one that nothing opened is told
// in the "link not opened" alert (ui::LinkOpener). An icon without infos is an inert placeholder
// showing only the background.
//
// The widget is 75 × 80 points so that the caption (10 points wider on each side) is not cut:
// the icon square is iconRect() inside it; placeAt() puts that square at a point of the parent.
//
// Thread safety: main thread only.
#include "MoreAppsChecker.h"

#include <QColor>
#include <QWidget>
#include <optional>

namespace velm {

namespace ui {
class ImageView;
}

class MoreAppsIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr double kIconSize = 55.0;
    static constexpr double kBadgeSize = 35.0;

    MoreAppsIcon(const std::optional<MoreApp> &infos, bool installed, QWidget *parent = nullptr);

    // The icon square in the widget.
    static QRect iconRect() { return QRect(10, 0, 55, 55); }
    // Moves the widget so that the icon square's top-left corner is at point (parent's
    // coordinates).
    void placeAt(const QPointF &point);

    // Adds the badge when the icon is not installed and its entry is "free" or "new" ("free"
    // wins); the colours below (null: fixed colours) are set first.
    void checkFreeOrNew();

    const std::optional<MoreApp> &infos() const { return m_infos; }
    bool isInstalled() const { return m_isInstalled; }
    ui::ImageView *iconView() const { return m_iconView; }
    // The badge's text, empty without a badge.
    QString badgeText() const { return m_badgeText; }

    float newShadowOpacity = 0.0f;
    float freeShadowOpacity = 0.0f;
    QColor newColorStart, newColorEnd, newTextColor;
    QColor freeColorStart, freeColorEnd, freeTextColor;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::optional<MoreApp> m_infos;
    bool m_isInstalled = false;
    ui::ImageView *m_iconView = nullptr;
    QString m_badgeText;
    bool m_pressed = false;
};

} // namespace velm
