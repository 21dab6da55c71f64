/*
 * Drives four YearsNumberView wheels as one counter. goToYear spreads a padded year across them.
 * During a count-up, each wheel reports through digitAnimDidStop, which waits for four reports
 * before moving on a year. The start of a count-up is deferred through the Scheduler, and is
 * cancelled when it is restarted or the counter is destroyed.
 */
#include "YearsCounterView.h"

#include <QPointer>

namespace velm {

YearsCounterView::YearsCounterView(QWidget *parent) : QWidget(parent)
{
    resize(kWidth, kHeight);
    // Digits are 23 points apart, with the last at 69 inside the 86-point width.
    const int xs[] = {0, 23, 46, 69};
    for (std::size_t i = 0; i < m_digits.size(); ++i) {
        auto *d = new YearsNumberView(this);
        d->move(xs[i], 0);
        d->setDelegate(this);
        m_digits[i] = d;
    }
}

YearsCounterView::~YearsCounterView()
{
    if (m_pendingStart)
        Scheduler::current()->cancel(m_pendingStart);
    // The digits go with this view; none may report into it meanwhile.
    for (YearsNumberView *d : m_digits)
        d->setDelegate(nullptr);
}

void YearsCounterView::reset()
{
    for (YearsNumberView *d : m_digits)
        d->goToNumber(0, false);
}

void YearsCounterView::goToYear(int year)
{
    goToYear(year, true);
}

void YearsCounterView::goToYear(int year, bool animated)
{
    // A negative year would be padded as "00-5"; a fifth digit has no wheel.
    if (year < 0 || year > kMaxYear)
        return;
    // Reset so that the next four step ends are counted afresh for this year.
    m_numDigitsSet = 0;
    m_currentYear = year;
    const QString text = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    for (std::size_t i = 0; i < m_digits.size(); ++i)
        m_digits[i]->goToNumber(text.at(qsizetype(i)).digitValue(), animated);
}

void YearsCounterView::startYearCountUpFrom(int from, int to)
{
    m_isCountUp = true;
    for (YearsNumberView *d : m_digits)
        d->setIsCountUp(true);
    m_stopYear = std::min(to, kMaxYear);
    if (m_pendingStart)
        Scheduler::current()->cancel(m_pendingStart);
    QPointer<YearsCounterView> self(this);
    // A new start replaces one still pending; the guarded pointer skips a counter destroyed before
    // it runs.
    m_pendingStart = Scheduler::current()->after(0, [self, from] {
        if (!self)
            return;
        self->m_pendingStart = 0;
        self->goToYear(from);
    });
}

void YearsCounterView::stopCountUp()
{
    m_isCountUp = false;
    for (YearsNumberView *d : m_digits)
        d->setIsCountUp(false);
}

bool YearsCounterView::digitAnimDidStop()
{
    if (!m_isCountUp)
        return true;
    if (++m_numDigitsSet < int(m_digits.size()))
        return true;
    // Counting 2010 to 2012 shows 2010, then 2011, then 2012. After 2012's fourth report,
    // currentYear becomes 2013, but stopYear 2012 is not above 2012, so the count ends.
    const int shown = m_currentYear;
    m_currentYear = shown + 1;
    if (m_stopYear >= 1 && m_stopYear > shown)
        goToYear(m_currentYear);
    return true;
}

void YearsCounterView::startFakeCountUp()
{
    m_digits[2]->convertToFakeVersion(0);
    m_digits[3]->convertToFakeVersion(1);
}

void YearsCounterView::stopFakeCountUp()
{
    m_digits[2]->cancelFake();
    m_digits[3]->cancelFake();
}

int YearsCounterView::shownYear() const
{
    int year = 0;
    for (YearsNumberView *d : m_digits)
        year = year * 10 + d->currentNumber();
    return year;
}

} // namespace velm
