#pragma once
// The more-apps corner button: an 80 × 80 point view whose lower-right half is a triangle with
// a colour gradient, a diagonal title and a soft shade. It owns a MoreAppsChecker and stays
// hidden until the checker reports an enabled list; it then renders its image and slides it
// in from the lower right over 1 s. A press inside the triangle darkens it; a release inside
// opens the more-apps panel over the button's parent. The upper-left half takes touches and
// does nothing with them.
//
//   auto *button = new MoreAppsButton(homeView);
//   button->move(...);          // lower-right corner on the area's lower-right corner
//   button->check();            // on every appearance and activation
//
// Thread safety: main thread only.
#include "MoreAppsChecker.h"
#include "MoreAppsPannel.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace velm {

class MoreAppsButton : public QWidget, public MoreAppsCheckerDelegate {
    Q_OBJECT
public:
    static constexpr double kSize = 80.0;     // points
    static constexpr double kSlideSeconds = 1.0;

    explicit MoreAppsButton(QWidget *parent = nullptr);
    ~MoreAppsButton() override;

    // Hides the button and sends check to the checker.
    void check();
    // Replaces the held panel with a new one over the parent and slides it in.
    void openPannel();

    MoreAppsChecker *checker() const { return m_checker.get(); }
    MoreAppsPannel *pannel() const { return m_pannel.data(); }
    bool textInverted() const { return m_textInverted; }
    void setTextInverted(bool inverted) { m_textInverted = inverted; }
    // Whether the pressed shade is showing.
    bool isDarkened() const { return m_dark; }
    // The image shown (null before the first enabled list).
    const QImage &backgroundImage() const { return m_background; }
    // Where the image is drawn relative to its resting place (0, 0 once the slide has ended).
    QPointF slideOffset() const { return m_slide; }

    void moreAppsCheckerDidFinish(MoreAppsChecker *checker) override;
    void moreAppsCheckerDidStop(MoreAppsChecker *checker) override;

    // The mask: the whole square but its lower-right corner, rounded by 3 points. Pixels of
    // points × scale, scale 1.
    static QImage getMask(const QSizeF &points, double scale);
    // The triangle image in the given colours (each null colour replaced by the fixed one).
    QImage getBackgroundImage(const QColor &start, const QColor &end, const QColor &text, float shadowOpacity) const;
    // Strictly inside the triangle (x1, y1), (x2, y2), (x3, y3); a point on an edge is outside.
    // Computed in single precision.
    static bool pointInTriangle(double x1, double y1, double x2, double y2, double x3, double y3, double px, double py);
    // The colours the button uses for the checker's current list, in the order start, end,
    // text, and the shade's opacity.
    struct Colours {
        QColor start, end, text;
        float shadowOpacity = 0.5f;
    };
    static Colours coloursFor(const MoreAppsChecker &checker);

signals:
    // The button has become visible for an enabled list (its slide-in starts).
    void didShow();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool inTriangle(const QPointF &point) const;
    double scale() const;

    std::unique_ptr<MoreAppsChecker> m_checker;
    QPointer<MoreAppsPannel> m_pannel;
    QImage m_background;
    QImage m_mask;
    bool m_dark = false;
    bool m_textInverted = false;
    QPointF m_slide;
    quint64 m_slideAnimation = 0;
};

} // namespace velm
