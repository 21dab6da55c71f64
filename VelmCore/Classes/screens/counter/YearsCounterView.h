#pragma once
// Four odometer digits showing a year (86 x 22 points, digits at x = 0, 23, 46 and 69), with
// an animated count from one year to another and a blurred spin of the last two digits.
//
// Years are 0..9999, shown with leading zeros ("0007"); anything else changes nothing. The
// count-up shows from, then each following year once the four digits have ended their step,
// and stops after showing the target (held to 9999).
//
// Thread safety: main thread only.
#include "Clock.h"
#include "YearsNumberView.h"

#include <QWidget>
#include <array>

namespace velm {

class YearsCounterView : public QWidget, public YearsNumberViewDelegate {
    Q_OBJECT
public:
    static constexpr int kWidth = 86;
    static constexpr int kHeight = 22;
    static constexpr int kMaxYear = 9999;

    explicit YearsCounterView(QWidget *parent = nullptr);
    ~YearsCounterView() override;

    // Every digit to 0 without animation.
    void reset();
    // goToYear(year, true).
    void goToYear(int year);
    // Shows the year padded to four digits ("%04i"), each digit stepping to its value. A year
    // outside 0..9999 changes nothing (neither the digits nor currentYear).
    void goToYear(int year, bool animated);
    // Counts from one year up to another: isCountUp on the counter and its digits, stopYear :=
    // to (held to 9999), and goToYear(from) on the next turn of the main loop. With to <= from
    // only from is shown; with to < 1 the count never steps.
    void startYearCountUpFrom(int from, int to);
    // Stops counting (the step under way still ends where it was going).
    void stopCountUp();
    // A digit's step has ended. While counting, the fourth end of a step raises currentYear by
    // one and, when stopYear is at least 1 and greater than the year just shown, shows the next
    // year.
    bool digitAnimDidStop() override;

    // The two last digits spin blurred, out of phase; stopFakeCountUp brings the still digits
    // back.
    void startFakeCountUp();
    void stopFakeCountUp();

    bool isCountUp() const { return m_isCountUp; }
    int currentYear() const { return m_currentYear; }
    int numDigitsSet() const { return m_numDigitsSet; }
    int stopYear() const { return m_stopYear; }
    YearsNumberView *digit(int i) const { return m_digits.at(std::size_t(i)); }
    // The four digits' values as a number (what the counter shows).
    int shownYear() const;

private:
    std::array<YearsNumberView *, 4> m_digits{};
    bool m_isCountUp = false;
    int m_currentYear = 0;
    int m_numDigitsSet = 0;
    int m_stopYear = 0;
    Scheduler::Id m_pendingStart = 0;
};

} // namespace velm
