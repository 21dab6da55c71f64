// The application's entry: the phone-sized window on its home screen.
//
//   quandel [--device phone|phone-long|tablet] [--scale S] [--photo PHOTO [--confirm [--open-filters]]]
//           [--more-apps] [--banner] [--screenshot FILE.png]
//
// --screenshot draws the window at the device's scale into FILE.png once the home screen has
// appeared and settled, then quits (it runs under QT_QPA_PLATFORM=offscreen too).
// --photo opens PHOTO as if picked from the album: the face detection, then the markers screen
// (or the face chooser); with --screenshot the picture is taken once that screen is shown.
// --confirm then confirms the markers where they were placed: the result screen computes the
// caricature (and saves it in the library); with --screenshot the picture is taken once the
// result is uncovered and the bars are in; --open-filters then opens the filters panel first.
// --more-apps opens the more-apps panel as soon as the corner button has slid in (it shows once
// a content server has sent an enabled application list).
// --banner asks the home screen for its banner as a start-over does (shown with a content
// server and at least three saved photos); with --screenshot the picture is taken after its slide.
#include "AppEvents.h"
#include "AppWindow.h"
#include "Clock.h"
#include "DeviceArguments.h"
#include "HomeViewController.h"
#include "Log.h"
#include "MainThread.h"
#include "NavigationController.h"
#include "PhotoFlow.h"
#include "BannerServices.h"
#include "PromotionServices.h"
#include "QtDispatcher.h"
#include "ResultScreens.h"
#include "VelmAppDelegate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <cstdio>
#include <memory>

namespace {

// The main interface: window, navigation controller with the home screen at its root, and the
// delegate that holds them.
std::unique_ptr<velm::VelmAppDelegate> loadMainInterface()
{
    auto *home = new velm::HomeViewController;
    auto *nav = new velm::ui::NavigationController(home);
    auto *window = new velm::ui::AppWindow(velm::DeviceProfile::current());
    return std::make_unique<velm::VelmAppDelegate>(window, nav, home);
}

bool writeScreenshot(const velm::ui::AppWindow &window, const QString &path)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && window.snapshot().save(&file, "PNG") && file.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer startup;
    startup.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quandel"));

    QStringList args = QApplication::arguments();
    QString error;
    const auto device = velm::ui::DeviceArguments::take(args, &error);
    if (!device) {
        std::fprintf(stderr, "quandel: %s\n", qPrintable(error));
        return 2;
    }
    QString screenshot, photo;
    bool confirm = false;
    bool openFilters = false;
    bool moreApps = false;
    bool banner = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size()) {
            screenshot = args[++i];
        } else if (args[i] == QLatin1String("--photo") && i + 1 < args.size()) {
            photo = args[++i];
        } else if (args[i] == QLatin1String("--confirm")) {
            confirm = true;
        } else if (args[i] == QLatin1String("--open-filters")) {
            openFilters = true;
        } else if (args[i] == QLatin1String("--more-apps")) {
            moreApps = true;
        } else if (args[i] == QLatin1String("--banner")) {
            banner = true;
        } else {
            std::fprintf(stderr, "usage: quandel [--device phone|phone-long|tablet] [--scale S] [--photo PHOTO [--confirm "
                                 "[--open-filters]]] [--more-apps] [--banner] [--screenshot FILE.png]\n");
            return 2;
        }
    }

    velm::DeviceProfile::setCurrent(*device);
    velm::MainThread::setDispatcher(std::make_shared<velm::QtDispatcher>());
    velm::Clock::setCurrent(std::make_shared<velm::SystemClock>());
    velm::Scheduler::setCurrent(std::make_shared<velm::QtScheduler>());
    velm::ui::AppEvents::instance().followApplicationState();
    velm::installPhotoFlow();
    velm::installResultScreens();
    velm::installPromotion();
    velm::installBanners();
    if (moreApps)
        velm::openMoreAppsWhenShown();

    // Deleted before the application object, as widgets must be.
    const std::unique_ptr<velm::VelmAppDelegate> delegate = loadMainInterface();
    delegate->applicationDidFinishLaunching();
    if (qEnvironmentVariableIsSet("QUANDEL_STARTUP_TIME"))
        std::fprintf(stderr, "quandel: home screen shown after %lld ms\n", static_cast<long long>(startup.elapsed()));

    if (!photo.isEmpty() && !velm::openPhoto(delegate->navigationController(), photo, &error)) {
        std::fprintf(stderr, "quandel: %s\n", qPrintable(error));
        return 1;
    }

    auto shoot = [window = delegate->window(), screenshot] {
        const bool ok = writeScreenshot(*window, screenshot);
        if (!ok)
            std::fprintf(stderr, "quandel: cannot write %s\n", qPrintable(screenshot));
        QApplication::exit(ok ? 0 : 1);
    };
    if (confirm && !photo.isEmpty()) {
        auto *nav = delegate->navigationController();
        velm::confirmMarkersAutomatically(nav, [shoot, screenshot, openFilters, nav] {
            if (openFilters && !velm::openFiltersPanel(nav))
                std::fprintf(stderr, "quandel: the result screen has no filters panel to open\n");
            if (screenshot.isEmpty())
                return;
            // After the panel's slide.
            if (openFilters)
                velm::Scheduler::current()->after(1.0, shoot);
            else
                shoot();
        });
    } else if (banner) {
        // The home banner as after a start-over; the picture after its download and slide.
        if (!velm::checkHomeBanner(delegate->navigationController()))
            std::fprintf(stderr, "quandel: the home screen is not shown\n");
        if (!screenshot.isEmpty())
            velm::Scheduler::current()->after(3.0, shoot);
    } else if (!screenshot.isEmpty()) {
        // After the first roll of the grid (0.5 s after appearing, then 0.3 s of scrolling); with
        // a photo, after the detection overlay's 3 s, the push and the help banner's slide.
        velm::Scheduler::current()->after(photo.isEmpty() ? 1.2 : 5.0, shoot);
    }
    return app.exec();
}
