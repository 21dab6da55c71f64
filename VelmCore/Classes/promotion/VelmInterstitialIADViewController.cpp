/*
 * Hosts a full-screen advertisement on a screen-sized view, adds a close button after kCloseDelay
 * through the Scheduler, and pops the navigation stack to its root on close or when the
 * advertisement's action finishes. The screen is the advertisement's delegate until its destructor
 * runs or the advertisement unloads.
 */
#include "VelmInterstitialIADViewController.h"

#include "AdBannerCheckingScreen.h"
#include "BundleImage.h"
#include "ImageButton.h"
#include "Log.h"
#include "NavigationController.h"

namespace velm {

VelmInterstitialIADViewController::VelmInterstitialIADViewController(std::shared_ptr<ui::FullScreenAd> interstitial,
                                                                     const DeviceProfile &device, QObject *parent)
    : ui::ViewController(parent)
    , m_interstitial(std::move(interstitial))
    , m_device(device)
{
    // A null advertisement is allowed: the view is still sized and the close step is still
    // scheduled.
    if (m_interstitial)
        m_interstitial->setDelegate(this);
    QWidget *v = view();
    v->setGeometry(0, 0, int(m_device.screenPoints.width()), int(m_device.screenPoints.height()));
    if (m_interstitial)
        m_interstitial->presentInView(v);
    // The step must not reach a screen that has gone: it is cancelled in the destructor and
    // checks the screen besides.
    QPointer<VelmInterstitialIADViewController> self(this);
    m_closeStep = Scheduler::current()->after(kCloseDelay, [self] {
        if (self)
            self->displayClose();
    });
}

VelmInterstitialIADViewController::~VelmInterstitialIADViewController()
{
    if (m_closeStep)
        Scheduler::current()->cancel(m_closeStep);
    // The delegate is cleared only if it still points here, so another delegate set on the
    // advertisement is kept.
    if (m_interstitial && m_interstitial->delegate() == this)
        m_interstitial->setDelegate(nullptr);
}

void VelmInterstitialIADViewController::displayClose()
{
    // The step has run, so its id is cleared and the destructor does not cancel a spent id.
    m_closeStep = 0;
    // A second call adds no second button.
    if (m_closeButton)
        return;
    const QString name = QStringLiteral("ad-banner-bt-close.png");
    auto *button = new ui::ImageButton(ui::BundleImage::pixmap(name, m_device), QPixmap(), view());
    // Origin (28, 28) with size 44 puts the button's centre at (50, 50).
    button->setGeometry(50 - 22, 50 - 22, 44, 44);
    connect(button, &QAbstractButton::clicked, this, &VelmInterstitialIADViewController::close);
    button->show();
    button->raise();
    m_closeButton = button;
}

void VelmInterstitialIADViewController::close()
{
    ui::NavigationController *nav = navigationController();
    if (!nav)
        return;
    ui::ViewController *root = nav->rootViewController();
    // Only an AdBannerCheckingScreen root gets its banner check; a root that is not a
    // NavigationControllerDelegate sets the navigation delegate to null.
    if (auto *screen = dynamic_cast<AdBannerCheckingScreen *>(root))
        screen->checkAdBanner();
    nav->setDelegate(dynamic_cast<ui::NavigationControllerDelegate *>(root));
    nav->popToRootViewControllerAnimated(true);
}

void VelmInterstitialIADViewController::interstitialAdDidUnload(ui::FullScreenAd *ad)
{
    if (ad && ad == m_interstitial.get()) {
        m_interstitial->setDelegate(nullptr);
        // Released once the advertisement's own call has returned.
        Scheduler::current()->after(0, [keep = std::move(m_interstitial)] {});
        m_interstitial.reset();
    }
}

void VelmInterstitialIADViewController::interstitialAdActionDidFinish(ui::FullScreenAd *)
{
    close();
}

void VelmInterstitialIADViewController::interstitialAdDidFail(ui::FullScreenAd *, const QString &error)
{
    Log::write(QStringLiteral("iAd interstitial error %1").arg(error));
}

} // namespace velm
