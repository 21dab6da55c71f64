/*
 * Holds the process-wide advertising provider and the settings fixed at build time. Unless a build
 * defines them, the unit id is empty, there are no test devices and external ads are off. The
 * provider starts as UnavailableAdNetworks, and setProvider(nullptr) puts that default back. That
 * provider's banners have no view and answer each load() with a failure delivered later through
 * the event loop.
 */
#include "AdNetwork.h"

#include <QPointer>
#include <QTimer>

#ifndef VELM_AD_UNIT_ID
#define VELM_AD_UNIT_ID ""
#endif
#ifndef VELM_AD_TEST_DEVICES
#define VELM_AD_TEST_DEVICES ""
#endif
#ifndef VELM_CAN_USE_EXTERNAL_ADS
#define VELM_CAN_USE_EXTERNAL_ADS 0
#endif

namespace velm {

namespace {

// A banner that has nothing to load: its answer is a failure, queued so that it never arrives
// inside load() and never after the banner has gone.
class UnavailableBanner : public AdNetworkBanner {
public:
    UnavailableBanner(AdNetworkKind kind, AdNetworkListener *listener) : m_kind(kind), m_listener(listener) {}
    QWidget *view() override { return nullptr; }
    void load() override
    {
        // m_guard is the timer's context, so if the banner is destroyed before the event loop
        // runs, the guard goes with it and the queued failure is dropped.
        QTimer::singleShot(0, &m_guard, [this] {
            if (m_listener)
                m_listener->adNetworkDidFail(m_kind, QStringLiteral("no advertising network on this desktop"));
        });
    }

private:
    AdNetworkKind m_kind;
    AdNetworkListener *m_listener;
    QObject m_guard;
};

std::shared_ptr<AdNetworkProvider> &current()
{
    static std::shared_ptr<AdNetworkProvider> provider = std::make_shared<UnavailableAdNetworks>();
    return provider;
}

} // namespace

AdNetworkSettings AdNetworkSettings::fromBuild()
{
    AdNetworkSettings s;
    s.adUnitId = QStringLiteral(VELM_AD_UNIT_ID);
    // The macro is split on commas and empty pieces are dropped: "a,,b" gives two ids, and an
    // empty macro gives an empty list.
    s.testDevices = QStringLiteral(VELM_AD_TEST_DEVICES).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return s;
}

bool AdNetworkSettings::canUseExternalAds()
{
    return VELM_CAN_USE_EXTERNAL_ADS != 0;
}

std::unique_ptr<AdNetworkBanner> UnavailableAdNetworks::makeBanner(AdNetworkKind kind, AdNetworkListener *listener, QObject *,
                                                                   const AdNetworkSettings &)
{
    return std::make_unique<UnavailableBanner>(kind, listener);
}

AdNetworkProvider &AdNetworks::provider()
{
    return *current();
}

void AdNetworks::setProvider(std::shared_ptr<AdNetworkProvider> provider)
{
    // A null provider restores the unavailable default, so provider() always has an object to
    // return.
    current() = provider ? std::move(provider) : std::make_shared<UnavailableAdNetworks>();
}

} // namespace velm
