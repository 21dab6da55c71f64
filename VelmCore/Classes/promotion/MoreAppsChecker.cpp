/*
 * Keeps the more-apps list. check downloads a fresh copy into the cache file at most once a day,
 * then calls parse, as every other path through check does; parse reads the cache and reports to
 * the delegate. An enabled list is reported on a later turn of the event loop through
 * moreAppsCheckerDidFinish. A missing, unreadable or disabled list is reported at once through
 * didStopCheck. The accessors read m_appsDic, the last parsed document, so they give empty lists
 * or nullopt until a parse succeeds, and m_isLoading and m_failureLogged link check and parse so
 * that each failure writes one log line.
 */
#include "MoreAppsChecker.h"

#include "CachedDocument.h"
#include "ContentServer.h"
#include "DailyThrottle.h"
#include "DeviceProfile.h"
#include "ImageCache.h"
#include "Log.h"
#include "PromotionFolders.h"
#include "SchemeHandlers.h"
#include "Settings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <cmath>

#ifndef VELM_PROJECT_VERSION
#define VELM_PROJECT_VERSION "0"
#endif

namespace velm {

namespace {

double clampedNumber(double v, double lo, double hi)
{
    // A NaN or an infinity becomes lo, so a bad number in the list gives the lowest value.
    if (!std::isfinite(v))
        return lo;
    return std::clamp(v, lo, hi);
}

} // namespace

bool MoreAppsChecker::readBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    // Strings are trimmed and lower-cased: " Yes " is true; "no" and "2" are false.
    if (value.isString()) {
        const QString s = value.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("1");
    }
    // Null, arrays, objects and a missing key all read as false.
    return false;
}

MoreApp MoreApp::fromJson(const QJsonObject &o)
{
    auto text = [&o](const char *key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    MoreApp app;
    app.name = text("name");
    app.urlScheme = text("urlScheme");
    app.icon = text("icon");
    app.itunesLink = text("itunesLink");
    app.isNew = MoreAppsChecker::readBool(o.value(QLatin1String("new")));
    app.isFree = MoreAppsChecker::readBool(o.value(QLatin1String("free")));
    return app;
}

MoreAppsChecker::MoreAppsChecker() = default;
MoreAppsChecker::~MoreAppsChecker() = default;

void MoreAppsChecker::logNoServerOnce(const QString &why)
{
    // Process-wide: every checker shares this flag, so a missing server is logged once per run.
    static bool logged = false;
    if (!logged)
        Log::write(QStringLiteral("%1; the application list is read from its cache (more apps)").arg(why));
    logged = true;
}

void MoreAppsChecker::check()
{
    const DailyThrottle throttle(QString::fromLatin1(kLastUploadKey));
    // A throttled day, or a download already under way, still rereads the cache, so the delegate
    // always hears back.
    if (!throttle.isDue() || m_isLoading) {
        parse();
        return;
    }
    QString why;
    const QString base = ContentServer::baseAddress(&why);
    if (base.isEmpty()) {
        // No time is stored, so a server configured later is asked at once.
        logNoServerOnce(why);
        m_failureLogged = true;
        parse();
        return;
    }
    // this is the owner, so the callback does not run after the checker is gone.
    CachedDocument::download(this, requestUrl(base), getJsonUrl(), QStringLiteral("more apps"), [this](bool stored) {
        m_isLoading = false;
        m_failureLogged = !stored;
        if (stored) {
            Settings::setValue(QString::fromLatin1(kNotFirstLoadKey), true);
            Settings::sync();
        }
        parse();
    });
    // The time is stored when the download starts, not when it succeeds, so after a failed
    // download the next try waits a day.
    throttle.markStarted();
    m_isLoading = true;
}

void MoreAppsChecker::parse()
{
    // Cleared first so the accessors see no list if the read fails.
    m_appsDic.reset();
    QString error;
    const QString path = getJsonUrl();
    m_appsDic = CachedDocument::read(path, &error);
    if (!m_appsDic) {
        // A cache that is not there yet is the normal state before the first good download: it
        // is logged once per process, and not at all while the first download runs or when its
        // failure or the missing server has just been logged, so a first launch offline writes
        // one line.
        static bool missingLogged = false;
        const bool missing = !QFileInfo::exists(path);
        // A file that is present but unreadable is always logged. A missing one is logged only
        // when no failure was just logged, no download is under way, and it was not logged before.
        if (!missing || (!m_failureLogged && !m_isLoading && !missingLogged))
            Log::write(QStringLiteral("Error %1 (more apps)").arg(error));
        if (missing)
            missingLogged = true;
        m_failureLogged = false;
        m_isLoaded = false;
        didStopCheck();
        return;
    }
    m_failureLogged = false;
    const bool enabled = readBool(m_appsDic->value(QLatin1String("enabled")));
    const QString base = ContentServer::baseAddress();
    // Icons are prefetched only when a server is configured; an entry whose icon gives an empty
    // URL is skipped.
    if (!base.isEmpty()) {
        const double scale = DeviceProfile::current().screenScale();
        for (const MoreApp &app : apps()) {
            const QUrl url = iconUrl(base, app.icon, scale);
            if (!url.isEmpty())
                ImageCache::shared().prefetch(url);
        }
    }
    if (enabled) {
        // Queued so the delegate never runs inside check or parse. m_delegate is read when the
        // call runs, so a delegate cleared in the meantime gets nothing.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_delegate)
                    m_delegate->moreAppsCheckerDidFinish(this);
            },
            Qt::QueuedConnection);
    } else {
        didStopCheck();
    }
    // Always true here, since every failed read returned above.
    m_isLoaded = m_appsDic.has_value();
}

void MoreAppsChecker::didStopCheck()
{
    if (m_delegate)
        m_delegate->moreAppsCheckerDidStop(this);
}

QList<MoreApp> MoreAppsChecker::apps() const
{
    QList<MoreApp> out;
    if (!m_appsDic)
        return out;
    const QJsonValue list = m_appsDic->value(QLatin1String("apps"));
    if (!list.isArray())
        return out;
    for (const QJsonValue &entry : list.toArray()) {
        // At most kMaxApps entries are read; entries that are not objects are skipped without
        // counting.
        if (out.size() >= kMaxApps)
            break;
        if (entry.isObject())
            out << MoreApp::fromJson(entry.toObject());
    }
    return out;
}

bool MoreAppsChecker::isInstalled(const MoreApp &app)
{
    return SchemeHandlers::isInstalled(app.urlScheme);
}

std::optional<QList<MoreApp>> MoreAppsChecker::getInstalledApps() const
{
    if (!m_appsDic)
        return std::nullopt;
    QList<MoreApp> out;
    for (const MoreApp &app : apps()) {
        if (isInstalled(app))
            out << app;
    }
    return out;
}

std::optional<QList<MoreApp>> MoreAppsChecker::getNotInstalledApps() const
{
    if (!m_appsDic)
        return std::nullopt;
    QList<MoreApp> out;
    for (const MoreApp &app : apps()) {
        if (!isInstalled(app))
            out << app;
    }
    return out;
}

std::optional<MoreApp> MoreAppsChecker::getAppForUrlScheme(const QString &scheme) const
{
    // A null scheme matches nothing. An empty scheme compares equal to the null urlScheme of an
    // app whose list entry lacks one.
    if (scheme.isNull())
        return std::nullopt;
    for (const MoreApp &app : apps()) {
        if (app.urlScheme == scheme)
            return app;
    }
    return std::nullopt;
}

bool MoreAppsChecker::haveNewApp() const
{
    for (const MoreApp &app : apps()) {
        if (app.isNew && !isInstalled(app))
            return true;
    }
    return false;
}

bool MoreAppsChecker::isEnabled() const
{
    return m_appsDic && readBool(m_appsDic->value(QLatin1String("enabled")));
}

std::optional<QColor> MoreAppsChecker::colour(const char *key) const
{
    if (!m_appsDic)
        return std::nullopt;
    return getColorFromArray(m_appsDic->value(QLatin1String(key)));
}

float MoreAppsChecker::opacity(const char *key) const
{
    if (!m_appsDic)
        return 0.0f;
    const QJsonValue v = m_appsDic->value(QLatin1String(key));
    // Only a number counts; anything else, a missing key included, gives 0.
    return v.isDouble() ? static_cast<float>(clampedNumber(v.toDouble(), 0.0, 1.0)) : 0.0f;
}

std::optional<QColor> MoreAppsChecker::getColorFromArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray a = value.toArray();
    if (a.size() != 3)
        return std::nullopt;
    double c[3];
    for (int i = 0; i < 3; ++i) {
        if (!a[i].isDouble())
            return std::nullopt;
        // Each component must be a number; it is clamped to 0..255 and scaled to 0..1, so 300
        // becomes 1.0 and -5 becomes 0.
        c[i] = clampedNumber(a[i].toDouble(), 0.0, 255.0) / 255.0;
    }
    return QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 1.0f);
}

QString MoreAppsChecker::getJsonUrl()
{
    return PromotionFolders::filePath(QStringLiteral("MoreApps"), QStringLiteral("appList.json"));
}

QUrl MoreAppsChecker::requestUrl(const QString &base)
{
    const DeviceProfile &device = DeviceProfile::current();
    // f tells the server whether a copy was ever stored; the key is set only in the download
    // callback.
    const bool notFirst = Settings::value(QString::fromLatin1(kNotFirstLoadKey), false).toBool();
    return ContentServer::url(base, QString::fromLatin1(kListPath),
                              {{QStringLiteral("app"), QStringLiteral("Quandel")},
                               {QStringLiteral("lang"), SystemFacts::localeName()},
                               {QStringLiteral("f"), notFirst ? QStringLiteral("1") : QStringLiteral("0")},
                               {QStringLiteral("v"), QStringLiteral(VELM_PROJECT_VERSION)},
                               {QStringLiteral("p"), QStringLiteral("ios")},
                               {QStringLiteral("pv"), SystemFacts::productVersion()},
                               {QStringLiteral("d"), SystemFacts::machineModel()},
                               {QStringLiteral("i"), device.isTablet() ? QStringLiteral("1") : QStringLiteral("0")}});
}

QUrl MoreAppsChecker::iconUrl(const QString &base, const QString &icon, double scale)
{
    if (ContentServer::fileNameSegment(icon).isEmpty())
        return {};
    QString name = icon;
    if (scale > 1.0) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        name = dot > 0 && dot < name.size() - 1 ? name.left(dot) + QStringLiteral("@2x.") + name.mid(dot + 1) : name + QStringLiteral("@2x");
    }
    const QString segment = ContentServer::fileNameSegment(name);
    if (segment.isEmpty())
        return {};
    return QUrl::fromEncoded((base + QStringLiteral("/data/icons/") + segment).toUtf8(), QUrl::StrictMode);
}

} // namespace velm
