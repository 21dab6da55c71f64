/*
 * Shows the what's-new alert at most once per version: check requires the bundle version to equal
 * the string table's named version and differ from the stored one, stores it, then calls
 * showMessage, which presents an alert built from three table strings.
 */
#include "WhatsNew.h"

#include "AlertView.h"
#include "Settings.h"
#include "StringTable.h"

namespace velm {

const char *const WhatsNew::kLastShownKey = "lastWhatsNewShown";

bool WhatsNew::check(const QString &bundleVersion, QWidget *host)
{
    using ui::StringTable;
    if (bundleVersion.isEmpty() || bundleVersion != StringTable::text(QStringLiteral("what's new for app version")))
        return false;
    if (Settings::value(QLatin1String(kLastShownKey)).toString() == bundleVersion)
        return false;
    // Stored before the alert is presented, so a later check with the same version returns false.
    Settings::setValue(QLatin1String(kLastShownKey), bundleVersion);
    showMessage(host);
    return true;
}

void WhatsNew::showMessage(QWidget *host)
{
    using ui::StringTable;
    auto *alert = new ui::AlertView(StringTable::text(QStringLiteral("what's new title")),
                                    StringTable::text(QStringLiteral("what's new message")),
                                    StringTable::text(QStringLiteral("what's new ok")), {});
    alert->present(host);
}

} // namespace velm
