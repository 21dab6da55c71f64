#pragma once
// The texts shown to the user, by keys that are themselves English phrases ("no face title"),
// from the bundle's "Localizable.strings":
//
//   /* comment */
//   "choose message with camera" = "Take a photo or pick one";
//
// A missing key reads as the key itself, as the platform's lookup does. Placeholders are
// filled by our own code, never by printf: "%@" takes the next argument as text, "%i" and
// "%d" as an integer, "%%" is a percent sign.
//
// Thread safety: any thread; the table is read once, under a lock.
#include <QString>
#include <QVariant>

namespace velm::ui {

class StringTable {
public:
    // The text for a key.
    static QString text(const QString &key);
    // The text for a key with its placeholders filled in order.
    static QString format(const QString &key, const QVariantList &args);
    // Fills the placeholders of a pattern in order; missing arguments leave the placeholder
    // empty, extra arguments are ignored.
    static QString fill(const QString &pattern, const QVariantList &args);

    // Parses the table's text. Malformed entries are skipped; returns the count read.
    static int parse(const QString &source, QHash<QString, QString> *out);
    // Drops the loaded table (tests that change the bundle).
    static void reload();
};

} // namespace velm::ui
