#pragma once
// The maker's content server: its base address and the addresses built on it.
//
// The base address is the build setting VELM_CONTENT_SERVER, overridden by the key
// "contentServer" of the settings file when that key is present (an empty value there turns the
// server off). Only "http" or "https" with a host and an optional port is accepted; trailing
// slashes are trimmed, anything else (path, query, user name, other schemes) makes the address
// invalid. With no valid address the callers request nothing and fall back to their cache.
//
//   QString why;
//   const QString base = ContentServer::baseAddress(&why);   // "https://host:8443" or ""
//   const QUrl url = ContentServer::url(base, "/data/list.php", {{"app", "Quandel"}, {"q", "a b"}});
//
// Thread safety: main thread (reads the settings file).
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace velm {

class ContentServer {
public:
    // The settings key that overrides the build setting.
    static constexpr const char *kSettingsKey = "contentServer";

    // The valid base address ("scheme://host[:port]"), or an empty string with *why set to one
    // line naming the reason (not configured, or invalid).
    static QString baseAddress(QString *why = nullptr);
    // The build setting as compiled in.
    static QString buildDefault();
    // Checks and normalises one address; empty string and *why for an invalid one.
    static QString normalize(const QString &address, QString *why = nullptr);

    // base + path + "?" + the query values in the given order, every key and value
    // percent-encoded (so "a b&c+d" arrives intact). An empty query adds no "?".
    // Precondition: base is a value returned by baseAddress; path starts with "/".
    static QUrl url(const QString &base, const QString &path, const QList<QPair<QString, QString>> &query = {});

    // One path segment made from a server-given file name: the name must be a plain file name
    // (no "/", "\", "..", "?", "#", ":", control characters, nor empty or over 255 bytes).
    // Returns the percent-encoded segment ("@" kept as it is), or an empty string for an unsafe
    // name.
    static QString fileNameSegment(const QString &name);
};

// Facts about this machine sent to the content server.
class SystemFacts {
public:
    // The machine's model string ("x86_64", from uname); "unknown" when it cannot be read.
    static QString machineModel();
    // The operating system's version (QSysInfo::productVersion()).
    static QString productVersion();
    // The locale's name ("fr_FR", QLocale::system().name()).
    static QString localeName();
};

} // namespace velm
