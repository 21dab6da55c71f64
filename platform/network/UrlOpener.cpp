/*
 * Checks addresses and hands them to a launcher that reports whether they opened. The launcher is
 * a test-injected function or, by default, xdg-open run as a child process, falling back to
 * QDesktopServices. checkedLink() decides what openLink() may open: a web address with a host and
 * no user info as it stands, or a store-scheme address, rewritten to https when no handler is
 * installed. openApplication() opens "<scheme>://" only for a valid scheme with an installed
 * handler.
 */
#include "UrlOpener.h"

#include "Log.h"
#include "SchemeHandlers.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace velm {

namespace {

// Empty unless setLauncher() installed one; launch() then uses systemLaunch().
UrlOpener::Launcher g_launcher;

// xdg-open started directly with the address as its one argument (never through a shell); its
// exit status tells whether anything opened the address. Without xdg-open, Qt's own choice
// of browser, which tells only whether it could start one.
void systemLaunch(const QUrl &url, std::function<void(bool)> done)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        const bool ok = QDesktopServices::openUrl(url);
        if (!ok)
            Log::warning(QStringLiteral("the desktop could not open %1").arg(url.toDisplayString()));
        done(ok);
        return;
    }
    // Parented to the application rather than the caller, so it lives until it finishes and
    // deletes itself.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const QString shown = url.toDisplayString();
    QObject::connect(process, &QProcess::finished, process, [process, done, shown](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        // Success only for a normal exit with status 0; a crash or non-zero status reports false.
        const bool ok = status == QProcess::NormalExit && code == 0;
        if (!ok)
            Log::warning(QStringLiteral("the desktop could not open %1 (xdg-open ended with status %2)").arg(shown).arg(code));
        done(ok);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError e) {
        // Other errors, such as a crash, are followed by finished(), which already calls done;
        // answering only here avoids calling it twice.
        if (e != QProcess::FailedToStart)
            return;
        Log::warning(QStringLiteral("cannot start xdg-open"));
        process->deleteLater();
        done(false);
    });
    process->start(opener, {url.toString(QUrl::FullyEncoded)});
}

bool isStoreScheme(const QString &scheme)
{
    return scheme == QLatin1String("itms") || scheme == QLatin1String("itms-apps") || scheme == QLatin1String("itms-appss");
}

void launch(const QUrl &url, std::function<void(bool)> done)
{
    if (g_launcher)
        g_launcher(url, std::move(done));
    else
        systemLaunch(url, std::move(done));
}

} // namespace

QUrl UrlOpener::checkedLink(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url;
    if (isStoreScheme(scheme)) {
        if (SchemeHandlers::isInstalled(scheme))
            return url;
        QUrl web(url);
        web.setScheme(QStringLiteral("https"));
        web.setPort(-1);
        return web;
    }
    return {};
}

void UrlOpener::openLink(const QString &address, std::function<void(bool opened)> done)
{
    const QUrl url = checkedLink(address);
    if (url.isEmpty()) {
        Log::write(QStringLiteral("refused to open a link that is not a web or store address"));
        done(false);
        return;
    }
    launch(url, std::move(done));
}

void UrlOpener::setLauncher(Launcher launcher)
{
    g_launcher = std::move(launcher);
}

void UrlOpener::openApplication(const QString &scheme, std::function<void(bool opened)> done)
{
    // The product's own entry: it is the application already running, and nothing on the
    // desktop handles its scheme (the browser would be handed it).
    if (scheme.compare(QLatin1String(SchemeHandlers::kOwnScheme), Qt::CaseInsensitive) == 0) {
        // Answered at once without launching anything.
        done(true);
        return;
    }
    if (!SchemeHandlers::isValidScheme(scheme) || !SchemeHandlers::isInstalled(scheme)) {
        Log::write(QStringLiteral("refused to open an application scheme that has no handler"));
        done(false);
        return;
    }
    launch(QUrl(scheme.toLower() + QStringLiteral("://")), std::move(done));
}

} // namespace velm
