#include "Image.h"

#include "RegularFile.h"

#include "PhotoFormat.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTransform>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <cstring>
#include <fcntl.h>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velm {

Image::Image(const QImage &bitmap, Orientation orientation, double scale)
    : m_bitmap(bitmap.isNull() || bitmap.format() == QImage::Format_ARGB32_Premultiplied
                   ? bitmap
                   : bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied))
    , m_orientation(orientation)
    , m_scale(scale > 0 ? scale : 1.0)
{
}

QSize Image::uprightSize() const
{
    const QSize s = m_bitmap.size();
    switch (m_orientation) {
    case Orientation::Left:
    case Orientation::Right:
    case Orientation::LeftMirrored:
    case Orientation::RightMirrored:
        return s.transposed();
    default:
        return s;
    }
}

QImage Image::upright() const
{
    return applyOrientation(m_bitmap, m_orientation);
}

Orientation Image::fromExif(int tag)
{
    switch (tag) {
    case 2: return Orientation::UpMirrored;
    case 3: return Orientation::Down;
    case 4: return Orientation::DownMirrored;
    case 5: return Orientation::LeftMirrored;
    case 6: return Orientation::Right;
    case 7: return Orientation::RightMirrored;
    case 8: return Orientation::Left;
    default: return Orientation::Up;
    }
}

QImage Image::applyOrientation(const QImage &bitmap, Orientation orientation)
{
    if (bitmap.isNull())
        return bitmap;
    // QTransform::rotate turns clockwise in image coordinates (y down).
    switch (orientation) {
    case Orientation::Up:
        return bitmap;
    case Orientation::Down:
        return bitmap.transformed(QTransform().rotate(180));
    case Orientation::Left:
        return bitmap.transformed(QTransform().rotate(270));
    case Orientation::Right:
        return bitmap.transformed(QTransform().rotate(90));
    case Orientation::UpMirrored:
        return bitmap.mirrored(true, false);
    case Orientation::DownMirrored:
        return bitmap.mirrored(false, true);
    case Orientation::LeftMirrored: // transpose
        return bitmap.transformed(QTransform().rotate(90)).mirrored(true, false);
    case Orientation::RightMirrored: // transverse
        return bitmap.transformed(QTransform().rotate(270)).mirrored(true, false);
    }
    return bitmap;
}

namespace {

// Warnings of Qt's image plugins and the libraries under them (libpng, libjpeg, libtiff, EXIF
// parsing) go to this category, which is off unless QT_LOGGING_RULES turns it on
// ("quandel.imageio.warning=true"); the reason of a failed decode is in its one-line error.
Q_LOGGING_CATEGORY(lcImageIo, "quandel.imageio", QtCriticalMsg)

thread_local QStringList *t_decodeMessages = nullptr;
std::atomic<QtMessageHandler> g_previousHandler{nullptr};

void imageIoHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_decodeMessages && type != QtFatalMsg) {
        t_decodeMessages->append(message);
        return;
    }
    if (const QtMessageHandler next = g_previousHandler.load())
        next(type, context, message);
}

// Collects the Qt messages emitted on this thread while it lives (decoding is synchronous),
// then hands them to the image-I/O category.
class DecodeMessages {
public:
    DecodeMessages()
    {
        // Put back on top at each decode, chaining to whatever handler came since.
        const QtMessageHandler previous = qInstallMessageHandler(imageIoHandler);
        if (previous != imageIoHandler)
            g_previousHandler = previous;
        m_outer = std::exchange(t_decodeMessages, &m_messages);
    }
    ~DecodeMessages()
    {
        t_decodeMessages = m_outer;
        for (const QString &m : std::as_const(m_messages))
            qCWarning(lcImageIo).noquote() << m;
    }
    DecodeMessages(const DecodeMessages &) = delete;
    DecodeMessages &operator=(const DecodeMessages &) = delete;
    const QStringList &messages() const { return m_messages; }

private:
    QStringList m_messages;
    QStringList *m_outer = nullptr;
};

// libtiff prints its warnings and errors on standard error unless handlers are set, and the
// Qt plugin that links it sets none: once the plugin has loaded libtiff, its messages are sent
// through Qt's message handler, which the decode collects like any other plugin's.
void tiffMessage(const char *module, const char *format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    qWarning("%s: %s", module ? module : "libtiff", text);
}

void routeTiffMessages()
{
    static std::atomic<bool> routed{false};
    if (routed)
        return;
    for (const char *name : {"libtiff.so.6", "libtiff.so.5"}) {
        // Only a library already loaded (by the plugin) is looked at.
        void *lib = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            continue;
        using Handler = void (*)(const char *, const char *, va_list);
        using Setter = Handler (*)(Handler);
        const auto setWarning = reinterpret_cast<Setter>(::dlsym(lib, "TIFFSetWarningHandler"));
        const auto setError = reinterpret_cast<Setter>(::dlsym(lib, "TIFFSetErrorHandler"));
        if (setWarning && setError) {
            setWarning(tiffMessage);
            setError(tiffMessage);
            routed = true;
        }
        ::dlclose(lib);
        return;
    }
}

// Files larger than this are not photos a phone makes; refused before they are read.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

Image failWith(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return Image();
}

// Reads a whole regular file. Anything else (a FIFO, a device, a socket) is refused before it
// is opened, and the open itself never blocks, so a file swapped for a FIFO in between cannot
// hang the caller either.
bool readRegularFile(const QString &path, QByteArray *bytes, QString *error, qint64 maxBytes = kMaxFileBytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        *error = errno == ENOENT || errno == ENOTDIR ? QStringLiteral("no such file: %1").arg(path)
                                                      : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("a directory, not a photo");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok)
        *error = QStringLiteral("not a regular file");
    else if (st.st_size > maxBytes) {
        ok = false;
        *error = QStringLiteral("file too large (%1 bytes)").arg(qint64(st.st_size));
    }
    if (ok) {
        bytes->resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // A file that shrank while it was read is read as it now is.
        bytes->resize(done);
    }
    ::close(fd);
    return ok;
}

// Decodes the bytes of a photo. fillSide > 0 decodes a reduced copy that covers a square of
// that side (the album's tiles).
Image decode(const QByteArray &data, QString *error, qint64 maxPixels, int fillSide = 0)
{
    const PhotoFormat::Header header = PhotoFormat::inspect(data);
    if (!header.qtFormat)
        return failWith(error, QStringLiteral("not a readable image (not a photo format)"));
    const QSize declared = header.declaredSize;
    if (!declared.isValid())
        return failWith(error, QStringLiteral("not a readable image (damaged %1 header)").arg(QLatin1String(header.qtFormat)));
    if (qint64(declared.width()) * declared.height() > maxPixels)
        return failWith(error, QStringLiteral("image too large (%1 x %2 pixels)").arg(declared.width()).arg(declared.height()));

    if (qstrcmp(header.qtFormat, "png") == 0 && !PhotoFormat::pngIsWhole(data))
        return failWith(error, QStringLiteral("cannot decode image (the data is cut short or damaged)"));

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    DecodeMessages messages;
    QImageReader reader(&buffer, header.qtFormat);
    // Only the plugin of the format found above may read the bytes.
    reader.setAutoDetectImageFormat(false);
    const bool canRead = reader.canRead();
    if (qstrcmp(header.qtFormat, "tiff") == 0)
        routeTiffMessages();
    if (!canRead)
        return failWith(error, QStringLiteral("not a readable image (%1)").arg(reader.errorString()));
    // The decoder's own idea of the size, where it differs from the header walk above.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        return failWith(error, QStringLiteral("image too large (%1 x %2 pixels)").arg(size.width()).arg(size.height()));
    // Qt's own allocation limit as a second guard.
    reader.setAllocationLimit(int(maxPixels * 4 / (1024 * 1024)) + 1);
    reader.setAutoTransform(true);
    if (fillSide > 0 && size.isValid())
        reader.setScaledSize(size.scaled(fillSide, fillSide, Qt::KeepAspectRatioByExpanding));
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        const QString why = messages.messages().isEmpty() ? reader.errorString() : messages.messages().constFirst();
        return failWith(error, QStringLiteral("cannot decode image (%1)").arg(why.simplified()));
    }
    if (img.width() <= 0 || img.height() <= 0)
        return failWith(error, QStringLiteral("empty image"));
    if (qstrcmp(header.qtFormat, "jpeg") == 0) {
        // libjpeg fills a cut file's missing rows with grey and only warns.
        const bool cut = std::any_of(messages.messages().cbegin(), messages.messages().cend(), [](const QString &m) {
            return m.contains(QLatin1String("premature end"), Qt::CaseInsensitive);
        });
        if (cut || !PhotoFormat::jpegReachesEnd(data))
            return failWith(error, QStringLiteral("cannot decode image (the data ends before the image does)"));
    }
    if (error)
        error->clear();
    return Image(img, Orientation::Up, 1.0);
}

} // namespace

bool RegularFile::read(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    return readRegularFile(path, bytes, error, maxBytes);
}

Image Image::load(const QString &path, QString *error, qint64 maxPixels)
{
    QByteArray bytes;
    QString why;
    if (!readRegularFile(path, &bytes, &why))
        return failWith(error, why);
    return decode(bytes, error, maxPixels);
}

Image Image::loadCovering(const QString &path, int side, QString *error)
{
    QByteArray bytes;
    QString why;
    if (!readRegularFile(path, &bytes, &why))
        return failWith(error, why);
    return decode(bytes, error, kMaxPixels, std::max(side, 1));
}

Image Image::fromData(const QByteArray &data, QString *error, qint64 maxPixels)
{
    return decode(data, error, maxPixels);
}

} // namespace velm
