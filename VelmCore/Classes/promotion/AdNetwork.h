#pragma once
// The advertising networks behind the result banner, as one small interface: a network banner
// is asked for an ad and answers later, once, through its listener: an ad arrived (its view
// can be shown) or the request failed. It never answers inside load().
//
// This desktop has no advertising network: UnavailableAdNetworks makes banners that fail on the
// next turn of the event loop, so the banner's fallback logic and its log lines run for real and
// nothing is shown. Tests install a scripted provider with AdNetworks::setProvider.
//
// The ad unit identifier and the test devices are build settings (VELM_AD_UNIT_ID,
// VELM_AD_TEST_DEVICES, comma-separated); the desktop implementation reads neither.
//
// Thread safety: main thread only.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace velm {

enum class AdNetworkKind {
    AdMob,  // the second network: requested directly, and when the first fails
    IAd,    // the first network
};

class AdNetworkListener {
public:
    virtual ~AdNetworkListener() = default;
    virtual void adNetworkDidReceiveAd(AdNetworkKind kind) = 0;
    virtual void adNetworkDidFail(AdNetworkKind kind, const QString &error) = 0;
};

class AdNetworkBanner {
public:
    virtual ~AdNetworkBanner() = default;
    // The network's own view (owned by this object until added elsewhere); may be null while
    // nothing was received.
    virtual QWidget *view() = 0;
    // Requests an ad; the answer comes later through the listener given at creation.
    virtual void load() = 0;
};

struct AdNetworkSettings {
    QString adUnitId;
    QStringList testDevices;
    // The build settings.
    static AdNetworkSettings fromBuild();
    // Whether the result banner may use the networks' switches of the configuration (the build
    // setting VELM_CAN_USE_EXTERNAL_ADS, off by default).
    static bool canUseExternalAds();
};

class AdNetworkProvider {
public:
    virtual ~AdNetworkProvider() = default;
    // A banner of the kind, telling listener (not owned, outlives the banner). presenter is the
    // screen that presents what an ad opens (may be null).
    virtual std::unique_ptr<AdNetworkBanner> makeBanner(AdNetworkKind kind, AdNetworkListener *listener,
                                                        QObject *presenter, const AdNetworkSettings &settings) = 0;
};

// The desktop: every request fails on the next turn of the event loop.
class UnavailableAdNetworks : public AdNetworkProvider {
public:
    std::unique_ptr<AdNetworkBanner> makeBanner(AdNetworkKind kind, AdNetworkListener *listener, QObject *presenter,
                                                const AdNetworkSettings &settings) override;
};

class AdNetworks {
public:
    // The provider in use (UnavailableAdNetworks unless one was set).
    static AdNetworkProvider &provider();
    // Sets the provider (tests); null restores the desktop's.
    static void setProvider(std::shared_ptr<AdNetworkProvider> provider);
};

} // namespace velm
