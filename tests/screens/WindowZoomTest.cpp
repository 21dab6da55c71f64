// The window's zoom: the largest whole zoom at which the device's screen stays within 92 % of
// the desktop's available height, and the "--zoom N" option.
#include "WindowZoom.h"

#include <cmath>
#include <gtest/gtest.h>

using velm::ui::WindowZoom;

TEST(WindowZoom, LargestWholeZoomWithinTheShareOfTheAvailableHeight)
{
    const struct {
        double points, available;
        int zoom;
    } rows[] = {
        {480, 1045, 2},   // 1080 lines with a panel: 0.92 * 1045 = 961.4 >= 960
        {480, 1100, 2},   // 1012 room
        {480, 1040, 1},   // 956.8 room < 960
        {480, 740, 1},    // a 768-line laptop
        {480, 2120, 4},   // 1950.4 room >= 1920
        {480, 9000, 4},   // never beyond 4
        {568, 1240, 2},   // 1140.8 >= 1136
        {1024, 1045, 1},  // a tablet never goes below 1, even when it does not fit
        {1024, 2200, 1},  // 2024 room < 2048
        {1024, 2230, 2},  // 2051.6 room
        {480, 0, 1},
        {0, 1045, 1},
        {480, std::nan(""), 1},
        {std::nan(""), 1045, 1},
        {-480, 1045, 1},
    };
    for (const auto &r : rows)
        EXPECT_EQ(WindowZoom::zoomFor(r.points, r.available), r.zoom) << r.points << " points on " << r.available;
}

TEST(WindowZoom, OptionTakesAWholeZoomFromOneToFour)
{
    const struct {
        QStringList args;
        std::optional<int> zoom;
        QStringList left;
    } rows[] = {
        {{"quandel"}, std::nullopt, {"quandel"}},
        {{"quandel", "--zoom", "3", "--photo", "x"}, 3, {"quandel", "--photo", "x"}},
        {{"quandel", "--zoom=1"}, 1, {"quandel"}},
        {{"quandel", "--zoom", "5"}, 0, {"quandel"}},
        {{"quandel", "--zoom", "1.5"}, 0, {"quandel"}},
        {{"quandel", "--zoom"}, 0, {"quandel", "--zoom"}},
    };
    for (const auto &r : rows) {
        QStringList args = r.args;
        QString error;
        const std::optional<int> zoom = WindowZoom::take(args, &error);
        EXPECT_EQ(zoom, r.zoom) << r.args.join(' ').toStdString();
        EXPECT_EQ(error.isEmpty(), !(zoom && *zoom == 0)) << r.args.join(' ').toStdString();
        EXPECT_EQ(args, r.left) << r.args.join(' ').toStdString();
    }
}
