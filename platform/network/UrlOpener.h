#pragma once
// Opens addresses with the desktop's opener (xdg-open), after checking them:
//  - openLink: "http"/"https" addresses with a host are opened as they are; a store-scheme link
//    ("itms", "itms-apps", "itms-appss") is opened as it is when a handler for its scheme is
//    registered, else as https with the same host, path and query; anything else ("file:",
//    "javascript:", other schemes, no host) is refused with a log line.
//  - openApplication: "<scheme>://" for a valid scheme with a registered handler
//    (SchemeHandlers); the product's own scheme opens nothing (the application is already
//    running); anything else is refused with a log line.
// Both learn how the opener ended, so that an address that could not be opened (no browser, a
// browser or an application that failed) can be told to the user (ui::LinkOpener does).
//
// Thread safety: main thread only.
#include <QString>
#include <QUrl>
#include <functional>

namespace velm {

class UrlOpener {
public:
    // The address that openLink would open, or an empty QUrl when it refuses.
    static QUrl checkedLink(const QString &address);
    // Calls done(true) once the desktop's opener has taken the address and ended well,
    // done(false) when the address was refused, no opener could be started or the opener ended
    // in failure (xdg-open's status when no browser can open it). done runs on the main thread,
    // at once or later; it may outlive its caller's objects (guard them).
    static void openLink(const QString &address, std::function<void(bool opened)> done);
    // As openLink, for an installed application's "<scheme>://". The product's own scheme
    // calls done(true) at once: the application is running already, nothing failed.
    static void openApplication(const QString &scheme, std::function<void(bool opened)> done);

    // Starts the desktop's opener on a checked address and reports its outcome as above;
    // tests replace it (an empty function restores xdg-open).
    using Launcher = std::function<void(const QUrl &url, std::function<void(bool opened)> done)>;
    static void setLauncher(Launcher launcher);
};

} // namespace velm
