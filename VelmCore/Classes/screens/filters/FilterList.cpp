/*
 * Turns the bundle's filter property list into FilterEntry values and orders them for display.
 * bundleList finds the file, read parses it, and fromVariant checks each field's type, so a value
 * of the wrong type reads as empty or false. getNewFilterId and sorted then work on the resulting
 * list.
 */
#include "FilterList.h"

#include "Bundle.h"
#include "Log.h"
#include "PropertyList.h"

#include <limits>

namespace velm {

namespace {

QString stringValue(const QVariantMap &dict, const char *key)
{
    const QVariant v = dict.value(QString::fromLatin1(key));
    // Only a real string counts; a number or bool under a text key gives an empty string.
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

bool boolValue(const QVariantMap &dict, const char *key)
{
    const QVariant v = dict.value(QString::fromLatin1(key));
    // Only a real bool true counts: the string "true" or the number 1 reads as false.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// Only web addresses reach the browser: a list that named a file or another scheme would make
// the store button open something other than a store page.
QUrl storeUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An address with no host, such as a file: path, or any scheme but http and https gives an
    // invalid QUrl, which later means no store button.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

} // namespace

QList<FilterEntry> FilterList::bundleList()
{
    const QString path = Bundle::path(QStringLiteral("VelmFilters.plist"));
    if (path.isEmpty()) {
        Log::warning(QStringLiteral("Error the bundle has no VelmFilters.plist (filter list)"));
        return {};
    }
    return read(path);
}

QList<FilterEntry> FilterList::read(const QString &path)
{
    QString error;
    const QVariant root = PropertyList::read(path, &error);
    // Any reported parse error gives an empty list, never a partial one.
    if (!error.isEmpty()) {
        Log::warning(QStringLiteral("Error %1 (filter list)").arg(error));
        return {};
    }
    return fromVariant(root);
}

QList<FilterEntry> FilterList::fromVariant(const QVariant &root)
{
    QList<FilterEntry> out;
    if (root.typeId() != QMetaType::QVariantList) {
        Log::warning(QStringLiteral("Error the filter list is not an array (filter list)"));
        return out;
    }
    const QVariantList items = root.toList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // An item that is not a dictionary converts to an empty map, so it has no id and is
        // skipped below.
        const QVariantMap dict = items[i].toMap();
        const QVariant id = dict.value(QStringLiteral("id"));
        const bool integer = id.typeId() == QMetaType::LongLong || id.typeId() == QMetaType::Int;
        const qint64 value = integer ? id.toLongLong() : 0;
        // A real or string id, such as 3.0 or "3", or one outside the int range, is rejected
        // rather than truncated.
        if (!integer || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            Log::warning(QStringLiteral("Error entry %1 has no integer id: skipped (filter list)").arg(i));
            continue;
        }
        FilterEntry e;
        e.id = int(value);
        e.enabled = boolValue(dict, "enabled");
        e.appUrl = stringValue(dict, "appUrl");
        e.appName = stringValue(dict, "appName");
        const QString store = stringValue(dict, "appStoreUrl");
        e.appStoreUrl = storeUrl(store);
        // Logged only for entries that can be locked, since only those show the alert with its
        // store button.
        if (!e.appUrl.isEmpty() && !e.appStoreUrl.isValid())
            Log::write(QStringLiteral("filter %1 has no web store address: no store button (filter list)").arg(e.id));
        e.image = stringValue(dict, "image");
        e.name = stringValue(dict, "name");
        e.isNew = boolValue(dict, "new");
        out.append(e);
    }
    return out;
}

int FilterList::getNewFilterId(const QList<FilterEntry> &entries)
{
    for (const FilterEntry &e : entries) {
        if (e.isNew)
            return e.id;
    }
    return -1;
}

QList<FilterEntry> FilterList::sorted(const QList<FilterEntry> &entries,
                                      const std::function<bool(const QString &scheme)> &canOpenScheme)
{
    QList<FilterEntry> first, second;
    for (const FilterEntry &e : entries) {
        // An empty canOpenScheme counts as not installed, and id 0 always goes first: ids 5 (not
        // installed), 0, 7 (installed) come out as 0, 7, 5.
        const bool installed = !e.appUrl.isEmpty() && canOpenScheme && canOpenScheme(e.appUrl);
        (installed || e.id == 0 ? first : second).append(e);
    }
    return first + second;
}

} // namespace velm
