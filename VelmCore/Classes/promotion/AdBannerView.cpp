/*
 * A banner widget that picks what to show from a cached JSON configuration. check() downloads the
 * configuration when DailyThrottle says a download is due and a content server is configured;
 * otherwise it goes straight to parse(). parse() picks, in order: AdMob for listed countries on
 * the result banner, the advertising networks when allowed, a collection banner, or a rotating
 * house ad. The frequency counter, the last ad displayed and the touch history persist in Settings
 * under keys built by key(). Delegate messages are always queued and skipped once the delegate is
 * null. Network callbacks arrive through adNetworkDidReceiveAd and adNetworkDidFail.
 */
#include "AdBannerView.h"

#include "CachedDocument.h"
#include "ContentServer.h"
#include "DailyThrottle.h"
#include "DeviceProfile.h"
#include "ImageCache.h"
#include "LinkOpener.h"
#include "Log.h"
#include "PromotionFolders.h"
#include "SchemeHandlers.h"
#include "Settings.h"

#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <cmath>

namespace velm {

namespace {

// Prefixes that key() completes into Settings keys.
constexpr const char *kCounterKey = "adBannerRequestCounter-";
constexpr const char *kLastDisplayedKey = "adBannerLastAdDisplayed-";
constexpr const char *kTouchHistoryKey = "adBannerTouchHistory-";

} // namespace

AdBannerView::AdBannerView(const QString &type, QWidget *parent) : QWidget(parent), m_type(type)
{
    setGeometry(frameForType(type));
    setAttribute(Qt::WA_TranslucentBackground);
    // The locale is read once here; parse and jsonFailed compare against this value.
    m_localeName = SystemFacts::localeName();
}

AdBannerView::~AdBannerView()
{
    // Nothing may reach the delegate from here on; the network banners delete their views.
    m_delegate = nullptr;
}

// Sizes in points by type and device; any other type gets an empty rectangle.
QRect AdBannerView::frameForType(const QString &type)
{
    const bool tablet = DeviceProfile::current().isTablet();
    if (type == QLatin1String("home"))
        return tablet ? QRect(0, 0, 336, 560) : QRect(0, 0, 254, 284);
    if (type == QLatin1String("result"))
        return tablet ? QRect(0, 0, 768, 48) : QRect(0, 0, 320, 48);
    return QRect();
}

QString AdBannerView::getJsonUrl()
{
    return PromotionFolders::filePath(QStringLiteral("AdBanner"), QStringLiteral("AdBanner.json"));
}

std::optional<QColor> AdBannerView::getColorFromArray(const QJsonValue &value)
{
    return MoreAppsChecker::getColorFromArray(value);
}

// The pixel size is rounded and kept at least 1. At scale 2 a 320x48 banner is 640x96, painted in
// points through the device pixel ratio. A gradient darkens the background colour from clear at
// the top to 40% black at the bottom.
QImage AdBannerView::backgroundImage(QSizeF size, double scale)
{
    QImage img(qMax(1, int(std::lround(size.width() * scale))), qMax(1, int(std::lround(size.height() * scale))),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(backgroundColor());
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0.0, QColor(0, 0, 0, 0));
    g.setColorAt(1.0, QColor(0, 0, 0, 102));  // alpha 0.4
    p.fillRect(QRectF(QPointF(0, 0), size), g);
    return img;
}

// ---- decision ---------------------------------------------------------------------------

void AdBannerView::check()
{
    // Clearing first means a banner already shown disappears until the new decision is made.
    clean();
    m_isLoaded = false;
    if (m_downloading) {
        // One answer, one decision: the running download parses when it ends.
        m_parseAfterDownload = true;
        return;
    }
    // When no download is due, the cached copy decides at once.
    const DailyThrottle throttle(QString::fromLatin1(kLastUploadKey));
    if (!throttle.isDue()) {
        parse();
        return;
    }
    QString why;
    const QString base = ContentServer::baseAddress(&why);
    if (base.isEmpty()) {
        // Nothing requested and no time stored: a server configured later is asked at once.
        static bool logged = false;
        // std::exchange returns the old value, so the message is logged only once per process.
        if (!std::exchange(logged, true))
            Log::write(QStringLiteral("%1; the banner configuration is read from its cache (ad banner)").arg(why));
        parse();
        return;
    }
    m_download = std::make_unique<QObject>();
    m_downloading = true;
    // Set before the download, so the download always ends in exactly one parse, even when check()
    // is called again while it runs.
    m_parseAfterDownload = true;
    CachedDocument::download(m_download.get(), ContentServer::url(base, QString::fromLatin1(kConfigPath)), getJsonUrl(),
                             QStringLiteral("ad banner"), [this](bool) {
                                 m_downloading = false;
                                 // The owner is this callback's context: delete it after the call.
                                 m_download.release()->deleteLater();
                                 if (std::exchange(m_parseAfterDownload, false))
                                     parse();
                             });
    throttle.markStarted();
}

void AdBannerView::parse()
{
    // The index is reset so that nothing from an earlier decision survives a failed read. On
    // failure m_bannerInfos is left empty.
    clean();
    m_isLoaded = false;
    m_currentBannerIndex = -1;
    QString error;
    const std::optional<QJsonObject> doc = CachedDocument::read(getJsonUrl(), &error);
    m_bannerInfos = doc.value_or(QJsonObject());
    if (!doc) {
        Log::write(QStringLiteral("Error %1 (ad banner)").arg(error));
        jsonFailed();
        return;
    }
    const bool result = m_type == QLatin1String("result");
    const bool enabled = MoreAppsChecker::readBool(m_bannerInfos.value(key("enabled-")));
    // The country filter comes before the enabled flag, so a listed locale gets AdMob even on a
    // disabled configuration.
    if (result) {
        for (const QJsonValue &country : m_bannerInfos.value(QLatin1String("countries-filter-result")).toArray()) {
            if (country.isString() && country.toString() == m_localeName) {
                displayAdMobBanner();
                return;
            }
        }
    }
    if (!enabled)
        return;
    if (result && m_canUseExternalAds) {
        if (MoreAppsChecker::readBool(m_bannerInfos.value(QLatin1String("use-iad-interstitial")))) {
            // The interstitial message is queued, and parsing goes on to pick a banner as well.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_delegate)
                        m_delegate->shouldUseIADInterstitial();
                },
                Qt::QueuedConnection);
        }
        if (MoreAppsChecker::readBool(m_bannerInfos.value(QLatin1String("use-admob")))) {
            displayAdMobBanner();
            return;
        }
        if (MoreAppsChecker::readBool(m_bannerInfos.value(QLatin1String("use-iad-banner")))) {
            displayIADBanner();
            return;
        }
    }
    if (MoreAppsChecker::readBool(m_bannerInfos.value(key("use-collection-ad-only-")))) {
        // Asking advances the stored counter. The view counts as loaded even when drawing fails,
        // but it announces only a drawn banner.
        if (!shouldDisplayBanner())
            return;
        const bool drew = drawCollectionBanner();
        m_isLoaded = true;
        if (drew)
            announce();
        return;
    }
    chooseHouseBanner();
}

void AdBannerView::jsonFailed()
{
    // With no readable configuration, only the result banner in this one locale falls back to
    // AdMob.
    if (m_type == QLatin1String("result") && m_localeName == QLatin1String("zh_CN"))
        displayAdMobBanner();
}

int AdBannerView::chooseHouseAd(const QJsonArray &ads, const QString &lastId) const
{
    const DeviceProfile &device = DeviceProfile::current();
    // The history is read fresh from Settings on each choice, so touches since the last choice
    // count.
    const QStringList history = Settings::value(key(kTouchHistoryKey)).toStringList();
    return AdBannerChoice::chooseHouseAd(
        ads, lastId, history, [](const QString &scheme) { return SchemeHandlers::isInstalled(scheme); },
        [&device](const QJsonObject &ad) {
            // An image ad with no picture for this device, or whose picture failed in this
            // session, cannot be shown: the rotation passes it over.
            if (ad.value(QLatin1String("type")).toString() != QLatin1String("image"))
                return false;
            const QUrl url = AdBannerChoice::imageUrl(ad, device.isTablet(), device.screenScale());
            return url.isEmpty() || ImageCache::shared().hasFailed(url);
        });
}

void AdBannerView::chooseHouseBanner()
{
    // The images of all usable ads are prefetched before the choice. An ad's failure can therefore
    // be known to ImageCache by a later choice.
    const QJsonArray ads = AdBannerChoice::usableAds(m_bannerInfos.value(key("ads-")).toArray());
    const DeviceProfile &device = DeviceProfile::current();
    for (const QJsonValue &ad : ads) {
        const QUrl url = AdBannerChoice::imageUrl(ad, device.isTablet(), device.screenScale());
        if (!url.isEmpty())
            ImageCache::shared().prefetch(url);
    }
    const QVariant last = Settings::value(key(kLastDisplayedKey));
    // With no stored id, lastId is null and the rotation starts at the first ad.
    const QString lastId = last.isValid() ? last.toString() : QString();
    m_currentBannerIndex = chooseHouseAd(ads, lastId);
    // When no ad is eligible the method returns before the counter is asked, so the counter does
    // not advance.
    if (m_currentBannerIndex < 0)
        return;
    Log::write(QStringLiteral("4 object at index %1").arg(m_currentBannerIndex));
    if (!shouldDisplayBanner())
        return;
    drawBanner(ads[m_currentBannerIndex].toObject(), m_currentBannerIndex);
}

void AdBannerView::passOver(const QJsonObject &failed)
{
    // The display was already granted by the frequency rule: the next eligible ad after the
    // failed one takes its place, without another turn of the counter.
    clean();
    const QJsonArray ads = AdBannerChoice::usableAds(m_bannerInfos.value(key("ads-")).toArray());
    // The failed ad's id is the new starting point. An ad with no id gives a null lastId, and the
    // search restarts at the first ad.
    m_currentBannerIndex = chooseHouseAd(ads, AdBannerChoice::adId(failed));
    if (m_currentBannerIndex < 0)
        return;
    Log::write(QStringLiteral("4 object at index %1").arg(m_currentBannerIndex));
    drawBanner(ads[m_currentBannerIndex].toObject(), m_currentBannerIndex);
}

bool AdBannerView::shouldDisplayBanner()
{
    const QString counterKey = key(kCounterKey);
    // Trace: stored 4 with frequency 5 and position 2 stores 0 and shows nothing. The new value is
    // synced at once, on every call.
    const std::int64_t stored = Settings::value(counterKey, 0).toLongLong();
    const AdBannerChoice::Frequency next =
        AdBannerChoice::nextFrequency(stored, AdBannerChoice::readInteger(m_bannerInfos.value(key("frequency-"))),
                                      AdBannerChoice::readInteger(m_bannerInfos.value(key("display-position-"))));
    Settings::setValue(counterKey, qint64(next.counter));
    Settings::sync();
    return next.display;
}

void AdBannerView::announce()
{
    tell(&AdBannerViewDelegate::adBannerIsAvailable);
}

void AdBannerView::tell(void (AdBannerViewDelegate::*message)(AdBannerView *))
{
    // Queued, so the delegate hears of it after the current call returns; m_delegate is checked
    // again when the message is delivered.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            if (m_delegate)
                (m_delegate->*message)(this);
        },
        Qt::QueuedConnection);
}

// ---- touches ----------------------------------------------------------------------------

void AdBannerView::didTouch()
{
    // Does nothing without a drawn ad. When one is drawn, the delegate is told even if the ad has
    // no id or no action.
    if (!m_drawnAd)
        return;
    Log::write(QStringLiteral("6 object at index %1").arg(m_drawnIndex));
    const QString id = AdBannerChoice::adId(*m_drawnAd);
    if (!id.isNull()) {
        const QString historyKey = key(kTouchHistoryKey);
        // Only an ad with a string id enters the touch history, which the rotation then skips.
        Settings::setValue(historyKey, AdBannerChoice::appendTouch(Settings::value(historyKey).toStringList(), id));
        Settings::sync();
    }
    const QJsonValue action = m_drawnAd->value(QLatin1String("action"));
    if (action.isString())
        ui::LinkOpener::openLink(action.toString(), this);
    tell(&AdBannerViewDelegate::adBannerDidTouch);
}

void AdBannerView::close()
{
    tell(&AdBannerViewDelegate::adBannerShouldClose);
}

void AdBannerView::openAppStore(int tag)
{
    // tag indexes m_apps; a tag out of range is ignored.
    if (tag < 0 || tag >= m_apps.size())
        return;
    ui::LinkOpener::openLink(m_apps[tag].itunesLink, this);
}

// ---- advertising networks ---------------------------------------------------------------

void AdBannerView::setNetworkHeight(int phone, int tablet)
{
    // Only the height changes. The translucent background becomes opaque black under the network's
    // view.
    setGeometry(x(), y(), width(), DeviceProfile::current().isTablet() ? tablet : phone);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}

void AdBannerView::displayAdMobBanner()
{
    m_isAdMob = true;
    setNetworkHeight(50, 90);
    // An existing AdMob banner is reused and loaded again. If none can be made, the view has still
    // been resized and marked as AdMob.
    if (!m_admobBanner) {
        m_admobBanner = AdNetworks::provider().makeBanner(AdNetworkKind::AdMob, this, m_viewController, AdNetworkSettings::fromBuild());
        if (!m_admobBanner)
            return;
    }
    m_admobLoading = true;
    m_admobBanner->load();
}

void AdBannerView::displayIADBanner()
{
    m_isIAD = true;
    // The iAD view is made again on each call.
    m_adView.reset();
    m_adView = AdNetworks::provider().makeBanner(AdNetworkKind::IAd, this, m_viewController, AdNetworkSettings::fromBuild());
    if (m_adView)
        m_adView->load();
}

void AdBannerView::adNetworkDidReceiveAd(AdNetworkKind kind)
{
    if (kind == AdNetworkKind::AdMob) {
        // A late answer after the AdMob banner was discarded is ignored.
        if (!m_admobBanner)
            return;
        m_admobLoading = false;
        m_admobShown = true;
        if (QWidget *v = m_admobBanner->view()) {
            v->setParent(this);
            v->move(0, 0);
            v->show();
        }
        announce();
        return;
    }
    if (!m_adView)
        return;
    // A received iAD banner replaces any AdMob banner, so only one network view remains under this
    // widget.
    if (m_admobBanner) {
        if (QWidget *v = m_admobBanner->view()) {
            v->hide();
            v->setParent(nullptr);
        }
        m_admobBanner.reset();
        m_admobLoading = m_admobShown = false;
    }
    setNetworkHeight(50, 66);
    if (QWidget *v = m_adView->view()) {
        v->setParent(this);
        v->move(0, 0);
        v->show();
    }
    announce();
}

void AdBannerView::adNetworkDidFail(AdNetworkKind kind, const QString &error)
{
    if (kind == AdNetworkKind::AdMob) {
        Log::write(QStringLiteral("adMob error %1").arg(error));
        // An AdMob failure only ends the load; nothing takes its place.
        m_admobLoading = false;
        return;
    }
    Log::write(QStringLiteral("iAD error %1").arg(error));
    if (m_adView) {
        // The iAD view is detached only while it is still this widget's child.
        if (QWidget *v = m_adView->view(); v && v->parentWidget() == this) {
            v->hide();
            v->setParent(nullptr);
        }
    }
    // A second network already loading or showing is left alone.
    if (!m_admobLoading && !m_admobShown)
        displayAdMobBanner();
}

} // namespace velm
