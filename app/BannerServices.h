#pragma once
// The home and result screens' banners: fills their services with AdBannerView.
namespace velm {

namespace ui {
class NavigationController;
}

// Fills HomeScreenServices::makeBanner and ResultScreenServices::makeBanner; call once at
// start-up, before the main interface is built.
void installBanners();

// The command line's --banner: asks the home screen (the navigation's root) for its banner as a
// start-over does. Returns false when the root is not the home screen.
bool checkHomeBanner(ui::NavigationController *nav);

} // namespace velm
