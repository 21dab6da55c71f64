#pragma once
// The banner that the home screen (type "home") and the result screen (type "result") each own.
//
// What this object represents: one screen's banner. It downloads the banner configuration from
// the content server at most once a day ("lastAdBannerUpload"), keeps the last good copy in
// Library/AdBanner/AdBanner.json, and at every check() decides what to show: nothing, one of
// the maker's own banners in rotation (a drawn text banner or a downloaded image), the
// collection of the maker's applications that are not installed, or, on a result banner only,
// an advertising network's banner. A counter per type decides how often a chosen banner really
// shows; touched house banners are not shown again.
//
//   auto banner = std::make_unique<AdBannerView>(QStringLiteral("home"));
//   banner->setDelegate(this);   // not owned
//   banner->check();             // later: adBannerIsAvailable(banner) when something was drawn
//
// The owning screen adds, shows and animates the view when told that it is available.
//
// Rules beyond the plain choice:
//  - A check while the configuration is downloading waits for that answer, so one check gives
//    one decision; every decision starts from an empty view.
//  - A touch acts on the ad that was drawn (its id and action), whatever a later parse chose.
//  - An image ad is announced only once its image has loaded. One whose picture is missing or
//    fails is passed over: the next eligible ad is drawn in its place (the frequency counter
//    is not asked again), and the failed picture is not downloaded again in the session.
//  - At most the first 50 ads of a type are used.
//  - "action" and "itunesLink" open only through UrlOpener's checks; texts are plain text.
//  - The first network's failure requests the second only when it is neither loading nor shown.
//
// Thread safety: main thread only. Delegate messages are queued to the event loop and dropped
// when the banner has gone or its delegate was cleared.
#include "AdBannerChoice.h"
#include "AdNetwork.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace velm {

namespace ui {
class ImageView;
}

class AdBannerView;

// Every message has an empty default: a delegate answers only what it overrides.
class AdBannerViewDelegate {
public:
    virtual ~AdBannerViewDelegate() = default;
    virtual void adBannerIsAvailable(AdBannerView *) {}
    virtual void adBannerDidTouch(AdBannerView *) {}
    virtual void adBannerShouldClose(AdBannerView *) {}
    virtual void shouldUseIADInterstitial() {}
};

class AdBannerView : public QWidget, private AdNetworkListener {
    Q_OBJECT
public:
    static constexpr const char *kLastUploadKey = "lastAdBannerUpload";
    static constexpr const char *kConfigPath = "/data/ads/ios/quandel-v2.json";
    // The height a text banner's layout is made for (the result banner's).
    static constexpr int kTextLayoutHeight = 48;
    // The fixed colour of a text banner's disc when "color" is missing or invalid.
    static QColor fixedDiscColor() { return QColor(226, 178, 88); }
    // The background's colour under its gradient.
    static QColor backgroundColor() { return QColor(62, 46, 28); }

    // A banner of the type ("home", "result"; anything else gets an empty frame).
    explicit AdBannerView(const QString &type, QWidget *parent = nullptr);
    ~AdBannerView() override;

    const QString &type() const { return m_type; }
    AdBannerViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(AdBannerViewDelegate *delegate) { m_delegate = delegate; }
    QObject *viewController() const { return m_viewController; }
    void setViewController(QObject *controller) { m_viewController = controller; }
    bool canUseExternalAds() const { return m_canUseExternalAds; }
    void setCanUseExternalAds(bool can) { m_canUseExternalAds = can; }
    bool isLoaded() const { return m_isLoaded; }
    bool isAdMob() const { return m_isAdMob; }
    bool isIAD() const { return m_isIAD; }
    // The locale identifier compared with "countries-filter-result" (default: the system's).
    void setLocaleName(const QString &name) { m_localeName = name; }

    // Starts a decision: download when due (or join the running download), else parse.
    void check();
    // Reads the cache and decides.
    void parse();
    // The frequency rule; advances and stores the type's counter.
    bool shouldDisplayBanner();
    // Removes every drawn part (keeps the second network's view).
    void clean();
    // The drawn house banner was touched / the close button was touched.
    void didTouch();
    void close();
    // Opens the store page of application number tag of the collection.
    void openAppStore(int tag);
    // The second network's banner / a request to the first network.
    void displayAdMobBanner();
    void displayIADBanner();

    // The cache file's path ("AdBanner" folder created with its parents).
    static QString getJsonUrl();
    // The shared background: the colour (62, 46, 28) under a gradient from black at alpha 0 at
    // the top to black at alpha 0.4 at the bottom, size points at scale.
    static QImage backgroundImage(QSizeF size, double scale);
    // The frame of a banner type on the current device.
    static QRect frameForType(const QString &type);
    // Colour from an array of exactly three numbers (each 0 to 255), opaque; none otherwise.
    static std::optional<QColor> getColorFromArray(const QJsonValue &value);

    // Read by tests and the owning screen.
    int currentBannerIndex() const { return m_currentBannerIndex; }
    const QList<MoreApp> &apps() const { return m_apps; }
    QLabel *text1() const { return m_text1; }
    QLabel *text2() const { return m_text2; }
    QString drawnAdId() const { return m_drawnAd ? AdBannerChoice::adId(*m_drawnAd) : QString(); }
    bool isDownloading() const { return m_downloading; }

private:
    void adNetworkDidReceiveAd(AdNetworkKind kind) override;
    void adNetworkDidFail(AdNetworkKind kind, const QString &error) override;

    QString key(const char *prefix) const { return QString::fromLatin1(prefix) + m_type; }
    void jsonFailed();
    void chooseHouseBanner();
    // The house ad to show among ads (the type's usable list), searching after lastId.
    int chooseHouseAd(const QJsonArray &ads, const QString &lastId) const;
    // An image ad whose picture failed: the next eligible ad is drawn in its place.
    void passOver(const QJsonObject &failed);
    void drawBanner(const QJsonObject &ad, int index);
    bool drawCollectionBanner();
    void addCloseButton();
    void announce();
    void tell(void (AdBannerViewDelegate::*message)(AdBannerView *));
    void setNetworkHeight(int phone, int tablet);

    QString m_type;
    AdBannerViewDelegate *m_delegate = nullptr;
    QPointer<QObject> m_viewController;
    bool m_canUseExternalAds = false;
    bool m_isLoaded = false;
    bool m_isAdMob = false;
    bool m_isIAD = false;
    QString m_localeName;

    QJsonObject m_bannerInfos;
    int m_currentBannerIndex = -1;
    std::optional<QJsonObject> m_drawnAd;
    int m_drawnIndex = -1;
    QPointer<ui::ImageView> m_backgroundImageView;
    QPointer<QLabel> m_text1, m_text2;
    QList<MoreApp> m_apps;

    // Owner of the configuration download: deleting it aborts the transfer.
    std::unique_ptr<QObject> m_download;
    bool m_downloading = false;
    // A check waits for the running download (one decision for any number of checks).
    bool m_parseAfterDownload = false;
    // Owner of the image load of the drawn ad (replaced at every decision, so a late image of
    // an earlier decision is dropped).
    std::unique_ptr<QObject> m_imageLoad;

    std::unique_ptr<AdNetworkBanner> m_admobBanner, m_adView;
    bool m_admobLoading = false;
    bool m_admobShown = false;
};

} // namespace velm
