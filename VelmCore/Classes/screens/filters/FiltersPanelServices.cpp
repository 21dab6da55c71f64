#include "FiltersPanelServices.h"

#include <QDesktopServices>

namespace velm {

bool InstalledApplications::isWellFormedScheme(const QString &scheme)
{
    if (scheme.isEmpty() || !scheme[0].isLetter() || scheme[0].unicode() > 127)
        return false;
    for (const QChar c : scheme) {
        const bool ascii = c.unicode() < 128;
        if (!ascii || !(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

bool NoSiblingApplications::openUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return QDesktopServices::openUrl(url);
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
