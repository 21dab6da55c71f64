/*
 * Ties the application's lifecycle to the main window and the settings store. The constructor
 * subscribes to the activation and resignation signals of ui::AppEvents. Launch installs the
 * navigation controller as the window's root and lays four corner images over it. Each activation
 * and resignation writes timestamps, so foreground seconds add up across sessions. Hooks supplied
 * from outside live in the one static Services record, and each call checks its entry first, so an
 * unset hook is skipped.
 */
#include "VelmAppDelegate.h"

#include "AppEvents.h"
#include "BundleImage.h"
#include "Clock.h"
#include "Settings.h"
#include "VelmHomeViewController.h"

namespace velm {

namespace {
const QString kLastDidBecomeActive = QStringLiteral("lastDidBecomeActive");
const QString kSpecialAdTimeAccumulated = QStringLiteral("specialAdTimeAccumulated");
const QString kLastTimeInterstitial = QStringLiteral("lastTimeInterstitial");
} // namespace

// A function-local static gives one Services record for the whole process, made on first use, so
// hooks can be installed before any delegate exists.
VelmAppDelegate::Services &VelmAppDelegate::services()
{
    static Services s;
    return s;
}

VelmAppDelegate::VelmAppDelegate(ui::AppWindow *window, ui::NavigationController *navigationController,
                                 VelmHomeViewController *viewController, QObject *parent)
    : QObject(parent), m_window(window), m_navigationController(navigationController), m_viewController(viewController)
{
    auto &events = ui::AppEvents::instance();
    // The connections are made at construction, so activations that come before
    // applicationDidFinishLaunching already reach the delegate.
    connect(&events, &ui::AppEvents::didBecomeActive, this, &VelmAppDelegate::applicationDidBecomeActive);
    connect(&events, &ui::AppEvents::willResignActive, this, &VelmAppDelegate::applicationWillResignActive);
}

VelmAppDelegate::~VelmAppDelegate() = default;

void VelmAppDelegate::applicationDidFinishLaunching()
{
    m_window->setRootViewController(m_navigationController);
    m_window->makeKeyAndVisible();

    if (services().whatsNewCheck)
        services().whatsNewCheck();

    const QSizeF screen = DeviceProfile::current().screenPoints;
    const double w = screen.width(), h = screen.height();
    struct Corner {
        const char *image;
        bool right, bottom;
    };
    const Corner corners[] = {{"corner-top-left.png", false, false},
                              {"corner-top-right.png", true, false},
                              {"corner-bottom-left.png", false, true},
                              {"corner-bottom-right.png", true, true}};
    for (const Corner &c : corners) {
        auto *v = new ui::ImageView(ui::BundleImage::pixmap(QString::fromLatin1(c.image)));
        v->setObjectName(QString::fromLatin1(c.image));
        v->sizeToFit();
        // The corners only draw: touches go to the screens below them.
        v->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Example: on a 375 x 667-point screen, a 20 x 20 image on the right and bottom goes to
        // (355, 647), while left and top edges stay at 0.
        v->move(int(c.right ? w - v->width() : 0), int(c.bottom ? h - v->height() : 0));
        m_window->addSubview(v);
        m_corners.append(v);
    }
}

void VelmAppDelegate::applicationDidBecomeActive()
{
    if (services().socialNetworkDidBecomeActive)
        services().socialNetworkDidBecomeActive();
    // Each activation restarts both the interstitial timer and the foreground span whose start
    // applicationWillResignActive reads.
    Settings::setValue(kLastTimeInterstitial, Clock::current()->now());
    Settings::setValue(kLastDidBecomeActive, Clock::current()->now());
}

void VelmAppDelegate::applicationWillResignActive()
{
    // Without a stored activation there is no foreground time to add (reading it as 0 would add
    // the whole time since 2001).
    if (!Settings::contains(kLastDidBecomeActive))
        return;
    // Example: with 100 s accumulated, activation at 5000 and resignation at 5030, 130 is stored.
    // The activation time stays stored, so each resignation measures from the latest activation.
    const double accumulated = Settings::value(kSpecialAdTimeAccumulated, 0.0).toDouble();
    const double last = Settings::value(kLastDidBecomeActive, 0.0).toDouble();
    Settings::setValue(kSpecialAdTimeAccumulated, accumulated + (Clock::current()->now() - last));
}

bool VelmAppDelegate::openURL(const QUrl &url)
{
    // An unset handler leaves the URL unhandled.
    return services().socialNetworkHandleUrl ? services().socialNetworkHandleUrl(url) : false;
}

} // namespace velm
