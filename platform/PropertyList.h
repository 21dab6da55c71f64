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
    // Lists deeper than this (the root at depth 0) are refused, as are lists whose tree would
    // hold more nodes (dictionary keys included, a shared binary object once per reference)
    // than maxNodes of their size: one node per byte, and a little.
    static constexpr int kMaxDepth = 64;
    static constexpr quint64 maxNodes(qint64 bytes) { return quint64(bytes) + 4096; }

    // The root value of the file. A missing, oversized (above maxBytes, at most kMaxFileBytes)
    // or malformed file, or anything but a regular file (a FIFO, a device), gives an invalid
    // QVariant and sets *error (one line) when error is given; the check comes before the file
    // is read, and the open never blocks.
    static QVariant read(const QString &path, QString *error = nullptr, qint64 maxBytes = kMaxFileBytes);
    // The same for bytes in memory.
    static QVariant fromData(const QByteArray &data, QString *error = nullptr);
};

} // namespace velm
