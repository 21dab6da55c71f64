#pragma once
// The metadata property list of a saved photo: the nine markers as single-precision reals
// ("eyeLPosX", "eyeLPosY", ... "nosePosY", working-photo pixels, origin top-left, the zero
// point for a marker not placed), "filterId" (integer: the filter whose image the entry's
// result file holds, 0 for the main result) and the optional strings "effectVersion" and
// "effectVersion2".
//
// Thread safety: pure functions; read reads the file it is given (any thread).
#include "PhotoState.h"

#include <QByteArray>
#include <QVariantMap>

namespace velm {

class LibraryMetadata {
public:
    // The largest file read: the app writes about 2 KB, and a file far beyond what an entry
    // can need is refused before it is read or parsed.
    static constexpr qint64 kMaxFileBytes = 64 * 1024;

    // The property list stored at path: an invalid QVariant and *error (one line, when given)
    // for a missing, oversized or malformed file, or for anything but a regular file (a FIFO,
    // a device), which is refused without blocking.
    static QVariant read(const QString &path, QString *error = nullptr);
    // A new entry's dictionary: markers, filterId, and the tags by the rule: both when
    // effectVersion is set, neither when it is null (whatever effectVersion2 holds).
    static QVariantMap forNewEntry(const PhotoState &state);
    // A rewrite after a filter result: the markers and filterId replaced, each tag replaced
    // when the current one is set and kept when it is null, every other key kept.
    static QVariantMap updated(QVariantMap stored, const PhotoState &state);
    // Fills the markers, filterId and tags of state from a dictionary; a missing or
    // non-numeric key reads as 0, a missing tag as null.
    static void apply(const QVariantMap &dict, PhotoState &state);
    // The XML property list of a dictionary of strings, numbers, booleans, data, lists and
    // dictionaries.
    static QByteArray toXml(const QVariantMap &dict);
};

} // namespace velm
