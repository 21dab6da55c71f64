#pragma once
// Which URL schemes another installed application handles: the desktop's "can this address be
// opened" test. A scheme counts as installed when the desktop has a handler for
// x-scheme-handler/<scheme>, looked up the freedesktop way in process:
//  - mimeapps.list files ([Default Applications], [Added Associations], minus
//    [Removed Associations]) in $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, and the applications folders
//    of $XDG_DATA_HOME and $XDG_DATA_DIRS, naming a desktop file that exists and is not hidden;
//  - .desktop files in those applications folders whose MimeType= lists the scheme's type
//    (Hidden=true does not count);
//  - mimeinfo.cache files of those folders, under the same rule.
// The product's own scheme ("quandel") always counts as installed. An invalid scheme (see
// isValidScheme) is never installed.
//
// Answers are cached; refresh() drops the cache (the app calls it at every activation) and the
// environment is read again at the next question.
//
// Thread safety: main thread only.
#include <QHash>
#include <QString>

namespace velm {

class SchemeHandlers {
public:
    static constexpr const char *kOwnScheme = "quandel";

    // RFC 3986 scheme: a letter, then letters, digits, "+", "-" or "."; at most 64 characters.
    static bool isValidScheme(const QString &scheme);
    // Whether a handler for the scheme is registered (cached).
    static bool isInstalled(const QString &scheme);
    // Forgets every cached answer.
    static void refresh();

private:
    static bool lookUp(const QString &scheme);
};

} // namespace velm
