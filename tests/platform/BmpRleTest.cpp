// Run-length coded BMPs (8 and 4 bits) read by the row reader, from the bytes in memory and from
// the file kept open, against Qt's own BMP reader: encoded runs, absolute runs of odd lengths
// with their pad byte, deltas and ends of line, over seeded random code streams; codes that
// pass a row's end, the data's end or the picture's edge are damage, refused with an error,
// never read past the memory they name.
#include "EncodedPhoto.h"
#include "RowDecode.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velm;

namespace {

// A bottom-up BMP of width x height whose pixel data is `codes`, run-length coded with 8 bits
// (RLE8) or 4 bits (RLE4) a pixel, over `palette`.
QByteArray rleBmp(int width, int height, bool four, const QList<QRgb> &palette, const QByteArray &codes)
{
    const quint32 offset = 14 + 40 + 4 * quint32(palette.size());
    QByteArray b(qsizetype(offset), '\0');
    b[0] = 'B';
    b[1] = 'M';
    qToLittleEndian<quint32>(offset + quint32(codes.size()), b.data() + 2);
    qToLittleEndian<quint32>(offset, b.data() + 10);
    qToLittleEndian<quint32>(40, b.data() + 14);
    qToLittleEndian<qint32>(width, b.data() + 18);
    qToLittleEndian<qint32>(height, b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(four ? 4 : 8, b.data() + 28);
    qToLittleEndian<quint32>(four ? 2 : 1, b.data() + 30);
    qToLittleEndian<quint32>(quint32(codes.size()), b.data() + 34);
    qToLittleEndian<quint32>(quint32(palette.size()), b.data() + 46);
    for (qsizetype i = 0; i < palette.size(); ++i)
        qToLittleEndian<quint32>(palette[i] & 0xffffff, b.data() + 54 + 4 * i);
    return b + codes;
}

QList<QRgb> colours(int n)
{
    QList<QRgb> list;
    for (int i = 0; i < n; ++i)
        list.append(qRgb((i * 37 + 11) & 255, (i * 91 + 50) & 255, (i * 53 + 200) & 255));
    return list;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b.append(char(v));
    return b;
}

// A seeded random code stream that stays within a picture of width x height: encoded runs,
// absolute runs (odd and even lengths, padded), deltas and ends of line in any order, rows left
// out at the top when it ends with an end of bitmap early.
QByteArray randomCodes(int width, int height, bool four, quint32 seed)
{
    QRandomGenerator random(seed);
    const int colourCount = four ? 16 : 256;
    QByteArray codes;
    int x = 0, row = 0;
    const int lastRow = random.bounded(4) == 0 ? height - 1 - random.bounded(std::max(1, height / 3)) : height - 1;
    while (row <= lastRow) {
        const int room = width - x;
        const int kind = random.bounded(10);
        if (room > 0 && kind < 4) {
            const int count = 1 + random.bounded(std::min(room, 255));
            codes.append(char(count)).append(char(random.bounded(four ? 256 : colourCount)));
            x += count;
        } else if (room >= 3 && kind < 7) {
            const int count = 3 + random.bounded(std::min(room, 255) - 2);
            codes.append('\0').append(char(count));
            const int n = four ? (count + 1) / 2 : count;
            for (int i = 0; i < n; ++i)
                codes.append(char(random.bounded(256)));
            if (n & 1)
                codes.append('\0');
            x += count;
        } else if (kind < 8) {
            // A delta from where the row stands: right by at most the room left, up by at most
            // the rows left.
            const int dx = random.bounded(std::min(room, 255) + 1);
            const int dy = random.bounded(std::min(lastRow - row, 3) + 1);
            codes.append('\0').append('\2').append(char(dx)).append(char(dy));
            x += dx;
            row += dy;
        } else {
            codes.append('\0').append('\0');
            x = 0;
            ++row;
        }
    }
    codes.append('\0').append('\1');
    return codes;
}

// The picture Qt's BMP reader makes of the bytes.
QImage qtReading(const QByteArray &bmp)
{
    QByteArray copy = bmp;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

std::string firstDifference(const QImage &got, const QImage &want)
{
    if (got.size() != want.size())
        return "sizes differ";
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(got.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(want.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .toStdString();
    return {};
}

// The obvious reading of codes that stay within the picture: the colour of each pixel a code
// puts, palette[0] elsewhere; *put marks the pixels a code put.
QImage obviousReading(const QByteArray &codes, QSize size, bool four, const QList<QRgb> &palette, QImage *put)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(palette[0]);
    *put = QImage(size, QImage::Format_Mono);
    put->fill(0);
    auto u = [&](qsizetype i) { return int(quint8(codes[i])); };
    int x = 0, y = size.height() - 1;  // rows come bottom up
    auto set = [&](int index) {
        image.setPixel(x, y, palette[index]);
        put->setPixel(x, y, 1);
        ++x;
    };
    for (qsizetype i = 0; i + 1 < codes.size() && y >= 0;) {
        const int a = u(i), b = u(i + 1);
        i += 2;
        if (a > 0) {
            for (int k = 0; k < a; ++k)
                set(!four ? b : k % 2 == 0 ? b >> 4 : b & 15);
        } else if (b == 0) {
            x = 0;
            --y;
        } else if (b == 1) {
            break;
        } else if (b == 2) {
            x += u(i);
            y -= u(i + 1);
            i += 2;
        } else {
            for (int k = 0; k < b; ++k)
                set(!four ? u(i + k) : k % 2 == 0 ? u(i + k / 2) >> 4 : u(i + k / 2) & 15);
            const int n = four ? (b + 1) / 2 : b;
            i += n + n % 2;
        }
    }
    return image;
}

// Where Qt's reading differs from the expected picture at a pixel some code put (Qt leaves the
// pixels no code puts as they come).
std::string qtDifference(const QImage &qt, const QImage &want, const QImage &put)
{
    if (qt.size() != want.size())
        return "sizes differ";
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x)
            if (put.pixelIndex(x, y) && qt.pixel(x, y) != want.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(qt.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(want.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .toStdString();
    return {};
}

// A file in a temporary folder holding bytes, open for reading (closed with the object).
class OpenFile {
public:
    explicit OpenFile(const QByteArray &bytes)
    {
        m_path = m_dir.filePath(QStringLiteral("photo.bmp"));
        QFile file(m_path);
        m_written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        file.close();
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        m_size = bytes.size();
    }
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    bool isValid() const { return m_written && m_fd >= 0; }
    RowDecode::FileInput input() const { return {m_fd, m_size}; }
    const QString &path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_written = false;
    int m_fd = -1;
    qint64 m_size = 0;
};

QImage readFromMemory(const QByteArray &bmp, QSize size, QString *error)
{
    return RowDecode::readBmp(bmp, size, RowDecode::Target{}, error).convertToFormat(QImage::Format_ARGB32);
}

QImage readFromFile(const QByteArray &bmp, QSize size, QString *error)
{
    const OpenFile file(bmp);
    if (!file.isValid())
        return {};
    return RowDecode::readBmp(file.input(), size, RowDecode::Target{}, error).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each picture is the obvious reading of its codes (palette[0] where no code puts a pixel),
// which Qt's reader matches at every pixel a code puts.
TEST(BmpRle, HandWrittenCodesOfEachKindAreReadAsQtReadsThem)
{
    const struct {
        const char *what;
        QSize size;
        bool four;
        QByteArray codes;
    } cases[] = {
        {"RLE8 runs, absolute runs of 3, 4 and 5 with their pad, ends of line", QSize(13, 4), false,
         bytes({3, 1, 0, 3, 9, 8, 7, 0, 2, 2, 0, 4, 10, 11, 12, 13, 1, 5, 0, 0,  // 3 + 3 + 2 + 4 + 1 = 13
                0, 5, 20, 21, 22, 23, 24, 0, 8, 6, 0, 0,                          // 5 + 8
                0, 0,                                                             // a row left at 0
                13, 30, 0, 1})},
        {"RLE8 deltas from the middle of a row, right and up", QSize(12, 6), false,
         bytes({2, 7, 0, 2, 3, 0, 2, 8,  // 2 pixels, right 3 to x = 5, 2 pixels
                0, 2, 1, 2, 3, 9,        // right 1 and up 2 to x = 8, 3 pixels
                0, 2, 0, 1, 1, 10, 0, 0, // up 1 at x = 11, the row's last pixel, end of line
                4, 11, 0, 1})},
        {"RLE4 runs of two alternating colours, odd counts", QSize(11, 3), true,
         bytes({5, 0x12, 6, 0x34, 0, 0, 1, 0x56, 3, 0x78, 7, 0x9a, 0, 0, 11, 0xbc, 0, 1})},
        {"RLE4 absolute runs of 3, 5 and 4 pixels with their pad", QSize(12, 2), true,
         bytes({0, 3, 0x12, 0x30, 0, 5, 0x45, 0x67, 0x80, 0, 0, 4, 0x9a, 0xbc, 0, 0,
                0, 7, 0xde, 0xf1, 0x23, 0x40, 2, 0x55, 0, 2, 1, 0, 2, 0x66, 0, 1})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QRgb> palette = colours(c.four ? 16 : 256);
        const QByteArray bmp = rleBmp(c.size.width(), c.size.height(), c.four, palette, c.codes);
        QImage put;
        const QImage want = obviousReading(c.codes, c.size, c.four, palette, &put);
        ASSERT_EQ(qtDifference(qtReading(bmp), want, put), "");
        QString error;
        EXPECT_EQ(firstDifference(readFromMemory(bmp, c.size, &error), want), "") << error.toStdString();
        EXPECT_EQ(firstDifference(readFromFile(bmp, c.size, &error), want), "") << error.toStdString();
        // And through the photo, whose check comes first.
        const Image photo = Image::fromData(bmp, &error);
        ASSERT_FALSE(photo.isNull()) << error.toStdString();
        EXPECT_EQ(firstDifference(photo.bitmap().convertToFormat(QImage::Format_ARGB32), want), "");
    }
}

TEST(BmpRle, RandomCodeStreamsAreReadAsQtReadsThem)
{
    for (quint32 seed = 1; seed <= 120; ++seed) {
        const bool four = seed % 2 == 0;
        QRandomGenerator random(seed * 7919);
        const QSize size(1 + random.bounded(300), 1 + random.bounded(40));
        SCOPED_TRACE(testing::Message() << "seed " << seed << (four ? " RLE4 " : " RLE8 ") << size.width() << " x "
                                        << size.height());
        const QList<QRgb> palette = colours(four ? 16 : 256);
        const QByteArray codes = randomCodes(size.width(), size.height(), four, seed);
        const QByteArray bmp = rleBmp(size.width(), size.height(), four, palette, codes);
        QImage put;
        const QImage want = obviousReading(codes, size, four, palette, &put);
        ASSERT_EQ(qtDifference(qtReading(bmp), want, put), "");
        QString error;
        EXPECT_EQ(firstDifference(readFromMemory(bmp, size, &error), want), "") << error.toStdString();
        EXPECT_EQ(firstDifference(readFromFile(bmp, size, &error), want), "") << error.toStdString();
    }
}

// Codes that name pixels outside the row, the picture or the data: an error from both roads,
// and from the photo.
TEST(BmpRle, CodesPastTheRowTheDataOrThePictureAreDamage)
{
    const struct {
        const char *what;
        bool four;
        QByteArray codes;
    } cases[] = {
        {"a run one past the row's end", false, bytes({3, 1, 2, 2, 0, 1})},
        {"a run past the row's end after a delta", false, bytes({0, 2, 3, 0, 2, 1, 0, 1})},
        {"an RLE4 run past the row's end", true, bytes({4, 0x12, 2, 0x34, 0, 1})},
        {"an absolute run past the row's end", false, bytes({1, 1, 0, 4, 1, 2, 3, 4, 0, 1})},
        {"an absolute run past the end of the data", false, bytes({0, 4, 1, 2})},
        {"an RLE4 absolute run past the end of the data", true, bytes({0, 5, 0x12, 0x34})},
        {"a delta past the right edge", false, bytes({2, 1, 0, 2, 3, 0, 0, 1})},
        {"a delta past the top", false, bytes({0, 2, 0, 3, 0, 1})},
    };
    const QSize size(4, 3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bmp = rleBmp(size.width(), size.height(), c.four, colours(c.four ? 16 : 256), c.codes);
        QString error;
        EXPECT_TRUE(readFromMemory(bmp, size, &error).isNull());
        EXPECT_FALSE(error.isEmpty());
        error.clear();
        EXPECT_TRUE(readFromFile(bmp, size, &error).isNull());
        EXPECT_FALSE(error.isEmpty());
        error.clear();
        EXPECT_TRUE(Image::fromData(bmp, &error).isNull());
        EXPECT_TRUE(error.startsWith(QLatin1String("cannot decode image"))) << error.toStdString();
    }
}

// A BMP of 1 x 1 pixel whose codes are 8.5 million runs of 255 pixels and an end of bitmap:
// 17 MB, so that the photo is read from its file kept open. The column counter would pass
// 2^31 long before the codes end; the first run already passes the row's end.
TEST(BmpRle, MillionsOfRunsPastATinyRowAreRefusedFromMemoryAndFromTheFile)
{
    constexpr int kRuns = 8'500'000;
    QByteArray codes(qsizetype(kRuns) * 2 + 2, Qt::Uninitialized);
    for (int i = 0; i < kRuns; ++i) {
        codes[2 * i] = char(255);
        codes[2 * i + 1] = char(1);
    }
    codes[codes.size() - 2] = 0;
    codes[codes.size() - 1] = 1;
    const QByteArray bmp = rleBmp(1, 1, false, colours(2), codes);
    ASSERT_GT(bmp.size(), EncodedPhoto::kLargestKeptFile);

    QString error;
    const EncodedPhoto inMemory = EncodedPhoto::fromData(bmp, &error);
    ASSERT_FALSE(inMemory.isNull()) << error.toStdString();
    EXPECT_TRUE(inMemory.decode(&error).isNull());
    EXPECT_TRUE(error.startsWith(QLatin1String("cannot decode image"))) << error.toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("runs.bmp"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bmp), bmp.size());
    }
    const EncodedPhoto fromFile = EncodedPhoto::read(path, &error);
    ASSERT_FALSE(fromFile.isNull()) << error.toStdString();
    ASSERT_TRUE(fromFile.readsFromFile());
    error.clear();
    EXPECT_TRUE(fromFile.decodeCovering(150, &error).isNull());
    EXPECT_TRUE(error.startsWith(QLatin1String("cannot decode image"))) << error.toStdString();
}

// A file of 20 MB read from the file kept open: its codes come through a window, and codes of
// every length cross the window's edges; every pixel is put, and the picture is Qt's to the
// pixel.
TEST(BmpRle, CodesReadFromTheFileThroughAWindowAreReadAsQtReadsThem)
{
    const QSize size(4096, 3600);
    QByteArray codes;
    QRandomGenerator random(2024);
    for (int row = 0; row < size.height(); ++row) {
        int x = 0;
        while (x < size.width()) {
            const int room = size.width() - x;
            const int kind = random.bounded(32);
            if (kind < 20 || room < 3) {
                codes.append('\1').append(char(random.bounded(256)));
                x += 1;
            } else if (kind >= 26) {
                // Absolute runs, mostly short, one in six up to 255 pixels.
                const int longest = std::min(room, kind == 31 ? 255 : 12);
                const int count = 3 + random.bounded(longest - 2);
                codes.append('\0').append(char(count));
                for (int i = 0; i < count; ++i)
                    codes.append(char(random.bounded(256)));
                if (count & 1)
                    codes.append('\0');
                x += count;
            } else {
                codes.append("\0\2\0\0", 4);  // a delta that moves nowhere
                codes.append('\1').append(char(random.bounded(256)));
                x += 1;
            }
        }
        codes.append('\0').append('\0');
    }
    codes.append('\0').append('\1');
    const QByteArray bmp = rleBmp(size.width(), size.height(), false, colours(256), codes);
    ASSERT_GT(bmp.size(), EncodedPhoto::kLargestKeptFile);
    const QImage want = qtReading(bmp);
    ASSERT_EQ(want.size(), size);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.bmp"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bmp), bmp.size());
    }
    QString error;
    const EncodedPhoto photo = EncodedPhoto::read(path, &error);
    ASSERT_FALSE(photo.isNull()) << error.toStdString();
    ASSERT_TRUE(photo.readsFromFile());
    const Image read = photo.decode(&error);
    ASSERT_FALSE(read.isNull()) << error.toStdString();
    EXPECT_EQ(firstDifference(read.bitmap().convertToFormat(QImage::Format_ARGB32), want), "");
}
