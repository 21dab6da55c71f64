#pragma once
// The full-screen advertisement screen: hosts one loaded full-screen advertisement, shows a
// close button 2 seconds after it was made, and returns to the root of the navigation stack
// (which checks its banner) when closed or when the advertisement's action has finished. A
// failure after presentation is only logged; the screen and its button stay.
//
// No screen of the product creates it: it is there for a creator that holds a loaded
// advertisement and pushes it on the navigation stack.
//
// Thread safety: main thread only. The delayed close button is cancelled with the screen.
#include "Clock.h"
#include "DeviceProfile.h"
#include "FullScreenAd.h"
#include "ViewController.h"

#include <QAbstractButton>
#include <QPointer>
#include <memory>



namespace velm {

class VelmInterstitialIADViewController : public ui::ViewController, public ui::FullScreenAdDelegate {
    Q_OBJECT
public:
    // Seconds from creation to the close button.
    static constexpr double kCloseDelay = 2.0;

    // Keeps the advertisement, becomes its delegate, sizes the view to the screen and has the
    // advertisement present itself in it, then schedules displayClose.
    explicit VelmInterstitialIADViewController(std::shared_ptr<ui::FullScreenAd> interstitial,
                                               const DeviceProfile &device = DeviceProfile::current(),
                                               QObject *parent = nullptr);
    ~VelmInterstitialIADViewController() override;

    // Adds the 44-point close button centred at (50, 50).
    void displayClose();
    // Asks the root screen to check its banner, makes it the navigation delegate, pops to it.
    void close();

    void interstitialAdDidUnload(ui::FullScreenAd *ad) override;
    void interstitialAdActionDidFinish(ui::FullScreenAd *ad) override;
    void interstitialAdDidFail(ui::FullScreenAd *ad, const QString &error) override;

    bool prefersStatusBarHidden() const { return true; }
    bool shouldAutorotate() const { return false; }
    // Portrait only.
    bool supportsOrientation(Qt::ScreenOrientation o) const { return o == Qt::PortraitOrientation; }

    ui::FullScreenAd *interstitial() const { return m_interstitial.get(); }
    QAbstractButton *closeButton() const { return m_closeButton; }

private:
    std::shared_ptr<ui::FullScreenAd> m_interstitial;
    DeviceProfile m_device;
    QPointer<QAbstractButton> m_closeButton;
    Scheduler::Id m_closeStep = 0;
};

} // namespace velm
