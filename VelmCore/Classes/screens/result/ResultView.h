#pragma once
// The result screen's views, as the platform's interface file would make them, built in code in
// points for one device:
//
//   preview     the photo or the result, the full screen width at the working photo's aspect;
//               under the top bar on long phones, from the top elsewhere
//   topBar      start over (left), before/after switch (middle), delete (right)
//   bottomBar   photo album, mail, filters (middle), microblog, social network; the
//               buttons that cannot work here are hidden (layOutBottomBar)
//
// The bars lie over the preview; they start on screen (the screen hides them where it must).
//
// Thread safety: main thread only.
#include "DeviceProfile.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "ShareButton.h"

namespace velm {

struct ResultView {
    QWidget *root = nullptr;
    ui::ImageView *preview = nullptr;
    QWidget *topBar = nullptr;
    QWidget *bottomBar = nullptr;
    ShareButton *startOverButton = nullptr;
    ui::ImageButton *switchButton = nullptr;
    ui::ImageButton *deleteButton = nullptr;
    ShareButton *saveButton = nullptr;
    ShareButton *mailButton = nullptr;
    ShareButton *twitterButton = nullptr;
    ShareButton *facebookButton = nullptr;
    ShareButton *filtersButton = nullptr;

    static ResultView build(const DeviceProfile &device);
    // Bar heights in points.
    static int topBarHeight(const DeviceProfile &device);
    static int bottomBarHeight(const DeviceProfile &device);

    // Hides the microblog button (no composer on this desktop), the filters button unless
    // withFilters and the social-network button unless withSocialNetwork (a service is
    // configured); the buttons left are centred as a group, at the full bar's spacing.
    void layOutBottomBar(const DeviceProfile &device, bool withFilters, bool withSocialNetwork);
};

} // namespace velm
