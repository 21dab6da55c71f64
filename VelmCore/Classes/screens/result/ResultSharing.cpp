#include "ResultSharing.h"

#include "ImageUtils.h"
#include "StringTable.h"
#include "TemporaryFolder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QPainter>
#include <QTextDocumentFragment>
#include <atomic>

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
    const QString root = TemporaryFolder::path();
    if (root.isEmpty()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    static std::atomic<int> counter{0};
    const QString folder = QStringLiteral("%1/mail-%2").arg(root).arg(++counter);
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make %1").arg(folder);
        return false;
    }
    const QString path = folder + QLatin1Char('/') + attachmentFileName();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    message->subject = ui::StringTable::text(QStringLiteral("mail subject"));
    message->body = QTextDocumentFragment::fromHtml(ui::StringTable::text(QStringLiteral("mail header"))).toPlainText();
    message->attachmentPath = path;
    return true;
}

} // namespace velm
