/*
 * Prepares the result picture for sharing. sharableJpeg encodes the sharable version of the image
 * as opaque JPEG bytes. mailMessage writes those bytes into a new mail folder under
 * attachmentFileName, then fills in the subject, the plain-text body and the attachment path.
 * albumSaveNotice words the notice shown after a save, with the home folder shortened to "~".
 */
#include "ResultSharing.h"

#include "ImageUtils.h"
#include "StringTable.h"
#include "MailAttachments.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QPainter>
#include <QTextDocumentFragment>

namespace velm {

QString ResultSharing::attachmentFileName()
{
    return QStringLiteral("%1.jpg").arg(QStringLiteral("Quandel"));
}

QByteArray ResultSharing::sharableJpeg(const Image &image, const DeviceProfile &device)
{
    const Image copy = ImageUtils::getSharableVersionOfImage(image, device);
    if (copy.isNull())
        return {};
    // JPEG has no alpha: transparent parts become black, as the platform's encoder makes them.
    QImage opaque(copy.upright().size(), QImage::Format_RGB32);
    opaque.fill(Qt::black);
    {
        QPainter p(&opaque);
        p.drawImage(0, 0, copy.upright());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encode gives empty bytes, which mailMessage treats as no picture.
    if (!opaque.save(&buffer, "JPEG", kJpegQuality))
        return {};
    return bytes;
}

bool ResultSharing::mailMessage(const Image &image, const DeviceProfile &device, MailMessage *message, QString *error)
{
    const QByteArray jpeg = sharableJpeg(image, device);
    if (jpeg.isEmpty()) {
        *error = QStringLiteral("there is no picture to attach");
        return false;
    }
    const QString folder = MailAttachments::newMailFolder(error);
    if (folder.isEmpty())
        return false;
    const QString path = folder + QLatin1Char('/') + attachmentFileName();
    // QSaveFile replaces path only on commit, so a failed write leaves no partial attachment.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    message->subject = ui::StringTable::text(QStringLiteral("mail subject"));
    // The header string is HTML; the body gets only its plain text.
    message->body = QTextDocumentFragment::fromHtml(ui::StringTable::text(QStringLiteral("mail header"))).toPlainText();
    message->attachmentPath = path;
    return true;
}

QString ResultSharing::albumSaveNotice(const QString &savedPath)
{
    const QFileInfo info(savedPath);
    QString folder = QDir::toNativeSeparators(info.absolutePath());
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    // Example: with home /home/user, /home/user/Pictures becomes ~/Pictures. /home/username stays
    // as it is, because the prefix must end in a separator. A home of "/" is never shortened.
    if (!home.isEmpty() && home != QLatin1String("/") && (folder == home || folder.startsWith(home + QLatin1Char('/'))))
        folder = QLatin1Char('~') + folder.mid(home.size());
    // One pass over the text: a "%2" in the file's name stays as it is.
    return ui::StringTable::text(QStringLiteral("save library done")).arg(info.fileName(), folder);
}

} // namespace velm
