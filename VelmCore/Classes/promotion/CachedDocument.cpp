/*
 * Downloads a JSON document into a cache file and reads it back. download sends the request with
 * the current deadline; on a completed 200 answer it hands the text to storeIfObject, which parses
 * before it writes, so a body that is not a JSON object never reaches the file. read checks that
 * the file exists, reads it through RegularFile under the size cap, and parses it the same way.
 * The deadline is one value for the whole process, read when each download starts.
 */
#include "CachedDocument.h"

#include "HttpClient.h"
#include "Log.h"
#include "RegularFile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

namespace velm {

namespace {

// A syntax error or a top level that is not an object gives nullopt. error is optional and is
// written only on failure.
std::optional<QJsonObject> parseObject(const QByteArray &utf8, QString *error)
{
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &pe);
    if (pe.error != QJsonParseError::NoError) {
        if (error)
            *error = pe.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("the document is not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

// Shared by every later download; changing it does not affect requests already sent.
int s_deadlineMs = CachedDocument::kDefaultDeadlineMs;

} // namespace

void CachedDocument::setDeadlineMs(int ms)
{
    s_deadlineMs = ms;
}

int CachedDocument::deadlineMs()
{
    return s_deadlineMs;
}

bool CachedDocument::storeIfObject(const QString &path, const QString &text, QString *error)
{
    const QByteArray utf8 = text.toUtf8();
    if (!parseObject(utf8, error))
        return false;
    // QSaveFile writes a temporary file and commit renames it over path. A failed open, a short
    // write count or a failed commit leaves the old copy in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(utf8) != utf8.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

static_assert(CachedDocument::kMaxFileBytes == HttpClient::kJsonBodyCap * 4, "four times the largest body a download stores");

std::optional<QJsonObject> CachedDocument::read(const QString &path, QString *error)
{
    // Checked first so that a missing cache gets its own message, separate from an unreadable one.
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("no cached document");
        return std::nullopt;
    }
    // A regular file of at most kMaxFileBytes: a FIFO or a device put in its place is refused
    // without blocking the start.
    QByteArray bytes;
    QString why;
    if (!RegularFile::read(path, kMaxFileBytes, &bytes, &why)) {
        if (error)
            *error = QStringLiteral("the cached document cannot be read (%1)").arg(why);
        return std::nullopt;
    }
    return parseObject(bytes, error);
}

void CachedDocument::download(QObject *owner, const QUrl &url, const QString &path, const QString &tag,
                              std::function<void(bool stored)> done)
{
    HttpRequest request;
    request.url = url;
    request.deadlineMs = s_deadlineMs;
    HttpClient::shared().send(owner, request, HttpClient::kJsonBodyCap, [path, tag, done = std::move(done)](const HttpResponse &r) {
        if (!r.completed()) {
            Log::write(QStringLiteral("request error %1 (%2)").arg(r.error, tag));
            done(false);
            return;
        }
        if (r.status != 200) {
            Log::write(QStringLiteral("request error status %1 (%2)").arg(r.status).arg(tag));
            done(false);
            return;
        }
        QString error;
        if (!storeIfObject(path, r.text(), &error)) {
            Log::write(QStringLiteral("request error %1; cached copy kept (%2)").arg(error, tag));
            done(false);
            return;
        }
        done(true);
    });
}

} // namespace velm
