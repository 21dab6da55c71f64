#pragma once
// Where the social network lives: its graph service, its login dialog and token addresses, the
// application id, the story namespace and the maker's repeater server.
//
// Each value is a build setting (CMake cache variables VELM_SOCIAL_*) that a key of the settings
// file overrides when present ("socialGraph", "socialDialog", "socialToken", "socialAppId",
// "socialNamespace", "socialRepeater"). An empty or invalid graph, dialog or token address, or
// an empty application id, makes the network unavailable: the screens keep their buttons hidden
// or say so. The graph, dialog and token addresses carry the token, the code and the verifier:
// they must be https, or plain http to this computer (a loopback address or "localhost", for
// tests and local services); any other plain-http address is refused with a log line.
//
// Thread safety: main thread (reads the settings file).
#include <QString>
#include <QUrl>

namespace velm {

struct SocialConfig {
    QString graphBase;      // "scheme://host[:port]", no path
    QUrl dialogAddress;     // the authorisation page
    QUrl tokenAddress;      // the code-for-token exchange
    QString appId;
    QString storyNamespace; // the story's namespace ("quandel" by default)
    QString repeaterBase;   // "scheme://host[:port]" of the maker's repeater, may be empty

    bool available() const;
    // The configuration in force (build settings, then the settings file).
    static SocialConfig current();
    // An http(s) address with a host, without user info or fragment; empty QUrl otherwise.
    static QUrl checkedAddress(const QString &text);
    // checkedAddress() that also refuses plain http to another computer, saying so in the log
    // ("what" names the address in the line).
    static QUrl checkedServiceAddress(const QString &text, const char *what);
    // 127.0.0.0/8, ::1 or "localhost".
    static bool isLoopbackHost(const QString &host);
};

} // namespace velm
