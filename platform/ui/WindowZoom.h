#pragma once
// The window's zoom on the desktop: the device's screen, in points, is shown at a whole zoom
// so that it is drawn sharp (the artwork is made at the device's scale; text is drawn at the
// zoom). The zoom is the largest whole number at which the window's height stays within
// kScreenShare of the screen's available height, at least 1; "--zoom N" chooses it by hand.
//
// Qt applies a zoom to every drawing only when it is set before the application object is
// made, so the screen is measured first with a short-lived application of its own.
//
// Screenshots (AppWindow::snapshot) do not depend on the zoom: they keep the device's pixels.
//
// Thread safety: main thread, before the application object exists (applyBeforeApplication);
// the rest are pure functions.
#include <QSizeF>
#include <QStringList>
#include <optional>

namespace velm::ui {

class WindowZoom {
public:
    // The share of the available height the window may take: a 480-point phone opens at 2x on
    // a desktop of 1080 lines with a panel (about 1045 available).
    static constexpr double kScreenShare = 0.92;
    static constexpr int kMaxZoom = 4;

    // The largest whole zoom z (1 to kMaxZoom) with z * pointsHeight <= kScreenShare *
    // availableHeight; 1 when nothing fits or the sizes are unknown (0, negative, NaN).
    static int zoomFor(double pointsHeight, double availableHeight);

    // Reads and removes "--zoom N" (or "--zoom=N") from args. std::nullopt without the option;
    // 0 with *error set for a value that is not a whole number from 1 to kMaxZoom.
    static std::optional<int> take(QStringList &args, QString *error);

    // Measures the primary screen (unless zoom is given) and makes Qt draw everything at the
    // zoom: sets QT_SCALE_FACTOR for the application made next. A QT_SCALE_FACTOR already set
    // by the user is kept. Returns the zoom chosen (1 when the user's factor is kept).
    static int applyBeforeApplication(int argc, char **argv, const QSizeF &screenPoints, std::optional<int> zoom);
    // Once the application object exists: takes our QT_SCALE_FACTOR out of the environment
    // again, so that programs the app starts (the mail client) open at their own size.
    static void applicationMade();
};

} // namespace velm::ui
