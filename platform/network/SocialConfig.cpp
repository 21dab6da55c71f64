/*
 * Assembles the social network's settings from compiled-in defaults, each replaced by a
 * settings-file key when the key exists, and screens the service addresses. current() passes the
 * graph, dialog and token addresses through checkedServiceAddress, which adds a refusal of plain
 * http to another computer on top of checkedAddress. A refused address comes back empty, and
 * available() then reports the network off.
 */
#include "SocialConfig.h"

#include "ContentServer.h"
#include "Log.h"
#include "Settings.h"

#include <QHostAddress>
#include <QSet>

#ifndef VELM_SOCIAL_GRAPH_DEFAULT
// Empty defaults leave the network unavailable unless the settings file supplies the addresses and
// the application id.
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

// A present key wins even when empty: socialAppId set to "" yields an empty id and available()
// false. Only the setting is trimmed, not the fallback.
QString setting(const char *key, const char *fallback)
{
    const QString k = QString::fromLatin1(key);
    return Settings::contains(k) ? Settings::value(k).toString().trimmed() : QString::fromUtf8(fallback);
}

} // namespace

bool SocialConfig::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl SocialConfig::checkedAddress(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasFragment())
        return {};
    return url;
}

QUrl SocialConfig::checkedServiceAddress(const QString &text, const char *what)
{
    const QUrl url = checkedAddress(text);
    if (url.isEmpty())
        return {};
    if (url.scheme().toLower() == QLatin1String("http") && !isLoopbackHost(url.host())) {
        // The token, the code and the verifier would cross the network in the clear. Said once
        // per address: the configuration is read by every screen that offers the network.
        static QSet<QString> told;
        // The set is static for the whole process and keyed by the full address text, so a second
        // refusal of the same address is silent but still refuses.
        if (told.contains(url.toString()))
            return {};
        told.insert(url.toString());
        Log::write(QStringLiteral("social network: the %1 address must use https (plain http only on this computer); "
                                  "the social network is off")
                       .arg(QLatin1String(what)));
        return {};
    }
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
    // The graph base stays a string; the check only decides whether to clear it.
    if (!c.graphBase.isEmpty() && checkedServiceAddress(c.graphBase, "graph").isEmpty())
        c.graphBase.clear();
    c.dialogAddress = checkedServiceAddress(setting("socialDialog", VELM_SOCIAL_DIALOG_DEFAULT), "login dialog");
    c.tokenAddress = checkedServiceAddress(setting("socialToken", VELM_SOCIAL_TOKEN_DEFAULT), "token");
    c.appId = setting("socialAppId", VELM_SOCIAL_APP_ID_DEFAULT);
    c.storyNamespace = setting("socialNamespace", VELM_SOCIAL_NAMESPACE_DEFAULT);
    // The repeater base gets no address check and may stay empty.
    c.repeaterBase = ContentServer::normalize(setting("socialRepeater", VELM_SOCIAL_REPEATER_DEFAULT));
    return c;
}

} // namespace velm
