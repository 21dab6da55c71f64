#pragma once
// A screen at the root of the navigation stack that carries a banner: the screens that return
// to it ask it to check its banner again.
//
// Thread safety: main thread only.

namespace velm {

class AdBannerCheckingScreen {
public:
    virtual ~AdBannerCheckingScreen() = default;
    virtual void checkAdBanner() = 0;
};

} // namespace velm
