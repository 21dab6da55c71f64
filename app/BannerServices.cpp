/*
 * Builds the home and result screens' ad banners around AdBannerView and registers their factories
 * in the screens' services. Each banner privately inherits a holder that owns the view and is its
 * delegate, and it forwards the view's messages to the screen's delegate with the banner itself as
 * the sender. installBanners sets the factories, and checkHomeBanner asks the root home screen to
 * check its banner again.
 */
#include "BannerServices.h"

#include "AdBannerView.h"
#include "HomeScreenServices.h"
#include "NavigationController.h"
#include "ResultScreenServices.h"
#include "VelmHomeViewController.h"

#include <QPointer>

namespace velm {

namespace {

// Holds a screen's banner view and passes its messages on. The view may be added to the
// screen's views; it is deleted with this holder either way, and its delegate is cleared first,
// so neither a download answer nor a queued message reaches a screen that has gone.
class BannerHolder : public AdBannerViewDelegate {
public:
    explicit BannerHolder(const QString &type) : m_view(new AdBannerView(type)) { m_view->setDelegate(this); }
    ~BannerHolder() override
    {
        // The QPointer is null when the view was already deleted elsewhere, for example with a
        // parent, and then nothing is deleted twice.
        if (m_view) {
            m_view->setDelegate(nullptr);
            delete m_view.data();
        }
    }
    AdBannerView *banner() const { return m_view; }

private:
    QPointer<AdBannerView> m_view;
};

class HomeAdBanner : public HomeBanner, private BannerHolder {
public:
    explicit HomeAdBanner(HomeBannerDelegate *delegate) : BannerHolder(QStringLiteral("home")), m_delegate(delegate) {}
    QWidget *view() override { return banner(); }
    void check() override
    {
        // The check is skipped once the view has been deleted elsewhere.
        if (banner())
            banner()->check();
    }

private:
    void adBannerIsAvailable(AdBannerView *) override { m_delegate->adBannerIsAvailable(this); }
    void adBannerDidTouch(AdBannerView *) override { m_delegate->adBannerDidTouch(this); }
    void adBannerShouldClose(AdBannerView *) override { m_delegate->adBannerShouldClose(this); }
    HomeBannerDelegate *m_delegate;
};

class ResultAdBanner : public ResultBanner, private BannerHolder {
public:
    ResultAdBanner(ResultBannerDelegate *delegate, bool canUseExternalAds)
        : BannerHolder(QStringLiteral("result")), m_delegate(delegate)
    {
        banner()->setCanUseExternalAds(canUseExternalAds);
        // The delegate is handed over as a QObject only when it is one; otherwise dynamic_cast
        // gives null.
        banner()->setViewController(dynamic_cast<QObject *>(delegate));
    }
    QWidget *view() override { return banner(); }
    void check() override
    {
        if (banner())
            banner()->check();
    }
    // False once the view is gone.
    bool isAdNetwork() const override { return banner() && (banner()->isAdMob() || banner()->isIAD()); }

private:
    void adBannerIsAvailable(AdBannerView *) override { m_delegate->adBannerIsAvailable(this); }
    ResultBannerDelegate *m_delegate;
};

} // namespace

void installBanners()
{
    // Each call makes a new banner owned by the returned pointer; destroying that pointer deletes
    // the view.
    HomeScreenServices::shared().makeBanner = [](HomeBannerDelegate *delegate) -> std::unique_ptr<HomeBanner> {
        return std::make_unique<HomeAdBanner>(delegate);
    };
    ResultScreenServices::shared().makeBanner = [](ResultBannerDelegate *delegate,
                                                   bool canUseExternalAds) -> std::unique_ptr<ResultBanner> {
        return std::make_unique<ResultAdBanner>(delegate, canUseExternalAds);
    };
}

bool checkHomeBanner(ui::NavigationController *nav)
{
    // A null navigation or a root of another type returns false without calling anything.
    auto *home = nav ? qobject_cast<VelmHomeViewController *>(nav->rootViewController()) : nullptr;
    if (!home)
        return false;
    home->checkAdBanner();
    return true;
}

} // namespace velm
