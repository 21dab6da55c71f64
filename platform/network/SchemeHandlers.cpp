/*
 * Answers whether some installed desktop application handles a URL scheme, by reading the XDG data
 * and config folders in process. isInstalled checks and lowercases the scheme, answers the own
 * scheme (kOwnScheme) at once, and otherwise uses a process-wide cache that lookUp fills. lookUp
 * indexes the .desktop files of the applications folders by id. It then tries mimeapps.list files,
 * then mimeinfo.cache files, then every desktop file's MimeType, carrying the ids of Removed
 * Associations through all three steps. refresh empties the cache, so the next question reads the
 * environment and the files again.
 */
#include "SchemeHandlers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTextStream>

namespace velm {

namespace {

// Keyed by the lowercased scheme and holding false answers as well as true ones; as a
// function-local static it lives for the whole process and only refresh empties it.
QHash<QString, bool> &cache()
{
    static QHash<QString, bool> c;
    return c;
}

// An unset or empty variable gives the fallback, so XDG_DATA_HOME="" behaves like an absent one.
QString envDir(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

// The same rule for a colon-separated list; empty parts are dropped, so "/a::/b:" gives two
// folders.
QStringList envDirs(const char *name, const QString &fallback)
{
    QString v = qEnvironmentVariable(name);
    if (v.isEmpty())
        v = fallback;
    QStringList out;
    for (const QString &p : v.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        out << p;
    return out;
}

// Applications folders in order of precedence.
QStringList applicationDirs()
{
    QStringList dirs;
    // The per-user folder comes first, so desktopFiles lets a user's file shadow a system file
    // with the same id.
    dirs << envDir("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    dirs << envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (QString &d : dirs)
        d += QStringLiteral("/applications");
    return dirs;
}

QStringList configDirs()
{
    // Unlike the data folders these get no "/applications" suffix: mimeapps.list is looked for
    // directly in them.
    QStringList dirs;
    dirs << envDir("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    dirs << envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    return dirs;
}

// Groups of a key file: group -> key -> value (first occurrence wins).
using KeyFile = QHash<QString, QHash<QString, QString>>;

// Files over 1 MiB (1 << 20 bytes), or files that cannot be opened, give an empty result. Keys
// before any [group] line land in the group with an empty name, and a repeated header merges into
// the same group. "Name = Foo" stores Name -> Foo, while "=Foo" and lines without '=' are skipped.
KeyFile readKeyFile(const QString &path)
{
    KeyFile out;
    QFile f(path);
    if (f.size() > (1 << 20) || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QString group;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        auto &g = out[group];
        if (!g.contains(key))
            g.insert(key, line.mid(eq + 1).trimmed());
    }
    return out;
}

QStringList listValue(const QString &value)
{
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The desktop file id (as named in mimeapps.list) -> its path, first folder wins. Ids of
// files in sub-folders join the folder names with "-".
QHash<QString, QString> desktopFiles(const QStringList &dirs)
{
    QHash<QString, QString> out;
    for (const QString &dir : dirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // For dir/kde/foo.desktop the id is "kde-foo.desktop".
            QString id = QDir(dir).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (!out.contains(id))
                out.insert(id, path);
        }
    }
    return out;
}

// A file that cannot be read, has no [Desktop Entry] keys, or says Hidden=true in any letter case
// is not usable.
bool usable(const QString &path)
{
    const KeyFile kf = readKeyFile(path);
    const auto entry = kf.value(QStringLiteral("Desktop Entry"));
    return !entry.isEmpty() && entry.value(QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) != 0;
}

} // namespace

bool SchemeHandlers::isValidScheme(const QString &scheme)
{
    if (scheme.isEmpty() || scheme.size() > 64)
        return false;
    // "a+b" passes; "+a" and "1ab" fail at index 0, where only an ASCII letter is allowed;
    // non-ASCII characters fail at any position.
    for (qsizetype i = 0; i < scheme.size(); ++i) {
        const char16_t c = scheme[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return true;
}

bool SchemeHandlers::isInstalled(const QString &scheme)
{
    if (!isValidScheme(scheme))
        return false;
    // Lowercasing makes "HTTP" and "http" share one cache entry and one lookup.
    const QString key = scheme.toLower();
    if (key == QLatin1String(kOwnScheme))
        return true;
    auto &c = cache();
    const auto it = c.constFind(key);
    if (it != c.constEnd())
        return *it;
    // The answer is cached either way, so the folder walk runs once per scheme until refresh.
    const bool found = lookUp(key);
    c.insert(key, found);
    return found;
}

void SchemeHandlers::refresh()
{
    cache().clear();
}

bool SchemeHandlers::lookUp(const QString &scheme)
{
    // The desktop files are indexed once per lookup; an id named by any list counts only if it is
    // in this index.
    const QString mime = QStringLiteral("x-scheme-handler/") + scheme;
    const QStringList appDirs = applicationDirs();
    const QHash<QString, QString> files = desktopFiles(appDirs);

    // mimeapps.list: the config folders first, then the applications folders.
    QSet<QString> removed;
    QStringList listFiles;
    for (const QString &d : configDirs())
        listFiles << d + QStringLiteral("/mimeapps.list");
    for (const QString &d : appDirs)
        listFiles << d + QStringLiteral("/mimeapps.list");
    // Each file adds its removals before its own associations are read, and removals accumulate. A
    // removal in a higher-precedence file hides the id from every later file, but a lower file's
    // removal cannot undo an earlier true answer.
    for (const QString &path : listFiles) {
        const KeyFile kf = readKeyFile(path);
        for (const QString &id : listValue(kf.value(QStringLiteral("Removed Associations")).value(mime)))
            removed.insert(id);
        for (const char *group : {"Default Applications", "Added Associations"}) {
            for (const QString &id : listValue(kf.value(QString::fromLatin1(group)).value(mime))) {
                if (!removed.contains(id) && files.contains(id) && usable(files.value(id)))
                    return true;
            }
        }
    }
    // mimeinfo.cache and the desktop files themselves.
    for (const QString &d : appDirs) {
        const KeyFile kf = readKeyFile(d + QStringLiteral("/mimeinfo.cache"));
        for (const QString &id : listValue(kf.value(QStringLiteral("MIME Cache")).value(mime))) {
            if (!removed.contains(id) && files.contains(id) && usable(files.value(id)))
                return true;
        }
    }
    // Last resort: every indexed file not removed is parsed. A file without a [Desktop Entry]
    // group has no MimeType and never matches.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (removed.contains(it.key()))
            continue;
        const KeyFile kf = readKeyFile(it.value());
        const auto entry = kf.value(QStringLiteral("Desktop Entry"));
        if (entry.value(QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            continue;
        if (listValue(entry.value(QStringLiteral("MimeType"))).contains(mime, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace velm
