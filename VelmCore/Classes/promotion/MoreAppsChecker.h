#pragma once
// The list of the maker's other applications, from the content server.
//
// What this object represents: one user's view of the application list. It downloads the list
// at most once a day (the time "lastAppListUpload" is shared by every checker), keeps the last
// good copy in Library/MoreApps/appList.json, parses it, prefetches the icons into the image
// cache, says which listed applications are installed (a registered handler for their URL
// scheme) and hands out the badge colours of the list.
//
//   auto checker = std::make_unique<MoreAppsChecker>();
//   checker->setDelegate(this);   // not owned; outlives the checker
//   checker->check();             // download when due, then parse; or parse()
//
// A 200 answer replaces the cache only when it holds a JSON object; "notFirstMoreAppsLoad" is
// set only then. With no valid content server nothing is requested (one log line per process),
// no time is stored, and the cached copy is parsed.
//
// Members of unexpected types read leniently: booleans from true/false, numbers (non-zero) or
// the strings "true"/"yes"/"1"; "apps" that is not an array reads as empty, and entries that are
// not objects are skipped; colours need an array of exactly three numbers, each clamped to
// 0..255; opacities are clamped to 0..1.
//
// Thread safety: main thread only. didFinish is queued to the event loop and never reaches a
// delegate after its checker is destroyed.
#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace velm {

class MoreAppsChecker;

class MoreAppsCheckerDelegate {
public:
    virtual ~MoreAppsCheckerDelegate() = default;
    // A list was parsed and is enabled (queued: arrives after parse() has returned).
    virtual void moreAppsCheckerDidFinish(MoreAppsChecker *) {}
    // The parse failed or the list is disabled (sent before parse() returns).
    virtual void moreAppsCheckerDidStop(MoreAppsChecker *) {}
};

// One entry of "apps", read leniently (missing members are empty or false).
struct MoreApp {
    QString name;
    QString urlScheme;
    QString icon;
    QString itunesLink;
    bool isNew = false;
    bool isFree = false;

    static MoreApp fromJson(const QJsonObject &object);
    bool operator==(const MoreApp &) const = default;
};

class MoreAppsChecker : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kLastUploadKey = "lastAppListUpload";
    static constexpr const char *kNotFirstLoadKey = "notFirstMoreAppsLoad";
    static constexpr const char *kListPath = "/data/appList-v2.php";
    // At most this many applications are used: the first objects of "apps", in order (a huge
    // list starts no more icon downloads and builds no bigger panel than this).
    static constexpr int kMaxApps = 100;

    MoreAppsChecker();
    ~MoreAppsChecker() override;

    MoreAppsCheckerDelegate *delegate() const { return m_delegate; }
    void setDelegate(MoreAppsCheckerDelegate *delegate) { m_delegate = delegate; }
    bool isLoaded() const { return m_isLoaded; }
    void setIsLoaded(bool loaded) { m_isLoaded = loaded; }
    bool isLoading() const { return m_isLoading; }

    // Downloads the list when a day has passed since the last attempt and no download of this
    // checker is running; otherwise parses the cache at once.
    void check();
    // Reads and parses the cache file, prefetches the icons and tells the delegate.
    void parse();

    // std::nullopt when no document is held; otherwise the entries in list order that pass (or
    // fail) the installed test.
    std::optional<QList<MoreApp>> getInstalledApps() const;
    std::optional<QList<MoreApp>> getNotInstalledApps() const;
    // The first entry whose "urlScheme" equals scheme exactly; std::nullopt for a null string or
    // no match.
    std::optional<MoreApp> getAppForUrlScheme(const QString &scheme) const;
    bool haveNewApp() const;
    bool isEnabled() const;
    // The list's colours: std::nullopt without a document or a valid member.
    std::optional<QColor> getNewColorStart() const { return colour("newColorStart"); }
    std::optional<QColor> getNewColorEnd() const { return colour("newColorEnd"); }
    std::optional<QColor> getNewTextColor() const { return colour("newTextColor"); }
    std::optional<QColor> getFreeColorStart() const { return colour("freeColorStart"); }
    std::optional<QColor> getFreeColorEnd() const { return colour("freeColorEnd"); }
    std::optional<QColor> getFreeTextColor() const { return colour("freeTextColor"); }
    // 0 without a document or member; clamped to 0..1.
    float getNewShadowOpacity() const { return opacity("newShadowOpacity"); }
    float getFreeShadowOpacity() const { return opacity("freeShadowOpacity"); }

    // An opaque colour from an array of exactly three numbers (each clamped to 0..255, then
    // divided by 255); std::nullopt for anything else.
    static std::optional<QColor> getColorFromArray(const QJsonValue &value);
    // The cache file's path; creates the "MoreApps" folder when missing.
    static QString getJsonUrl();
    // The list's address on base: the fixed path and the query keys app, lang, f, v, p, pv, d, i
    // in that order, every value percent-encoded.
    static QUrl requestUrl(const QString &base);
    // An icon's address: base + "/data/icons/" + the icon's file name, with "@2x" before the
    // extension (or at the end of a name without one) when scale > 1. An empty QUrl for a name
    // that is not a plain file name.
    static QUrl iconUrl(const QString &base, const QString &icon, double scale);
    // Lenient boolean reading (see the header comment).
    static bool readBool(const QJsonValue &value);
    // Whether an entry counts as installed (a handler for its scheme is registered).
    static bool isInstalled(const MoreApp &app);

private:
    std::optional<QColor> colour(const char *key) const;
    float opacity(const char *key) const;
    QList<MoreApp> apps() const;
    void didStopCheck();
    void logNoServerOnce(const QString &why);

    MoreAppsCheckerDelegate *m_delegate = nullptr;
    std::optional<QJsonObject> m_appsDic;
    bool m_isLoading = false;
    bool m_isLoaded = false;
    // The download or the missing server was just logged (the next parse stays quiet about a
    // missing cache).
    bool m_failureLogged = false;
};

} // namespace velm
