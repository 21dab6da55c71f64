#pragma once
// A fake scheduler whose timers fire early, as Qt's default (coarse) timers may: a step asked
// for 20 ms or more runs a share of its delay too soon; shorter steps run on time. Delays that
// matter to the user must hold by the clock all the same.
#include "Clock.h"

namespace velm::test {

class EarlyScheduler : public FakeScheduler {
public:
    // early: the share of a delay by which its step comes too soon (Qt allows 5 %).
    explicit EarlyScheduler(std::shared_ptr<FakeClock> clock, double early = 0.05)
        : FakeScheduler(std::move(clock)), m_early(early)
    {
    }
    Id after(double seconds, std::function<void()> fn) override
    {
        const double wait = seconds >= 0.02 ? seconds * (1.0 - m_early) : seconds;
        return FakeScheduler::after(wait, std::move(fn));
    }

private:
    double m_early;
};

} // namespace velm::test
