#pragma once
// The filters announcement: a speech bubble (a rounded rectangle with a tail pointing down at
// the filters button) holding a short text, centred in the body. The tail hangs from the middle of the bottom edge
// unless setTailX places it under the button. It starts invisible; show() fades it in over
// 1.0 s. It stands above the bottom bar, outside the bar's rectangle, where a child of the bar
// would be cut off: it is a sibling of the bar that follows the bar's moves (follow()).
//
// Thread safety: main thread only.
#include <QWidget>

namespace velm {

class VelmFiltersMessage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
public:
    static constexpr double kShowDuration = 1.0;
    static constexpr double kCornerRadius = 8;
    static constexpr double kTailWidth = 14;
    static constexpr double kTailDepth = 8;

    VelmFiltersMessage(const QRect &frame, const QString &message, QWidget *parent = nullptr);

    QString message() const { return m_message; }
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    void show();
    // Keeps the bubble at offset from the top-left corner of anchor, a widget of the same
    // parent, as anchor moves.
    void follow(QWidget *anchor, QPoint offset);
    // Where the tail's tip stands, in the bubble's coordinates. setTailX takes the x wanted
    // and keeps the tail on the straight part of the bottom edge (between the corners).
    double tailX() const { return m_tailX; }
    void setTailX(double x);

    // The bubble's outline in a box of the given size, its tail's tip at x = tailX (kept
    // between the bottom corners).
    static QPainterPath bubblePath(QSizeF size, double tailX);
    // The bubble's body (the rounded rectangle without the tail), in which the text is
    // centred.
    static QRectF bodyRect(QSizeF size);
    // The x of a tail in the middle of the bottom edge.
    static double middleTailX(QSizeF size) { return (size.width() - 2) / 2 + 1; }
    // tailX kept where a tail fits between the bottom corners of a box of that size.
    static double clampedTailX(QSizeF size, double tailX);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_message;
    double m_alpha = 0.0;
    double m_tailX = 0.0;
    QWidget *m_anchor = nullptr;  // watched while it lives; the bubble goes with the screen
    QPoint m_offset;
};

} // namespace velm
