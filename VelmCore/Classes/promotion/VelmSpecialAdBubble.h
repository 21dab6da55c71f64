#pragma once
// A speech bubble of the special-offer screen: a red, stretchable bubble background behind its
// content, which flies in from where it stands to a point along a back-out curve that
// overshoots the target before settling. The whole bubble is one button (clicked on release
// inside it).
//
// The flight runs on the injected clock and scheduler: a 0.04-second repeating step moves the
// centre to initPos + f(t) (finalPos - initPos), t = elapsed / 0.7 s, until t reaches 1 (the
// centre keeps the last step's value).
//
// Thread safety: main thread only; pending steps are cancelled with the bubble.
#include "Clock.h"
#include "ImageView.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>

namespace velm {

class VelmSpecialAdBubble : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kFlightDuration = 0.7;
    static constexpr double kTick = 0.04;

    // A bubble of that frame (points); its background is 10 points wider and taller.
    explicit VelmSpecialAdBubble(const QRect &frame, QWidget *parent = nullptr);
    ~VelmSpecialAdBubble() override;

    // Moves the centre from where it is to point, starting after delay seconds.
    void animateToPoint(QPointF point, double delay);
    void startAnimation();
    // One step of the flight.
    void animate();

    // The back-out curve: u = t - 1, f = u^2 (2.05 u + 1.05) + 1 (f(0) = 0, f(1) = 1, above 1
    // in between near the end).
    static float curve(float t);
    // "special-ad-bubble.png" at its own size and scale, its shape filled with colour (source
    // in). Null when the image is missing.
    static QImage bubbleBackgroundWithColor(const QColor &colour);

    QPointF initPos() const { return m_initPos; }
    QPointF finalPos() const { return m_finalPos; }
    bool isAnimating() const { return m_tick != 0 || m_start != 0; }
    ui::ImageView *background() const { return m_bg; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setCentre(QPointF centre);
    void scheduleTick();

    QPointer<ui::ImageView> m_bg;
    QPointF m_initPos, m_finalPos;
    double m_startDate = 0;
    Scheduler::Id m_start = 0;
    Scheduler::Id m_tick = 0;
};

} // namespace velm
