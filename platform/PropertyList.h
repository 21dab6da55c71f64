#pragma once
// Property lists (XML or binary) read through libplist into Qt values: dictionaries become
// QVariantMap, arrays QVariantList, strings QString, integers qint64, reals double, booleans
// bool, data QByteArray, dates QDateTime (UTC).
//
// Thread safety: pure functions; any thread.
#include <QString>
#include <QVariant>

namespace velm {

class PropertyList {
public:
    // Files larger than this are refused rather than parsed.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    // The root value of the file. A missing, oversized or malformed file gives an invalid
    // QVariant and sets *error (one line) when error is given.
    static QVariant read(const QString &path, QString *error = nullptr);
    // The same for bytes in memory.
    static QVariant fromData(const QByteArray &data, QString *error = nullptr);
};

} // namespace velm
