#pragma once
// A small client of the social network's graph service (JSON over HTTP).
//
//   SocialGraph graph(SocialConfig::current());
//   graph.getPaged(this, "me/albums", [this](const SocialGraph::Result &r) { ... r.items ... });
//
// - The session token (SocialSession) goes only in an "Authorization: Bearer" header and only to
//   the graph origin; other hosts, and every address reached through a redirect, get no token.
//   Redirects are followed by hand (at most kMaxRedirects), http and https only.
// - Reads time out after kReadTimeoutMs, uploads after kUploadTimeoutMs; JSON answers are capped
//   at kJsonCap bytes and images at kImageCap bytes and Image::kMaxPixels pixels.
// - Failures become (code, message): the error body's "error" object when there is one, the
//   network error's text, or "invalid answer" for a body that is not a JSON object. A 401 or the
//   expired-token code (kExpiredTokenCode) in answer to a request that carried the token (to the
//   graph origin) closes the session (its file is deleted); the same from any other host, which
//   never saw the token, is only an error.
// - The graph service answers only its default fields unless asked: callers name the fields
//   they read (kAlbumFields, kPhotoFields, ...) in a "fields" query value.
// - Paged lists follow "paging.next" on the graph origin only, at most kMaxPages pages and
//   kMaxItems items, and stop when a next address comes back a second time.
// - Server ids put into a path must match [A-Za-z0-9_]+ (isSafeId); the callers skip others.
//
// Answers arrive on the main thread while the owner lives; the transfers are the owner's and
// are aborted when it goes. Thread safety: main thread only.
#include "SocialConfig.h"

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

namespace velm {

class SocialGraph {
public:
    static constexpr int kReadTimeoutMs = 30'000;
    static constexpr int kUploadTimeoutMs = 90'000;
    static constexpr qint64 kJsonCap = 2 << 20;
    static constexpr qint64 kImageCap = 30 << 20;
    static constexpr int kMaxPages = 20;
    static constexpr int kMaxItems = 1000;
    static constexpr int kMaxRedirects = 5;
    static constexpr int kExpiredTokenCode = 190;
    // The "fields" values of the reads: what the screens use of each answer.
    static constexpr const char *kAlbumFields = "id,name,cover_photo";
    static constexpr const char *kPhotoFields = "id,picture,source";
    static constexpr const char *kUserFields = "id,name";
    static constexpr const char *kUploadedPhotoFields = "id,source,link";
    // An album's cover: the graph service gives the cover photo's id, either plainly or as an
    // object with an "id" member. Empty when neither.
    static QString coverPhotoId(const QJsonValue &cover);

    struct Error {
        int code = 0;          // the service's code; 0 for a network failure
        QString message;       // plain text for an alert
        bool sessionClosed = false;
    };
    struct Result {
        bool ok = false;
        QJsonObject object;    // the answer (get, post, upload)
        QJsonArray items;      // every "data" item of a paged read
        bool hadData = false;  // a paged read found a "data" array
        Error error;
    };
    using Done = std::function<void(const Result &)>;
    using ImageDone = std::function<void(const QImage &image, const Error &error)>;
    using BytesDone = std::function<void(const QByteArray &body, const Error &error)>;
    using Query = QList<QPair<QString, QString>>;
    // Bytes sent so far and in all, as the upload goes.
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    explicit SocialGraph(SocialConfig config);
    // Shorter time-outs for tests of a stalled server (0: the defaults above).
    static void setTimeoutOverrideMs(int ms);
    const SocialConfig &config() const { return m_config; }

    static bool isSafeId(const QString &id);
    // The graph address of a path of safe segments ("me/albums", "<id>/photos"); empty when a
    // segment is not safe. Carries no token.
    QUrl address(const QString &path, const Query &query = {}) const;
    // Whether an address is on the graph origin (scheme, host and port).
    bool isGraphOrigin(const QUrl &url) const;

    void get(QObject *owner, const QString &path, Done done, const Query &query = {}) const;
    void getPaged(QObject *owner, const QString &path, Done done, const Query &query = {}) const;
    // A form POST (application/x-www-form-urlencoded, values percent-encoded).
    void post(QObject *owner, const QString &path, const Query &form, Done done) const;
    // A multipart POST of "message" and the PNG "picture" to "me/photos" (upload time-out);
    // progress (when given) follows the bytes sent.
    void uploadPhoto(QObject *owner, const QString &message, const QByteArray &png, Done done, Progress progress = {}) const;
    // Fetches and decodes an image: http or https only, with the token only for the graph origin
    // before any redirect.
    void fetchImage(QObject *owner, const QUrl &url, ImageDone done) const;
    // The same transfer, handing back the body undecoded (at most cap bytes; an empty body
    // with an error on failure), for the image cache.
    void fetchBytes(QObject *owner, const QUrl &url, qint64 cap, BytesDone done) const;

private:
    void send(QObject *owner, const QUrl &url, const QByteArray &method, const QByteArray &body,
              const QByteArray &contentType, int timeoutMs, Done done, Progress progress = {}) const;
    void fetchStep(QObject *owner, const QUrl &url, bool withToken, int redirects, qint64 cap, BytesDone done) const;
    SocialConfig m_config;
};

} // namespace velm
