#pragma once
// What the filters panel asks of parts built elsewhere:
//
//   installed   whether a sibling application is installed ("<scheme>://" can be opened) and
//               the opening of a store page; until the desktop's installed test is wired in,
//               a stand-in that knows of no sibling application (the bundle's list names
//               none) and opens web pages in the desktop browser
//   ribbons     the "free" and "new" ribbons of a sibling application from the cached
//               application list; empty (no cached list): no ribbons
//
// Thread safety: main thread only.
#include <QPixmap>
#include <QString>
#include <QUrl>

class QWidget;
#include <functional>
#include <memory>

namespace velm {

class InstalledApplications {
public:
    virtual ~InstalledApplications() = default;
    // Whether an application answers "<scheme>://". Schemes are data: anything but letters,
    // digits, "+", "-" and "." answers false.
    virtual bool canOpenScheme(const QString &scheme) const = 0;
    // Opens an http(s) address (a store page); when nothing took it, the user is told over the
    // window of `from` (ui::LinkOpener).
    virtual void openUrl(const QUrl &url, QWidget *from) = 0;

    // Whether a scheme is well formed (a letter, then letters, digits, "+", "-", ".").
    static bool isWellFormedScheme(const QString &scheme);
};

// The stand-in: no sibling application is installed; pages open in the desktop browser.
class NoSiblingApplications : public InstalledApplications {
public:
    bool canOpenScheme(const QString &) const override { return false; }
    void openUrl(const QUrl &url, QWidget *from) override;
};

// A sibling application's ribbons from the application list (null pixmaps: none).
struct FilterRibbon {
    QPixmap freeBadge;
    QPixmap newBadge;
};

struct FiltersPanelServices {
    std::shared_ptr<InstalledApplications> installed;
    std::function<FilterRibbon(const QString &appUrl)> ribbonForScheme;

    static FiltersPanelServices &shared();
    // installed, or the stand-in when it is empty.
    static InstalledApplications &installedApplications();
};

} // namespace velm
