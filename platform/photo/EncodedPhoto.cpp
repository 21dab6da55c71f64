#include "EncodedPhoto.h"

#include "DecodeTurn.h"
#include "PhotoChecks.h"
#include "PhotoFile.h"
#include "PhotoFormat.h"
#include "RegularFile.h"
#include "RowDecode.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <tiffio.h>
#include <utility>

namespace velm {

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

// libtiff prints its warnings and errors on standard error unless handlers are set, and
// neither its Qt plugin nor the row reader sets any: its messages are sent through Qt's message
// handler, which the decode collects like any other plugin's.
void tiffMessage(const char *module, const char *format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    qWarning("%s: %s", module ? module : "libtiff", text);
}

void routeTiffMessages()
{
    static std::once_flag routed;
    std::call_once(routed, [] {
        TIFFSetWarningHandler(tiffMessage);
        TIFFSetErrorHandler(tiffMessage);
    });
}

// The orientation the decoder reads from the file's metadata (EXIF), in the platform's terms.
Orientation orientationOf(QImageIOHandler::Transformations t)
{
    switch (int(t)) {
    case QImageIOHandler::TransformationMirror: return Image::fromExif(2);
    case QImageIOHandler::TransformationRotate180: return Image::fromExif(3);
    case QImageIOHandler::TransformationFlip: return Image::fromExif(4);
    case QImageIOHandler::TransformationFlipAndRotate90: return Image::fromExif(5);
    case QImageIOHandler::TransformationRotate90: return Image::fromExif(6);
    case QImageIOHandler::TransformationMirrorAndRotate90: return Image::fromExif(7);
    case QImageIOHandler::TransformationRotate270: return Image::fromExif(8);
    default: return Orientation::Up;
    }
}

// From stored-bitmap coordinates to upright ones, for a bitmap of w x h (as applyOrientation
// turns it).
QTransform storedToUpright(Orientation o, double w, double h)
{
    switch (o) {
    case Orientation::Up: return QTransform();
    case Orientation::Down: return QTransform(-1, 0, 0, -1, w, h);
    case Orientation::Right: return QTransform(0, 1, -1, 0, h, 0);         // (x, y) -> (h - y, x)
    case Orientation::Left: return QTransform(0, -1, 1, 0, 0, w);          // (x, y) -> (y, w - x)
    case Orientation::UpMirrored: return QTransform(-1, 0, 0, 1, w, 0);
    case Orientation::DownMirrored: return QTransform(1, 0, 0, -1, 0, h);
    case Orientation::LeftMirrored: return QTransform(0, 1, 1, 0, 0, 0);   // (x, y) -> (y, x)
    case Orientation::RightMirrored: return QTransform(0, -1, -1, 0, h, w); // (x, y) -> (h - y, w - x)
    }
    return QTransform();
}

bool isQuarterTurned(Orientation o)
{
    return o == Orientation::Left || o == Orientation::Right || o == Orientation::LeftMirrored ||
           o == Orientation::RightMirrored;
}

bool isFormat(const char *format, const char *name)
{
    return format && qstrcmp(format, name) == 0;
}

QString mebibytes(qint64 bytes)
{
    return QString::number((bytes + (1 << 20) - 1) >> 20);
}

} // namespace

struct EncodedPhoto::Request {
    QSize scaledSize;  // empty: the decoder's full size (of the clip, when there is one)
    QRect clip;        // stored-bitmap pixels; empty: the whole bitmap
    bool thumbnail = false;
};

EncodedPhoto EncodedPhoto::read(const QString &path, QString *error, qint64 maxPixels)
{
    // A large file lies whole in memory while it is checked: that takes a turn of the decode
    // budget like a decode, so that an album of several large photos never holds them all at
    // once beside their decodes.
    const qint64 size = QFileInfo(path).size();
    std::optional<DecodeTurn> turn;
    if (size > kLargestKeptFile)
        turn.emplace(std::min(size, RegularFile::kMaxPhotoBytes));
    QByteArray bytes;
    QString why;
    std::shared_ptr<const PhotoFile> file;
    if (!PhotoFile::read(path, RegularFile::kMaxPhotoBytes, &bytes, &why, &file)) {
        if (error)
            *error = why;
        return {};
    }
    if (bytes.size() > kLargestKeptFile && !file->unchanged(&why)) {
        if (error)
            *error = why;
        return {};
    }
    EncodedPhoto photo = fromData(bytes, error, maxPixels);
    // Only the PNG, TIFF, BMP and still WebP readers read from the file in place: other formats
    // keep their bytes.
    if (!photo.isNull() && bytes.size() > kLargestKeptFile && photo.readsInPlace()) {
        // Checked: from here on the photo is read from the file, which stays open.
        photo.m_bytes = QByteArray();
        photo.m_file = std::move(file);
        // libwebp takes its bitstream whole: each decode reads the file into memory.
        if (photo.m_rowReader == RowReader::Webp)
            photo.m_codecWorkBytes += bytes.size();
    }
    return photo;
}

bool EncodedPhoto::writeBytes(QIODevice *out, QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (isNull())
        return fail(QStringLiteral("no photo"));
    const QString cannotWrite = QStringLiteral("cannot write the photo: %1");
    if (!m_file) {
        if (out->write(m_bytes) != m_bytes.size())
            return fail(cannotWrite.arg(out->errorString()));
        return true;
    }
    QString why;
    if (!m_file->unchanged(&why))
        return fail(why);
    // A piece at a time, so that a large file is never whole in memory.
    QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
    for (qint64 at = 0; at < m_file->size();) {
        const qint64 want = std::min<qint64>(piece.size(), m_file->size() - at);
        if (m_file->readAt(at, piece.data(), want) != want) {
            m_file->unchanged(&why);
            return fail(why.isEmpty() ? QStringLiteral("the photo file changed on disk after it was read") : why);
        }
        if (out->write(piece.constData(), want) != want)
            return fail(cannotWrite.arg(out->errorString()));
        at += want;
    }
    if (!m_file->unchanged(&why))
        return fail(why);
    return true;
}

EncodedPhoto EncodedPhoto::fromData(const QByteArray &data, QString *error, qint64 maxPixels)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return EncodedPhoto();
    };
    const PhotoFormat::Header header = PhotoFormat::inspect(data);
    if (!header.qtFormat)
        return fail(QStringLiteral("not a readable image (not a photo format)"));
    const QSize declared = header.declaredSize;
    if (!declared.isValid())
        return fail(QStringLiteral("not a readable image (damaged %1 header)").arg(QLatin1String(header.qtFormat)));
    if (qint64(declared.width()) * declared.height() > maxPixels)
        return fail(QStringLiteral("image too large (%1 x %2 pixels)").arg(declared.width()).arg(declared.height()));

    const char *format = header.qtFormat;
    // Checks of the data itself, each in time proportional to the file's size, before any
    // decoder sees it.
    const QString cut = QStringLiteral("cannot decode image (the data is cut short or damaged)");
    if (isFormat(format, "png") && !PhotoFormat::pngIsWhole(data))
        return fail(cut);
    if (isFormat(format, "bmp") && !PhotoFormat::bmpDataIsPresent(data))
        return fail(cut);
    if (isFormat(format, "gif") && !PhotoFormat::gifFirstFrameIsWhole(data))
        return fail(cut);
    if (isFormat(format, "webp") && !PhotoFormat::webpIsWhole(data))
        return fail(cut);
    const QString tooManyScans =
        QStringLiteral("not a readable image (a JPEG of more than %1 scans)").arg(PhotoFormat::kMaxJpegScans);
    // A TIFF's JPEG strips are counted as a JPEG file is, before libtiff's codec reads them.
    if (isFormat(format, "tiff")) {
        // libtiff's words on a damaged directory go to the log with the decode's, not to stderr.
        routeTiffMessages();
        DecodeMessages messages;
        if (RowDecode::tiffJpegScanCount(data, PhotoFormat::kMaxJpegScans) > PhotoFormat::kMaxJpegScans)
            return fail(tooManyScans);
    }
    if (isFormat(format, "jpeg")) {
        if (PhotoFormat::jpegScanCount(data) > PhotoFormat::kMaxJpegScans)
            return fail(tooManyScans);
        if (!PhotoFormat::jpegReachesEnd(data))
            return fail(QStringLiteral("cannot decode image (the data ends before the image does)"));
    }

    if (isFormat(format, "png")) {
        QString why;
        if (!RowDecode::pngHeaderIsReadable(data, &why))
            return fail(QStringLiteral("not a readable image (%1)").arg(why.simplified()));
    }

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    DecodeMessages messages;
    QImageReader reader(&buffer, format);
    // Only the plugin of the format found above may read the bytes.
    reader.setAutoDetectImageFormat(false);
    const bool canRead = reader.canRead();
    if (isFormat(format, "tiff"))
        routeTiffMessages();
    if (!canRead)
        return fail(QStringLiteral("not a readable image (%1)").arg(reader.errorString()));
    // The decoder's own idea of the size, where it differs from the header walk above.
    QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        return fail(QStringLiteral("image too large (%1 x %2 pixels)").arg(size.width()).arg(size.height()));
    if (!size.isValid())
        size = declared;

    EncodedPhoto photo;
    photo.m_bytes = data;
    photo.m_format = format;
    photo.m_storedSize = size;
    photo.m_orientation = orientationOf(reader.transformation());
    photo.m_maxPixels = maxPixels;
    photo.m_bytesPerPixel = header.decodedBytesPerPixel;
    photo.m_convertsInPlace = header.convertsInPlace;
    photo.m_scales = header.scalesWhileDecoding;
    photo.m_clips = header.clipsWhileDecoding;
    photo.m_workBytesPerPixel = header.wholeImageWorkBytesPerPixel;
    photo.m_rowsChecked = std::make_shared<std::atomic<bool>>(false);
    // PNGs, and TIFFs of plain strips, are read row by row into the copy that is kept.
    if (isFormat(format, "png"))
        photo.m_rowReader = RowReader::Png;
    else if (isFormat(format, "tiff") && RowDecode::canReadTiff(data))
        photo.m_rowReader = RowReader::Tiff;
    if (isFormat(format, "tiff"))
        photo.m_codecWorkBytes = RowDecode::tiffCodecWorkBytes(data, photo.m_rowReader == RowReader::None);
    photo.m_rowsInOrder = !header.interlaced;
    if (isFormat(format, "webp") && RowDecode::canReadWebp(data, &photo.m_codecWorkBytes, &photo.m_animated)) {
        photo.m_rowReader = RowReader::Webp;
    } else if (isFormat(format, "bmp") && RowDecode::canReadBmp(data)) {
        photo.m_rowReader = RowReader::Bmp;
        photo.m_codecWorkBytes = RowDecode::bmpWorkBytes(data);
    } else if (isFormat(format, "gif")) {
        photo.m_rowReader = RowReader::Gif;
        photo.m_rowsInOrder = !RowDecode::gifFrameIsInterlaced(data);
    }
    // A JPEG of several scans keeps every block's coefficients until the last one.
    // So does the check of an arithmetic-coded one (run below).
    photo.m_arithmetic = header.arithmeticCoding;
    if (isFormat(format, "jpeg") && (photo.m_arithmetic || PhotoFormat::jpegScanCount(data, 2) > 1))
        photo.m_workBytesPerPixel = header.jpegCoefficientBytesPerPixel;
    if (error)
        error->clear();
    return photo;
}

QSize EncodedPhoto::uprightSize() const
{
    return isQuarterTurned(m_orientation) ? m_storedSize.transposed() : m_storedSize;
}

qint64 EncodedPhoto::cost(const Request &request) const
{
    const qint64 full = qint64(m_storedSize.width()) * m_storedSize.height();
    const QSize shown = request.clip.isEmpty() ? m_storedSize : request.clip.size();
    const QSize out = request.scaledSize.isEmpty() ? shown : request.scaledSize;
    const qint64 outPixels = qint64(out.width()) * out.height();
    const qint64 turned = m_orientation != Orientation::Up ? outPixels * 4 : 0;
    if (m_rowReader != RowReader::None) {
        // What is kept, a row at the file's depth, and the reduction's sums.
        const RowDecode::Target target{request.clip, request.scaledSize};
        const qint64 copy = m_rowReader == RowReader::Webp ? RowDecode::webpCopyBytes(m_storedSize, target) : 0;
        return outPixels * 4 + RowDecode::workBytes(m_storedSize, target, m_bytesPerPixel, m_rowsInOrder) +
               m_codecWorkBytes + copy + turned;
    }
    qint64 decoded = full;
    if (native(request)) {
        decoded = outPixels;
        if (!request.scaledSize.isEmpty()) {
            // The decoder's power-of-two scale at or above the size asked (as Qt's JPEG
            // reader picks it), then Qt's reduction to that size.
            const int ratio = std::min(shown.width() / std::max(out.width(), 1), shown.height() / std::max(out.height(), 1));
            const int d = ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
            const qint64 atScale = qint64((shown.width() + d - 1) / d) * ((shown.height() + d - 1) / d);
            decoded = atScale == outPixels ? outPixels : atScale + outPixels;
        }
    }
    qint64 bytes = decoded * m_bytesPerPixel + qint64(double(full) * m_workBytesPerPixel);
    if (!m_convertsInPlace)
        bytes += decoded * 4;
    if (!native(request) && decoded != outPixels)
        bytes += outPixels * 4;
    return bytes + m_codecWorkBytes + turned;
}

bool EncodedPhoto::native(const Request &request) const
{
    return (request.clip.isEmpty() || m_clips) && (request.scaledSize.isEmpty() || m_scales);
}

qint64 EncodedPhoto::decodeCost() const
{
    return cost(Request{});
}

Image EncodedPhoto::run(const Request &request, QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return Image();
    };
    if (isNull())
        return fail(QStringLiteral("no photo"));
    const qint64 bytes = cost(request);
    if (bytes > kAloneDecodeBudget)
        return fail(QStringLiteral("not a readable image (decoding it would take %1 MiB, more than the %2 MiB allowed)")
                        .arg(mebibytes(bytes), mebibytes(kAloneDecodeBudget)));
    // A decode over the shared budget, or a thumbnail over its share, waits until it can run
    // alone.
    const DecodeTurn turn(bytes, bytes > kDecodeBudget || (request.thumbnail && bytes > kThumbnailBudget));
    // The PNG, TIFF, BMP and still WebP readers read a file kept open in place; every other
    // decoder reads the whole file from memory, so such a file is read for this decode only.
    const bool readsFile = m_file && readsInPlace();
    QByteArray fileBytes = m_bytes;
    if (m_file) {
        QString why;
        if (!m_file->unchanged(&why))
            return fail(QStringLiteral("cannot decode image (%1)").arg(why));
        if (!readsFile && (fileBytes = m_file->readAll(&why)).isEmpty())
            return fail(QStringLiteral("cannot decode image (%1)").arg(why));
    }
    if (m_rowReader != RowReader::None) {
        DecodeMessages messages;
        const RowDecode::Target target{request.clip, request.scaledSize};
        QString why;
        QImage img;
        if (m_rowReader == RowReader::Png) {
            const bool whole = m_rowsChecked && *m_rowsChecked;
            img = readsFile ? RowDecode::readPng(m_file->input(), m_storedSize, target, m_rowsInOrder, whole, &why)
                            : RowDecode::readPng(fileBytes, m_storedSize, target, m_rowsInOrder, whole, &why);
        } else if (m_rowReader == RowReader::Tiff) {
            routeTiffMessages();
            img = readsFile ? RowDecode::readTiff(m_file->input(), m_storedSize, target, &why)
                            : RowDecode::readTiff(fileBytes, m_storedSize, target, &why);
        } else if (m_rowReader == RowReader::Webp) {
            img = readsFile ? RowDecode::readWebp(m_file->input(), m_storedSize, target, &why)
                            : RowDecode::readWebp(fileBytes, m_storedSize, target, &why);
        } else if (m_rowReader == RowReader::Bmp) {
            img = readsFile ? RowDecode::readBmp(m_file->input(), m_storedSize, target, &why)
                            : RowDecode::readBmp(fileBytes, m_storedSize, target, &why);
        } else {
            img = RowDecode::readGif(fileBytes, m_storedSize, target, &why);
        }
        // A file written over while it was read may still decode: the check tells.
        QString changed;
        if (m_file && !m_file->unchanged(&changed))
            return fail(QStringLiteral("cannot decode image (%1)").arg(changed));
        if (m_rowReader == RowReader::Png && !img.isNull() && m_rowsChecked)
            *m_rowsChecked = true;
        if (img.isNull()) {
            if (!messages.messages().isEmpty())
                why = messages.messages().constFirst();
            return fail(QStringLiteral("cannot decode image (%1)").arg(why.simplified()));
        }
        // Rows are only ever reduced; a size above the photo's own is reached by scaling up.
        if (!request.scaledSize.isEmpty() && img.size() != request.scaledSize)
            img = img.scaled(request.scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (m_orientation != Orientation::Up)
            img = Image::applyOrientation(img, m_orientation);
        if (error)
            error->clear();
        return Image(std::move(img), Orientation::Up, 1.0);
    }
    if (m_arithmetic && !(m_rowsChecked && *m_rowsChecked)) {
        QString why;
        if (!PhotoChecks::arithmeticJpegIsWhole(fileBytes, &why))
            return fail(QStringLiteral("cannot decode image (%1)").arg(why.simplified()));
        if (m_rowsChecked)
            *m_rowsChecked = true;
    }
    QBuffer buffer;
    buffer.setData(fileBytes);
    buffer.open(QIODevice::ReadOnly);
    DecodeMessages messages;
    QImageReader reader(&buffer, m_format);
    reader.setAutoDetectImageFormat(false);
    // Qt's own allocation limit as a second guard.
    reader.setAllocationLimit(int(kAloneDecodeBudget >> 20) + 1);
    // The orientation is applied below, after any clip, which is in stored pixels.
    reader.setAutoTransform(false);
    // A decoder that cannot reduce or clip as it reads gets neither: the whole picture is
    // converted first, then cut and reduced here without another copy of it.
    const bool byDecoder = native(request);
    if (byDecoder && !request.clip.isEmpty())
        reader.setClipRect(request.clip);
    if (byDecoder && !request.scaledSize.isEmpty())
        reader.setScaledSize(request.scaledSize);
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        const QString why = messages.messages().isEmpty() ? reader.errorString() : messages.messages().constFirst();
        return fail(QStringLiteral("cannot decode image (%1)").arg(why.simplified()));
    }
    if (img.width() <= 0 || img.height() <= 0)
        return fail(QStringLiteral("empty image"));
    if (isFormat(m_format, "jpeg")) {
        // libjpeg fills a cut file's missing rows with grey and only warns.
        const bool cut = std::any_of(messages.messages().cbegin(), messages.messages().cend(), [](const QString &m) {
            return m.contains(QLatin1String("premature end"), Qt::CaseInsensitive);
        });
        if (cut || !PhotoFormat::jpegReachesEnd(fileBytes))
            return fail(QStringLiteral("cannot decode image (the data ends before the image does)"));
    }
    // The GIF and WebP decoders report damage only as a warning and hand back what they made.
    if ((isFormat(m_format, "gif") || isFormat(m_format, "webp")) && !messages.messages().isEmpty())
        return fail(QStringLiteral("cannot decode image (%1)").arg(messages.messages().constFirst().simplified()));
    if (!byDecoder) {
        img = Image(std::move(img)).bitmap();
        const QRect clip = request.clip.isEmpty() ? img.rect() : request.clip.intersected(img.rect());
        const QSize out = request.scaledSize.isEmpty() ? clip.size() : request.scaledSize;
        if (clip != img.rect() || out != img.size()) {
            // The cut as a view of the decoded pixels; only the result is a new picture.
            const QImage part(img.constBits() + clip.y() * img.bytesPerLine() + clip.x() * 4, clip.width(),
                              clip.height(), img.bytesPerLine(), img.format());
            QImage reduced = out == clip.size() ? part.copy() : part.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            img = std::move(reduced);
        }
    }
    if (m_orientation != Orientation::Up)
        img = Image::applyOrientation(img, m_orientation);
    if (error)
        error->clear();
    return Image(std::move(img), Orientation::Up, 1.0);
}

Image EncodedPhoto::decode(QString *error) const
{
    return run(Request{}, error);
}

Image EncodedPhoto::decodeReduced(int minLongerSide, QString *error) const
{
    const int longer = std::max(m_storedSize.width(), m_storedSize.height());
    if (minLongerSide <= 0 || longer <= minLongerSide)
        return decode(error);
    Request request;
    if (isFormat(m_format, "jpeg")) {
        // The decoder's own scales; the largest reduction that keeps the longer side.
        int d = 8;
        while (d > 1 && (longer + d - 1) / d < minLongerSide)
            d /= 2;
        request.scaledSize = QSize((m_storedSize.width() + d - 1) / d, (m_storedSize.height() + d - 1) / d);
    } else {
        request.scaledSize = m_storedSize.scaled(minLongerSide, minLongerSide, Qt::KeepAspectRatio);
    }
    return run(request, error);
}

Image EncodedPhoto::decodeCovering(int side, QString *error) const
{
    Request request;
    request.scaledSize = m_storedSize.scaled(side, side, Qt::KeepAspectRatioByExpanding);
    request.thumbnail = true;
    return run(request, error);
}

Image EncodedPhoto::decodeFitting(QSize box, QString *error) const
{
    Request request;
    const QSize fit = isQuarterTurned(m_orientation) ? box.transposed() : box;
    if (!fit.isEmpty() && (m_storedSize.width() > fit.width() || m_storedSize.height() > fit.height()))
        request.scaledSize = m_storedSize.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    request.thumbnail = true;
    return run(request, error);
}

Image EncodedPhoto::decodeRegion(const QRectF &region, double minScale, QRectF *covered, QString *error) const
{
    if (covered)
        *covered = QRectF();
    const double w = m_storedSize.width(), h = m_storedSize.height();
    const QTransform toUpright = storedToUpright(m_orientation, w, h);
    const QRectF stored = toUpright.inverted().mapRect(region).intersected(QRectF(0, 0, w, h));
    if (stored.isEmpty() || isNull()) {
        if (error)
            *error = QStringLiteral("the region lies outside the photo");
        return Image();
    }
    // The largest power-of-two reduction that keeps at least minScale.
    int d = 8;
    while (d > 1 && 1.0 / d < minScale)
        d /= 2;
    // Whole decoded pixels: the clip on multiples of d, limited to the bitmap (the decoder
    // falls back to a smaller reduction, then scales, where an edge breaks the alignment).
    const int x0 = int(std::floor(stored.left() / d)) * d;
    const int y0 = int(std::floor(stored.top() / d)) * d;
    const int x1 = std::min(int(std::ceil(stored.right() / d)) * d, m_storedSize.width());
    const int y1 = std::min(int(std::ceil(stored.bottom() / d)) * d, m_storedSize.height());
    Request request;
    request.clip = QRect(x0, y0, x1 - x0, y1 - y0);
    if (request.clip.isEmpty()) {
        if (error)
            *error = QStringLiteral("the region lies outside the photo");
        return Image();
    }
    if (d > 1)
        request.scaledSize = QSize((request.clip.width() + d - 1) / d, (request.clip.height() + d - 1) / d);
    Image image = run(request, error);
    if (!image.isNull() && covered)
        *covered = toUpright.mapRect(QRectF(request.clip));
    return image;
}

} // namespace velm
