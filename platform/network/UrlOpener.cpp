#include "UrlOpener.h"

#include "Log.h"
#include "SchemeHandlers.h"

#include <QDesktopServices>

namespace velm {

namespace {

bool isStoreScheme(const QString &scheme)
{
    return scheme == QLatin1String("itms") || scheme == QLatin1String("itms-apps") || scheme == QLatin1String("itms-appss");
}

bool hand(const QUrl &url)
{
    if (!QDesktopServices::openUrl(url)) {
        Log::warning(QStringLiteral("the desktop could not open %1").arg(url.toDisplayString()));
        return false;
    }
    return true;
}

} // namespace

QUrl UrlOpener::checkedLink(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url;
    if (isStoreScheme(scheme)) {
        if (SchemeHandlers::isInstalled(scheme))
            return url;
        QUrl web(url);
        web.setScheme(QStringLiteral("https"));
        web.setPort(-1);
        return web;
    }
    return {};
}

bool UrlOpener::openLink(const QString &address)
{
    const QUrl url = checkedLink(address);
    if (url.isEmpty()) {
        Log::write(QStringLiteral("refused to open a link that is not a web or store address"));
        return false;
    }
    return hand(url);
}

bool UrlOpener::openApplication(const QString &scheme)
{
    // The product's own entry: it is the application already running, and nothing on the
    // desktop handles its scheme (the browser would be handed it).
    if (scheme.compare(QLatin1String(SchemeHandlers::kOwnScheme), Qt::CaseInsensitive) == 0)
        return false;
    if (!SchemeHandlers::isValidScheme(scheme) || !SchemeHandlers::isInstalled(scheme)) {
        Log::write(QStringLiteral("refused to open an application scheme that has no handler"));
        return false;
    }
    return hand(QUrl(scheme.toLower() + QStringLiteral("://")));
}

} // namespace velm
