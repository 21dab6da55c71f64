/*
 * Persists the social-network session as a small JSON object holding a token, an expiry and
 * permissions, in a file beside the settings file. load() inspects the path through RegularFile
 * with a size cap and reads it. A missing, refused or malformed file gives an empty session.
 * open() writes the whole object through QSaveFile, so a reader sees the old file or the new one.
 * setPermissions() is a load followed by an open that keeps the token and expiry, and close()
 * deletes the file.
 */
#include "SocialSession.h"

#include "Clock.h"
#include "Log.h"
#include "RegularFile.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace velm {

QString SocialSession::filePath()
{
    return QFileInfo(Settings::filePath()).absoluteDir().filePath(QStringLiteral("social-session.json"));
}

SocialSession SocialSession::load()
{
    SocialSession s;
    // Holds path plus reason of the last warning, so repeated loads warn once per distinct
    // refusal. Clearing it on a missing or good file lets a later refusal be reported again.
    static QString said;  // the refusal last said: the session is read at every use
    const QString path = filePath();
    QString why;
    QByteArray bytes;
    const RegularFile::Kind kind = RegularFile::inspect(path, kMaxFileBytes, &why);
    if (kind == RegularFile::Kind::Missing) {
        said.clear();
        return s;
    }
    if (kind == RegularFile::Kind::Refused || !RegularFile::read(path, kMaxFileBytes, &bytes, &why)) {
        if (said != path + why) {
            said = path + why;
            Log::warning(QStringLiteral("the social-network session %1 is not read (%2): logged out").arg(path, why));
        }
        return s;
    }
    said.clear();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Invalid or non-object JSON reads as an empty token, hence closed.
    if (!doc.isObject())
        return s;
    const QJsonObject o = doc.object();
    s.m_token = o.value(QStringLiteral("token")).toString();
    s.m_expiresAt = o.value(QStringLiteral("expires")).toDouble();
    for (const QJsonValue &v : o.value(QStringLiteral("permissions")).toArray())
        s.m_permissions << v.toString();
    return s;
}

bool SocialSession::isOpen() const
{
    if (m_token.isEmpty())
        return false;
    // An expiry of 0 or less never expires; otherwise, e.g. expiry 705184000 is open while now is
    // 705183999 and closed from 705184000 on.
    return m_expiresAt <= 0 || Clock::current()->now() < m_expiresAt;
}

bool SocialSession::open(const QString &token, double expiresAt, const QStringList &permissions)
{
    QJsonObject o;
    o.insert(QStringLiteral("token"), token);
    o.insert(QStringLiteral("expires"), expiresAt);
    o.insert(QStringLiteral("permissions"), QJsonArray::fromStringList(permissions));
    // Creates the settings directory if needed, since QSaveFile cannot create its temporary file
    // in a missing directory.
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    QSaveFile file(filePath());
    // The temporary file gets the owner-only mode before any byte of the token is written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        // Discards the temporary file so no partial or wrongly permitted file is left behind.
        file.cancelWriting();
        Log::warning(QStringLiteral("could not store the social-network session"));
        return false;
    }
    file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        Log::warning(QStringLiteral("could not store the social-network session"));
        return false;
    }
    return true;
}

bool SocialSession::setPermissions(const QStringList &permissions)
{
    // Fails without writing when nothing is stored.
    const SocialSession s = load();
    if (s.m_token.isEmpty())
        return false;
    return open(s.m_token, s.m_expiresAt, permissions);
}

void SocialSession::close()
{
    QFile::remove(filePath());
}

} // namespace velm
