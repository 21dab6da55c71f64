#pragma once
// What the result screen hands over when it shares: the shareable copy of an image (its longer
// side at most 480 pixels on phones, 600 on tablets) as a JPEG of quality 0.9, the mail made of
// it, and the album copy.
//
// Thread safety: the functions may run on any thread (mailMessage reads the string table and
// writes a new attachment folder, both safe from any thread).
#include "DeviceProfile.h"
#include "Image.h"
#include "MailComposer.h"

#include <QByteArray>

namespace velm {

class ResultSharing {
public:
    // "Quandel.jpg": the product's name with ".jpg".
    static QString attachmentFileName();
    static constexpr int kJpegQuality = 90;

    // The shareable copy as JPEG bytes; empty for a null image.
    static QByteArray sharableJpeg(const Image &image, const DeviceProfile &device);
    // The mail of an image: subject "mail subject", body "mail header" of the string table (as
    // plain text), the shareable JPEG attached as "Quandel.jpg" in a folder of its own among
    // the mail attachments (MailAttachments), which outlive the process so that the mail
    // client can still read it. false with *error when the attachment cannot be written.
    static bool mailMessage(const Image &image, const DeviceProfile &device, MailMessage *message, QString *error);

    // The notice after a save to the photo album: "save library done" of the string table with
    // the file's name and its folder (the home folder written "~").
    static QString albumSaveNotice(const QString &savedPath);
};

} // namespace velm
