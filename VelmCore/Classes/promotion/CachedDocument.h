#pragma once
// A JSON document downloaded from the content server into a cache file that keeps the last
// good copy. A 200 answer replaces the file only when its text parses as a JSON object: a
// captive-portal page, a truncated body or a top-level array is logged and the old file stays.
// Other statuses, refused connections and time-outs leave the file as it was.
//
//   CachedDocument::download(this, url, path, QStringLiteral("more apps"),
//                            [this](bool stored) { if (stored) markFirstLoadDone(); parse(); });
//   QString error;
//   const auto doc = CachedDocument::read(path, &error);   // std::nullopt + error
//
// Text is decoded as HttpResponse::text() does (declared charset, else UTF-8, else Latin-1)
// and written as UTF-8 through a temporary file renamed into place.
//
// Thread safety: main thread only.
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace velm {

class CachedDocument {
public:
    // The whole download's limit: a server that trickles its answer fails as a time-out and
    // the cached copy is used.
    static constexpr int kDefaultDeadlineMs = 60'000;
    // The deadline of downloads started from now on (tests shorten it); main thread.
    static void setDeadlineMs(int ms);
    static int deadlineMs();

    // Downloads url (owned by owner: no callback after the owner goes) and, on a 200 answer
    // holding a JSON object, stores it at path. done(stored) runs once on the main thread.
    // Failures are logged as "request error <reason> (<tag>)".
    static void download(QObject *owner, const QUrl &url, const QString &path, const QString &tag,
                         std::function<void(bool stored)> done);
    // Stores text at path when it parses as a JSON object; false (and *error) otherwise.
    static bool storeIfObject(const QString &path, const QString &text, QString *error);
    // The largest cached document read: four times the largest body a download stores.
    static constexpr qint64 kMaxFileBytes = 4 << 20;
    // Reads path as UTF-8 and parses it; std::nullopt with *error for a missing file, a file
    // larger than kMaxFileBytes or not a regular file (refused without blocking), malformed
    // text or a top-level value that is not an object.
    static std::optional<QJsonObject> read(const QString &path, QString *error);
};

} // namespace velm
