#pragma once
// The link opener of the screens' tests: UrlOpener hands each checked address to
// QDesktopServices, whose URL handlers the tests set to record it (OpenedUrls), and reports
// whether a handler took it, instead of starting xdg-open. The tests' main installs it; a test
// that scripts the opener itself puts it back when it ends.
#include "UrlOpener.h"

#include <QDesktopServices>

namespace velm::test {

inline void handLinksToDesktopServices()
{
    UrlOpener::setLauncher([](const QUrl &url, std::function<void(bool)> done) { done(QDesktopServices::openUrl(url)); });
}

} // namespace velm::test
