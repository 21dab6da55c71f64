#include "SocialConfig.h"

#include "ContentServer.h"
#include "Settings.h"

#ifndef VELM_SOCIAL_GRAPH_DEFAULT
#define VELM_SOCIAL_GRAPH_DEFAULT ""
#endif
#ifndef VELM_SOCIAL_DIALOG_DEFAULT
#define VELM_SOCIAL_DIALOG_DEFAULT ""
#endif
#ifndef VELM_SOCIAL_TOKEN_DEFAULT
#define VELM_SOCIAL_TOKEN_DEFAULT ""
#endif
#ifndef VELM_SOCIAL_APP_ID_DEFAULT
#define VELM_SOCIAL_APP_ID_DEFAULT ""
#endif
#ifndef VELM_SOCIAL_NAMESPACE_DEFAULT
#define VELM_SOCIAL_NAMESPACE_DEFAULT "quandel"
#endif
#ifndef VELM_SOCIAL_REPEATER_DEFAULT
#define VELM_SOCIAL_REPEATER_DEFAULT ""
#endif

namespace velm {

namespace {

QString setting(const char *key, const char *fallback)
{
    const QString k = QString::fromLatin1(key);
    return Settings::contains(k) ? Settings::value(k).toString().trimmed() : QString::fromUtf8(fallback);
}

} // namespace

QUrl SocialConfig::checkedAddress(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasFragment())
        return {};
    return url;
}

bool SocialConfig::available() const
{
    return !graphBase.isEmpty() && dialogAddress.isValid() && !dialogAddress.isEmpty() &&
           tokenAddress.isValid() && !tokenAddress.isEmpty() && !appId.isEmpty();
}

SocialConfig SocialConfig::current()
{
    SocialConfig c;
    c.graphBase = ContentServer::normalize(setting("socialGraph", VELM_SOCIAL_GRAPH_DEFAULT));
    c.dialogAddress = checkedAddress(setting("socialDialog", VELM_SOCIAL_DIALOG_DEFAULT));
    c.tokenAddress = checkedAddress(setting("socialToken", VELM_SOCIAL_TOKEN_DEFAULT));
    c.appId = setting("socialAppId", VELM_SOCIAL_APP_ID_DEFAULT);
    c.storyNamespace = setting("socialNamespace", VELM_SOCIAL_NAMESPACE_DEFAULT);
    c.repeaterBase = ContentServer::normalize(setting("socialRepeater", VELM_SOCIAL_REPEATER_DEFAULT));
    return c;
}

} // namespace velm
