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
// Thread safety: main thread only.
#include <QString>
#include <QUrl>

namespace velm {

class UrlOpener {
public:
    // The address that openLink would open, or an empty QUrl when it refuses.
    static QUrl checkedLink(const QString &address);
    static bool openLink(const QString &address);
    static bool openApplication(const QString &scheme);
};

} // namespace velm
