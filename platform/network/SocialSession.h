#pragma once
// The social-network session: the access token, its expiry and the granted permissions, kept in
// their own file beside the settings file ("social-session.json", mode 0600, written to a
// temporary file and renamed into place). The token is never put in the settings file, a log
// line, an address or a cache key. A token past its expiry counts as closed.
//
// Thread safety: main thread.
#include <QString>
#include <QStringList>

namespace velm {

class SocialSession {
public:
    // The largest session file read: the app writes a token, its expiry and a few permissions.
    static constexpr qint64 kMaxFileBytes = 64 * 1024;

    // The session file (beside the settings file).
    static QString filePath();

    // Reads the file; a missing, unreadable or expired session reads as closed. Anything but a
    // regular file of at most kMaxFileBytes (a FIFO, a device) is refused without blocking, left
    // in place and said once on standard error.
    static SocialSession load();
    bool isOpen() const;
    const QString &token() const { return m_token; }
    double expiresAt() const { return m_expiresAt; }  // seconds since 2001 (Clock); 0: none given
    const QStringList &permissions() const { return m_permissions; }

    // Stores an opened session (0600, atomic). Returns false (and logs without the token) when
    // the file cannot be written.
    static bool open(const QString &token, double expiresAt, const QStringList &permissions);
    // Replaces the granted permissions of the stored session.
    static bool setPermissions(const QStringList &permissions);
    // Logs out: deletes the file.
    static void close();

private:
    QString m_token;
    double m_expiresAt = 0;
    QStringList m_permissions;
};

} // namespace velm
