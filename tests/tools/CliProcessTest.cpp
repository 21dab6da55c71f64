// The command line as a user runs it, in its own process: a hostile photo gives exactly one
// line on standard error (the decoders' own complaints stay out of it) and never hangs.
#include "TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

using namespace velm;

namespace {

// Returns the path even when the file cannot be opened; that failure is only recorded by
// EXPECT_TRUE, so the test carries on.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = test::tempDir() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The fixture portrait re-encoded in memory in the given Qt format name, giving valid bytes for
// the tests to damage.
QByteArray encoded(const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImage(test::dataPath(QStringLiteral("astronaut.png"))).save(&buffer, format));
    return bytes;
}

// A little-endian TIFF of 16 x 16 pixels whose directory has no strips: libtiff complains of
// each missing field.
QByteArray tiffWithoutStrips()
{
    // 8 header bytes, a 2-byte entry count, two 12-byte entries and a 4-byte next-directory
    // offset: 38 bytes, zero-filled, so the next offset is 0 and there is no further directory.
    QByteArray b(8 + 2 + 2 * 12 + 4, '\0');
    // "II" marks little-endian, then the magic 42, the first directory at offset 8, and that
    // directory's entry count of 2.
    const char header[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
    std::copy(header, header + sizeof header, b.data());
    for (int i = 0; i < 2; ++i) {
        // Entries start at byte 10, each laid out as tag (2 bytes), type (2), count (4), value
        // (4); e[0] = i and e[1] = 1 give tag 0x0100 + i, i.e. 256 or 257, each with the value 16.
        char *e = b.data() + 10 + 12 * i;
        e[0] = char(i); // tags 256 and 257
        e[1] = 1;
        e[2] = 3;       // SHORT
        e[4] = 1;       // one value
        e[8] = 16;
    }
    return b;
}

struct PngChunk {
    QByteArray type, data;
};

// After the 8-byte signature, each chunk is a big-endian length, a 4-byte type, the data and a
// 4-byte CRC, so it spans 12 + length bytes. The CRC is dropped because pngOf recomputes it, and
// the walk stops once fewer than 12 bytes remain.
QList<PngChunk> pngChunks(const QByteArray &png)
{
    QList<PngChunk> chunks;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qsizetype(quint8(png[at])) << 24 | quint8(png[at + 1]) << 16 | quint8(png[at + 2]) << 8 | quint8(png[at + 3]);
        chunks.append({png.mid(at + 4, 4), png.mid(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// The chunks written again, each with a checksum that matches: damage only libpng itself finds.
QByteArray pngOf(const QList<PngChunk> &chunks)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // Appends v most significant byte first, as PNG lengths and CRCs are stored.
    auto be32 = [&png](quint32 v) {
        for (int i = 3; i >= 0; --i)
            png.append(char((v >> (8 * i)) & 0xff));
    };
    for (const PngChunk &c : chunks) {
        be32(quint32(c.data.size()));
        const QByteArray body = c.type + c.data;
        png.append(body);
        // The CRC covers the type and the data but not the length, seeded with 0.
        be32(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
    }
    return png;
}

} // namespace

TEST(CliProcess, APngThatOnlyLibpngFindsDamagedGivesOneLineNamingTheFile)
{
    const QList<PngChunk> chunks = pngChunks(encoded("PNG"));
    QList<PngChunk> zeros = chunks, cut, badDepth = chunks;
    // Zeros over the middle of the compressed data.
    for (PngChunk &c : zeros)
        if (c.type == "IDAT") {
            // Same-size replacement keeps the chunk length, so only the decompressor sees the
            // damage.
            c.data.replace(c.data.size() / 3, 64, QByteArray(64, '\0'));
            break;
        }
    // Cut after its first IDAT chunk, with an end chunk after it.
    for (const PngChunk &c : chunks) {
        cut.append(c);
        if (c.type == "IDAT")
            break;
    }
    cut.append({"IEND", QByteArray()});
    // The first chunk is IHDR; data byte 8 (after the 4-byte width and height) is the bit depth,
    // and 7 is not a depth PNG allows.
    badDepth[0].data[8] = 7;
    const struct {
        const char *what;
        QString photo;
    } rows[] = {
        {"zeros in the compressed data", writeFile(QStringLiteral("zeros.png"), pngOf(zeros))},
        {"cut with an end chunk appended", writeFile(QStringLiteral("cut-end.png"), pngOf(cut))},
        {"bit depth 7", writeFile(QStringLiteral("depth-7.png"), pngOf(badDepth))},
    };
    // One output path for every run, so the final check proves that no failing run wrote it.
    const QString out = test::tempDir() + QStringLiteral("/out.png");
    for (const auto &r : rows) {
        for (const QStringList &args : {QStringList{QStringLiteral("detect"), r.photo},
                                        QStringList{QStringLiteral("caricature"), r.photo, QStringLiteral("-o"), out}}) {
            QProcess cli;
            cli.start(QStringLiteral(VELM_CLI_PATH), args);
            // The 60-second bound turns a hang into a failure instead of a stuck test.
            ASSERT_TRUE(cli.waitForFinished(60000)) << r.what;
            EXPECT_EQ(cli.exitCode(), 1) << r.what << " " << args.first().toStdString();
            const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
            EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << r.what << " " << args.first().toStdString() << ":\n" << err.toStdString();
            EXPECT_TRUE(err.startsWith(QStringLiteral("quandel-cli: %1: ").arg(r.photo)))
                << r.what << " " << args.first().toStdString() << ":\n" << err.toStdString();
            // Messages printed by libpng itself must not reach standard error.
            EXPECT_FALSE(err.contains(QLatin1String("libpng"))) << r.what << ":\n" << err.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(out));
}

TEST(CliProcess, AHostilePhotoGivesOneErrorLine)
{
    const QString out = test::tempDir() + QStringLiteral("/out.png");
    const QByteArray jpeg = encoded("JPEG");
    const QByteArray png = encoded("PNG");
    QByteArray badCrc = png;
    // XOR with 0x55 changes the middle byte, and no checksum is recomputed to match.
    badCrc[png.size() / 2] = char(badCrc[png.size() / 2] ^ 0x55);
    const QString fifo = test::tempDir() + QStringLiteral("/cli-fifo.png");
    // A reader opening a FIFO with no writer blocks, so this row checks that the command neither
    // waits on it nor succeeds.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Row {
        const char *what;
        QString photo;
    };
    const Row rows[] = {
        {"JPEG cut in half", writeFile(QStringLiteral("half.jpg"), jpeg.left(jpeg.size() / 2))},
        {"JPEG without its end marker", writeFile(QStringLiteral("no-end.jpg"), jpeg.left(jpeg.size() - 2))},
        {"PNG cut in half", writeFile(QStringLiteral("half.png"), png.left(png.size() / 2))},
        {"PNG with a damaged chunk", writeFile(QStringLiteral("damaged.png"), badCrc)},
        {"TIFF without its strips", writeFile(QStringLiteral("no-strips.tif"), tiffWithoutStrips())},
        {"MNG named .png", test::dataPath(QStringLiteral("mng-12000x12000-named.png"))},
        {"FIFO", fifo},
        {"directory", test::tempDir()},
    };
    for (const Row &r : rows) {
        QProcess cli;
        cli.start(QStringLiteral(VELM_CLI_PATH),
                  {QStringLiteral("caricature"), r.photo, QStringLiteral("--markers"),
                   test::dataPath(QStringLiteral("astronaut-markers.json")), QStringLiteral("-o"), out});
        // On timeout the process is killed and reaped before moving to the next row, so one hang
        // does not stop the others.
        if (!cli.waitForFinished(30000)) {
            cli.kill();
            cli.waitForFinished();
            ADD_FAILURE() << r.what << ": the command did not end";
            continue;
        }
        // Any nonzero exit is accepted here, unlike the exact 1 demanded for the damaged PNGs.
        EXPECT_NE(cli.exitCode(), 0) << r.what;
        const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << r.what << ":\n" << err.toStdString();
        EXPECT_TRUE(err.startsWith(QLatin1String("quandel-cli: "))) << r.what << ":\n" << err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
}
