#pragma once
// Where the attachments of outgoing mails wait for the mail client: the mail client the desktop
// opens reads the file whenever the user sends, possibly after this process has ended, so the
// files outlive the process. Each mail gets a folder of its own, named after the process and a
// counter, inside a private folder (mode 0700) of the user's cache; the next start removes the
// folders of processes that have ended.
//
// Thread safety: any thread.
#include <QString>

namespace velm {

class MailAttachments {
public:
    // The private folder ($XDG_CACHE_HOME/quandel/mail unless set). Empty when unknown.
    static QString folder();
    // Replaces the folder (tests); an empty string restores the default.
    static void setFolder(const QString &folder);

    // Makes a new, empty folder for one mail's attachment and returns its path; an empty
    // string with *error when it cannot be made.
    static QString newMailFolder(QString *error);
    // Removes the mail folders left by processes that are no longer running (the start of the
    // application calls it once). Returns how many were removed.
    static int removeStale();
};

} // namespace velm
