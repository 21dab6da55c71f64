#pragma once
// The pan on the result screen's filters button, made of mouse events: a press followed by a
// move of at least kStartDistance points starts a pan, which reports its vertical translation
// while the mouse moves and when it is released. A pan never also counts as a click: its
// release does not reach the button. Escape, the application going to the background, or the
// button being hidden or disabled during the pan cancel it.
//
// Thread safety: main thread only.
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QAbstractButton;

namespace velm {

class FiltersButtonPan : public QObject {
    Q_OBJECT
public:
    enum class Phase { Began, Changed, Ended, Cancelled };
    static constexpr double kStartDistance = 6.0;

    // Watches button (and is owned by it); onPan receives each phase with the translation.
    FiltersButtonPan(QAbstractButton *button, std::function<void(Phase, double translationY)> onPan);
    bool isPanning() const { return m_panning; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish(Phase phase, double translationY);

    QPointer<QAbstractButton> m_button;
    std::function<void(Phase, double)> m_onPan;
    bool m_pressed = false;
    bool m_panning = false;
    QPointF m_start;
    double m_lastTranslation = 0;
};

} // namespace velm
