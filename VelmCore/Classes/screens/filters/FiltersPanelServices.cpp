#include "FiltersPanelServices.h"

#include "LinkOpener.h"

namespace velm {

bool InstalledApplications::isWellFormedScheme(const QString &scheme)
{
    // The first character must be an ASCII letter: "1abc" fails, "a+b.c-1" passes.
    if (scheme.isEmpty() || !scheme[0].isLetter() || scheme[0].unicode() > 127)
        return false;
    for (const QChar c : scheme) {
        const bool ascii = c.unicode() < 128;
        if (!ascii || !(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

void NoSiblingApplications::openUrl(const QUrl &url, QWidget *from)
{
    ui::LinkOpener::openLink(url.toString(), from);
}

FiltersPanelServices &FiltersPanelServices::shared()
{
    static FiltersPanelServices services;
    return services;
}

InstalledApplications &FiltersPanelServices::installedApplications()
{
    static NoSiblingApplications standIn;
    auto &installed = shared().installed;
    return installed ? *installed : standIn;
}

} // namespace velm
