#pragma once
// A full-screen advertisement as the phone platform's advertising framework offers it: loaded
// on request, then presented inside a view; its delegate hears of its load, its failure, the
// end of the action the user started in it, and its unloading.
//
// No advertising framework exists on this desktop: UnavailableFullScreenAd answers every load
// with the failure "no advertisement" at once. Tests drive the screens with a scripted
// advertisement of their own.
//
// Thread safety: main thread only.
#include <QString>

class QWidget;

namespace velm::ui {

class FullScreenAd;

class FullScreenAdDelegate {
public:
    virtual ~FullScreenAdDelegate() = default;
    virtual void interstitialAdDidLoad(FullScreenAd *ad) { (void)ad; }
    virtual void interstitialAdDidUnload(FullScreenAd *ad) { (void)ad; }
    virtual void interstitialAdActionDidFinish(FullScreenAd *ad) { (void)ad; }
    virtual void interstitialAdDidFail(FullScreenAd *ad, const QString &error) { (void)ad, (void)error; }
};

class FullScreenAd {
public:
    virtual ~FullScreenAd() = default;
    // Not owned; null: nobody is told.
    void setDelegate(FullScreenAdDelegate *delegate) { m_delegate = delegate; }
    FullScreenAdDelegate *delegate() const { return m_delegate; }

    // Asks for an advertisement; the answer comes through the delegate.
    virtual void load() = 0;
    virtual bool isLoaded() const = 0;
    // Shows the loaded advertisement filling the view. Returns false when there is none.
    virtual bool presentInView(QWidget *view) = 0;

private:
    FullScreenAdDelegate *m_delegate = nullptr;
};

// The desktop's answer: never an advertisement.
class UnavailableFullScreenAd : public FullScreenAd {
public:
    // Tells the delegate at once that there is no advertisement.
    void load() override;
    bool isLoaded() const override { return false; }
    bool presentInView(QWidget *view) override;
};

} // namespace velm::ui
