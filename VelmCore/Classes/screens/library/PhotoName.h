#pragma once
// The names of saved photos: the milliseconds since 1 January 2001 formatted with "%.0f",
// with "-IB" appended for an image-bank photo ("409143600123", "409143600123-IB"). A name is
// the only identity of a library entry and becomes part of file paths, so every name that
// comes from outside is checked with isValid before any path is built.
//
// Thread safety: pure functions.
#include <QString>
#include <QStringList>

namespace velm {

class PhotoName {
public:
    // The name for a time in seconds since 2001.
    static QString make(double secondsSince2001, bool imageBank);
    // One to nineteen digits, optionally followed by "-IB"; nothing else (no sign, no dot,
    // no slash, no line break, not empty).
    static bool isValid(const QString &name);
    // Whether make() could have written the name: a valid name whose digits have no leading
    // zero (but "0" itself). Only such names are taken for the app's own files when the
    // library is tidied: a "0123.png" was put there by someone else.
    static bool isMadeByApp(const QString &name);
    // Whether the name carries the image-bank suffix.
    static bool isImageBank(const QString &name);
    // The name of a listed file "<name>.png", or an empty string when the file name is not a
    // valid name followed by ".png" (stray and temporary files).
    static QString fromFileName(const QString &fileName);
    // Numeric order of valid names (a 13-digit name comes after every 12-digit one); a name
    // with the suffix after the same number without it. Returns <0, 0 or >0.
    static int compare(const QString &a, const QString &b);
    // Sorts names in place, oldest first (ascending) or newest first.
    static void sort(QStringList &names, bool ascending);
};

} // namespace velm
