// Photo bytes: the format check, the declared-size guard and the decoders behind them, through
// the doors the app reads a photo by (the whole picture, a thumbnail, a part).
//
// With VELM_FUZZ_LARGE=1 (scripts/fuzz --large) each input is made large first: its last
// quarter (where a small file's pixel data lies) is repeated until the whole passes
// EncodedPhoto::kLargestKeptFile, and the photo is read from a file, as one that large is,
// from the file kept open. Each run then takes tens of milliseconds, so this mode runs apart
// from the short one.
#include "EncodedPhoto.h"
#include "Image.h"
#include "PhotoFormat.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A lower pixel cap than the app's keeps each run small; the guard is the same code.
constexpr qint64 kMaxPixels = 4'000'000;

bool g_large = false;

void check(const velm::Image &image, const QString &error)
{
    if (image.isNull() && error.isEmpty())
        __builtin_trap();  // every refusal says why
}

void readThroughEveryDoor(const velm::EncodedPhoto &photo)
{
    QString error;
    check(photo.decode(&error), error);
    check(photo.decodeCovering(40, &error), error);
    const QSize size = photo.uprightSize();
    check(photo.decodeRegion(QRectF(size.width() / 3.0, size.height() / 3.0, size.width() / 2.0, size.height() / 2.0),
                             0.5, nullptr, &error),
          error);
}

// The input with its last quarter repeated past the size kept in memory, in a file of its
// own (in memory, named through /proc).
void readLarge(const QByteArray &bytes)
{
    const qsizetype tail = std::max<qsizetype>(1, bytes.size() / 4);
    const QByteArray repeated = bytes.right(tail);
    const int fd = ::memfd_create("photo", MFD_CLOEXEC);
    if (fd < 0)
        return;
    bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    for (qint64 size = bytes.size(); written && size <= velm::EncodedPhoto::kLargestKeptFile; size += repeated.size())
        written = ::write(fd, repeated.constData(), size_t(repeated.size())) == repeated.size();
    if (written) {
        QString error;
        const velm::EncodedPhoto photo =
            velm::EncodedPhoto::read(QStringLiteral("/proc/self/fd/%1").arg(fd), &error, kMaxPixels);
        if (photo.isNull() && error.isEmpty())
            __builtin_trap();
        if (!photo.isNull())
            readThroughEveryDoor(photo);
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The image plugins are found through the application object.
    static QCoreApplication app(*argc, *argv);
    const char *large = std::getenv("VELM_FUZZ_LARGE");
    g_large = large && *large && *large != '0';
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (g_large) {
        if (size > 0)
            readLarge(bytes);
        return 0;
    }
    (void)velm::PhotoFormat::inspect(bytes);
    (void)velm::PhotoFormat::jpegReachesEnd(bytes);
    (void)velm::PhotoFormat::pngIsWhole(bytes);
    (void)velm::PhotoFormat::jpegScanCount(bytes);
    QString error;
    const velm::EncodedPhoto photo = velm::EncodedPhoto::fromData(bytes, &error, kMaxPixels);
    if (photo.isNull() && error.isEmpty())
        __builtin_trap();
    if (!photo.isNull())
        readThroughEveryDoor(photo);
    return 0;
}
