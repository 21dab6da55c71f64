// The application's entry: the phone-sized window on its home screen.
//
//   quandel [--device phone|phone-long|tablet] [--scale S] [--zoom N] [--photo PHOTO [--confirm [--open-filters]]]
//           [--more-apps] [--special-offer] [--banner] [--info] [--review-request] [--screenshot FILE.png]
//
// --scale sets the device's screen scale (pixels per point: the size of screenshots and of the
// working photo); --zoom the window's zoom on the desktop (by default the largest whole zoom
// that fits the screen, see WindowZoom).
// --screenshot draws the window at the device's scale into FILE.png once the home screen has
// appeared and settled, then quits (it runs under QT_QPA_PLATFORM=offscreen too).
// --photo opens PHOTO as if picked from the album: the face detection, then the markers screen
// (or the face chooser); with --screenshot the picture is taken once that screen is shown.
// --confirm then takes the first face the face chooser offers and confirms the markers where
// they were placed: the result screen computes the caricature (and saves it in the library);
// with --screenshot the picture is taken once the result is uncovered and the bars are in;
// --open-filters then opens the filters panel first. An alert on the way (a photo without a
// face, a failed detection) ends the run with its words on stderr and status 1.
// --more-apps opens the more-apps panel as soon as the corner button has slid in (it shows once
// a content server has sent an enabled application list).
// --special-offer makes the newest library photo the working photo and shows the special-offer
// screen above the home screen once its sibling effect has run (the configuration comes from
// the content server; the library needs two photos); with --screenshot the picture is taken
// once the bubbles have flown in, and the app gives up after two minutes without an offer.
// --info opens the information screen as its button does; --review-request shows the review
// question as the home screen does when one is due; with --screenshot the picture is taken
// once either has settled.
// --banner asks the home screen for its banner as a start-over does (shown with a content
// server and at least three saved photos); with --screenshot the picture is taken after its slide.
#include "AppEvents.h"
#include "AppWindow.h"
#include "Clock.h"
#include "DeviceArguments.h"
#include "HomeViewController.h"
#include "LibraryGridViewController.h"
#include "Log.h"
#include "MailAttachments.h"
#include "MainThread.h"
#include "NavigationController.h"
#include "ProcessMemory.h"
#include "Notices.h"
#include "PhotoFlow.h"
#include "BannerServices.h"
#include "PromotionServices.h"
#include "QtDispatcher.h"
#include "ResultScreens.h"
#include "SaveTarget.h"
#include "TemporaryFolder.h"
#include "VelmAppDelegate.h"
#include "WindowZoom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSaveFile>
#include <cstdio>
#include <memory>
#include <optional>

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

bool writeScreenshot(const velm::ui::AppWindow &window, const QString &path, QString *error)
{
    if (!velm::SaveTarget::isReplaceable(path, error))
        return false;
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) && window.snapshot().save(&file, "PNG") && file.commit();
    if (!ok)
        *error = file.errorString();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer startup;
    startup.start();
    velm::ProcessMemory::keepImageBuffers();
    // The device and the window's zoom are read before the application object: Qt draws at a
    // zoom only when it is set before.
    QString error;
    std::optional<int> zoom;
    {
        QStringList early;
        for (int i = 0; i < argc; ++i)
            early.append(QString::fromLocal8Bit(argv[i]));
        const auto device = velm::ui::DeviceArguments::take(early, &error);
        if (device)
            zoom = velm::ui::WindowZoom::take(early, &error);
        if (!device || (zoom && *zoom == 0)) {
            std::fprintf(stderr, "quandel: %s\n", qPrintable(error));
            return 2;
        }
        velm::ui::WindowZoom::applyBeforeApplication(argc, argv, device->screenPoints, zoom);
    }
    QApplication app(argc, argv);
    velm::ui::WindowZoom::applicationMade();
    QApplication::setApplicationName(QStringLiteral("Quandel"));
    // Attachments of mails sent by runs that have ended are no longer needed.
    velm::MailAttachments::removeStale();
    // So are the private temporary folders of runs that were killed (a picked photo's copy).
    velm::TemporaryFolder::removeStale();

    QStringList args = QApplication::arguments();
    const auto device = velm::ui::DeviceArguments::take(args, &error);
    velm::ui::WindowZoom::take(args, &error);
    if (!device) {
        std::fprintf(stderr, "quandel: %s\n", qPrintable(error));
        return 2;
    }
    QString screenshot, photo;
    bool confirm = false;
    bool openFilters = false;
    bool moreApps = false;
    bool specialOffer = false;
    bool banner = false;
    bool info = false;
    bool reviewRequest = false;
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
        } else if (args[i] == QLatin1String("--special-offer")) {
            specialOffer = true;
        } else if (args[i] == QLatin1String("--banner")) {
            banner = true;
        } else if (args[i] == QLatin1String("--info")) {
            info = true;
        } else if (args[i] == QLatin1String("--review-request")) {
            reviewRequest = true;
        } else {
            std::fprintf(stderr, "usage: quandel [--device phone|phone-long|tablet] [--scale S] [--zoom N] [--photo PHOTO "
                                 "[--confirm [--open-filters]]] [--more-apps] [--special-offer] [--banner] [--info] [--review-request] "
                                 "[--screenshot FILE.png]\n");
            return 2;
        }
    }

    // A screenshot that could never be written is refused before anything runs.
    if (!screenshot.isEmpty() && !velm::SaveTarget::isReplaceable(screenshot, &error)) {
        std::fprintf(stderr, "quandel: %s\n", qPrintable(error));
        return 2;
    }

    velm::DeviceProfile::setCurrent(*device);
    velm::MainThread::setDispatcher(std::make_shared<velm::QtDispatcher>());
    velm::Clock::setCurrent(std::make_shared<velm::SystemClock>());
    velm::Scheduler::setCurrent(std::make_shared<velm::QtScheduler>());
    velm::ui::AppEvents::instance().followApplicationState();
    velm::installPhotoFlow();
    velm::installResultScreens();
    velm::installPromotion();
    velm::installNotices();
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

    auto shoot = [window = delegate->window(), home = QPointer(delegate->viewController()), screenshot] {
        // The home grid's thumbnails are read off the interface thread: all in the picture.
        if (velm::LibraryGridViewController *grid = home ? home->library() : nullptr)
            grid->finishThumbnailLoads();
        QString why;
        const bool ok = writeScreenshot(*window, screenshot, &why);
        if (!ok)
            std::fprintf(stderr, "quandel: cannot write %s: %s\n", qPrintable(screenshot), qPrintable(why));
        QApplication::exit(ok ? 0 : 1);
    };
    if (specialOffer) {
        auto shown = [shoot, screenshot] {
            // After the push, the three flights (the last starts at 1.2 s and lasts 0.7 s) and
            // the close button's fade.
            if (!screenshot.isEmpty())
                velm::Scheduler::current()->after(velm::ui::NavigationController::kSlideDuration + 2.4, shoot);
        };
        if (!velm::showSpecialOffer(delegate->navigationController(), shown, &error)) {
            std::fprintf(stderr, "quandel: %s\n", qPrintable(error));
            return 1;
        }
        if (!screenshot.isEmpty()) {
            velm::Scheduler::current()->after(120.0, [] {
                std::fprintf(stderr, "quandel: no special offer is available (QUANDEL_VERBOSE=1 shows why)\n");
                QApplication::exit(1);
            });
        }
    } else if (confirm && !photo.isEmpty()) {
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
        }, [](const QString &alert) {
            // Nobody is there to answer the alert: the run ends with its words.
            std::fprintf(stderr, "quandel: %s\n", qPrintable(alert));
            QApplication::exit(1);
        });
    } else if (info || reviewRequest) {
        if (info && !velm::showInformationScreen(delegate->navigationController()))
            std::fprintf(stderr, "quandel: the home screen is not shown\n");
        if (reviewRequest)
            velm::showReviewRequest();
        // After the flip or the alert's fade.
        if (!screenshot.isEmpty())
            velm::Scheduler::current()->after(1.5, shoot);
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
