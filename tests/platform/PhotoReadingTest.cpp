// Photos are read by content, from regular files only, guarded by the size each format
// declares, and a file cut short is refused.
#include "Image.h"
#include "PhotoFormat.h"

#include "TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm;

namespace {

// The astronaut picture is loaded once, the first time it is asked for, and then handed to every
// test.
QImage astronaut()
{
    static const QImage image(test::dataPath(QStringLiteral("astronaut.png")));
    return image;
}

// Encodes through Qt's writer into memory. A failed write is reported to gtest, but whatever bytes
// exist are still returned.
QByteArray encode(const QImage &image, const char *format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

// Qt reads GIF but does not write it: a GIF of the image's colours (at most 256), each pixel
// an uncompressed 9-bit LZW code, with a clear code often enough that the width never grows.
QByteArray gifOf(const QImage &image)
{
    // Converting to Format_Indexed8 reduces the picture to a palette. The tests compare GIF
    // results against this same conversion.
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8);
    QByteArray b = QByteArrayLiteral("GIF89a");
    // GIF stores every 16-bit field little-endian.
    auto le16 = [&b](int v) {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    };
    le16(indexed.width());
    le16(indexed.height());
    b.append(char(0xF7)).append('\0').append('\0');
    const QList<QRgb> table = indexed.colorTable();
    // The table always has 256 entries, and any entries past the image's own palette are black.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table.at(i) : 0;
        b.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    b.append(char(0x2C));
    le16(0);
    le16(0);
    le16(indexed.width());
    le16(indexed.height());
    // An LZW minimum code size of 8 makes 256 the clear code and 257 the end code, and starts
    // codes at 9 bits.
    b.append('\0').append(char(8));
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    auto code = [&](int c) {
        // Codes are packed least significant bit first, and whole bytes are flushed as soon as
        // they are complete. Fewer than 8 bits remain after each flush, so at most 17 bits are
        // ever held.
        bits |= quint32(c) << count;
        count += 9;
        while (count >= 8) {
            data.append(char(bits & 0xff));
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    code(256);
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x) {
            // After each clear there are at most 199 pixel codes. The decoder adds at most 198
            // table entries, reaching about 456, which stays under 512, so codes never widen past
            // 9 bits.
            if (++sinceClear == 200) {
                code(256);
                sinceClear = 1;
            }
            code(indexed.pixelIndex(x, y));
        }
    code(257);
    // Any leftover bits of the end code are padded out to one final byte.
    if (count > 0)
        data.append(char(bits & 0xff));
    // The code stream is cut into sub-blocks of at most 255 bytes, each preceded by its length.
    // For example, 600 bytes become blocks of 255, 255 and 90.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        b.append(char(block.size())).append(block);
    }
    // The zero-length sub-block closes the image data.
    b.append('\0').append(char(0x3B));
    return b;
}

QByteArray encodeAny(const QImage &image, const char *format)
{
    return qstrcmp(format, "gif") == 0 ? gifOf(image) : encode(image, format);
}

// Every call with the same name overwrites the same file in the temporary folder. The QFile closes
// when the function returns, so the bytes are on disk before the path is used.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = test::tempDir() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray fixture(const char *name)
{
    QFile f(test::dataPath(QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// These write into bytes that already exist at the given offset. The caller must make sure 2 or 4
// bytes fit there.
void putBe16(QByteArray &b, qsizetype at, quint16 v) { qToBigEndian(v, b.data() + at); }
void putLe16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void putLe32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// Offset of the first frame header (SOF0 or SOF2) of a JPEG written by Qt.
qsizetype sofOffset(const QByteArray &jpeg)
{
    const qsizetype sof0 = jpeg.indexOf(QByteArrayLiteral("\xFF\xC0"));
    return sof0 >= 0 ? sof0 : jpeg.indexOf(QByteArrayLiteral("\xFF\xC2"));
}

// A little-endian TIFF whose one directory declares width x height as LONG values.
QByteArray tiffDeclaring(quint32 width, quint32 height)
{
    // The file is 38 bytes: an 8-byte header, a 2-byte entry count, two 12-byte entries, and a
    // zero next-directory offset.
    QByteArray b(8 + 2 + 2 * 12 + 4, '\0');
    b[0] = 'I';
    b[1] = 'I';
    putLe16(b, 2, 42);
    // The one directory starts right after the header, at byte 8, and holds two entries.
    putLe32(b, 4, 8);
    putLe16(b, 8, 2);
    const quint32 values[2] = {width, height};
    for (int i = 0; i < 2; ++i) {
        const qsizetype e = 10 + 12 * i;
        // Tags 256 and 257 are the width and the height. Type 4 is LONG, the count is 1, and the
        // value is stored in the entry itself.
        putLe16(b, e, quint16(256 + i));
        putLe16(b, e + 2, 4);
        putLe32(b, e + 4, 1);
        putLe32(b, e + 8, values[i]);
    }
    return b;
}

// A WebP with only its extended header, declaring a canvas of width x height.
QByteArray webpDeclaring(quint32 width, quint32 height)
{
    // The file is 30 bytes in all. The 10-byte chunk payload holds flags in bytes 20 to 23, the
    // width in bytes 24 to 26 and the height in bytes 27 to 29.
    QByteArray b = QByteArrayLiteral("RIFF\0\0\0\0WEBPVP8X\x0a\0\0\0") + QByteArray(10, '\0');
    // The RIFF size counts everything after its own 8 header bytes, which is 22 here.
    putLe32(b, 4, quint32(b.size() - 8));
    for (int k = 0; k < 3; ++k) {
        // Each dimension is stored minus one, as 24 bits little-endian. For example, width 16000
        // is stored as 15999, which is 0x3E7F, giving bytes 7F 3E 00.
        b[24 + k] = char(((width - 1) >> (8 * k)) & 0xff);
        b[27 + k] = char(((height - 1) >> (8 * k)) & 0xff);
    }
    return b;
}

} // namespace

TEST(PhotoReading, ThePhotoFormatsAreReadByTheirContent)
{
    const QImage small = astronaut().scaled(64, 96);
    for (const char *format : {"jpeg", "png", "bmp", "gif", "tiff", "webp"}) {
        // The name says PNG whatever the content: the content decides.
        const QString path = writeFile(QStringLiteral("photo-%1.png").arg(QLatin1String(format)), encodeAny(small, format));
        QString error;
        const Image image = Image::load(path, &error);
        ASSERT_FALSE(image.isNull()) << format << ": " << error.toStdString();
        EXPECT_EQ(image.bitmapSize(), QSize(64, 96)) << format;
        // A lossy or palette format still keeps the picture: compared by the mean colour.
        const QImage expected = qstrcmp(format, "gif") == 0 ? small.convertToFormat(QImage::Format_Indexed8) : small;
        EXPECT_LT(test::meanAbsDifference(image.bitmap().convertToFormat(QImage::Format_RGB32),
                                          expected.convertToFormat(QImage::Format_RGB32)),
                  12.0)
            << format;
        // The declared size is read straight from the bytes and must match the real 64 x 96 for
        // every format.
        EXPECT_EQ(PhotoFormat::inspect(encodeAny(small, format)).declaredSize, QSize(64, 96)) << format;
    }
}

TEST(PhotoReading, FormatsThatAreNotPhotosAreRefused)
{
    const QImage small = astronaut().scaled(16, 16);
    struct Row {
        const char *what;
        QByteArray bytes;
    };
    const Row rows[] = {
        // An 8 x 8 frame in an animation declaring 12000 x 12000: the decoder would allocate
        // the declared size, which a frame-only guard never sees.
        {"MNG animation named .png", fixture("mng-12000x12000-named.png")},
        {"icon", encode(small, "ico")},
        {"portable pixmap", encode(small, "ppm")},
        {"X pixmap", encode(small, "xpm")},
        {"text", QByteArray("hello, world")},
        {"empty", QByteArray()},
    };
    // Every row is written to the same .png name, so only the content can cause the refusal.
    for (const Row &r : rows) {
        QString error;
        EXPECT_TRUE(Image::load(writeFile(QStringLiteral("not-a-photo.png"), r.bytes), &error).isNull()) << r.what;
        EXPECT_TRUE(error.startsWith(QLatin1String("not a readable image"))) << r.what << ": " << error.toStdString();
    }
}

TEST(PhotoReading, EachFormatIsGuardedByItsDeclaredSize)
{
    const QImage small = astronaut().scaled(16, 16);
    QByteArray jpeg = encode(small, "jpeg");
    // In the frame header, the marker, a 2-byte length and a 1-byte precision come before the
    // size. That puts the height at offset 5 and the width at offset 7.
    const qsizetype sof = sofOffset(jpeg);
    ASSERT_GT(sof, 0);
    putBe16(jpeg, sof + 5, 60000); // height
    putBe16(jpeg, sof + 7, 60000); // width
    QByteArray gif = gifOf(small);
    // The screen width and height follow the six-byte signature, at bytes 6 and 8, as gifOf writes
    // them.
    putLe16(gif, 6, 65000);
    putLe16(gif, 8, 65000);
    QByteArray bmp = encode(small, "bmp");
    // In the BMP info header, the width is at byte 18 and the height at byte 22.
    putLe32(bmp, 18, 100000);
    putLe32(bmp, 22, quint32(-100000)); // stored top-down
    struct Row {
        const char *what;
        QByteArray bytes;
        QSize declared;
    };
    const Row rows[] = {
        {"PNG", fixture("20000x20000-bomb.png"), QSize(20000, 20000)},
        {"JPEG", jpeg, QSize(60000, 60000)},
        {"GIF", gif, QSize(65000, 65000)},
        {"BMP", bmp, QSize(100000, 100000)},
        {"TIFF", tiffDeclaring(100000, 90000), QSize(100000, 90000)},
        {"WebP", webpDeclaring(16000, 9000), QSize(16000, 9000)},
    };
    for (const Row &r : rows) {
        // Each format's size is reported even though the file is refused. The refusal must carry
        // the "image too large" reason.
        EXPECT_EQ(PhotoFormat::inspect(r.bytes).declaredSize, r.declared) << r.what;
        QString error;
        EXPECT_TRUE(Image::fromData(r.bytes, &error).isNull()) << r.what;
        EXPECT_TRUE(error.startsWith(QLatin1String("image too large"))) << r.what << ": " << error.toStdString();
    }
}

TEST(PhotoReading, AJpegCutAnywhereIsRefused)
{
    for (const bool progressive : {false, true}) {
        // Qt writes both a baseline and a progressive JPEG, and each is cut the same way.
        const QByteArray jpeg = encode(astronaut(), "jpeg", progressive);
        const QString whole = writeFile(QStringLiteral("whole.jpg"), jpeg);
        QString error;
        ASSERT_FALSE(Image::load(whole, &error).isNull()) << error.toStdString();
        // Extra bytes after the end marker (some cameras pad their files) are not a cut.
        ASSERT_FALSE(Image::fromData(jpeg + QByteArray(100, '\0'), &error).isNull()) << error.toStdString();

        // From just past the headers to two bytes short of the end.
        const qsizetype first = sofOffset(jpeg) + 20;
        QList<qsizetype> cuts;
        // Thirteen cut points, evenly spaced from first to two bytes short of the end. For
        // example, with first = 100 and a size of 10002, i = 6 cuts at 100 + 9900 * 6 / 12 = 5050.
        for (int i = 0; i <= 12; ++i)
            cuts.append(first + (jpeg.size() - 2 - first) * i / 12);
        for (const qsizetype cut : cuts) {
            const QString path = writeFile(QStringLiteral("cut.jpg"), jpeg.left(cut));
            EXPECT_TRUE(Image::load(path, &error).isNull()) << "progressive " << progressive << ", cut at " << cut
                                                            << " of " << jpeg.size();
            // A cut can be caught while the headers are read or later while decoding, and either
            // message is accepted.
            EXPECT_TRUE(error.startsWith(QLatin1String("cannot decode image")) || error.startsWith(QLatin1String("not a readable")))
                << error.toStdString();
        }
    }
}

TEST(PhotoReading, OnlyRegularFilesAreOpened)
{
    const QString dir = test::tempDir();
    const QString fifo = dir + QStringLiteral("/photo-fifo.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The load runs on another thread. Opening a FIFO for reading blocks until a writer appears,
    // so a blocking load shows up as a timeout instead of hanging the test.
    auto loading = std::async(std::launch::async, [fifo] {
        QString error;
        const bool null = Image::load(fifo, &error).isNull();
        return std::make_pair(null, error);
    });
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Unblock the reader stuck in open, so the test ends and reports.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        ::close(fd);
        // Opening the write end lets the blocked open return. The wait lets that thread finish
        // before the test fails.
        loading.wait();
        FAIL() << "reading a FIFO blocked";
    }
    const auto [null, error] = loading.get();
    EXPECT_TRUE(null);
    EXPECT_EQ(error, QStringLiteral("not a regular file"));

    QString why;
    // A directory and a missing path are refused, each with its own reason.
    EXPECT_TRUE(Image::load(dir, &why).isNull());
    EXPECT_TRUE(why.contains(QLatin1String("directory"))) << why.toStdString();
    EXPECT_TRUE(Image::load(dir + QStringLiteral("/missing.jpg"), &why).isNull());
    EXPECT_TRUE(why.startsWith(QLatin1String("no such file"))) << why.toStdString();
}

TEST(PhotoReading, DecoderWarningsStayOutOfTheMessageStream)
{
    // The list is static because the handler must be a lambda with no captures to convert to a
    // QtMessageHandler function pointer.
    static QStringList seen;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { seen.append(message); });
    const QByteArray jpeg = encode(astronaut(), "jpeg");
    QString error;
    EXPECT_TRUE(Image::fromData(jpeg.left(jpeg.size() / 2), &error).isNull());
    const QByteArray png = encode(astronaut(), "png");
    EXPECT_TRUE(Image::fromData(png.left(png.size() / 2), &error).isNull());
    // The previous handler is restored before the expectation, so gtest's own messages go where
    // they did before.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char('|')).toStdString();
}
