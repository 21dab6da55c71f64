/*
 * Decides from a time stored in the settings and from Clock::current whether a daily download is
 * due; markStarted stores now and syncs the file at once.
 */
#include "DailyThrottle.h"

#include "Clock.h"
#include "Settings.h"

#include <cmath>

namespace velm {

bool DailyThrottle::isDue(double stored, double now)
{
    if (!std::isfinite(stored))
        return true;
    const double elapsed = now - stored;
    // With stored 200000 and now 100000, -elapsed is 100000 > 86400, so a download is due.
    return elapsed > kInterval || -elapsed > kInterval;
}

bool DailyThrottle::isDue() const
{
    bool ok = false;
    double stored = Settings::value(m_key, 0.0).toDouble(&ok);
    if (!ok)
        stored = 0.0;
    return isDue(stored, Clock::current()->now());
}

void DailyThrottle::markStarted() const
{
    Settings::setValue(m_key, Clock::current()->now());
    Settings::sync();
}

} // namespace velm
