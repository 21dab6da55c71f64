#pragma once
// One odometer digit, 17 x 22 points: a strip of the ten digit cells ("years-numbers.png",
// digit n starting n cell heights below its top) scrolls behind a shadow ("years-shadow.png")
// inside a clipping view. Going to a smaller digit keeps scrolling upward into a second copy
// of the strip placed below the first, so 9 -> 0 turns on like a wheel instead of rolling
// back. In fake mode a blurred digit spins in its place.
//
// Thread safety: main thread only.
#include "AnimatedImageView.h"
#include "Animator.h"

#include <QPointer>
#include <QWidget>

namespace velm {


// Told when a digit's animated step has ended (optional: the default answers false, "not
// answered").
class YearsNumberViewDelegate {
public:
    virtual ~YearsNumberViewDelegate() = default;
    virtual bool digitAnimDidStop() { return false; }
};

class YearsNumberView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 17;
    static constexpr int kHeight = 22;
    static constexpr double kStepDuration = 0.5;

    explicit YearsNumberView(QWidget *parent = nullptr);
    ~YearsNumberView() override;

    // Shows digit n, scrolling for 0.5 s when animated (ease in and out). A digit outside 0..9
    // is ignored. A new step cuts short the one still running, which then reports nothing; a
    // step that moves nothing still runs and reports its end.
    void goToNumber(int n, bool animated);
    // The end of the current animated step: with isCountUp set, tells the delegate.
    void animationDidStop(bool finished);

    // Replaces any earlier fake digit by one cycling endlessly through the nine blurred images
    // at the platform's pace: "years-number-blurred-0.png" to "-8.png", or, when flag is not 0,
    // starting at 4 (4, 5, 6, 7, 8, 0, 1, 2, 3), so two digits spin out of phase. It lies under
    // the shadow; the strip is hidden.
    void convertToFakeVersion(int flag);
    // Removes the fake digit and shows the strip again.
    void cancelFake();

    YearsNumberViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(YearsNumberViewDelegate *delegate) { m_delegate = delegate; }  // not owned
    bool isCountUp() const { return m_isCountUp; }
    void setIsCountUp(bool on) { m_isCountUp = on; }

    // The parts (tests and screenshots).
    int currentNumber() const { return m_currentNumber; }
    ui::ImageView *numbers() const { return m_numbers; }
    ui::ImageView *numbers2() const { return m_numbers2; }
    ui::ImageView *firstImageView() const { return m_first; }
    ui::ImageView *secondImageView() const { return m_second; }
    ui::ImageView *shadow() const { return m_shadow; }
    ui::AnimatedImageView *fakeNumber() const { return m_fakeNumber; }
    // The order of the blurred images for a flag, as indexes 0..8.
    static QList<int> fakeFrameOrder(int flag);

private:
    ui::ImageView *m_numbers = nullptr;
    ui::ImageView *m_numbers2 = nullptr;
    ui::ImageView *m_shadow = nullptr;
    QPointer<ui::AnimatedImageView> m_fakeNumber;
    ui::ImageView *m_first = nullptr;   // the copy that leads (not owned separately)
    ui::ImageView *m_second = nullptr;  // the copy that trails
    YearsNumberViewDelegate *m_delegate = nullptr;
    int m_currentNumber = 0;
    bool m_isCountUp = false;
    ui::Animator::Id m_animation = 0;  // the running step; 0 when none
};

} // namespace velm
