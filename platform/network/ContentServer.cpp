/*
 * Checks and normalises the content server's base address and builds request addresses on it.
 * baseAddress takes the settings value when the key exists, else the compiled default, and passes
 * it through normalize; an empty result means no server. url appends an encoded path and
 * percent-encoded query pairs to that base. SystemFacts reads machine, system and locale facts.
 */
#include "ContentServer.h"

#include "Settings.h"

#include <QLocale>
#include <QSysInfo>
#include <sys/utsname.h>

#ifndef VELM_CONTENT_SERVER_DEFAULT
// Without a definition at build time the default is empty, which normalize reports as not
// configured.
#define VELM_CONTENT_SERVER_DEFAULT ""
#endif

namespace velm {

QString ContentServer::buildDefault()
{
    return QStringLiteral(VELM_CONTENT_SERVER_DEFAULT);
}

QString ContentServer::normalize(const QString &address, QString *why)
{
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QString();
    };
    QString text = address.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return fail(QStringLiteral("no content server configured"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return fail(QStringLiteral("content server address is not a valid address"));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return fail(QStringLiteral("content server address must start with http:// or https://"));
    if (url.host().isEmpty())
        return fail(QStringLiteral("content server address has no host"));
    if (!url.userInfo().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("content server address must be only scheme, host and port"));
    // Rebuilt from its parts so only scheme, host and port remain; port() gives -1 when none was
    // written, and setPort(-1) then adds none.
    QUrl clean;
    clean.setScheme(scheme);
    clean.setHost(url.host());
    clean.setPort(url.port());
    return clean.toString(QUrl::FullyEncoded);
}

QString ContentServer::baseAddress(QString *why)
{
    const QString configured = Settings::contains(QString::fromLatin1(kSettingsKey))
                                   ? Settings::value(QString::fromLatin1(kSettingsKey)).toString()
                                   : buildDefault();
    return normalize(configured, why);
}

QUrl ContentServer::url(const QString &base, const QString &path, const QList<QPair<QString, QString>> &query)
{
    // base and path are joined unchanged, so path must already be percent-encoded; only query keys
    // and values are encoded, e.g. {"q", "a b&c"} gives "?q=a%20b%26c".
    QByteArray text = base.toUtf8() + path.toUtf8();
    for (qsizetype i = 0; i < query.size(); ++i) {
        text += i == 0 ? '?' : '&';
        text += QUrl::toPercentEncoding(query[i].first) + '=' + QUrl::toPercentEncoding(query[i].second);
    }
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QString ContentServer::fileNameSegment(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.toUtf8().size() > 255)
        return {};
    // Any ".." inside the name is refused too, so "a..b.png" yields an empty segment.
    if (name.contains(QLatin1String("..")))
        return {};
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('?') || c == QLatin1Char('#') ||
            c == QLatin1Char(':') || c == QLatin1Char('%') || c.category() == QChar::Other_Control)
            return {};
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(name, "@"));  // "@" is allowed in a segment
}

QString SystemFacts::machineModel()
{
    struct utsname info {};
    // utsname is zeroed first, so a failed call or an empty machine field gives "unknown".
    if (uname(&info) != 0 || info.machine[0] == '\0')
        return QStringLiteral("unknown");
    return QString::fromLocal8Bit(info.machine);
}

QString SystemFacts::productVersion()
{
    return QSysInfo::productVersion();
}

QString SystemFacts::localeName()
{
    return QLocale::system().name();
}

} // namespace velm
