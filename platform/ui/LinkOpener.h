#pragma once
// Opens the addresses the screens offer (web pages, store pages, other applications) through
// UrlOpener, and tells the user when one could not be opened: the alert "link failed title"
// naming the address, with one button, over the window of the view that asked. Every link of
// the app goes through here, so a click never fails in silence (no browser, a refused address,
// an application that did not start).
//
// Thread safety: main thread only.
#include <QString>

class QWidget;

namespace velm::ui {

class LinkOpener {
public:
    // Opens a web or store address (UrlOpener::openLink). A failure, however late, is told over
    // the window `from` lay in, as long as that window stands; with no `from`, over the key
    // window.
    static void openLink(const QString &address, QWidget *from);
    // Opens an installed application by its scheme (UrlOpener::openApplication); a failure is
    // told as above, naming "<scheme>://".
    static void openApplication(const QString &scheme, QWidget *from);
};

} // namespace velm::ui
