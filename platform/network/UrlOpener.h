#pragma once
// Opens addresses with the desktop (QDesktopServices::openUrl), after checking them:
//  - openLink: "http"/"https" addresses with a host are opened as they are; a store-scheme link
//    ("itms", "itms-apps", "itms-appss") is opened as it is when a handler for its scheme is
//    registered, else as https with the same host, path and query; anything else ("file:",
//    "javascript:", other schemes, no host) is refused with a log line.
//  - openApplication: "<scheme>://" for a valid scheme with a registered handler
//    (SchemeHandlers); the product's own scheme opens nothing (the application is already
//    running); anything else is refused with a log line.
// Both return whether an address was handed to the desktop and, if so, what it opened.
//
// openLink with a callback also learns how the desktop's opener (xdg-open) ended, so that a
// link that could not be opened (no browser, a browser that failed) can be told to the user.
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
    static bool openLink(const QString &address);
    // As openLink, then done(true) once the desktop's opener has taken the address and ended
    // well, done(false) when the address was refused, no opener could be started or the
    // opener ended in failure (xdg-open's status when no browser can open it). done runs on
    // the main thread, at once or later; it may outlive its caller's objects (guard them).
    static void openLink(const QString &address, std::function<void(bool opened)> done);

    // Starts the desktop's opener on a checked address and reports its outcome as above;
    // tests replace it (an empty function restores xdg-open).
    using Launcher = std::function<void(const QUrl &url, std::function<void(bool opened)> done)>;
    static void setLauncher(Launcher launcher);
    static bool openApplication(const QString &scheme);
};

} // namespace velm
