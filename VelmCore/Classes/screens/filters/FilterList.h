#pragma once
// The result screen's list of filters, read from the bundle's "VelmFilters.plist": an array of
// dictionaries in display order, each
//
//   "id"           integer   0 the plain caricature; the ids the product computes
//   "enabled"      bool      a disabled filter is drawn faded and cannot be chosen
//   "appUrl"       string    URL scheme of the sibling application the filter comes from; the
//                            filter is locked while "<appUrl>://" cannot be opened; absent: never
//   "appName"      string    that application's name (locked caption, icon, alert)
//   "appStoreUrl"  string    where the locked alert's store button leads (http or https only)
//   "image", "name"          picture and caption of the unlocked icon
//   "new"          bool      the filter is new
//
// Every value is data: an entry without an integer "id" is skipped with a log line (it would
// read as 0, the plain result); a store address that is empty or not http(s) gives no store
// button; names are shown as plain text.
//
// Thread safety: pure functions; any thread.
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

namespace velm {

struct FilterEntry {
    int id = 0;
    bool enabled = false;
    QString appUrl;       // empty: never locked
    QString appName;
    QUrl appStoreUrl;     // invalid: no store button
    QString image;
    QString name;
    bool isNew = false;
};

class FilterList {
public:
    // The bundle's list ("VelmFilters.plist"); empty (and a log line) when it cannot be read.
    static QList<FilterEntry> bundleList();
    // The list in a property-list file; empty (and a log line) when it cannot be read.
    static QList<FilterEntry> read(const QString &path);
    // The entries of a parsed property list (anything but an array gives none).
    static QList<FilterEntry> fromVariant(const QVariant &root);

    // The id of the first entry marked new, in list order; -1 when none is.
    static int getNewFilterId(const QList<FilterEntry> &entries);

    // Display order: first the entries whose application can be opened or whose id is 0, then
    // the others, each part in list order.
    static QList<FilterEntry> sorted(const QList<FilterEntry> &entries,
                                     const std::function<bool(const QString &scheme)> &canOpenScheme);
};

} // namespace velm
