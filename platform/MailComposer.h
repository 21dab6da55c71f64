#pragma once
// The mail composer: a message with one attachment handed to the desktop's own mail client
// through xdg-email (xdg-utils), started directly with its arguments (never through a shell),
// so no text of the message can become a command.
//
//   xdg-email --utf8 --subject SUBJECT --body BODY --attach FILE
//
// The desktop can send mail when xdg-email exists and a handler for mailto addresses is
// configured (xdg-mime query default x-scheme-handler/mailto names one).
//
// Tests replace the two steps that touch the system: the availability check and the launcher.
//
// Thread safety: main thread only.
#include <QString>
#include <QStringList>
#include <functional>

namespace velm {

struct MailMessage {
    QString subject;
    QString body;            // plain text
    QString attachmentPath;  // an existing file; empty for none
};

class MailComposer {
public:
    // Starts program with arguments and calls finished(true) on the main thread when it ended
    // with exit code 0, finished(false) when it could not start or failed.
    using Launcher = std::function<void(const QString &program, const QStringList &arguments,
                                        std::function<void(bool ok)> finished)>;

    static bool canSendMail();
    // The name of the desktop's mail client, as its menu entry gives it (the handler of mailto
    // addresses); "xdg-email" when none can be found.
    static QString clientName();
    // The arguments given to xdg-email for a message.
    static QStringList arguments(const MailMessage &message);
    // Hands the message to the mail client; done(false) when it could not be handed over.
    static void compose(const MailMessage &message, std::function<void(bool ok)> done);

    // Replacements (tests); an empty function restores the system's.
    static void setAvailabilityCheck(std::function<bool()> check);
    static void setLauncher(Launcher launcher);
    static void setClientNameLookup(std::function<QString()> lookup);
};

} // namespace velm
