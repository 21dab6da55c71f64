#pragma once
// The what's-new notice: shown once, at the first launch of the version that the string
// table's "what's new for app version" names. Remembers the shown version in the user
// default "lastWhatsNewShown".
//
// Thread safety: main thread only.
#include <QString>

class QWidget;

namespace velm {

class WhatsNew {
public:
    static const char *const kLastShownKey;
    // Shows the notice over host's window (or the key window) when due; returns whether it
    // was shown.
    static bool check(const QString &bundleVersion, QWidget *host = nullptr);
    static void showMessage(QWidget *host = nullptr);
};

} // namespace velm
