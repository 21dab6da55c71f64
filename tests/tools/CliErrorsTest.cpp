// Bad input to the command line gives one clear error line and a non-zero exit, never a crash.
#include "CliRun.h"

#include "TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velm;

namespace {

using Result = test::CliResult;
using test::runCli;

// Writes the bytes under the test temp folder and returns the path whatever the open or write did,
// so each row below can build its argument inline.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = test::tempDir() + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A flat grey picture of the given size, saved in the format Qt picks from the name's suffix; the
// 2100 x 100 call below makes only the width pass 2048.
QString writePng(const QString &name, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::gray);
    const QString path = test::tempDir() + QLatin1Char('/') + name;
    img.save(path);
    return path;
}

// Bitwise CRC-32 as PNG chunks carry it: reflected polynomial 0xedb88320, start value all ones,
// result inverted.
quint32 crc32(const char *data, int len)
{
    quint32 c = 0xffffffffu;
    for (int i = 0; i < len; ++i) {
        c ^= quint8(data[i]);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xedb88320u : c >> 1;
    }
    return ~c;
}

// A valid PNG whose header claims 100000 x 100000 pixels: a decompression bomb.
QByteArray bombPng()
{
    // Starts from a genuine one-pixel PNG, so everything but the claimed size is well formed.
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    // IHDR width and height sit at bytes 16..23, big-endian.
    const quint32 side = 100000;
    // k = 0 writes the width (bytes 16..19), k = 1 the height (20..23), most significant byte
    // first: 100000 becomes 00 01 86 A0.
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b)
            bytes[16 + 4 * k + b] = char((side >> (24 - 8 * b)) & 0xff);
    // The IHDR checksum covers the chunk type and data (bytes 12..28) and follows them.
    const quint32 crc = crc32(bytes.constData() + 12, 17);
    // Stores the new checksum big-endian in bytes 29..32, so the altered header still passes a
    // decoder's checksum check.
    for (int b = 0; b < 4; ++b)
        bytes[29 + b] = char((crc >> (24 - 8 * b)) & 0xff);
    return bytes;
}

} // namespace

// Every row must exit non-zero and leave exactly one non-empty line on stderr once surrounding
// whitespace is trimmed.
TEST(CliErrors, BadInputGivesOneLineAndNonZeroExit)
{
    const QString markers = test::dataPath(QStringLiteral("astronaut-markers.json"));
    const QString photo = test::dataPath(QStringLiteral("astronaut.png"));
    const QString out = test::tempDir() + QStringLiteral("/out.png");
    // The first 2000 bytes of the real photo: a PNG that begins correctly and stops partway
    // through.
    QByteArray truncated;
    {
        QFile f(photo);
        f.open(QIODevice::ReadOnly);
        truncated = f.read(2000);
    }
    const QString bigPhoto = writePng(QStringLiteral("big.png"), QSize(2100, 100));
    // The eyes and mouth match the fixture's markers; only the chin, at row 900, lies below the
    // 512-row photo.
    const QString outsideMarkers =
        writeFile(QStringLiteral("outside.json"),
                  R"({"eyeLPos":[204,101],"eyeRPos":[247,103],"mouthPos":[224,145],"chinPos":[225,900]})");
    struct Row {
        const char *what;
        QStringList args;
    };
    const Row rows[] = {
        {"no arguments", {}},
        {"missing photo", {"caricature", "/nonexistent/photo.png", "--markers", markers, "-o", out}},
        {"not an image", {"caricature", writeFile("text.png", "hello"), "--markers", markers, "-o", out}},
        {"empty file", {"caricature", writeFile("empty.png", ""), "--markers", markers, "-o", out}},
        {"truncated photo", {"caricature", writeFile("truncated.png", truncated), "--markers", markers, "-o", out}},
        {"decompression bomb", {"caricature", writeFile("bomb.png", bombPng()), "--markers", markers, "-o", out}},
        {"photo over 2048", {"caricature", bigPhoto, "--markers", markers, "-o", out}},
        {"missing marker file", {"caricature", photo, "--markers", "/nonexistent.json", "-o", out}},
        {"malformed marker file", {"caricature", photo, "--markers", writeFile("bad.json", "{\"eyeLPos\": [1,"), "-o", out}},
        {"marker not a pair", {"caricature", photo, "--markers", writeFile("pair.json", R"({"eyeLPos":"x","eyeRPos":[1,1],"mouthPos":[1,1],"chinPos":[1,1]})"), "-o", out}},
        {"markers outside the photo", {"caricature", photo, "--markers", outsideMarkers, "-o", out}},
        {"unknown device", {"caricature", photo, "--markers", markers, "-o", out, "--device", "watch"}},
        {"unwritable output", {"caricature", photo, "--markers", markers, "-o", "/nonexistent/dir/out.png"}},
    };
    // Most rows name the same output path, so the single check after the loop catches a file left
    // by any of them.
    for (const Row &r : rows) {
        const Result res = runCli(r.args);
        EXPECT_NE(res.code, 0) << r.what;
        const QString err = res.err.trimmed();
        EXPECT_FALSE(err.isEmpty()) << r.what;
        // With the text trimmed, zero newlines means one line.
        EXPECT_EQ(err.count(QLatin1Char('\n')), 0) << r.what << ": " << err.toStdString();
    }
    // No row may leave the output behind, whichever of them failed last.
    EXPECT_FALSE(QFile::exists(out)) << "no output is left behind by a failed run";
}

TEST(CliErrors, SpecialFilesAndDegenerateMarkersAreRefused)
{
    const QString markers = test::dataPath(QStringLiteral("astronaut-markers.json"));
    const QString photo = test::dataPath(QStringLiteral("astronaut.png"));
    const QString out = test::tempDir() + QStringLiteral("/special-out.png");
    // Leftovers from an earlier run are removed first, since mkfifo fails on an existing path and
    // the final checks need the output absent.
    QFile::remove(out);
    const QString fifo = test::tempDir() + QStringLiteral("/special.fifo");
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The folder carries a .png suffix, so its refusal has to come from what it is, not from its
    // name.
    const QString folder = test::tempDir() + QStringLiteral("/special-folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A link to a file that does not exist, in another folder.
    const QString pointedAt = test::tempDir() + QStringLiteral("/elsewhere.png");
    const QString dangling = test::tempDir() + QStringLiteral("/dangling.png");
    // On Unix QFile::link makes a symbolic link; its target is never created, so the link dangles.
    ASSERT_TRUE(QFile::link(pointedAt, dangling));
    struct Row {
        const char *what;
        QStringList args;
        const char *says;
    };
    // The last two rows collapse the face: all markers on one point, or the mouth at distance zero
    // from the eye line; both must report "1 px".
    const Row rows[] = {
        {"output over a FIFO", {"caricature", photo, "--markers", markers, "-o", fifo}, "FIFO"},
        {"output over a folder", {"caricature", photo, "--markers", markers, "-o", folder}, "folder"},
        {"output over a dangling link", {"caricature", photo, "--markers", markers, "-o", dangling}, "symbolic link"},
        {"marker file a FIFO", {"caricature", photo, "--markers", fifo, "-o", out}, "not a regular file"},
        {"marker file a device", {"caricature", photo, "--markers", "/dev/zero", "-o", out}, "not a regular file"},
        {"markers at one point",
         {"caricature", photo, "--markers",
          writeFile("one-point.json", R"({"eyeLPos":[220,120],"eyeRPos":[220,120],"mouthPos":[220,120],"chinPos":[220,120]})"),
          "-o", out},
         "1 px"},
        {"mouth on the eye line",
         {"caricature", photo, "--markers",
          writeFile("mouth-on-eyes.json", R"({"eyeLPos":[200,120],"eyeRPos":[250,120],"mouthPos":[225,120],"chinPos":[225,200]})"),
          "-o", out},
         "1 px"},
    };
    for (const Row &r : rows) {
        const Result res = runCli(r.args);
        EXPECT_NE(res.code, 0) << r.what;
        const QString err = res.err.trimmed();
        EXPECT_TRUE(err.contains(QLatin1String(r.says))) << r.what << ": " << err.toStdString();
        EXPECT_EQ(err.count(QLatin1Char('\n')), 0) << r.what << ": " << err.toStdString();
    }
    // lstat inspects the path itself, so this sees whether the FIFO is still a FIFO after the runs
    // that named it.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFile::exists(out)) << "no output is left behind by a refused run";
    // The target still not existing shows the refused run did not write through the link.
    EXPECT_FALSE(QFileInfo::exists(pointedAt)) << "nothing is written where the link points";
    EXPECT_EQ(QFileInfo(dangling).symLinkTarget(), pointedAt) << "the link is left as it was";
}

// A successful run keeps the photo's size and changes pixels only near the markers.
TEST(CliErrors, CaricatureChangesTheFaceOnly)
{
    const QString out = test::tempDir() + QStringLiteral("/caricature.png");
    const Result res = runCli({"caricature", test::dataPath("astronaut.png"), "--markers",
                               test::dataPath("astronaut-markers.json"), "-o", out});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    const QImage photo(test::dataPath("astronaut.png"));
    const QImage result(out);
    ASSERT_EQ(result.size(), photo.size());
    // The face region changes visibly; far corners do not.
    EXPECT_GT(test::meanAbsDifference(result, photo, QRect(190, 90, 70, 100)), 3.0);
    // The top-left 80 px square and the 100 px square from (400, 400) lie far from every marker
    // and must stay within 1.5 of the photo on average.
    EXPECT_LT(test::meanAbsDifference(result, photo, QRect(0, 0, 80, 80)), 1.5);
    EXPECT_LT(test::meanAbsDifference(result, photo, QRect(400, 400, 100, 100)), 1.5);
}
