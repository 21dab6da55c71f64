#include "MailComposer.h"

#include "Log.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace velm {

namespace {

std::function<bool()> g_check;
MailComposer::Launcher g_launcher;

bool systemCanSendMail()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
        return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/mailto")});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

void systemLaunch(const QString &program, const QStringList &arguments, std::function<void(bool)> finished)
{
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process, [process, finished](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        finished(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finished, program](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        Log::write(QStringLiteral("cannot start %1").arg(program));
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

QStringList MailComposer::arguments(const MailMessage &message)
{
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

} // namespace velm
