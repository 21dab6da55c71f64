/*
 * Hands a message to xdg-email, and reports whether the desktop can send mail and what its mail
 * client is called. Each of the three steps that touch the system (availability check, launch and
 * name lookup) goes through a replaceable function held in a global. When that function is empty,
 * the system version runs instead. The availability check and the name lookup both run a blocking
 * xdg-mime query. compose builds the arguments and launches without waiting, so done is called
 * later from the process's signals.
 */
#include "MailComposer.h"

#include "Log.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace velm {

namespace {

// Each is tested at every call, so setting one back to an empty function restores the system step
// at once.
std::function<bool()> g_check;
MailComposer::Launcher g_launcher;
std::function<QString()> g_nameLookup;

// The desktop file that handles mailto addresses ("thunderbird.desktop"), or empty.
QString mailtoHandler()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/mailto")});
    // On the 3-second timeout the query is killed and briefly awaited, so the QProcess is not
    // destroyed while still running. The empty result then counts as no handler.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

QString systemClientName()
{
    const QString desktopFile = mailtoHandler();
    // An empty answer, or one containing '/', is not looked up as an application entry and gives
    // "xdg-email".
    if (desktopFile.isEmpty() || desktopFile.contains(QLatin1Char('/')))
        return QStringLiteral("xdg-email");
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopFile);
    if (!path.isEmpty()) {
        QSettings entry(path, QSettings::IniFormat);
        const QString name = entry.value(QStringLiteral("Desktop Entry/Name")).toString().trimmed();
        if (!name.isEmpty())
            return name;
    }
    QString base = desktopFile;
    base.remove(QRegularExpression(QStringLiteral("\\.desktop$")));
    // An answer of exactly ".desktop" strips to nothing, which also gives "xdg-email".
    return base.isEmpty() ? QStringLiteral("xdg-email") : base;
}

bool systemCanSendMail()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
        return false;
    return !mailtoHandler().isEmpty();
}

void systemLaunch(const QString &program, const QStringList &arguments, std::function<void(bool)> finished)
{
    // Parented to the application so the object outlives this call; each handler that ends it also
    // schedules its deletion.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process, [process, finished](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        finished(status == QProcess::NormalExit && code == 0);
    });
    // Only a start failure ends the launch here; a crash still reaches the finished handler as
    // CrashExit, which reports false.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finished, program](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        Log::warning(QStringLiteral("cannot start %1").arg(program));
        process->deleteLater();
        finished(false);
    });
    process->start(program, arguments);
}

} // namespace

bool MailComposer::canSendMail()
{
    return g_check ? g_check() : systemCanSendMail();
}

QString MailComposer::clientName()
{
    return g_nameLookup ? g_nameLookup() : systemClientName();
}

QStringList MailComposer::arguments(const MailMessage &message)
{
    // Each field is a separate argument, so spaces or quotes in the subject or body stay part of
    // its value.
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), message.subject, QStringLiteral("--body"),
                     message.body};
    if (!message.attachmentPath.isEmpty())
        args << QStringLiteral("--attach") << message.attachmentPath;
    return args;
}

void MailComposer::compose(const MailMessage &message, std::function<void(bool ok)> done)
{
    const QStringList args = arguments(message);
    if (g_launcher)
        g_launcher(QStringLiteral("xdg-email"), args, std::move(done));
    else
        systemLaunch(QStringLiteral("xdg-email"), args, std::move(done));
}

void MailComposer::setAvailabilityCheck(std::function<bool()> check)
{
    g_check = std::move(check);
}

void MailComposer::setLauncher(Launcher launcher)
{
    g_launcher = std::move(launcher);
}

void MailComposer::setClientNameLookup(std::function<QString()> lookup)
{
    g_nameLookup = std::move(lookup);
}

} // namespace velm
