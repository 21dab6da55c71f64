/*
 * Implements the advertisement that never loads: load reports failure to the delegate at once, and
 * presenting always returns false.
 */
#include "FullScreenAd.h"

namespace velm::ui {

void UnavailableFullScreenAd::load()
{
    // The failure arrives before load returns; without a delegate nothing happens.
    if (FullScreenAdDelegate *d = delegate())
        d->interstitialAdDidFail(this, QStringLiteral("no advertisement"));
}

bool UnavailableFullScreenAd::presentInView(QWidget *)
{
    return false;
}

} // namespace velm::ui
